// The Lua binding layer: how C++ classes, functions, objects and callbacks reach the scripts.
//
// Setting up a state (the host does this once per state; LuaState does it for tests and tools):
//   lua_State* L = engine::lua::NewState();
//   engine::lua::OpenStandardLibraries(L);   engine::lua::OpenBinding(L);   // string_patterns.h
//
// Registering a class (inside a registration action, void(lua_State*)):
//   namespace lua = engine::lua;
//   lua::Class<AssetBundleSet>(L, "AssetBundles.AssetBundleSet")   // AssetBundles.AssetBundleSet
//       .Constructor<std::string>()                   // AssetBundles.AssetBundleSet("dir")
//       .Method("GetBundle", &AssetBundleSet::GetBundle)          // set:GetBundle(name)
//       .Static("Load_s", &AssetBundleSet::Load)                  // AssetBundleSet.Load(...)
//       .Property("count", &AssetBundleSet::count)                // set.count, read only
//       .Property("dir", &AssetBundleSet::dir, &AssetBundleSet::SetDir);
//   lua::Class<Transform, Component>(L, "Transform") ...          // a registered base: its members too
//   lua::StaticClass(L, "Debug").Static("Log", ...);              // a class with static members only
//   lua::Enum<LoadPriority>(L, "AssetBundles.LoadPriority").Value("High", LoadPriority::High);
//   lua::Enum<Image::Type>(L, "Image.Type").Value("Simple", Image::Type::Simple).Closed();  // only its
//   values lua::Class<GameEntry>(L, "GameEntry").Constant("kWatchCheckTime", 40);   // read-only field
//   lua::Class<GameEntry>(L, "GameEntry").Manual("Restart_s", &RestartManual, true);  // hand-written
//   lua::Class<Animator>(L, "Animator").Manual("GetAnimDict", &GetAnimDict);  // int (lua_State*, Animator&)
//
// How the scripts see it: a class by its name, a namespaced one under the global table of its namespace;
// `import("AssetBundles")` copies that namespace's classes into the globals. Static functions with `.`
// ("_s" dropped), instance functions with `:`, properties and fields as `obj.name`, constants and
// enumeration values as read-only fields of the class table. The same name registered twice is an overload
// set, chosen by argument count and types; none fitting gives "No matched override function to call".
// Argument and result conversions follow lua_stack.h. A non-const reference to a number, string or
// container is an out parameter: it takes no argument and comes back as an extra result after the
// return value (a value-type reference such as Vector3& is the object itself: wrap a function that
// fills one in a lambda returning it). Trailing std::optional parameters may be left out.
//
// Receivers: every instance function and accessor (methods, properties, fields, hand-written methods)
// checks its first argument at one place, the function set's call, before any overload runs: nil, a
// value of another class and a destroyed object end the call with "calling 'Animator.GetAnimDict' on
// bad self (Animator expected, got nil)" or "attempt to use a destroyed GameObject (in '...')". A
// hand-written method is given its object by the binding (ManualMethod<T>); Manual(name, f, false)
// with a plain ManualFunction does not compile.
//
// Engine objects: pushed as userdata holding a weak handle (engine::Ref). Once destroyed, IsNull(obj) is
// true, tostring gives "null", and any call or property access fails with "attempt to use a destroyed
// GameObject (in 'GameObject.SetActive')". A call locks the object for its duration.
//
// Delegates: a std::function parameter or field takes a Lua function, held as a LuaFunction (see
// lua_function.h for ownership and release); Event<...> members use Class::Event:
//   btn.onClick:Add(f)   btn.onClick:Remove(f)   btn.onClick:Clear()   btn.onClick = btn.onClick + f
// Each Lua function is added at most once per event; Clear removes the handlers the scripts added.
//
// From C++ to Lua: `LuaFunction f(L, idx)` holds a function; `f.Call(args...)` calls it under ErrorHandler
// (the error and traceback go to the engine log, false comes back); `f.Invoke<R>(args...)` returns the
// first result. engine::lua::PushValue(L, v) pushes any supported value (engine objects included).
//
// Errors and the longjmp rule: Lua raises errors with longjmp, which skips C++ destructors. Bound
// functions therefore never raise: conversions throw ArgError, bound code may throw ScriptError or any
// std::exception, and the trampoline (FunctionSet::Call) catches it, lets every C++ local of the call
// die, pushes the message and only then raises the Lua error from a frame that holds no C++ object.
// Allocation failures cannot raise either while the trampoline runs: past the state's memory limit it
// grants them, and once the bound code has returned, a call whose results took the state past the
// limit ends with "<function>: not enough memory", its results dropped (bound code about to make a
// large result checks first: EnsureMemoryRoom, lua_stack.h); when the system itself refuses, the
// runtime's reserve grants them, and no call starts until the reserve is back (the call ends with
// "not enough memory" at once; see lua_runtime.h), except a function registered with Frees() (Destroy). Hand-written bindings (ManualFunction)
// follow the success-marker convention: PushSuccess then the results, or PushFailure(L, text), or throw.
//
// Paths: a function that takes a file or folder from the scripts takes a lua::ReadPath, lua::WritePath or
// lua::ReadSource (script_path.h), never a string; the conversion judges the path by the folders rule, and
// a refused one ends the call with "<function>: <path> is outside the game's folders".
//
// Value types (IsValueType<T>, e.g. Vector3) cross by value: reading `t.position.x = 1` changes a copy,
// as with any value; write `local p = t.position; p.x = 1; t.position = p`.
#pragma once

#include "engine/lua/lua_class.h"
#include "engine/lua/lua_function.h"
#include "engine/lua/lua_runtime.h"
#include "engine/lua/lua_stack.h"
#include "engine/lua/lua_state.h"
#include "engine/lua/script_path.h"
