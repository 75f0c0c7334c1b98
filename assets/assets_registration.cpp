#include "assets/assets_registration.h"

#include "assets/prefab_preloader.h"
#include "assets/shader_mgr.h"
#include "host/game_object_manual_wrap.h"

void RegisterAssetsTypes() {
  PrefabPreloader::RegisterType();
  // The scripts' material swaps and ghosts find shaders as the game does; host can't name ShaderMgr.
  GameObjectManualWrap::SetFindShaderHook([](std::string_view name) { return ShaderMgr::FindShader(name); });
}
