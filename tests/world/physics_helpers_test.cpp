// The physics helpers as the scripts call them (Physics.<Name> in the client's Lua state), over box
// scenes whose answers are worked out here: planes, slopes of known angle, walls, steps and holes.
#include "world/physics_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/screen.h"
#include "engine/core/transform.h"
#include "engine/math/quaternion.h"
#include "engine/physics/collider.h"
#include "tests/world/world_test_support.h"

namespace {

using engine::GameObject;
using engine::Vector3;

constexpr double kPi = 3.14159265358979323846;

GameObject* Box(const std::string& name, Vector3 centre, Vector3 size, Vector3 euler = {}, int layer = 0) {
  GameObject* go = GameObject::Create(name);
  go->transform()->SetPosition(centre);
  go->transform()->SetRotation(engine::Quaternion::Euler(euler));
  go->SetLayer(layer);
  go->AddComponent<engine::BoxCollider>()->SetSize(size);
  return go;
}

class PhysicsHelpersTest : public ::testing::Test {
 protected:
  // Runs a chunk whose result is a string of numbers and flags, in the client's state.
  std::string Lua(const std::string& code) { return lua_.Eval(code); }
  world_test::World world_;
  world_test::ClientLua lua_;
};

constexpr const char* kFmt = R"lua(
  -- three decimals; what rounds to zero prints without a sign
  local function n(x) return math.abs(x) < 0.0005 and "0.000" or string.format("%.3f", x) end
  local function f(v)
    if type(v) == "boolean" or v == nil then return tostring(v) end
    if type(v) == "number" then return n(v) end
    return "(" .. n(v.x) .. " " .. n(v.y) .. " " .. n(v.z) .. ")"
  end
  function show(...)
    local out = {}
    for i = 1, select("#", ...) do out[#out + 1] = f((select(i, ...))) end
    return table.concat(out, " ")
  end
)lua";

TEST_F(PhysicsHelpersTest, CheckFallDownOnNothingFlatGroundAndSlopes) {
  Lua(kFmt);
  // Nothing below: the unit falls keeping its height, and gets the whole move.
  EXPECT_EQ(Lua("return show(Physics.CheckFallDown(Vector3(0, 3, 0), Vector3(1, 2, 0.5), 0.5, 2, -1))"),
            "true 3.000 (1.000 -1.000 0.500)");
  GameObject* ground = Box("Ground", {0, -0.5f, 0}, {40, 1, 40});
  EXPECT_EQ(Lua("return show(Physics.CheckFallDown(Vector3(0, 0, 0), Vector3(1, 0, 0), 0.5, 2, -1))"),
            "false 0.000");
  engine::Object::DestroyImmediate(ground);

  const double r = 0.5;
  for (double degrees : {60.0, 30.0}) {
    SCOPED_TRACE(degrees);
    // A slab turned about z whose top face passes through the origin; its normal tilts downhill.
    const double a = degrees * kPi / 180;
    const Vector3 n(static_cast<float>(-std::sin(a)), static_cast<float>(std::cos(a)), 0);
    GameObject* slope = Box("Slope", n * -0.5f, {40, 1, 40}, {0, 0, static_cast<float>(degrees)});
    ASSERT_NEAR((slope->transform()->rotation() * Vector3::up - n).magnitude(), 0, 1e-5);
    // The lower sphere, centred above the origin, rests r from the plane; the contact is r below it
    // along the normal.
    const double contact_y = r / std::cos(a) - std::cos(a) * r;
    char height[32];
    std::snprintf(height, sizeof height, "%.3f", contact_y);
    const std::string downhill = Lua("return show(Physics.CheckFallDown(Vector3(2, 1, 0), Vector3(0, 0, 0), 0.5, 2, -1))");
    const std::string uphill = Lua("return show(Physics.CheckFallDown(Vector3(-2, -1, 0), Vector3(0, 0, 0), 0.5, 2, -1))");
    if (degrees > 45) {
      // rise over the probes' spacing is tan 60 > 1: a slope going down along -x.
      EXPECT_EQ(downhill, std::string("true ") + height + " (-1.000 0.000 0.000) false");
      EXPECT_EQ(uphill, std::string("true ") + height + " (-1.000 0.000 0.000) true");
    } else {
      EXPECT_EQ(downhill, std::string("false ") + height);
      EXPECT_EQ(uphill, std::string("false ") + height);
    }
    engine::Object::DestroyImmediate(slope);
  }
}

class WallScene : public PhysicsHelpersTest {
 protected:
  WallScene() {
    Lua(kFmt);
    Box("Ground", {0, -0.5f, 0}, {40, 1, 40});
    wall_ = Box("Wall", {2.5f, 2.5f, 0}, {2, 5, 40}, {}, 8);  // face at x = 1.5, top at 5
  }
  GameObject* wall_;
};

TEST_F(WallScene, MoveNewPosInTheOpenKeepsTheTarget) {
  EXPECT_EQ(Lua("return show(Physics.MoveNewPos(Vector3(0, 0, 0), Vector3(-1, 0, 0.5), 0.5, 2, -1))"),
            "false (-1.000 0.000 0.500)");
}

TEST_F(WallScene, MoveNewPosStraightIntoAWallDoesNotAdvance) {
  EXPECT_EQ(Lua("return show(Physics.MoveNewPos(Vector3(0, 0, 0), Vector3(1.5, 0, 0), 0.5, 2, -1))"),
            "true (0.000 0.000 0.000)");
  // Starting closer than radius + 0.01 to the wall: pushed back out to that distance.
  EXPECT_EQ(Lua("return show(Physics.MoveNewPos(Vector3(1.0, 0, 0), Vector3(1.4, 0, 0), 0.5, 2, -1))"),
            "true (0.990 0.000 0.000)");
}

TEST_F(WallScene, MoveNewPosAt45DegreesSlidesAlongTheWallByTheMovesShare) {
  const double len = 2;
  const double s = len / std::sqrt(2.0);  // the move (s, 0, s) has length 2
  char to[64], want[64];
  std::snprintf(to, sizeof to, "Vector3(%.9g, 0, %.9g)", s, s);
  std::snprintf(want, sizeof want, "true (0.000 0.000 %.3f)", len * std::cos(kPi / 4));
  EXPECT_EQ(Lua(std::string("return show(Physics.MoveNewPos(Vector3(0, 0, 0), ") + to + ", 0.5, 2, -1))"), want);
}

TEST_F(WallScene, MoveNewPosTakesALowStepAsWalkable) {
  engine::Object::DestroyImmediate(wall_);
  Box("Step", {2.0f, 0.25f, 0}, {1, 0.5f, 40});  // face at x = 1.5, top 0.5: within radius of the contact
  EXPECT_EQ(Lua("return show(Physics.MoveNewPos(Vector3(0, 0, 0), Vector3(1.5, 0, 0), 0.5, 2, -1))"),
            "false (1.500 0.000 0.000)");
}

TEST_F(WallScene, FallDownOffsetPullsTheTargetBackFromTheWallAndFindsTheFloor) {
  // The ray from 0.7 along +x meets the face at 1.5: x and z from 1.5 - 0.5, y the target's own.
  EXPECT_EQ(Lua("return show(Physics.FallDownOffset(Vector3(1.2, 0.25, 0), Vector3(2, 0.25, 0), 0.5, 2, -1))"),
            "true (1.000 0.250 0.000) 0.000");
  // No wall within reach, no floor below: not grounded, the target's own height.
  EXPECT_EQ(Lua("return show(Physics.FallDownOffset(Vector3(30, 3, 30), Vector3(31, 3, 30), 0.5, 2, -1))"),
            "false (31.000 3.000 30.000) 3.000");
}

TEST_F(WallScene, TraceDownAndCheckBlock) {
  EXPECT_EQ(Lua("return show(Physics.TraceDown(Vector3(0, 0.5, 0), 1, 5, -1))"), "true 0.000");
  EXPECT_EQ(Lua("return show(Physics.TraceDown(Vector3(100, 0.5, 0), 1, 5, -1))"), "false 0.500");  // a hole
  EXPECT_EQ(Lua("return show(Physics.CheckBlock(Vector3(0, 1, 0), Vector3(3, 1, 0), -1))"), "true");
  EXPECT_EQ(Lua("return show(Physics.CheckBlock(Vector3(0, 1, 0), Vector3(3, 1, 0), 1))"), "false");  // layer 0 only
  EXPECT_EQ(Lua("return show(Physics.CheckBlock(Vector3(0, 1, 0), Vector3(1, 1, 0), -1))"), "false");
}

TEST_F(PhysicsHelpersTest, TheScreenQueriesCastFromTheMainCamera) {
  Lua(kFmt);
  engine::Screen::SetResolution(1920, 1080);
  EXPECT_NE(Lua("return Physics.GetTouchPoint(Vector3(960, 540, 0), 100, -1)").find("no main camera"), std::string::npos);
  EXPECT_NE(Lua("return Physics.GetGoListByRay(Vector3(960, 540, 0), 100, -1)").find("no main camera"), std::string::npos);
  world_test::MakeMainCamera({0, 0, -10});  // looking along +z
  GameObject* near = Box("Near", {0, 0, 0}, {1, 1, 1});
  GameObject* body = GameObject::Create("Body");
  body->AddComponent<engine::Rigidbody>();
  GameObject* far = Box("Far", {0, 0, 5}, {1, 1, 1});
  far->transform()->SetParent(body->transform());
  auto ids = [&](int distance) {
    return Lua("local t = Physics.GetGoListByRay(Vector3(960, 540, 0), " + std::to_string(distance) +
               ", -1) local s = {} for i, id in ipairs(t) do s[i] = tostring(id) end return table.concat(s, ',')");
  };
  EXPECT_EQ(ids(12), std::to_string(near->GetInstanceID()));
  EXPECT_EQ(ids(20), std::to_string(near->GetInstanceID()) + "," + std::to_string(body->GetInstanceID()));
  EXPECT_EQ(ids(5), "");
  EXPECT_EQ(Lua("return show(Physics.GetTouchPoint(Vector3(960, 540, 0), 100, -1))"), "true (0.000 0.000 -0.500)");
  EXPECT_EQ(Lua("return show(Physics.GetTouchPoint(Vector3(10, 10, 0), 100, -1))"), "false (0.000 0.000 0.000)");
}

TEST_F(PhysicsHelpersTest, RaycastAllOrderByDistanceTakesItsEightFormsAndSortsNearestFirst) {
  Box("Six", {0, 0, 6}, {1, 1, 1});
  Box("Two", {0, 0, 2}, {1, 1, 1});
  Box("Four", {0, 0, 4}, {1, 1, 1});
  Lua(R"(
    function names(hits)
      local s = {}
      for i, h in ipairs(hits) do s[i] = h.collider.gameObject.name .. "@" .. string.format("%.1f", h.distance) end
      return table.concat(s, ",")
    end
    o, d = Vector3(0, 0, 0), Vector3(0, 0, 1)
    ray = Ray(o, d)
  )");
  const char* forms[] = {
      "ray", "o, d", "ray, 100", "ray, 100, -1", "o, d, 100", "o, d, 100, -1", "ray, 100, -1, 0", "o, d, 100, -1, 2",
  };
  for (const char* args : forms)
    EXPECT_EQ(Lua(std::string("return names(Physics.RaycastAllOrderByDistance(") + args + "))"),
              "Two@1.5,Four@3.5,Six@5.5")
        << args;
  EXPECT_EQ(Lua("return names(Physics.RaycastAllOrderByDistance(ray, 4))"), "Two@1.5,Four@3.5");
  EXPECT_EQ(Lua("return #Physics.RaycastAllOrderByDistance(Vector3(0, 5, 0), d)"), "0");
  const char* wrong[] = {"", "o", "1", "ray, 'far'", "d, ray", "o, d, 100, -1, 0, 1", "ray, 100, -1, 0, 1", "o, 100"};
  for (const char* args : wrong)
    EXPECT_NE(Lua(std::string("return Physics.RaycastAllOrderByDistance(") + args + ")")
                  .find("No matched override function to call"),
              std::string::npos)
        << args;
  EXPECT_NE(Lua("return Physics.RaycastAllOrderByDistance(ray, 100, 1 << 40)").find("not a 32-bit mask"), std::string::npos);
  EXPECT_NE(Lua("return Physics.RaycastAllOrderByDistance(ray, 100, -1, 3)").find("not 0, 1 or 2"), std::string::npos);
}

TEST_F(PhysicsHelpersTest, AWrongArgumentCountIsNoMatchedOverride) {
  const char* calls[] = {
      "Physics.FallDownOffset(Vector3(), Vector3(), 1, 1)",
      "Physics.CheckFallDown(Vector3(), Vector3(), 1, 1, -1, 0)",
      "Physics.MoveNewPos()",
      "Physics.TraceDown(Vector3(), 1, 1)",
      "Physics.CheckBlock(Vector3(), Vector3())",
      "Physics.GetGoListByRay(Vector3(), 1)",
      "Physics.GetTouchPoint(Vector3(), 1, -1, 0)",
  };
  for (const char* call : calls)
    EXPECT_NE(Lua(std::string("return ") + call).find("No matched override function to call"), std::string::npos) << call;
  // A value of the wrong kind is an error naming it, not a crash.
  EXPECT_NE(Lua("return Physics.TraceDown('up', 1, 1, -1)").find("error"), std::string::npos);
  EXPECT_NE(Lua("return Physics.CheckBlock(Vector3(), Vector3(), 1 << 40)").find("not a 32-bit mask"), std::string::npos);
}

TEST(PhysicsHelpers, TheDescentDirectionOfASlopeIsItsHorizontalDownhill) {
  for (double degrees : {10.0, 45.0, 80.0}) {
    for (double heading : {0.0, 90.0, 200.0}) {
      const double a = degrees * kPi / 180, h = heading * kPi / 180;
      // Normal tilted by a towards heading h (measured in the x-z plane).
      const Vector3 n(static_cast<float>(std::sin(a) * std::cos(h)), static_cast<float>(std::cos(a)),
                      static_cast<float>(std::sin(a) * std::sin(h)));
      const Vector3 c = physics_helpers::DescentDirection(n);
      EXPECT_NEAR(c.x, std::cos(h), 1e-5) << degrees << " " << heading;
      EXPECT_NEAR(c.y, 0, 1e-5);
      EXPECT_NEAR(c.z, std::sin(h), 1e-5);
    }
  }
}

}  // namespace
