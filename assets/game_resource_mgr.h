#pragma once
// GameResourceMgr -- LEAST FORM, a stand-in until the asset pipeline's resource facade replaces this file.
// It has only the start-up preload that GameEntry awaits, and it completes at once with nothing loaded
// (there are no bundles to load the emoji data and object template from yet).
//
//   co_yield GameResourceMgr::PreLoadAssets();
//
// The script packs do not come through here yet: LuaScriptReader reads them through its IScriptPackSource
// (host/script_pack_source.h), which the real facade implements. Main thread only.
#include "engine/core/routine.h"

class GameResourceMgr {
 public:
  GameResourceMgr() = delete;
  // Ends in its first step.
  static engine::Routine PreLoadAssets();
};
