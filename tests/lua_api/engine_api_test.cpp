/*
 * Runs short Lua chunks in a state that has the engine's classes registered and compares the text
 * of each result with the expected string. The chunks of one test share a state and a frame loop,
 * so globals, game objects and engine settings made by one are there for the next, and some tables
 * depend on their order. The three tables cover the value types, the game objects with their
 * transforms, and the static classes. The last one also prepares the engine from C++ before the
 * scripts read it.
 */
#include "lua_api/lua_api.h"

#include "engine/core/application.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/lua/lua_binding.h"
#include "tests/engine/lua/lua_eval.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::lua::LuaState;

using lua_test::Eval;

// Gives each test a fresh loop and state, and lets it write eval("...") to run a chunk. The loop
// is declared first, so it exists before the state and outlives it.
struct Engine {
  Engine() { lua_api::RegisterEngine(state); }
  std::string operator()(const std::string& code) { return Eval(state, code); }
  engine::FrameLoop loop;
  LuaState state;
};

// Numbers print as floats where the value is one, hence "5.0" and "20.0": with v = (10, 2, 3) the
// dot product with right is 10, added to v.x. Writing to a Vector3.zero a script holds must not
// alter the next one read. The rotated vector is rounded with floor(x + 0.5), since a turn by 90
// degrees leaves tiny errors. Halving Color(1, 0, 0) halves its default alpha of 1 too.
TEST(RegisterEngine, ValueTypesHaveFieldsAndOperators) {
  Engine eval;
  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      {"return tostring(Vector3(1, 2.5, 3))", "(1, 2.5, 3)"},
      {"return tostring(Vector3(1, 2, 3) + Vector3.one * 2)", "(3, 4, 5)"},
      {"return tostring(2 * Vector2(1, 2) - Vector2(0, 1))", "(2, 3)"},
      {"return tostring(-Vector3.one)", "(-1, -1, -1)"},
      {"return Vector3(3, 4, 0).magnitude", "5.0"},
      {"return Vector3(1, 2, 3) == Vector3(1, 2, 3)", "true"},
      {"local v = Vector3(1, 2, 3) v.x = 10 return v.x + Vector3.Dot(v, Vector3.right)", "20.0"},
      {"local z = Vector3.zero z.x = 5 return Vector3.zero.x", "0.0"},
      {"return tostring(Vector3.Cross(Vector3.right, Vector3.up))", "(0, 0, 1)"},
      {"local q = Quaternion.Euler(0, 90, 0) local v = q * Vector3.forward"
       " return math.floor(v.x + 0.5) .. ',' .. math.floor(v.z + 0.5)", "1,0"},
      {"return tostring(Color(1, 0, 0) * 0.5)", "RGBA(0.5, 0, 0, 0.5)"},
      {"return Color.red == Color(1, 0, 0, 1)", "true"},
      {"local r = Rect(0, 0, 10, 5) return tostring(r:Contains(Vector2(9, 4))) .. ' ' .. r.xMax", "true 10.0"},
      {"return Vector3(1, 2)", "error"},
  };
  for (const auto& c : cases) {
    const std::string r = eval(c.code);
    if (std::string(c.expected) == "error") {
      EXPECT_EQ(r.rfind("error: ", 0), std::string::npos) << c.code << " -> " << r;
    } else {
      EXPECT_EQ(r, c.expected) << c.code;
    }
  }
}

// Objects outlive the chunk that made them, so the cases use different names and a lookup by name
// cannot meet another case's object. No frame is stepped here: Object.Destroy only takes effect
// later, so IsNull is still false after it, while DestroyImmediate shows at once. rawequal demands
// the very same Lua value for one transform, however it was reached.
TEST(RegisterEngine, ScriptsDriveGameObjectsAndTransforms) {
  Engine eval;
  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      {"local go = GameObject('Root') return go.name .. ' ' .. tostring(go.activeSelf)", "Root true"},
      {"local go = GameObject('A') go.tag = 'Player' go.layer = 5 return go.tag .. go.layer", "Player5"},
      {"local a = GameObject('Parent') local b = GameObject('Child') b.transform:SetParent(a.transform)"
       " return GameObject.Find('Parent/Child') == b", "true"},
      {"local go = GameObject('P') go.transform.position = Vector3(1, 2, 3) return tostring(go.transform.position)",
       "(1, 2, 3)"},
      {"local go = GameObject('T') local t = go:GetComponent('Transform') return rawequal(t, go.transform)", "true"},
      {"local go = GameObject('C') return go.transform.gameObject == go and go:GetInstanceID() > 0", "true"},
      {"local go = GameObject('D') Object.DestroyImmediate(go) return IsNull(go)", "true"},
      {"local go = GameObject('E') Object.DestroyImmediate(go) return select(2, pcall(function() return go.name end))"
       ":match('attempt to use a destroyed GameObject') ~= nil", "true"},
      {"local go = GameObject('F') local copy = Object.Instantiate(go) return copy.name ~= nil and copy ~= go", "true"},
      {"local go = GameObject('G') go:SetActive(false) return go.activeInHierarchy", "false"},
      {"local t = GameObject('H').transform t:Translate(Vector3(0, 0, 2)) return t.localPosition.z", "2.0"},
      {"return GameObject.Find('Nobody') == nil", "true"},
      // Destroying an object destroyed already does nothing.
      {"local go = GameObject('I') Object.DestroyImmediate(go) Object.Destroy(go) Object.Destroy(go, 1) return 'ok'",
       "ok"},
      {"local go = GameObject('J') Object.Destroy(go) Object.Destroy(go) return IsNull(go)", "false"},
      {"return select(2, pcall(Object.Destroy, GameObject('K'), 'soon')):match('bad argument #2') ~= nil", "true"},
      {"return select(2, pcall(Object.Destroy, 5)):match('bad argument #1') ~= nil", "true"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.code), c.expected) << c.code;
}

// Sets values from C++ and reads them in Lua, then the other way round for the time scale.
TEST(RegisterEngine, StaticClassesReadTheEngine) {
  Engine eval;
  engine::Time::SetTimeScale(0.5f);
  // Injected before the step, so that the frame takes the key in and GetKey finds it held.
  engine::Input::InjectKey(engine::KeyCode::Space, true);
  eval.loop.Step(0.02f);
  // The order counts: the first case reads the 0.5 set above, then the second overwrites it with
  // 2. The refused write to deltaTime shows how Eval reports errors: "error: ", the chunk's name
  // and line, then the message.
  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      {"return Time.timeScale", "0.5"},
      {"Time.timeScale = 2 return Time.timeScale", "2.0"},
      {"return Input.GetKey(KeyCode.Space)", "true"},
      {"return KeyCode.A == 97 and KeyCode.F12 > KeyCode.F1", "true"},
      {"return type(Application.persistentDataPath)", "string"},
      {"return Screen.width >= 0 and Screen.NeverSleep == -1", "true"},
      {"return Space.World", "0"},
      {"Time.deltaTime = 1", "error: test:1: 'Time.deltaTime' is read-only"},
      {"Debug.Log('hello from a script') return 1", "1"},
      {"local n = 0 Application.lowMemory:Add(function() n = n + 1 end) return 'ok'", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.code), c.expected) << c.code;
  // Calls the handler that the last case added, while its Lua state is still alive. The counter is
  // local to that chunk, so this checks only that the call goes through.
  engine::Application::lowMemory().Invoke();
}

}  // namespace
