// The physics classes as scripts see them: the casts and their argument forms, hits, masks, components.
#include "lua_api/engine_physics_api.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/lua/lua_binding.h"
#include "engine/physics/collider.h"
#include "engine/physics/layer_mask.h"
#include "lua_api/lua_api.h"
#include "tests/engine/content/content_test_support.h"
#include "tests/engine/lua/lua_eval.h"

namespace {

using engine::lua::LuaState;

using lua_test::Eval;

// Each test gets a fresh fixture: the Lua state is registered first, then two box colliders are
// placed on the z axis, one solid and one trigger, for rays cast from the origin. A test drives
// the engine through operator(), which runs a script and compares the text that comes back. Script
// errors arrive as text too, so a failing script shows up as a mismatch rather than an exception.
class EnginePhysicsApi : public ::testing::Test {
 protected:
  EnginePhysicsApi() {
    lua_api::RegisterEngine(state);
    engine::LayerMask::SetLayerName(8, "Land");
    // A wall named "Wall" on layer Land, its face at z = 4.5, and a trigger before it.
    engine::GameObject* wall = engine::GameObject::Create("Wall");
    // Layer 8 is bit 8 of a layer mask, so the number 256 in the cases below selects the wall and
    // leaves out the zone, which is not put on this layer.
    wall->SetLayer(8);
    wall->transform()->SetPosition({0, 0, 5});
    wall->AddComponent<engine::BoxCollider>();
    engine::GameObject* zone = engine::GameObject::Create("Zone");
    // The box reaches half a unit each way, so its near face is at z = 1.5. A ray from the origin
    // along +z meets the zone before the wall unless a mask or the trigger mode leaves it out.
    zone->transform()->SetPosition({0, 0, 2});
    zone->AddComponent<engine::BoxCollider>()->SetIsTrigger(true);
  }
  // Calls within one test share the state and the scene, so objects made by an earlier script can
  // still be met by a later one.
  std::string operator()(const std::string& code) { return Eval(state, code); }
  // Declared before the state, so the loop is built first and outlives the state when the fixture
  // is destroyed.
  engine::FrameLoop loop;
  LuaState state;
};

// Raycast returns two values to Lua, the flag and the hit. The Land mask skips the zone at 1.5, so
// the hit is the wall's face at 4.5 with its normal pointing back at the ray.
TEST_F(EnginePhysicsApi, RaycastGivesItsHitAsAnExtraResult) {
  EXPECT_EQ((*this)("local ok, hit = Physics.Raycast(Vector3(0, 0, 0), Vector3.forward, 100, LayerMask.GetMask('Land'))"
                    " return tostring(ok) .. ' ' .. hit.collider.gameObject.name .. ' ' .. tostring(hit.point) .. ' ' .."
                    " tostring(hit.normal) .. ' ' .. hit.distance .. ' ' .. hit.transform.gameObject.name"),
            "true Wall (0, 0, 4.5) (0, 0, -1) 4.5 Wall");
  // Nothing stands behind the origin, so this is a miss: the second result is nil, not an empty
  // hit.
  EXPECT_EQ((*this)("local ok, hit = Physics.Raycast(Vector3(0, 0, 0), Vector3.back) return tostring(ok) .. ' ' .. tostring(hit)"),
            "false nil");
}

// A length of 1 ends before the zone's face at 1.5 and finds nothing. Masks -1 and 4294967295 have
// the same low 32 bits and select all layers, while 0 selects none. With triggers ignored, the ray
// goes on to the wall.
TEST_F(EnginePhysicsApi, EveryArgumentFormOfTheRayCasts) {
  struct Case {
    const char* args;
    const char* first;  // the nearest collider's object, or "none"
  } cases[] = {
      {"Ray(Vector3.zero, Vector3.forward)", "Zone"},
      {"Vector3.zero, Vector3.forward", "Zone"},
      {"Ray(Vector3.zero, Vector3.forward), 1", "none"},
      {"Ray(Vector3.zero, Vector3.forward), 100, 256", "Wall"},
      {"Vector3.zero, Vector3.forward, 100", "Zone"},
      {"Vector3.zero, Vector3.forward, 100, -1", "Zone"},
      {"Ray(Vector3.zero, Vector3.forward), 100, -1, QueryTriggerInteraction.Ignore", "Wall"},
      {"Vector3.zero, Vector3.forward, 100, 4294967295, QueryTriggerInteraction.Ignore", "Wall"},
      {"Vector3.zero, Vector3.forward, 100, 0", "none"},
  };
  for (const auto& c : cases) {
    const std::string args = c.args;
    // A miss leaves hit nil, so the name is read only after ok has proved true.
    EXPECT_EQ((*this)("local ok, hit = Physics.Raycast(" + args + ") return ok and hit.collider.gameObject.name or 'none'"),
              c.first)
        << args;
    // RaycastAll does not sort by distance. The wall was created before the zone, so where both
    // are hit the first entry is the wall, although the single cast above reports the zone.
    EXPECT_EQ((*this)("local hits = Physics.RaycastAll(" + args + ")"
                      " return #hits == 0 and 'none' or hits[1].collider.gameObject.name"),
              std::string(c.first) == "none" ? "none" : "Zone" == std::string(c.first) ? "Wall" : c.first)
        << "all, in creation order: " << args;
  }
}

// The rows cover wrong argument types and counts, then numbers out of range: 1 << 40 is
// 1099511627776, too wide for a mask, and a 3 x 3 height grid needs nine values, not two.
TEST_F(EnginePhysicsApi, BadArgumentsAreScriptErrors) {
  struct Case {
    const char* code;
    const char* error;
  } cases[] = {
      {"return Physics.Raycast('here')", "No matched override function to call"},
      {"return Physics.RaycastAll(Vector3.zero, Vector3.forward, 1, 2, 3, 4)", "No matched override function to call"},
      {"return Physics.Raycast(Vector3.zero, Vector3.forward, 1, 1 << 40)", "layer mask 1099511627776 is not a 32-bit mask"},
      {"return Physics.Raycast(Vector3.zero, Vector3.forward, 1, -1, 3)", "trigger mode 3 is not 0, 1 or 2"},
      {"return GameObject('C'):AddComponent('CapsuleCollider').direction", ""},
      {"GameObject('C'):AddComponent('CapsuleCollider').direction = 5", "direction 5 is not 0, 1 or 2"},
      {"GameObject('P'):AddComponent('PolygonCollider2D'):SetPath(1 << 40, {})", "is not in 0..4095"},
      {"GameObject('T'):AddComponent('TerrainCollider'):SetHeights(3, {0, 1})", "do not fill a 3 x 3 grid"},
  };
  for (const auto& c : cases) {
    const std::string out = (*this)(c.code);
    // An empty error text marks the row that must succeed: it reads a new capsule's direction,
    // which is 1.
    if (*c.error == 0) {
      EXPECT_EQ(out, "1") << c.code;
    } else {
      EXPECT_NE(out.find(c.error), std::string::npos) << c.code << " -> " << out;
    }
  }
  // Bad geometry is not an error: it finds nothing.
  EXPECT_EQ((*this)("return (Physics.Raycast(Vector3.zero, Vector3.zero))"), "false");
  // The extra parentheses keep just the first of the two results, so the script returns the flag
  // alone.
  EXPECT_EQ((*this)("return (Physics.Raycast(Vector3.zero, Vector3.forward, -5))"), "false");
}

TEST_F(EnginePhysicsApi, LayersCollidersControllerAndPolygonFromScripts) {
  // An unknown layer name gives -1. Default is bit 0 and Land bit 8, so the two together make 1 +
  // 256 = 257, and GetMask takes the names either as arguments or as one table.
  EXPECT_EQ((*this)("return LayerMask.NameToLayer('Land') .. ' ' .. LayerMask.NameToLayer('Nope') .. ' ' .."
                    " LayerMask.LayerToName(8) .. ' ' .. LayerMask.GetMask('Default', 'Land') .. ' ' .. LayerMask.GetMask({'Land'})"),
            "8 -1 Land 257 256");
  // The spheres touch when their centres are 2 + 1 = 3 apart, at y = 13, so the cast from y = 20
  // travels 7. Rounding to thousandths before the integer division keeps a result such as 6.99999
  // from becoming 6.
  EXPECT_EQ((*this)("local go = GameObject('S') go.transform.position = Vector3(0, 10, 0)"
                    " local s = go:AddComponent('SphereCollider') s.radius = 2"
                    " local ok, hit = Physics.SphereCast(Vector3(0, 20, 0), 1, Vector3.down, 100)"
                    " return tostring(ok) .. ' ' .. math.floor(hit.distance * 1000 + 0.5) // 1000 .. ' ' .. tostring(s:ClosestPoint(Vector3(0, 0, 0)))"),
            "true 7 (0, 8, 0)");
  // The floor's top is at -60.5 + 0.5 = -60 and the player starts at -59.9, so a step of 1 down
  // runs into it. Move returns the collision flags as a number, here 4 for Below.
  EXPECT_EQ((*this)("local floor = GameObject('Floor') floor.transform.position = Vector3(0, -60.5, 0)"
                    " floor:AddComponent('BoxCollider').size = Vector3(100, 1, 100)"
                    " local p = GameObject('Player') p.transform.position = Vector3(0, -59.9, 0)"
                    " local cc = p:AddComponent('CharacterController') cc.center = Vector3(0, 1, 0)"
                    " local flags = cc:Move(Vector3(0, -1, 0))"
                    " return tostring(cc.isGrounded) .. ' ' .. flags .. ' ' .. tostring(flags == CollisionFlags.Below)"),
            "true 4 true");
  // The points form a square from 0 to 2 on both axes, so (1, 1) is inside and (3, 1) is outside.
  EXPECT_EQ((*this)("local poly = GameObject('Poly'):AddComponent('PolygonCollider2D')"
                    " poly.points = {Vector2(0, 0), Vector2(0, 2), Vector2(2, 2), Vector2(2, 0)}"
                    " return tostring(poly:OverlapPoint(Vector2(1, 1))) .. ' ' .. tostring(poly:OverlapPoint(Vector2(3, 1)))"),
            "true false");
}

// A script's bad size or radius is refused with the log line naming the object, and queries still see
// the old shape.
TEST_F(EnginePhysicsApi, BadSizesAndRadiiFromScriptsAreRefusedAndTheOldShapeKept) {
  // Each script returns 0.5 when the default survives: a radius of 0.5, or a size.y of 1 halved. A
  // vector with one bad part is refused whole.
  const struct {
    const char* code;
    const char* log;
  } cases[] = {
      {"local s = GameObject('Ball'):AddComponent('SphereCollider') s.radius = 0/0 return s.radius",
       "SphereCollider.radius: 'Ball': nan refused"},
      {"local s = GameObject('Ball'):AddComponent('SphereCollider') s.radius = -1 return s.radius",
       "SphereCollider.radius: 'Ball': -1 refused"},
      {"local b = GameObject('Crate'):AddComponent('BoxCollider') b.size = Vector3(1, math.huge, 1) return b.size.y * 0.5",
       "BoxCollider.size: 'Crate': (1, inf, 1) refused"},
      {"local b = GameObject('Crate'):AddComponent('BoxCollider') b.size = Vector3(1, -2, 0/0) return b.size.y * 0.5",
       "BoxCollider.size: 'Crate': (1, -2, nan) refused"},
  };
  for (const auto& c : cases) {
    // A new capture for each row keeps a line logged by an earlier row from satisfying this one.
    engine::testing::LogCapture logs;
    EXPECT_EQ((*this)(c.code), "0.5") << c.code;
    EXPECT_TRUE(logs.Contains(c.log)) << c.code << "\n" << logs.All();
  }
  // The balls and crates were left at the origin, so this ray starts inside them. They are not
  // reported, and the first hit is still at 2 - 0.5 = 1.5.
  EXPECT_EQ((*this)("local ok, hit = Physics.Raycast(Vector3(0, 0, 0), Vector3.forward) return tostring(ok) .. ' ' .. hit.distance"),
            "true 1.5") << "the trigger zone's face, as before";
}

}  // namespace
