// What the scripts can call of world/'s water, scene helpers and physics helpers.
//
//   local water = go:GetComponent("GameWater")       -- water.color, water.start_dist, water.is_active, ...
//   show:TriggerShow()                               -- SceneAutoFrameShow
//   loop.offset = Vector3(25, 0, 0)                  -- GameLoopSpace: moves and wraps its children now
//   local grounded, target, y = Physics.FallDownOffset(from, to, 0.5, 2, mask)
//   local falls, y, a, b = Physics.CheckFallDown(from, to, 0.5, 2, mask)
//        -- (true, from.y, move) | (true, y, move) | (true, y, descent, not_downhill) | (false, y)
//   local moved, target = Physics.MoveNewPos(from, to, 0.5, 2, mask)
//   local hit, y = Physics.TraceDown(pos, 5, 10, mask)
//   local blocked = Physics.CheckBlock(from, to, mask)
//   local ids = Physics.GetGoListByRay(Vector3(x, y, 0), 100, mask)   -- instance ids, from index 1
//   local hit, point = Physics.GetTouchPoint(Vector3(x, y, 0), 100, mask)
//   for i, h in ipairs(Physics.RaycastAllOrderByDistance(ray, 50)) do ... end   -- nearest first
// The physics helpers take their arguments by position; a wrong count (or, for
// RaycastAllOrderByDistance, a list none of its eight forms takes) is the error "No matched override
// function to call". GetGoListByRay and GetTouchPoint need the scene's main camera (an error without).
#include "lua_api/world_helpers_api.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/physics.h"
#include "engine/core/transform.h"
#include "engine/lua/lua_binding.h"
#include "engine/math/ray.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "lua_api/engine_physics_api.h"
#include "lua_api/manual_args.h"
#include "world/dungeon_markers.h"
#include "world/game_loop_space.h"
#include "world/game_scene_mgr.h"
#include "world/game_stand_platform.h"
#include "world/game_water.h"
#include "world/physics_helpers.h"
#include "world/scene_auto_frame_show.h"

namespace {

namespace lua = engine::lua;
using namespace lua_api::manual;
using engine::Ray;
using engine::RaycastHit;
using engine::Vector3;

// The hand-written physics queries of the scripts' "Physics": arguments by position, the success
// marker ahead of the results.
class PhysicsManualWrap {
 public:
  static void reg(lua_State* L) {
    lua::StaticClass(L, "Physics")
        .Manual("FallDownOffset_s", &FallDownOffset_s, true)
        .Args("from, to, radius, height, mask", "steps toward a wall, then finds the floor: grounded flag, adjusted target, ground height")
        .Manual("CheckFallDown_s", &CheckFallDown_s, true)
        .Args("from, to, radius, height, mask", "whether the unit would fall at to, with the ground height (and the move on a steep slope)")
        .Manual("MoveNewPos_s", &MoveNewPos_s, true)
        .Args("from, to, radius, height, mask", "a step with wall sliding: adjusted flag, new target")
        .Manual("TraceDown_s", &TraceDown_s, true)
        .Args("position, lift, distance, mask", "a ray down from lift above position: hit flag, ground height")
        .Manual("CheckBlock_s", &CheckBlock_s, true)
        .Args("from, to, mask", "whether anything on the mask lies between the points")
        .Manual("GetGoListByRay_s", &GetGoListByRay_s, true)
        .Args("screen_pos, distance, mask", "the instance ids of every object the main camera's ray through the screen point hits")
        .Manual("GetTouchPoint_s", &GetTouchPoint_s, true)
        .Args("screen_pos, distance, mask", "hit flag and the first hit point of the main camera's ray through the screen point")
        .Manual("RaycastAllOrderByDistance_s", &RaycastAllOrderByDistance_s, true)
        .Args("...", "Physics.RaycastAll's arguments (a ray or origin and direction, then distance, mask, trigger mode); the hits nearest first");
  }

 private:
  static int Mask(lua_State* L, int i) { return lua_api::LayerMaskArg(lua::Stack<int64_t>::Get(L, i)); }

  static int FallDownOffset_s(lua_State* L) {
    Count(L, 5);
    const auto r = physics_helpers::FallDownOffset(V(L, 1), V(L, 2), F(L, 3), F(L, 4), Mask(L, 5));
    return Results(L, r.grounded, r.target, r.height);
  }

  static int CheckFallDown_s(lua_State* L) {
    Count(L, 5);
    using Kind = physics_helpers::CheckFallDownResult::Kind;
    const auto r = physics_helpers::CheckFallDown(V(L, 1), V(L, 2), F(L, 3), F(L, 4), Mask(L, 5));
    switch (r.kind) {
      case Kind::kFalls:
      case Kind::kEdge:
        return Results(L, true, r.height, r.move);
      case Kind::kSlope:
        return Results(L, true, r.height, r.descent, r.against_descent);
      case Kind::kStands:
        break;
    }
    return Results(L, false, r.height);
  }

  static int MoveNewPos_s(lua_State* L) {
    Count(L, 5);
    const auto r = physics_helpers::MoveNewPos(V(L, 1), V(L, 2), F(L, 3), F(L, 4), Mask(L, 5));
    return Results(L, r.adjusted, r.target);
  }

  static int TraceDown_s(lua_State* L) {
    Count(L, 4);
    const auto r = physics_helpers::TraceDown(V(L, 1), F(L, 2), F(L, 3), Mask(L, 4));
    return Results(L, r.hit, r.height);
  }

  static int CheckBlock_s(lua_State* L) {
    Count(L, 3);
    return Results(L, physics_helpers::CheckBlock(V(L, 1), V(L, 2), Mask(L, 3)));
  }

  static Ray CameraRay(const Vector3& screen, const char* query) {
    engine::Camera* camera = GameSceneMgr::mainCamera();
    if (!camera) throw lua::ScriptError(std::string("Physics.") + query + ": the scene has no main camera");
    return camera->ScreenPointToRay(screen);
  }

  static int GetGoListByRay_s(lua_State* L) {
    Count(L, 3);
    const Vector3 screen = V(L, 1);
    const int64_t distance = lua::Stack<int64_t>::Get(L, 2);
    const int mask = Mask(L, 3);
    const auto hits = engine::Physics::RaycastAll(CameraRay(screen, "GetGoListByRay"), static_cast<float>(distance), mask);
    std::vector<int> ids;
    ids.reserve(hits.size());
    for (const RaycastHit& h : hits) {
      const engine::Component* owner = h.rigidbody();
      if (!owner) owner = h.collider();
      if (owner && owner->gameObject()) ids.push_back(owner->gameObject()->GetInstanceID());
    }
    return Results(L, ids);
  }

  static int GetTouchPoint_s(lua_State* L) {
    Count(L, 3);
    const Vector3 screen = V(L, 1);
    const float distance = F(L, 2);
    const int mask = Mask(L, 3);
    RaycastHit hit;
    const bool ok = engine::Physics::Raycast(CameraRay(screen, "GetTouchPoint"), &hit, distance, mask);
    return Results(L, ok, ok ? hit.point : Vector3(0, 0, 0));
  }

  // The engine's all-hits ray cast, its argument list matched against the eight forms in order.
  static int RaycastAllOrderByDistance_s(lua_State* L) {
    const int n = lua_gettop(L);
    auto is_ray = [&](int i) { return lua::StackOf<Ray>::Is(L, i); };
    auto is_v3 = [&](int i) { return lua::StackOf<Vector3>::Is(L, i); };
    auto is_num = [&](int from, int to) {
      for (int i = from; i <= to; ++i)
        if (lua_type(L, i) != LUA_TNUMBER) return false;
      return true;
    };
    auto mode = [&](int i) { return lua_api::TriggerModeArg(lua::Stack<int64_t>::Get(L, i)); };
    const auto kUse = engine::QueryTriggerInteraction::UseGlobal;
    const int kAll = engine::Physics::kDefaultRaycastLayers;
    std::vector<RaycastHit> hits;
    if (n == 1 && is_ray(1)) {
      hits = engine::Physics::RaycastAll(lua::StackOf<Ray>::Get(L, 1));
    } else if (n == 2 && is_v3(1) && is_v3(2)) {
      hits = engine::Physics::RaycastAll(V(L, 1), V(L, 2));
    } else if (n == 2 && is_ray(1) && is_num(2, 2)) {
      hits = engine::Physics::RaycastAll(lua::StackOf<Ray>::Get(L, 1), F(L, 2));
    } else if (n == 3 && is_ray(1) && is_num(2, 3)) {
      hits = engine::Physics::RaycastAll(lua::StackOf<Ray>::Get(L, 1), F(L, 2), Mask(L, 3));
    } else if (n == 3 && is_v3(1) && is_v3(2) && is_num(3, 3)) {
      hits = engine::Physics::RaycastAll(V(L, 1), V(L, 2), F(L, 3), kAll, kUse);
    } else if (n == 4 && is_v3(1) && is_v3(2) && is_num(3, 4)) {
      hits = engine::Physics::RaycastAll(V(L, 1), V(L, 2), F(L, 3), Mask(L, 4));
    } else if (n == 4 && is_ray(1) && is_num(2, 4)) {
      hits = engine::Physics::RaycastAll(lua::StackOf<Ray>::Get(L, 1), F(L, 2), Mask(L, 3), mode(4));
    } else if (n == 5 && is_v3(1) && is_v3(2) && is_num(3, 5)) {
      hits = engine::Physics::RaycastAll(V(L, 1), V(L, 2), F(L, 3), Mask(L, 4), mode(5));
    } else {
      throw lua::NoMatch{};
    }
    physics_helpers::SortByDistance(hits);
    return Results(L, hits);
  }
};

}  // namespace

void RegisterWorldHelpersApi(lua_State* L) {
  using engine::Behaviour;
  using engine::Component;

  lua::Class<GameWater, Behaviour>(L, "GameWater")
      .Property("size_", [](const GameWater& w) { return w.size_; })
      .Property("bounds_", [](const GameWater& w) { return w.bounds_; })
      .Property("color", [](const GameWater& w) { return w.color; })
      .Property("start_dist", [](const GameWater& w) { return w.start_dist; })
      .Property("end_dist", [](const GameWater& w) { return w.end_dist; })
      .Property("is_active", [](const GameWater& w) { return w.is_active; });
  lua::Class<GameWaterEdge, Component>(L, "GameWaterEdge")
      .Property("step", [](const GameWaterEdge& e) { return e.step; })
      .Property("error", [](const GameWaterEdge& e) { return e.error; })
      .Property("width", [](const GameWaterEdge& e) { return e.width; })
      .Property("uv_tile", [](const GameWaterEdge& e) { return e.uv_tile; });

  lua::Class<GameStandPlatform, Behaviour>(L, "GameStandPlatform")
      .Property("bound", [](const GameStandPlatform& p) { return p.bound; });
  lua::Class<SceneAutoFrameShow, Behaviour>(L, "SceneAutoFrameShow")
      .Method("TriggerShow", &SceneAutoFrameShow::TriggerShow)
      .Method("TriggerHide", &SceneAutoFrameShow::TriggerHide)
      .Property("is_show_", [](const SceneAutoFrameShow& s) { return s.is_show_; });
  lua::Class<GameLoopSpace, Behaviour>(L, "GameLoopSpace")
      .Property("offset", &GameLoopSpace::offset, [](GameLoopSpace& s, Vector3 offset) {
        if (!s.SetOffset(offset)) throw lua::ScriptError("GameLoopSpace.offset: the offset is not finite");
      })
      .Property("bounds_", [](const GameLoopSpace& s) { return s.bounds_; });
  lua::Class<DG::DungeonDoorway, Behaviour>(L, "DG.DungeonDoorway");
  lua::Class<DG::DungeonTile, Behaviour>(L, "DG.DungeonTile");

  PhysicsManualWrap::reg(L);
}
