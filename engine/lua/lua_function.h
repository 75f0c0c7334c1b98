// References from C++ to Lua values: LuaFunction (a script callback) and LuaTable.
//
//   LuaFunction onDone(L, 2);                 // hold the function at stack index 2
//   onDone.Call(42, "ok");                    // later, from C++: errors are logged, false returned
//   std::optional<int> n = onDone.Invoke<int>(1);   // one result, nullopt on error or wrong type
//
// Ownership: a reference is a registry slot of its state, shared by all copies of the handle. When the
// last copy is dropped the slot is queued and freed by LuaState::ReleaseDroppedReferences (the host
// calls it once a frame), never in the middle of a Lua call. When the state closes every reference dies
// with it: handles that outlive the state read as empty and calling them does nothing (false). Drop
// handles on any thread; push and call them on the state's thread only.
//
// A call runs on the state's main thread under ErrorHandler: a script error is written to the engine
// log as an error with its Lua traceback, and the call returns false.
#pragma once

#include <lua.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace engine::lua {

// The message handler for lua_pcall: turns the error into message + traceback, writes it to the engine
// log as an error and returns that text.
int ErrorHandler(lua_State* L);

namespace detail {
// The queue of a state's dropped references; outlives the state when handles do.
struct RefHub {
  lua_State* L = nullptr;  // null once the state closed
  std::mutex mutex;
  std::vector<int> dropped;
  size_t live = 0;
};
struct RefCell {
  std::shared_ptr<RefHub> hub;
  int ref = LUA_NOREF;
  const void* value = nullptr;  // the value's address (lua_topointer): a held function's call window names it by that
  ~RefCell();
};
std::shared_ptr<RefHub> HubOf(lua_State* L);  // null for a state the binding layer did not make
}  // namespace detail

// A held reference to any Lua value.
class LuaRef {
 public:
  LuaRef() = default;
  // Holds the value at idx; nil (or a state without binding layer) gives an empty handle.
  LuaRef(lua_State* L, int idx);
  // Pushes the value; false (nothing pushed) when empty or the state has closed.
  bool Push(lua_State* L) const;
  bool Push() const { return Push(state()); }
  // The state's main thread, null when empty or closed.
  lua_State* state() const { return cell_ ? cell_->hub->L : nullptr; }
  bool valid() const { return state() != nullptr; }
  explicit operator bool() const { return valid(); }
  void Reset() { cell_.reset(); }
  // Same referenced value (raw equality), both valid.
  bool RawEquals(const LuaRef& other) const;

 protected:
  std::shared_ptr<detail::RefCell> cell_;
};

class LuaFunction : public LuaRef {
 public:
  LuaFunction() = default;
  LuaFunction(lua_State* L, int idx);  // idx must hold a function or nil

  // Calls with the arguments converted as Stack<T> does; results are dropped.
  template <class... A>
  bool Call(A&&... args) const;
  // Calls and converts the first result; nullopt on error or when the result does not convert.
  template <class R, class... A>
  std::optional<R> Invoke(A&&... args) const;
};

class LuaTable : public LuaRef {
 public:
  LuaTable() = default;
  LuaTable(lua_State* L, int idx);  // idx must hold a table or nil
  // t[key] converted (raw access), nullopt when absent or of another type.
  template <class R, class K>
  std::optional<R> Get(const K& key) const;
};

}  // namespace engine::lua
