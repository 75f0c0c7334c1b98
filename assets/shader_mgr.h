#pragma once
// ShaderMgr -- LEAST FORM, a stand-in until the asset pipeline's shader registry replaces this file. It
// has only the two calls of GameEntry, and keeps no shaders:
//
//   ShaderMgr::InitByGame();   // returns at once (the real one starts the shader preload)
//   ShaderMgr::ClearAll();     // forgets the preloaded shaders (none here)
//
// Main thread only.
class ShaderMgr {
 public:
  ShaderMgr() = delete;
  static void InitByGame();
  static void ClearAll();
};
