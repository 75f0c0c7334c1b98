// What the scripts can call of the scene manager: GameSceneMgr.instance:DoInitByLua(), the path lookup,
// the main camera, the two fade times, the fade switch, the load counters and the constants. The
// authored lists are not visible to the scripts.
#include "lua_api/world_scene_api.h"

#include <memory>
#include <string>

#include "engine/lua/lua_binding.h"
#include "lua_api/list_ref.h"
#include "world/game_lod.h"
#include "world/game_scene_mgr.h"

namespace lua = engine::lua;

void RegisterWorldSceneApi(lua_State* L) {
  lua::Class<GameSceneMgr, engine::Behaviour>(L, "GameSceneMgr")
      .Method("DoInitByLua", &GameSceneMgr::DoInitByLua)
      .Static("FindGameObject_s", [](const std::string& path) { return GameSceneMgr::FindGameObject(path); })
      .Args("path", "the active scene's first root of the path's first name, or the child at the rest of the path below it; nil when none")
      .StaticProperty("mainCamera", [] { return GameSceneMgr::mainCamera(); })
      .StaticProperty(
          "instance", [] { return GameSceneMgr::instance(); }, [](GameSceneMgr* m) { GameSceneMgr::SetInstance(m); })
      .StaticProperty("lodFadeTime", &GameSceneMgr::lodFadeTime, &GameSceneMgr::SetLodFadeTime)
      .StaticProperty("lodSimplifyFadeTime", &GameSceneMgr::lodSimplifyFadeTime, &GameSceneMgr::SetLodSimplifyFadeTime)
      .Property("enableFade", &GameSceneMgr::enableFade, &GameSceneMgr::SetEnableFade)
      .Property("loadTotalCount", &GameSceneMgr::loadTotalCount)
      .Property("loadokCount", &GameSceneMgr::loadokCount)
      .Constant("kMinBatchCount", GameSceneMgr::kMinBatchCount)
      .Constant("kLODMinRadius", GameSceneMgr::kLODMinRadius)
      .Constant("kLODUpdateTimer", GameSceneMgr::kLODUpdateTimer)
      .Constant("kLODMinCheckDist", GameSceneMgr::kLODMinCheckDist)
      .Constant("kLODMaxCheckDist", GameSceneMgr::kLODMaxCheckDist)
      .Constant("kLODPosOffsetRate", GameSceneMgr::kLODPosOffsetRate);
  using Level = LODTool::GameLOD::LevelData;
  using LevelPtr = std::shared_ptr<Level>;
  lua_api::ListRef<LevelPtr>::Register(L, "LODTool.GameLOD.LevelList");
  lua::Class<Level>(L, "LODTool.GameLOD.LevelData")
      .Constructor([] { return std::make_shared<Level>(); })
      .Field("height_ratio", &Level::height_ratio)
      .Field("prefab_path", &Level::prefab_path)
      .Property("prefab", [](const Level& l) { return l.prefab.Get(); },
                [](Level& l, engine::GameObject* go) { l.prefab = go; });
  lua::Class<LODTool::GameLOD, engine::Behaviour>(L, "LODTool.GameLOD")
      .Property("levels_",
                [](LODTool::GameLOD& l) {
                  return std::make_shared<lua_api::ListRef<LevelPtr>>("LODTool.GameLOD.levels_",
                                                                      lua_api::MemberOf(&l, &LODTool::GameLOD::levels_));
                })
      .Property("bounds_", [](const LODTool::GameLOD& l) { return l.bounds_; },
                [](LODTool::GameLOD& l, const engine::Bounds& b) { l.bounds_ = b; })
      .Method("ReCalNodesBounds", &LODTool::GameLOD::ReCalNodesBounds);
  lua::Class<LODTool::GameLODNode, engine::Behaviour>(L, "LODTool.GameLODNode");
}
