#pragma once
// ResourceScriptPackSource: the script reader's packs through the resource facade. Each pack is the
// text asset at the asset path of its name ("sctexture_s": the bundle "sctexture_s.ast"), loaded with
// GameResourceMgr::LoadAssetAsync and released right after its bytes were handed over.
//
//   LuaScriptReader::SetPackSource(std::make_shared<ResourceScriptPackSource>());   // AssetEntryServices does
//
// A pack that does not load as a text asset, and a request the loading manager refuses (not started),
// answer std::nullopt, so the reader reports the pack instead of waiting for an answer that never comes.
#include "host/script_pack_source.h"

class ResourceScriptPackSource final : public IScriptPackSource {
 public:
  void LoadPackAsync(const std::string& pack_name, Done done) override;
};
