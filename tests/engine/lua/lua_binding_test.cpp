/*
 * Checks both directions of the Lua binding: how C++ classes, enums, functions and engine objects
 * behave in scripts, and how script functions are held and called from C++. RegisterTestClasses
 * puts a few small types into a Lua state, and Fixture does so on construction. Tests then run
 * script text, get the result or an "error: " message back as text, and compare it. Globals
 * persist in a state between snippets, so cases in one table can affect later ones. The last tests
 * set a memory limit and check what happens when scripts, binding code and held calls go past it.
 */
#include "engine/lua/lua_binding.h"

#include "engine/core/application.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/engine/lua/lua_eval.h"

namespace engine::lua {
namespace {

using lua_test::Eval;

// The main bound type. Its members cover the forms a binding must handle: plain and const methods,
// a static, an out parameter, a table argument, a callback field and an event.
struct Counter {
  int value = 0;
  std::string label = "c";
  int Add(int d) { return value += d; }
  int Get() const { return value; }
  void SetValue(int v) { value = v; }
  static int Twice(int x) { return 2 * x; }
  // Out parameters: the quotient is the result, the remainder an extra one.
  int Divide(int a, int b, int& remainder) const {
    // The check has to come before % and /, since integer division by zero is undefined in C++.
    // The exception reaches the script as a Lua error with this text.
    if (b == 0) throw ScriptError("Counter.Divide: division by zero");
    // The script receives this as a second result: Divide(17, 5) returns 3 and then 2.
    remainder = a % b;
    return a / b;
  }
  // Scripts pass a plain Lua table, which is converted element by element; {1, 'x'} is refused
  // with an error naming element 2.
  int Sum(const std::vector<int>& xs) const {
    int s = 0;
    for (int x : xs) s += x;
    return s;
  }
  // Holds a script function once a script assigns one, and lets go of it when the field is set to
  // nil or the Counter is destroyed.
  std::function<int(int)> transform;
  engine::Event<int> changed;
};

// Shape is polymorphic so that an object handed out as a Shape can still be recognised as a
// Square. The Util.Make case relies on this: it returns a shared_ptr<Shape>, yet the script finds
// Square's Area.
struct Shape {
  virtual ~Shape() = default;
  virtual std::string Kind() const { return "shape"; }
  int sides = 0;
};
struct Square : Shape {
  std::string Kind() const override { return "square"; }
  // Takes and returns double, so Area(3) shows in Lua as 9.0, not 9.
  double Area(double side) const { return side * side; }
};

// Stays open when registered, so ModeValue(5) passes although no enumerator has the value 5.
enum class Mode { kIdle = 0, kRun = 3 };
// The gap between 2 and 7 is there for the error text, which lists a closed enum's values as runs:
// "0 to 2, 7".
enum class Gate { kShut = 0, kAjar = 1, kOpen = 2, kLocked = 7 };

void RegisterTestClasses(lua_State* L) {
  // A trailing "_s" is dropped from the script name, so Twice_s is called as Counter.Twice.
  // Registering one name several times, as with Pick and __add, adds overloads instead of
  // replacing the earlier function.
  Class<Counter>(L, "Test.Counter")
      .Constructor<>()
      .Constructor([](int start) {
        Counter c;
        c.value = start;
        return c;
      })
      .Method("Add", &Counter::Add)
      .Method("Divide", &Counter::Divide)
      .Method("Sum", &Counter::Sum)
      .Static("Twice_s", &Counter::Twice)
      .Property("value", &Counter::Get, &Counter::SetValue)
      .Property("doubled", [](const Counter& c) { return c.value * 2; })
      .Field("label", &Counter::label)
      .Field("transform", &Counter::transform)
      .Event("changed", &Counter::changed)
      .Constant("kLimit", 99)
      .Static("ModeValue", [](Mode m) { return static_cast<int>(m); })
      .Static("GateValue", [](Gate g) { return static_cast<int>(g); })
      .Static("Pick", [](int) { return std::string("int"); })
      .Static("Pick", [](int, int) { return std::string("int,int"); })
      .Static("Pick", [](const std::string&) { return std::string("string"); })
      .Static("Pick", [](const Counter&) { return std::string("Counter"); })
      .Static("Pick", [](const std::vector<int>&) { return std::string("table"); })
      .Meta("__add", [](const Counter& a, const Counter& b) {
        // The operators build a new Counter and leave their operands alone, as scripts expect from
        // arithmetic.
        Counter c;
        c.value = a.value + b.value;
        return c;
      })
      .Meta("__add", [](const Counter& a, int b) {
        Counter c;
        c.value = a.value + b;
        return c;
      })
      .Meta("__unm", [](const Counter& a) {
        Counter c;
        c.value = -a.value;
        return c;
      });
  Class<Shape>(L, "Test.Shape").Method("Kind", &Shape::Kind).Field("sides", &Shape::sides);
  // Shape is named as the base and registered just before, which is how a Square gets Kind and
  // sides in scripts.
  Class<Square, Shape>(L, "Test.Square").Constructor<>().Method("Area", &Square::Area);
  Enum<Mode>(L, "Test.Mode").Value("Idle", Mode::kIdle).Value("Run", Mode::kRun);
  // Closed() makes the difference from Mode: a number outside the registered values is refused as
  // an argument.
  Enum<Gate>(L, "Test.Gate")
      .Value("Shut", Gate::kShut).Value("Ajar", Gate::kAjar).Value("Open", Gate::kOpen).Value("Locked", Gate::kLocked)
      .Closed();
  StaticClass(L, "Test.Util").Static("Make", [] { return std::shared_ptr<Shape>(std::make_shared<Square>()); });
}

// Owns a state with the test classes in it. Every call runs in that same state, so a global set by
// one snippet is there for the next.
class Fixture {
 public:
  Fixture() { RegisterTestClasses(state); }
  std::string operator()(const std::string& code) { return Eval(state, code); }
  LuaState state;
};

TEST(Class, ScriptsSeeTheRegisteredMembers) {
  Fixture eval;
  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      {"return Test.Counter(5):Add(2)", "7"},
      {"local c = Test.Counter() c.value = 4 return c.value + c.doubled", "12"},
      {"return Test.Counter.Twice(21)", "42"},
      {"local c = Test.Counter() c.label = 'x' return c.label", "x"},
      {"return Test.Counter.kLimit", "99"},
      {"return Test.Mode.Run", "3"},
      // An open enumeration keeps any value of its type; a closed one its registered values.
      {"return Test.Counter.ModeValue(5)", "5"},
      {"return Test.Counter.GateValue(Test.Gate.Locked)", "7"},
      {"local q, r = Test.Counter():Divide(17, 5) return q .. ',' .. r", "3,2"},
      {"return Test.Counter():Sum({1, 2, 3, 4})", "10"},
      {"return (Test.Counter(2) + Test.Counter(3)).value", "5"},
      {"return (Test.Counter(2) + 40).value", "42"},
      {"return (-Test.Counter(2)).value", "-2"},
      {"local s = Test.Square() s.sides = 4 return s:Kind() .. s.sides .. s:Area(3)", "square49.0"},
      {"return Test.Util.Make():Kind() .. ' ' .. tostring(Test.Util.Make().Area ~= nil)", "square true"},
      {"return Test.Counter.Add(Test.Counter(1), 1)", "2"},
      {"import('Test') return Counter(1):Add(1) + Mode.Run", "5"},
      {"return IsNull(nil) and not IsNull(Test.Counter())", "true"},
      {"return Test.Counter(1):Add(14 / 2)", "8"},  // a float with an integer value is an integer
      {"return Test.Counter(0):Add(-2^31)", "-2147483648"},
  };
  // The import case leaves Counter and Mode as globals for the cases after it; those still use
  // full names, so they do not depend on it.
  for (const auto& c : cases) EXPECT_EQ(eval(c.code), c.expected) << c.code;
}

// A script value already standing under a class's name: a plain table is adopted (its contents kept), a
// table with a metatable is replaced, and the names around it stay where they were.
TEST(Class, RegistersOverATableAlreadyUnderItsName) {
  LuaState state;
  // Sets up one plain table, one table with a metatable and one unrelated value. It is an ASSERT
  // because the checks below mean nothing without them.
  ASSERT_EQ(Eval(state, "Pre = { Plain = { kept = 1 }, Meta = setmetatable({}, {}), other = 7 } return 0"), "0");
  Class<Counter>(state, "Pre.Plain").Constructor<>().Static("Twice_s", &Counter::Twice);
  Class<Shape>(state, "Pre.Meta").Static("Twice_s", &Counter::Twice);
  EXPECT_EQ(Eval(state, "return Pre.Plain.kept .. ',' .. Pre.Plain.Twice(2)"), "1,4");
  EXPECT_EQ(Eval(state, "return Pre.Meta.Twice(3)"), "6");
  EXPECT_EQ(Eval(state, "return Pre.other"), "7");
}

// A call with the wrong number of arguments gets the general "No matched override" message, while
// a right count with a bad type names the argument. 2^32 + 5 is a telling value: wrapped to 32
// bits it would pass quietly as 5.
TEST(Class, BadUseGivesClearErrors) {
  Fixture eval;
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      {"Test.Counter.kLimit = 1", "'Test.Counter.kLimit' is read-only"},
      {"Test.Mode.Run = 1", "'Test.Mode.Run' is read-only"},
      {"Test.Counter.GateValue(3)", "bad argument #1 to 'Test.Counter.GateValue' (3 is not a value of Test.Gate: 0 to 2, 7)"},
      {"Test.Counter.GateValue(-1)", "(-1 is not a value of Test.Gate: 0 to 2, 7)"},
      {"Test.Counter.GateValue(2^40)", "(integer 1099511627776 out of range"},
      {"Test.Counter().doubled = 1", "'Test.Counter.doubled' is read-only"},
      {"Test.Counter().nothing = 1", "'Test.Counter' has no field 'nothing'"},
      {"Test.Counter():Add('x')", "bad argument #1 to 'Test.Counter.Add' (number expected, got string)"},
      {"Test.Counter():Add(1.5)", "number has no integer representation"},
      // Past the parameter type's range: refused, never wrapped.
      {"Test.Counter():Add(2^32 + 5)",
       "bad argument #1 to 'Test.Counter.Add' (integer 4294967301 out of range [-2147483648, 2147483647])"},
      {"Test.Counter():Add(-2^31 - 1)", "(integer -2147483649 out of range"},
      {"Test.Counter().value = 2^31", "bad value for 'Test.Counter.value' (integer 2147483648 out of range"},
      {"Test.Counter():Add(0/0)", "number has no integer representation"},
      {"Test.Counter.Add(5, 1)", "calling 'Test.Counter.Add' on bad self (Test.Counter expected, got number)"},
      {"Test.Counter():Add()", "No matched override function to call"},
      {"Test.Counter():Add(1, 2)", "No matched override function to call"},
      {"Test.Counter().value = 'x'", "bad value for 'Test.Counter.value' (number expected, got string)"},
      {"Test.Counter():Divide(1, 0)", "Counter.Divide: division by zero"},
      {"Test.Counter():Sum({1, 'x'})", "element 2: number expected, got string"},
      {"import('Nope')", "import: no namespace 'Nope'"},
  };
  for (const auto& c : cases) {
    // Messages are searched for, not compared whole, because they carry a position prefix and some
    // cases give just a part of the text.
    const std::string r = eval(c.code);
    EXPECT_NE(r.find("error: "), std::string::npos) << c.code << " -> " << r;
    EXPECT_NE(r.find(c.message), std::string::npos) << c.code << " -> " << r;
  }
}

// Each Pick overload returns its own parameter list, so the result tells which one ran. With
// several overloads of one argument, a bad type such as true gets the general message, unlike Add,
// which has one candidate and names the argument.
TEST(FunctionSet, ChoosesTheOverloadByArgumentTypes) {
  Fixture eval;
  struct Case {
    const char* args;
    const char* expected;
  } cases[] = {
      {"1", "int"},
      {"1, 2", "int,int"},
      {"'s'", "string"},
      {"Test.Counter()", "Counter"},
      {"{1, 2}", "table"},
      {"true", "error: test:1: No matched override function to call"},
      {"1, 2, 3", "error: test:1: No matched override function to call"},
      {"", "error: test:1: No matched override function to call"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eval(std::string("return Test.Counter.Pick(") + c.args + ")"), c.expected) << c.args;
  }
}

// Counts live instances, to prove that errors leave no C++ object behind.
struct Probe {
  static inline int alive = 0;
  Probe() { ++alive; }
  // Copies must count too, or their destructors would bring the total below the true number.
  // Declaring this also means there is no implicit move constructor, so moves are counted as
  // copies.
  Probe(const Probe&) { ++alive; }
  ~Probe() { --alive; }
};

// A Lua error may leave a function by a long jump, which skips C++ destructors. The binding
// therefore has to finish unwinding the C++ frame before it raises the error, and a Probe count
// above zero would show that it did not.
TEST(FunctionSet, DestroysEveryCppLocalBeforeRaisingTheLuaError) {
  LuaState state;
  Probe::alive = 0;
  StaticClass(state, "P")
      .Static("Throw", [](const std::string& text, int) {
        Probe local;
        // Together with local, four probes are alive when the exception is thrown.
        std::vector<Probe> many(3);
        throw std::runtime_error("thrown with " + text);
        // Not reached, but it gives the lambda the return type int instead of void.
        return 0;
      })
      .Static("BadSecondArg", [](std::string text, std::vector<int> list) { return text.size() + list.size(); })
      .Static("ProbeArg", [](const std::vector<std::string>& a, Probe) { return a.size(); })
      .Static("Nested", [](lua_State* L) {
        Probe local;
        // A Lua error raised below this C++ frame is caught by lua_pcall, never crossing it.
        luaL_loadstring(L, "error('inner')");
        const bool failed = lua_pcall(L, 0, 0, 0) != LUA_OK;
        // Takes the inner error message off the stack before the function reports its own failure.
        lua_pop(L, 1);
        if (failed) throw ScriptError("nested failure seen");
        return 1;
      });
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      {"P.Throw(string.rep('a', 100), 1)", "thrown with aaaa"},
      {"P.BadSecondArg(string.rep('b', 100), {1, 'x'})", "element 2"},
      {"P.ProbeArg({'a', 'b'}, 1)", "expected"},
      {"P.Nested()", "nested failure seen"},
  };
  for (const auto& c : cases) {
    const std::string r = Eval(state, c.code);
    EXPECT_NE(r.find(c.message), std::string::npos) << c.code << " -> " << r;
    // Checked after each case, so a leftover object is blamed on the call that left it.
    EXPECT_EQ(Probe::alive, 0) << c.code;
  }
}

TEST(LuaFunction, HeldReferencesAreReleasedWhenDropped) {
  Fixture eval;
  lua_State* L = eval.state;
  // Whether the function stored in _G.probe has been collected (tracked through a weak table).
  auto collected = [&] {
    // A full collection clears the weak entry once nothing strong refers to the function, which
    // makes the answer exact and not a matter of timing.
    lua_gc(L, LUA_GCCOLLECT);
    return eval("return weak[1] == nil") == "true";
  };
  struct Case {
    const char* name;
    std::function<void()> hold;  // makes C++ hold the function in global `f`
    std::function<void()> drop;  // makes C++ drop it
  };
  Counter* counter = nullptr;
  // Declared outside the cases because the reference must survive from hold to drop.
  LuaFunction held;
  const Case cases[] = {
      {"LuaFunction copy",
       [&] {
         lua_getglobal(L, "f");
         held = LuaFunction(L, -1);
         // The copy ends with this lambda, and held must keep the function alive without it.
         LuaFunction copy = held;
         // A value left on the stack would itself keep the function alive and spoil the later
         // check.
         lua_pop(L, 1);
       },
       [&] { held.Reset(); }},
      {"delegate field overwritten",
       [&] { EXPECT_EQ(eval("counter = Test.Counter() counter.transform = f return counter.transform == f"), "true"); },
       [&] { eval("counter.transform = nil"); }},
      {"event handler removed",
       [&] { eval("counter = Test.Counter() counter.changed:Add(f)"); },
       [&] { eval("counter.changed:Remove(weak[1])"); }},
      {"event handler added with + and cleared",
       [&] { eval("counter = Test.Counter() counter.changed = counter.changed + f"); },
       [&] { eval("counter.changed:Clear()"); }},
      {"owner of the delegate collected",
       [&] { eval("counter = Test.Counter() counter.transform = f"); },
       [&] {
         // Clearing the global is not enough: the Counter, and the callback inside it, go when the
         // collector finalizes the userdata.
         eval("counter = nil");
         lua_gc(L, LUA_GCCOLLECT);
       }},
  };
  (void)counter;
  for (const auto& c : cases) {
    // f is the strong reference and weak[1] the observer. Remove uses weak[1] because f is already
    // nil by the time a case drops its hold.
    eval("f = function(x) return x end weak = setmetatable({f}, {__mode = 'v'})");
    // Measured anew for each case, so references still held from earlier cases do not matter.
    const size_t before = LiveReferenceCount(L);
    c.hold();
    // From here on the C++ side is the one thing keeping the function alive.
    eval("f = nil");
    EXPECT_GT(LiveReferenceCount(L), before) << c.name;
    EXPECT_FALSE(collected()) << c.name << ": held from C++";
    c.drop();
    // Dropping happens in two stages. The count falls at once, but Lua's own reference stays until
    // ReleaseDroppedReferences runs, so the function is not collectable before that.
    EXPECT_EQ(LiveReferenceCount(L), before) << c.name;
    EXPECT_FALSE(collected()) << c.name << ": release waits for the next frame";
    ReleaseDroppedReferences(L);
    EXPECT_TRUE(collected()) << c.name;
  }
}

TEST(LuaFunction, CallsIntoLuaAndSurvivesTheState) {
  // These three are declared outside the block so that they outlive the Lua state, which is
  // destroyed with the fixture at its end.
  LuaFunction add;
  LuaFunction fail;
  std::function<int(int)> transform;
  {
    Fixture eval;
    lua_State* L = eval.state;
    eval("c = Test.Counter() c.transform = function(x) return x * 10 end");
    luaL_loadstring(L, "return function(a, b) return a + b end");
    // Runs the chunk, which leaves the function it returns on the stack for LuaFunction to take
    // hold of.
    lua_call(L, 0, 1);
    add = LuaFunction(L, -1);
    lua_pop(L, 1);
    luaL_loadstring(L, "return function() error('boom') end");
    lua_call(L, 0, 1);
    fail = LuaFunction(L, -1);
    lua_pop(L, 1);
    EXPECT_EQ(add.Invoke<int>(2, 3), 5);
    EXPECT_FALSE(fail.Call());
    // Neither the successful nor the failed call may leave anything on the stack.
    EXPECT_EQ(lua_gettop(L), 0);
    lua_getglobal(L, "c");
    // Copies the std::function out of the Counter, so it keeps working after the pop and still
    // exists when the Counter is gone.
    transform = GetObject<Counter>(L, -1, false).ptr->transform;
    lua_pop(L, 1);
    EXPECT_EQ(transform(4), 40);
  }
  // The state is gone: every reference is dead, nothing crashes.
  EXPECT_FALSE(add.valid());
  EXPECT_EQ(add.Invoke<int>(1, 1), std::nullopt);
  EXPECT_FALSE(fail.Call());
  // A plain std::function<int(int)> has no way to report failure, so a dead reference gives the
  // default value 0, where Invoke gives an empty optional.
  EXPECT_EQ(transform(4), 0);
}

TEST(LuaFunction, EventsCallTheScriptHandlers) {
  Fixture eval;
  eval("c = Test.Counter() seen = {} h = function(v) seen[#seen + 1] = v end c.changed:Add(h) c.changed:Add(h)");
  lua_getglobal(eval.state, "c");
  // The raw pointer stays good because the global c keeps the userdata, and so the Counter, alive
  // for the whole test.
  Counter* c = GetObject<Counter>(eval.state, -1, false).ptr;
  lua_pop(eval.state, 1);
  c->changed.Invoke(7);
  EXPECT_EQ(eval("return table.concat(seen, ',')"), "7") << "one function is added once";
  // Assigning to an event field is accepted for the result of + or -. The bare function assigned
  // at the end of the test is refused.
  eval("c.changed = c.changed - h");
  c->changed.Invoke(8);
  EXPECT_EQ(eval("return table.concat(seen, ',')"), "7");
  EXPECT_NE(eval("c.changed = h").find("events take handlers"), std::string::npos);
}

// An event replaced in C++ (or freed, and another made at its address) keeps no handler the scripts
// added to the old one: adding the same function again adds it, and removing it touches no other handler.
TEST(LuaFunction, ScriptHandlersOfAReplacedEventAreGone) {
  Fixture eval;
  eval("c = Test.Counter() seen = {} h = function(v) seen[#seen + 1] = v end c.changed:Add(h)");
  lua_getglobal(eval.state, "c");
  Counter* c = GetObject<Counter>(eval.state, -1, false).ptr;
  lua_pop(eval.state, 1);
  // Replaces the event behind the script's back, so whatever the binding remembers about h no
  // longer matches the event.
  c->changed = engine::Event<int>();
  int native = 0;
  c->changed.Add([&](int) { ++native; });
  // h is not on the new event, so this must do nothing; removing by a remembered slot could hit
  // the native handler.
  eval("c.changed:Remove(h)");
  c->changed.Invoke(1);
  EXPECT_EQ(native, 1) << "the native handler stays";
  eval("c.changed:Add(h)");
  c->changed.Invoke(2);
  EXPECT_EQ(eval("return table.concat(seen, ',')"), "2");
  // Removes h and the native handler together, without the scripts being told.
  c->changed.Clear();
  eval("c.changed:Add(h)");
  c->changed.Invoke(3);
  EXPECT_EQ(eval("return table.concat(seen, ',')"), "2,3") << "a handler cleared from C++ can be added again";
}

TEST(EngineObjectBinding, DestroyedObjectsReadAsAbsentAndFailClearly) {
  FrameLoop loop;
  LuaState state;
  // Object comes first because GameObject names it as its base and takes the name property from
  // it.
  Class<Object>(state, "Object").Property("name", &Object::name, &Object::SetName);
  Class<GameObject, Object>(state, "GameObject")
      .Method("SetActive", &GameObject::SetActive)
      .Property("activeSelf", &GameObject::activeSelf);
  GameObject* go = GameObject::Create("Hero");
  PushValue(state, go);
  lua_setglobal(state, "go");
  // Pushes the same object a second time; rawequal below shows that both globals are one userdata.
  PushValue(state, go);
  lua_setglobal(state, "again");
  GameObject* other = GameObject::Create("Villain");
  PushValue(state, other);
  lua_setglobal(state, "other");
  EXPECT_EQ(Eval(state, "return rawequal(go, again) and go.name"), "Hero") << "one userdata per object";
  EXPECT_EQ(Eval(state, "return go == other"), "false");
  // The script globals still hold their userdata after this, so the cases below use objects that
  // exist in Lua but no longer in the engine.
  Object::DestroyImmediate(go);
  Object::DestroyImmediate(other);
  // Errors name the object's own class but the member's declaring class, hence "destroyed
  // GameObject (in 'Object.name')".
  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      {"return IsNull(go)", "true"},
      {"return tostring(go)", "null"},
      {"return go.name", "error: test:1: attempt to use a destroyed GameObject (in 'Object.name')"},
      {"go:SetActive(true)", "error: test:1: attempt to use a destroyed GameObject (in 'GameObject.SetActive')"},
      {"go.name = 'x'", "error: test:1: attempt to use a destroyed GameObject (in 'Object.name')"},
      {"return go == again", "true"},
      {"return go == other", "false"},  // by identity, destroyed or not
      {"return go ~= other", "true"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(state, c.code), c.expected) << c.code;
}

TEST(LuaState, PrintPcallAndTheErrorHandlerWriteTheEngineLog) {
  FrameLoop loop;
  std::vector<std::string> lines;
  const int id = Application::logMessageReceived().Add(
      [&](const std::string& text, const std::string& stack, LogType type) {
        lines.push_back(std::string(Debug::LogTypeName(type)) + "|" + text + "|" + stack);
      });
  LuaState state;
  Eval(state, "print('a', 1, nil, true)");
  // Just the first line of the message is compared, as the text may continue after it.
  EXPECT_EQ(Eval(state, "local ok, e = pcall(error, 'bad') return tostring(ok) .. ' ' .. e:match('^[^\\n]*')"),
            "false bad");
  // Three values: the true from pcall and the two results.
  EXPECT_EQ(Eval(state, "return select('#', pcall(function() return 1, 2 end))"), "3");
  EXPECT_EQ(Eval(state, "local co = coroutine.wrap(function() return pcall(coroutine.yield, 5) end) return co()"),
            "5") << "pcall is yieldable";
  EXPECT_FALSE(state.DoString("local x = nil; x.y = 1", "@broken.lua"));
  // The handler refers to the local lines, so it has to go before this function returns. It is
  // removed ahead of the ASSERT, which can return early.
  Application::logMessageReceived().Remove(id);
  // One line from print and one from DoString; the error that pcall caught is not logged.
  ASSERT_EQ(lines.size(), 2u);
  // Starting the search at 6 skips the separator after "Log" at position 3, so the cut falls at
  // the one between text and stack.
  EXPECT_EQ(lines[0].substr(0, lines[0].find("|", 6)), "Log|a\t1\tnil\ttrue");
  EXPECT_EQ(lines[1].rfind("Error|broken.lua:1: attempt to index a nil value", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("stack traceback:"), std::string::npos);
}

// Runs `code` the way C++ calls into the scripts (ScriptPcall); its one result as text, or "error: ...".
std::string ScriptEval(lua_State* L, const std::string& code) {
  std::string out;
  // The "t" mode accepts source text and no precompiled chunks. Whether loading or running fails,
  // the error value is left on top of the stack.
  if (luaL_loadbufferx(L, code.data(), code.size(), "=test", "t") != LUA_OK || ScriptPcall(L, 0, 1, 0) != LUA_OK) {
    // lua_tostring gives null for an error value that is neither a string nor a number, and a
    // std::string must not be built from null.
    out = std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
  } else {
    // luaL_tolstring pushes the text as an extra value, popped next. The pop after the branches
    // removes the result or the error, so the stack ends as it began.
    out = luaL_tolstring(L, -1, nullptr);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return out;
}

// Past the state's memory limit a script gets Lua's memory error, as stock Lua does when the system
// refuses, can catch it, and the state goes on.
TEST(LuaState, AnAllocationPastTheMemoryLimitIsAScriptsMemoryError) {
  FrameLoop loop;
  LuaState state;
  lua_State* L = state;
  EXPECT_EQ(MemoryLimit(L), kDefaultMemoryLimit);
  EXPECT_GT(MemoryInUse(L), 0u);
  struct Case {
    const char* what;
    const char* code;
  } cases[] = {
      {"a string past the limit", "return string.rep('x', 96 * 1024 * 1024)"},
      {"a growing table", "local t = {} for i = 1, 1e9 do t[i] = i end"},
      {"a growing concatenation", "local s = 'x' while true do s = s .. s end"},
      {"a table of strings", "local t = {} for i = 1, 1e9 do t[i] = tostring(i) .. ('y'):rep(100) end"},
  };
  // Past the default limit (1 GiB): 2 GiB never reach the system's allocator.
  EXPECT_EQ(ScriptEval(L, "local ok, e = pcall(string.rep, 'x', 2^31 - 2) return tostring(ok) .. ' ' .. tostring(e)"),
            "false not enough memory");
  // 64 MiB, so the 96 MiB string fails in one request while the other cases grow until they are
  // refused. The concatenation loop has no other end.
  SetMemoryLimit(L, 64 << 20);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string caught = ScriptEval(L, std::string("local ok, e = pcall(function() ") + c.code +
                                                 " end) return tostring(ok) .. ' ' .. tostring(e)");
    EXPECT_EQ(caught, "false not enough memory");
    // Collects what the failed case left behind, then shows that strings and tables can still be
    // made.
    EXPECT_EQ(ScriptEval(L, "collectgarbage() return #string.rep('y', 1000) .. ' ' .. #{1, 2, 3}"), "1000 3");
    EXPECT_LT(MemoryInUse(L), std::size_t(8) << 20);
  }
  // Not caught: the call ends with the memory error, which is logged, and the state goes on.
  std::vector<std::string> lines;
  const int id = Application::logMessageReceived().Add(
      [&](const std::string& text, const std::string&, LogType type) {
        if (type == LogType::Error) lines.push_back(text);
      });
  // 2^30 bytes is 1 GiB, far past the 64 MiB limit, and no pcall surrounds it.
  EXPECT_FALSE(state.DoString("local s = string.rep('x', 2^30)"));
  Application::logMessageReceived().Remove(id);
  EXPECT_EQ(lines, std::vector<std::string>{"not enough memory"});
  EXPECT_EQ(ScriptEval(L, "return 1 + 1"), "2");
  EXPECT_EQ(lua_gettop(L), 0);
}

// The binding layer's C++ code is never unwound by a memory error: what it pushes past the limit is
// granted, then the call ends with "<function>: not enough memory" and its results are dropped, so what
// the scripts hold stays under the one limit and the script goes on.
TEST(LuaState, BindingResultsPastTheLimitEndTheCallAndAreDropped) {
  FrameLoop loop;
  LuaState state;
  lua_State* L = state;
  // Big(n) returns a string of n MiB. The C++ string lies outside Lua's memory; its copy pushed as
  // the result is what counts against the limit.
  detail::PushStdFunction(L, [](int mib) { return std::string(std::size_t(mib) << 20, 'z'); });
  lua_setglobal(L, "Big");
  ASSERT_EQ(ScriptEval(L, "big = false return 0"), "0");  // the global's slot exists before the limit
  // Set relative to current use, leaving 4 MiB free: Big(16) goes past it and Big(2) fits.
  SetMemoryLimit(L, MemoryInUse(L) + (4 << 20));
  EXPECT_EQ(ScriptEval(L, "big = Big(16) return #big"), "error: test:1: function: not enough memory");
  EXPECT_LE(MemoryInUse(L), MemoryLimit(L));
  // The failed call ended before the assignment, so big still has the value from before.
  EXPECT_EQ(ScriptEval(L, "return tostring(big) .. ' ' .. #string.rep('x', 100)"), "false 100");
  EXPECT_EQ(ScriptEval(L, "big = Big(2) return #big"), std::to_string(2 << 20));
}

// A held function's call is a script call: past the limit its allocations are refused and the memory
// error is logged once. The refusal ends with the call, also when the call was made from C++ code that
// Lua called (that code's own allocations past the limit are granted again afterwards).
TEST(LuaState, AHeldCallRefusesScriptMemoryPastTheLimitOnlyWhileItRuns) {
  FrameLoop loop;
  LuaState state;
  lua_State* L = state;
  ASSERT_EQ(luaL_loadstring(L, "return function(n) return #string.rep('x', n) end"), LUA_OK);
  lua_call(L, 0, 1);
  const LuaFunction rep(L, -1);
  lua_pop(L, 1);
  detail::PushStdFunction(L, [&rep](int mib) {
    // A small held call that succeeds, placed just before the large result. If its end did not
    // restore the earlier mode, the push of that result would be refused inside C++ code.
    rep.Call(1);
    return std::string(std::size_t(mib) << 20, 'z');
  });
  lua_setglobal(L, "Big");
  ASSERT_EQ(ScriptEval(L, "big = false return 0"), "0");
  std::vector<std::string> lines;
  const int id = Application::logMessageReceived().Add(
      [&](const std::string& text, const std::string&, LogType type) {
        if (type == LogType::Error) lines.push_back(text);
      });
  SetMemoryLimit(L, MemoryInUse(L) + (4 << 20));
  // 16 MiB against 4 MiB free. Call reports the failure as false and Invoke as an empty optional,
  // and each logs it once.
  EXPECT_FALSE(rep.Call(16 << 20));
  EXPECT_EQ(rep.Invoke<int>(16 << 20), std::nullopt);
  EXPECT_EQ(lines, (std::vector<std::string>{"not enough memory", "not enough memory"}));
  EXPECT_EQ(lua_gettop(L), 0);
  // The refusal left nothing behind: the same function works again with a small size.
  EXPECT_EQ(rep.Invoke<int>(100), 100);
  // C++ code outside any call: granted.
  const std::string text(std::size_t(8) << 20, 'y');
  lua_pushlstring(L, text.data(), text.size());
  EXPECT_EQ(lua_rawlen(L, -1), text.size());
  lua_pop(L, 1);
  // Frees the 8 MiB string so that use is back under the limit before the next script call.
  lua_gc(L, LUA_GCCOLLECT);
  // A held call inside binding code: the binding's push after it is granted, then dropped with the
  // call's end.
  EXPECT_EQ(ScriptEval(L, "big = Big(16) return #big"), "error: test:1: function: not enough memory");
  EXPECT_LE(MemoryInUse(L), MemoryLimit(L));
  Application::logMessageReceived().Remove(id);
  // Still the two from the held calls: ScriptEval returns its error to the test without logging
  // it.
  EXPECT_EQ(lines.size(), 2u);
}

}  // namespace
}  // namespace engine::lua
