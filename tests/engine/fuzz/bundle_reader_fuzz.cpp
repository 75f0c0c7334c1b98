// Fuzz target over the bundle reader: opening, payload reads, value and object-tree decoding, and
// loading every asset through the loaders of every engine layer (the client's set). Any input must fail
// cleanly.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/content/asset_bundle.h"
#include "engine/content/bundle_format.h"
#include "engine/content/object_tree.h"
#include "engine/content/serialized_value.h"
#include "engine/core/frame_loop.h"
#include "engine/engine_registration.h"

namespace {

engine::FrameLoop* loop = nullptr;

void DecodeBlock(engine::BundleFile& f, uint64_t offset, uint64_t size) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!f.ReadBlock(offset, size, &bytes, &error)) return;
  engine::SerializedValue v;
  if (!engine::SerializedValue::Decode(bytes, &v, &error)) return;
  engine::ObjectTreeData tree;
  engine::DecodeObjectTree(v, true, &tree, &error);
  engine::DecodeObjectTree(v, false, &tree, &error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  loop = new engine::FrameLoop();  // templates need the engine's scene state
  engine::RegisterEngineTypes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  std::string error;
  if (auto f = engine::BundleFile::Open(engine::BundleSource::FromMemory(bytes), &error)) {
    for (const auto& a : f->index().assets) {
      DecodeBlock(*f, a.offset, a.size);
      for (const auto& s : a.sub_assets) DecodeBlock(*f, s.offset, s.size);
    }
    for (const auto& s : f->index().scenes) DecodeBlock(*f, s.offset, s.size);
    uint32_t crc = 0;
    f->ComputeCrc(&crc, &error);
  }
  if (auto bundle = engine::AssetBundle::LoadFromMemory(std::move(bytes))) {
    bundle->LoadAllAssets();
    for (const auto& name : bundle->GetAllAssetNames()) bundle->LoadAssetWithSubAssets(name);
    bundle->Unload(true);
  }
  loop->Step(0);
  return 0;
}
