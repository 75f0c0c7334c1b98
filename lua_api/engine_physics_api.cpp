// The engine's physics classes for the scripts.
//
//   local ok, hit = Physics.Raycast(origin, Vector3.down, 10, LayerMask.GetMask("Land"))
//   if ok then print(hit.point, hit.normal, hit.distance, hit.collider.gameObject.name) end
//   for i, h in ipairs(Physics.RaycastAll(Ray(origin, dir), 100)) do ... end   -- collider creation order
//   local ok, hit = Physics.CapsuleCast(p1, p2, radius, dir, distance, mask)
//   local flags = controller:Move(Vector3(0, -0.1, 0))                       -- CollisionFlags bits
// Argument forms of Raycast and RaycastAll: (ray), (ray, distance), (ray, distance, mask),
// (ray, distance, mask, triggerMode) and the same with (origin, direction) in place of ray; Linecast
// (start, end [, mask [, triggerMode]]); SphereCast (origin, radius, direction [, distance, mask,
// triggerMode]) or (ray, radius [, ...]); CapsuleCast (point1, point2, radius, direction [, ...]). Any
// other list gives "No matched override function to call". Single-hit casts return the flag, then the hit
// (nil without one). Masks are 32-bit (-2147483648 to 4294967295); a trigger mode is 0, 1 or 2
// (QueryTriggerInteraction); other values are errors. Bad geometry (zero direction, NaN) finds nothing.
#include "lua_api/engine_physics_api.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/physics.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/lua/lua_binding.h"
#include "engine/math/bounds.h"
#include "engine/math/ray.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/polygon_collider_2d.h"
#include "engine/render/mesh.h"

namespace lua_api {
namespace {

using namespace engine;
namespace lua = engine::lua;

using Mask = std::optional<int64_t>;
using Mode = std::optional<int64_t>;
using Hit = std::tuple<bool, std::optional<RaycastHit>>;

// Turns a cast's bool and out-parameter into the two values a script receives. On a miss the hit
// holds nothing meaningful, so it is replaced by nullopt and the script can't read a stale point
// or collider. Every single-hit cast below ends here, which keeps their return shape the same.
Hit Result(bool ok, const RaycastHit& hit) {
  return {ok, ok ? std::optional<RaycastHit>(hit) : std::nullopt};
}

// LayerMask.GetMask("A", "B", ...) or LayerMask.GetMask({"A", "B"}).
int GetMask(lua_State* L) {
  // Holds copies of the names, so they no longer depend on the Lua stack once gathered.
  std::vector<std::string> names;
  const int n = lua_gettop(L);
  // Only a lone table counts as a list. GetMask({"A"}, "B") has two arguments, goes to the loop
  // and fails on argument 1, because a table is not a string.
  if (n == 1 && lua_istable(L, 1)) {
    names = lua::Stack<std::vector<std::string>>::Get(L, 1);
  } else {
    // Lua stack positions start at 1, so i is also the argument number shown in the error. With no
    // arguments the loop is skipped and the mask is built from an empty list.
    for (int i = 1; i <= n; ++i) {
      // lua_type is stricter than lua_isstring, which also accepts numbers: GetMask(8) is an error
      // here instead of a search for a layer named "8".
      if (lua_type(L, i) != LUA_TSTRING) throw lua::ScriptError("LayerMask.GetMask: argument " + std::to_string(i) + " is not a layer name");
      names.emplace_back(lua_tostring(L, i));
    }
  }
  // The success marker has to be pushed before the mask, since Lua returns the values in the order
  // they were pushed.
  lua::PushSuccess(L);
  lua_pushinteger(L, LayerMask::GetMask(names));
  // Counts both pushed values, the marker and the mask; returning 1 would hand back only the mask,
  // the topmost one.
  return 2;
}

}  // namespace

// Converts an optional script number to the int mask the queries take. The parameter is 64 bits
// wide because scripts may write the same mask signed or unsigned, and 4294967295 does not fit an
// int.
int LayerMaskArg(std::optional<int64_t> m) {
  if (!m) return Physics::kDefaultRaycastLayers;
  // The bounds join the signed and unsigned 32-bit ranges. 4294967296 is refused here; without the
  // check the cast below would cut it to 0, a mask with no layers.
  if (*m < INT32_MIN || *m > static_cast<int64_t>(UINT32_MAX))
    throw lua::ScriptError("layer mask " + std::to_string(*m) + " is not a 32-bit mask");
  // Going through uint32_t keeps the low 32 bits, so both spellings of a mask agree: -1 and
  // 4294967295 each become 0xFFFFFFFF and come out as -1.
  return static_cast<int>(static_cast<uint32_t>(*m));
}

// Converts an optional script number to the trigger mode; one left out becomes UseGlobal. The
// range is checked on the 64-bit value before the cast, so no number outside 0 to 2 can become an
// enum value.
QueryTriggerInteraction TriggerModeArg(std::optional<int64_t> m) {
  if (!m) return QueryTriggerInteraction::UseGlobal;
  if (*m < 0 || *m > 2) throw lua::ScriptError("trigger mode " + std::to_string(*m) + " is not 0, 1 or 2");
  return static_cast<QueryTriggerInteraction>(*m);
}

// A missing distance means an unlimited cast. A given one passes through unchanged, with no range
// check here, unlike the mask and the trigger mode.
float DistanceArg(std::optional<float> d) { return d.value_or(Physics::kInfinity); }

// Registers the value types first, then the query functions, then the components, with Collider
// ahead of the classes that name it as their base. The lambdas adapt C++ signatures to scripts:
// they fill in optional arguments, turn out-parameters into return values, and check integers as
// int64_t before narrowing them.
void RegisterEnginePhysics(lua_State* L) {
  RegisterPhysicsTypes();  // by name too: go:AddComponent("BoxCollider")

  // Origin is a plain field write, but direction goes through SetDirection: assigning the field
  // directly would keep whatever length the script gave, while a Ray is meant to hold a normalised
  // direction.
  lua::Class<Ray>(L, "Ray")
      .Constructor([](Vector3 origin, Vector3 direction) { return Ray(origin, direction); })
      .Args("origin, direction", "direction is normalised")
      .Property("origin", [](const Ray& r) { return r.origin; }, [](Ray& r, Vector3 o) { r.origin = o; })
      .Property("direction", [](const Ray& r) { return r.direction; }, [](Ray& r, Vector3 d) { r.SetDirection(d); })
      .Method("GetPoint", &Ray::GetPoint)
      .Args("distance", "the point distance along the ray");

  // Center and extents are read and written as fields, whereas size, min and max go through member
  // functions. The constructor takes the size, not the extents.
  lua::Class<Bounds>(L, "Bounds")
      .Constructor([](Vector3 center, Vector3 size) { return Bounds(center, size); })
      .Args("center, size")
      .Property("center", [](const Bounds& b) { return b.center; }, [](Bounds& b, Vector3 c) { b.center = c; })
      .Property("extents", [](const Bounds& b) { return b.extents; }, [](Bounds& b, Vector3 e) { b.extents = e; })
      .Property("size", &Bounds::size, &Bounds::SetSize)
      .Property("min", &Bounds::min, &Bounds::SetMin)
      .Property("max", &Bounds::max, &Bounds::SetMax)
      .Method("Contains", &Bounds::Contains)
      .Args("point", "whether the box holds point")
      .Method("ClosestPoint", &Bounds::ClosestPoint)
      .Args("point", "the point of the box closest to point");

  // Has no constructor and no setters, so scripts get hits only from the queries and can't alter
  // them.
  lua::Class<RaycastHit>(L, "RaycastHit")
      .Property("point", [](const RaycastHit& h) { return h.point; })
      .Property("normal", [](const RaycastHit& h) { return h.normal; })
      .Property("distance", [](const RaycastHit& h) { return h.distance; })
      .Property("collider", &RaycastHit::collider)
      .Property("rigidbody", &RaycastHit::rigidbody)
      .Property("transform", &RaycastHit::transform);

  lua::Enum<QueryTriggerInteraction>(L, "QueryTriggerInteraction")
      .Value("UseGlobal", QueryTriggerInteraction::UseGlobal)
      .Value("Ignore", QueryTriggerInteraction::Ignore)
      .Value("Collide", QueryTriggerInteraction::Collide);

  // GetMask is bound with Manual because it accepts any number of names or one table, which a
  // fixed C++ parameter list can't express; it reads the Lua stack itself.
  lua::StaticClass(L, "LayerMask")
      .Static("NameToLayer", &LayerMask::NameToLayer)
      .Args("layerName", "the layer number of that name, -1 when none")
      .Static("LayerToName", &LayerMask::LayerToName)
      .Args("layer", "the name of the layer number, \"\" when none")
      .Manual("GetMask", &GetMask, true)
      .Args("layerNames", "the mask with the bits of the named layers");

  // Raycast, RaycastAll and SphereCast are each registered twice under one name, and the argument
  // types pick the form. Keep the two forms of a name distinguishable by type when changing a
  // parameter list.
  lua::StaticClass(L, "Physics")
      .StaticProperty("queriesHitTriggers", &Physics::queriesHitTriggers, &Physics::SetQueriesHitTriggers)
      .StaticProperty("autoSimulation", &Physics::autoSimulation, &Physics::SetAutoSimulation)
      .Static("Simulate", &Physics::Simulate)
      .Args("step", "moves the collision world on by step seconds (trigger enters and exits)")
      .Constant("DefaultRaycastLayers", Physics::kDefaultRaycastLayers)
      .Constant("AllLayers", Physics::kAllLayers)
      .Static("Raycast", [](const Ray& ray, std::optional<float> d, Mask m, Mode q) {
        RaycastHit hit;
        // The three helpers run before the query does, so a bad mask or trigger mode raises its
        // error without any cast being made.
        const bool ok = Physics::Raycast(ray, &hit, DistanceArg(d), LayerMaskArg(m), TriggerModeArg(q));
        return Result(ok, hit);
      })
      .Args("ray, maxDistance, layerMask, queryTriggerInteraction", "whether the ray hits a collider, and the nearest hit")
      .Static("Raycast", [](Vector3 origin, Vector3 dir, std::optional<float> d, Mask m, Mode q) {
        RaycastHit hit;
        // Here the direction takes the second place, so the distance is the script's third
        // argument, not its second as in the ray form.
        const bool ok = Physics::Raycast(origin, dir, &hit, DistanceArg(d), LayerMaskArg(m), TriggerModeArg(q));
        return Result(ok, hit);
      })
      .Args("origin, direction, maxDistance, layerMask, queryTriggerInteraction", "whether the ray hits a collider, and the nearest hit")
      .Static("RaycastAll", [](const Ray& ray, std::optional<float> d, Mask m, Mode q) {
        // Returns the list itself, without a flag in front, so Result is not involved.
        return Physics::RaycastAll(ray, DistanceArg(d), LayerMaskArg(m), TriggerModeArg(q));
      })
      .Args("ray, maxDistance, layerMask, queryTriggerInteraction", "every hit along the ray")
      .Static("RaycastAll", [](Vector3 origin, Vector3 dir, std::optional<float> d, Mask m, Mode q) {
        return Physics::RaycastAll(origin, dir, DistanceArg(d), LayerMaskArg(m), TriggerModeArg(q));
      })
      .Args("origin, direction, maxDistance, layerMask, queryTriggerInteraction", "every hit along the ray")
      .Static("Linecast", [](Vector3 start, Vector3 end, Mask m, Mode q) {
        RaycastHit hit;
        // Takes no distance, since the end point already limits the line; the mask is therefore
        // the third argument.
        const bool ok = Physics::Linecast(start, end, &hit, LayerMaskArg(m), TriggerModeArg(q));
        return Result(ok, hit);
      })
      .Args("start, end, layerMask, queryTriggerInteraction", "whether a collider lies between the points, and the nearest hit")
      .Static("SphereCast", [](Vector3 origin, float radius, Vector3 dir, std::optional<float> d, Mask m, Mode q) {
        RaycastHit hit;
        // Radius is second in both SphereCast forms, so the first argument (Vector3 or Ray) and
        // the third (direction or distance) tell them apart.
        const bool ok = Physics::SphereCast(origin, radius, dir, &hit, DistanceArg(d), LayerMaskArg(m), TriggerModeArg(q));
        return Result(ok, hit);
      })
      .Args("origin, radius, direction, maxDistance, layerMask, queryTriggerInteraction", "whether the swept sphere hits a collider, and the first hit")
      .Static("SphereCast", [](const Ray& ray, float radius, std::optional<float> d, Mask m, Mode q) {
        RaycastHit hit;
        const bool ok = Physics::SphereCast(ray, radius, &hit, DistanceArg(d), LayerMaskArg(m), TriggerModeArg(q));
        return Result(ok, hit);
      })
      .Args("ray, radius, maxDistance, layerMask, queryTriggerInteraction", "whether the swept sphere hits a collider, and the first hit")
      .Static("CapsuleCast", [](Vector3 p1, Vector3 p2, float radius, Vector3 dir, std::optional<float> d, Mask m,
                                Mode q) {
        RaycastHit hit;
        const bool ok = Physics::CapsuleCast(p1, p2, radius, dir, &hit, DistanceArg(d), LayerMaskArg(m), TriggerModeArg(q));
        return Result(ok, hit);
      })
      .Args("point1, point2, radius, direction, maxDistance, layerMask, queryTriggerInteraction", "whether the swept capsule (its end centres and radius) hits a collider, and the first hit");

  // Holds what the 3D shapes share; the classes below inherit these members and add only their own
  // measurements.
  lua::Class<Collider, Component>(L, "Collider")
      .Property("enabled", &Collider::enabled, &Collider::SetEnabled)
      .Property("isTrigger", &Collider::isTrigger, &Collider::SetIsTrigger)
      .Property("attachedRigidbody", &Collider::attachedRigidbody)
      .Property("bounds", &Collider::bounds)
      .Method("ClosestPoint", &Collider::ClosestPoint)
      .Args("position", "the point of the collider closest to position");
  lua::Class<BoxCollider, Collider>(L, "BoxCollider")
      .Property("center", &BoxCollider::center, &BoxCollider::SetCenter)
      .Property("size", &BoxCollider::size, &BoxCollider::SetSize);
  lua::Class<SphereCollider, Collider>(L, "SphereCollider")
      .Property("center", &SphereCollider::center, &SphereCollider::SetCenter)
      .Property("radius", &SphereCollider::radius, &SphereCollider::SetRadius);
  lua::Class<CapsuleCollider, Collider>(L, "CapsuleCollider")
      .Property("center", &CapsuleCollider::center, &CapsuleCollider::SetCenter)
      .Property("radius", &CapsuleCollider::radius, &CapsuleCollider::SetRadius)
      .Property("height", &CapsuleCollider::height, &CapsuleCollider::SetHeight)
      .Property("direction", &CapsuleCollider::direction, [](CapsuleCollider& c, int64_t axis) {
        // Checked at 64 bits because narrowing first would let 4294967296 through as 0.
        if (axis < 0 || axis > 2) throw lua::ScriptError("direction " + std::to_string(axis) + " is not 0, 1 or 2");
        c.SetDirection(static_cast<int>(axis));
      });
  lua::Class<MeshCollider, Collider>(L, "MeshCollider")
      .Property("sharedMesh", &MeshCollider::sharedMesh, [](MeshCollider& c, std::shared_ptr<Mesh> mesh) {
        // SetSharedMesh reports a refused mesh only by returning false; raising an error keeps the
        // script from carrying on as if the mesh were in use.
        if (!c.SetSharedMesh(std::move(mesh))) throw lua::ScriptError("the mesh has no triangles or an index out of range");
      });
  lua::Class<TerrainCollider, Collider>(L, "TerrainCollider")
      .Property("size", &TerrainCollider::size, &TerrainCollider::SetSize)
      .Property("resolution", &TerrainCollider::resolution)
      .Method("SetHeights", [](TerrainCollider& c, int64_t resolution, std::vector<float> heights) {
        // Caps the grid at 4097 x 4097, or 16785409 heights, which fits an int, and makes the
        // narrowing on the next line lossless.
        if (resolution < 2 || resolution > 4097) throw lua::ScriptError("resolution " + std::to_string(resolution) + " is not in 2..4097");
        // A false return covers a wrong count as well as a height that isn't finite: resolution 3
        // needs exactly 9 numbers.
        if (!c.SetHeights(static_cast<int>(resolution), std::move(heights)))
          throw lua::ScriptError("the heights do not fill a " + std::to_string(resolution) + " x " + std::to_string(resolution) + " grid of finite numbers");
      })
      .Args("resolution, heights", "a resolution x resolution grid (2 to 4097) of heights 0 to 1 (1: size.y), row by row along z");
  // Adds no members of its own. Scripts can receive one from attachedRigidbody or hit.rigidbody
  // and use what Component offers.
  lua::Class<Rigidbody, Component>(L, "Rigidbody");

  lua::Enum<CollisionFlags>(L, "CollisionFlags")
      .Value("None", CollisionFlags::None).Value("Sides", CollisionFlags::Sides)
      .Value("Above", CollisionFlags::Above).Value("Below", CollisionFlags::Below);
  // Being a Collider, it also has enabled, isTrigger, bounds and ClosestPoint. The grounded state,
  // flags and velocity are read-only.
  lua::Class<CharacterController, Collider>(L, "CharacterController")
      .Property("center", &CharacterController::center, &CharacterController::SetCenter)
      .Property("radius", &CharacterController::radius, &CharacterController::SetRadius)
      .Property("height", &CharacterController::height, &CharacterController::SetHeight)
      .Property("slopeLimit", &CharacterController::slopeLimit, &CharacterController::SetSlopeLimit)
      .Property("stepOffset", &CharacterController::stepOffset, &CharacterController::SetStepOffset)
      .Property("skinWidth", &CharacterController::skinWidth, &CharacterController::SetSkinWidth)
      .Property("minMoveDistance", &CharacterController::minMoveDistance, &CharacterController::SetMinMoveDistance)
      .Property("isGrounded", &CharacterController::isGrounded)
      .Property("collisionFlags", &CharacterController::collisionFlags)
      .Property("velocity", &CharacterController::velocity)
      .Method("Move", &CharacterController::Move)
      .Args("motion", "moves by motion, stepping and sliding along colliders; the CollisionFlags of what it touched");

  // Derives from Component, not Collider, so it declares its own enabled and has no isTrigger,
  // bounds or attachedRigidbody.
  lua::Class<PolygonCollider2D, Component>(L, "PolygonCollider2D")
      .Property("enabled", &PolygonCollider2D::enabled, &PolygonCollider2D::SetEnabled)
      .Property("offset", &PolygonCollider2D::offset, &PolygonCollider2D::SetOffset)
      .Property("pathCount", &PolygonCollider2D::pathCount, [](PolygonCollider2D& p, int64_t count) {
        // A count may equal kMaxPaths, while an index in SetPath must stay below it.
        if (count < 0 || count > PolygonCollider2D::kMaxPaths)
          throw lua::ScriptError("pathCount " + std::to_string(count) + " is not in 0.." + std::to_string(PolygonCollider2D::kMaxPaths));
        p.SetPathCount(static_cast<int>(count));
      })
      .Property("points", &PolygonCollider2D::points, &PolygonCollider2D::SetPoints)
      .Method("GetPath", [](const PolygonCollider2D& p, int64_t index) {
        // Bounded by the current pathCount, so with no paths every index is refused.
        if (index < 0 || index >= p.pathCount()) throw lua::ScriptError("path " + std::to_string(index) + " is not in 0.." + std::to_string(p.pathCount() - 1));
        return p.GetPath(static_cast<int>(index));
      })
      .Args("index", "the points of path index (from 0)")
      .Method("SetPath", [](PolygonCollider2D& p, int64_t index, std::vector<Vector2> points) {
        // Bounded by the fixed limit instead of the current count: a script may name an index here
        // that GetPath would still refuse.
        if (index < 0 || index >= PolygonCollider2D::kMaxPaths)
          throw lua::ScriptError("path " + std::to_string(index) + " is not in 0.." + std::to_string(PolygonCollider2D::kMaxPaths - 1));
        p.SetPath(static_cast<int>(index), std::move(points));
      })
      .Args("index, points", "sets path index (from 0)")
      .Method("OverlapPoint", &PolygonCollider2D::OverlapPoint)
      .Args("point", "whether the world point lies in the polygon");
}

}  // namespace lua_api
