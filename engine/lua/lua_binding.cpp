// The binding layer's machinery. Every lua_CFunction here follows one rule: C++ work happens in calls
// that return (never raise) before any Lua error is raised, so no destructor is ever skipped.
#include "engine/lua/lua_binding.h"

#include "engine/core/debug.h"
#include "engine/lua/lua_runtime.h"
#include "engine/lua/string_patterns.h"

#include <algorithm>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace engine::lua {

// NewBox stores this variable's address in each box, so the address is the mark and the value does
// not matter.
const char kBoxTag = 0;

namespace detail {
namespace {

// Registry references to one class's tables in one Lua state. They are LUA_NOREF until RecordOf
// fills them in, and statics until EnsureStatics does, so a class can have its instance tables
// without a class table.
struct ClassRecord {
  bool exists = false;
  int meta = LUA_NOREF, methods = LUA_NOREF, getters = LUA_NOREF, setters = LUA_NOREF;
  int statics = LUA_NOREF, static_getters = LUA_NOREF, static_setters = LUA_NOREF, constants = LUA_NOREF;
};

// What the binding keeps for one Lua state, with classes indexed by ClassInfo::id. The hub is
// shared with the reference cells, which may outlive the state and still need its mutex.
struct BindingData {
  std::vector<ClassRecord> classes;
  std::shared_ptr<RefHub> hub = std::make_shared<RefHub>();
  int object_cache = LUA_NOREF;   // instance id -> userdata, weak values
  int event_tokens = LUA_NOREF;   // event address -> {function = token}
  int function_set_meta = LUA_NOREF;
};

std::mutex g_dynamic_mutex;
std::unordered_map<std::type_index, const ClassInfo*>& DynamicTypes() {
  static std::unordered_map<std::type_index, const ClassInfo*> map;
  return map;
}

// Finaliser of the sentinel made in Data(). A null hub->L tells reference cells that outlive the
// state that no registry is left: their destructors then queue nothing and LuaRef::Push refuses.
int CloseBindingData(lua_State* L) {
  auto* data = static_cast<BindingData*>(GetBindingData(L));
  if (data != nullptr) {
    {
      // The inner block ends the lock before data is deleted. That may drop the last share of the
      // hub, and a mutex must not be destroyed while held.
      std::lock_guard<std::mutex> lock(data->hub->mutex);
      data->hub->L = nullptr;
      data->hub->dropped.clear();
    }
    SetBindingData(L, nullptr);
    delete data;
  }
  return 0;
}

int NewRefTable(lua_State* L, const char* mode) {
  lua_newtable(L);
  if (mode != nullptr) {
    lua_createtable(L, 0, 1);
    lua_pushstring(L, mode);
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
  }
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

int FunctionSetGc(lua_State* L) {
  static_cast<FunctionSet*>(lua_touserdata(L, 1))->~FunctionSet();
  return 0;
}

// Created on first use. The hub keeps the main thread, because L may be a coroutine that is
// collected while the state lives on.
BindingData& Data(lua_State* L) {
  auto* data = static_cast<BindingData*>(GetBindingData(L));
  if (data != nullptr) return *data;
  data = new BindingData;
  lua_State* main = L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
  main = lua_tothread(L, -1);
  lua_pop(L, 1);
  data->hub->L = main;
  SetBindingData(L, data);
  // Freed by this sentinel's finaliser when the state closes.
  lua_newuserdatauv(L, 1, 0);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, CloseBindingData);
  lua_setfield(L, -2, "__gc");
  // Setting a metatable that already has __gc marks the sentinel for finalisation. At close Lua
  // finalises in reverse order of marking, and boxes and function sets get their metatables later,
  // so their finalisers run before the binding data goes.
  lua_setmetatable(L, -2);
  luaL_ref(L, LUA_REGISTRYINDEX);
  data->object_cache = NewRefTable(L, "v");
  data->event_tokens = NewRefTable(L, nullptr);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, FunctionSetGc);
  lua_setfield(L, -2, "__gc");
  data->function_set_meta = luaL_ref(L, LUA_REGISTRYINDEX);
  return *data;
}

std::string WhereText(lua_State* L) {
  luaL_where(L, 1);
  std::string s = lua_tostring(L, -1);
  lua_pop(L, 1);
  return s;
}

// ---- metamethods of instances ----

ClassRecord& RecordOf(lua_State* L, const ClassInfo* info);

// Looks `key` (at index 2) up in `which` table of the class and its bases; caches base hits in the
// class's own table (at own_idx). Leaves the value (or nil) on top.
int LookUp(lua_State* L, const ClassInfo* info, int ClassRecord::*which, int own_idx) {
  // The caller has already searched the class's own table, so the walk starts at the base. own_idx
  // must not be relative to the top, as values are pushed before it is used; the callers pass
  // upvalue indices.
  BindingData& data = Data(L);
  for (const ClassInfo* c = info->base; c != nullptr; c = c->base) {
    if (c->id >= static_cast<int>(data.classes.size()) || !data.classes[c->id].exists) continue;
    lua_rawgeti(L, LUA_REGISTRYINDEX, data.classes[c->id].*which);
    lua_pushvalue(L, 2);
    const int t = lua_rawget(L, -2);
    lua_remove(L, -2);
    if (t != LUA_TNIL) {
      // The same function or set object is stored, not a copy, so an overload added later to the
      // base's set is seen here too. Misses are not stored and walk the chain again.
      lua_pushvalue(L, 2);
      lua_pushvalue(L, -2);
      lua_rawset(L, own_idx);
      return t;
    }
    lua_pop(L, 1);
  }
  lua_pushnil(L);
  return LUA_TNIL;
}

// Call has destroyed its C++ objects by the time it returns, so lua_error may jump out from here.
// A negative count means the message is on top of the stack.
int RunSet(lua_State* L, FunctionSet* set, int base) {
  const int r = set->Call(L, base);
  if (r < 0) return lua_error(L);
  return r;
}

// __index(obj, key): upvalues methods, getters, class info.
int IndexInstance(lua_State* L) {
  // The order decides which member wins: own method, own getter, base method, base getter. An own
  // property thus hides a base method of the same name.
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  int t = lua_rawget(L, lua_upvalueindex(2));
  const auto* info = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(3)));
  if (t == LUA_TNIL && info->base != nullptr) {
    lua_pop(L, 1);
    if (LookUp(L, info, &ClassRecord::methods, lua_upvalueindex(1)) != LUA_TNIL) return 1;
    lua_pop(L, 1);
    t = LookUp(L, info, &ClassRecord::getters, lua_upvalueindex(2));
  }
  if (t == LUA_TUSERDATA) {
    auto* set = static_cast<FunctionSet*>(lua_touserdata(L, -1));
    lua_settop(L, 1);
    return RunSet(L, set, 1);
  }
  return 1;  // nil: no such member
}

// __newindex(obj, key, value): upvalues setters, getters, class info.
int NewIndexInstance(lua_State* L) {
  // Looks for a setter in the class and its bases. The getters are searched only afterwards, to
  // tell a read-only property from a name that does not exist.
  const auto* info = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(3)));
  lua_pushvalue(L, 2);
  int t = lua_rawget(L, lua_upvalueindex(1));
  if (t == LUA_TNIL && info->base != nullptr) {
    lua_pop(L, 1);
    t = LookUp(L, info, &ClassRecord::setters, lua_upvalueindex(1));
  }
  if (t == LUA_TUSERDATA) {
    auto* set = static_cast<FunctionSet*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    lua_remove(L, 2);
    return RunSet(L, set, 1);
  }
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  t = lua_rawget(L, lua_upvalueindex(2));
  lua_pop(L, 1);
  if (t == LUA_TNIL && info->base != nullptr) {
    t = LookUp(L, info, &ClassRecord::getters, lua_upvalueindex(2));
    lua_pop(L, 1);
  }
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : luaL_typename(L, 2);
  if (t != LUA_TNIL) return luaL_error(L, "'%s.%s' is read-only", info->name.c_str(), key);
  return luaL_error(L, "'%s' has no field '%s'", info->name.c_str(), key);
}

int BoxGc(lua_State* L) {
  // The userdata's own bytes and about what Lua 5.4 keeps beside them: freed by the next cycle.
  NoteFinalized(L, lua_rawlen(L, 1) + 40);
  Box* box = ToBox(L, 1);
  // With ops cleared after destroy, a second finalisation finds nothing left to destroy.
  if (box != nullptr && box->ops != nullptr && box->ops->destroy != nullptr) {
    box->ops->destroy(box);
    box->ops = nullptr;
    box->ptr = nullptr;
  }
  return 0;
}

int BoxEq(lua_State* L) {
  Box* a = ToBox(L, 1);
  Box* b = ToBox(L, 2);
  // By identity: one userdata per engine object, so two destroyed objects are still two objects.
  lua_pushboolean(L, a != nullptr && b != nullptr && (a == b || (a->Get() != nullptr && a->Get() == b->Get())));
  return 1;
}

int BoxToString(lua_State* L) {
  Box* box = ToBox(L, 1);
  if (box == nullptr || box->Get() == nullptr) {
    lua_pushliteral(L, "null");
  } else {
    lua_pushfstring(L, "%s: %p", box->cls->name.c_str(), box->Get());
  }
  return 1;
}

// ---- metamethods of class tables ----

// __index(classtable, key): upvalues static getters, constants, class info.
int IndexStatic(lua_State* L) {
  // Lua comes here only for keys absent from the class table itself, so static functions and
  // fields added by scripts win. After them come constants, static getters, instance methods and
  // the base's class table.
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL) return 1;
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TUSERDATA) {
    auto* set = static_cast<FunctionSet*>(lua_touserdata(L, -1));
    // A static getter takes no arguments: with the stack emptied, Call with base 1 counts 0 - 1 +
    // 1 = 0.
    lua_settop(L, 0);
    return RunSet(L, set, 1);
  }
  lua_pop(L, 1);
  const auto* info = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(3)));
  // Instance functions are reachable as Class.Name(obj, ...) too.
  ClassRecord& rec = RecordOf(L, info);
  lua_rawgeti(L, LUA_REGISTRYINDEX, rec.methods);
  lua_pushvalue(L, 2);
  if (lua_rawget(L, -2) != LUA_TNIL) return 1;
  lua_pop(L, 2);
  if (info->base != nullptr) {
    BindingData& data = Data(L);
    if (info->base->id < static_cast<int>(data.classes.size()) && data.classes[info->base->id].exists &&
        data.classes[info->base->id].statics != LUA_NOREF) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, data.classes[info->base->id].statics);
      lua_pushvalue(L, 2);
      // Not a raw lookup: when the base's table lacks the key, its own IndexStatic runs and
      // carries the search on up the chain.
      lua_gettable(L, -2);
      return 1;
    }
  }
  lua_pushnil(L);
  return 1;
}

// __newindex(classtable, key, value): upvalues static setters, constants, static getters, class info.
int NewIndexStatic(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TUSERDATA) {
    auto* set = static_cast<FunctionSet*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    // The value takes the class table's place at index 1 and the key is cut off, because a static
    // setter gets the value alone.
    lua_replace(L, 1);
    lua_settop(L, 1);
    return RunSet(L, set, 1);
  }
  lua_pop(L, 1);
  for (int up = 2; up <= 3; ++up) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(up)) != LUA_TNIL) {
      const auto* info = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(4)));
      return luaL_error(L, "'%s.%s' is read-only", info->name.c_str(), lua_tostring(L, 2));
    }
    lua_pop(L, 1);
  }
  lua_rawset(L, 1);  // scripts may add their own fields to a class table
  return 0;
}

// A function: upvalue 1 is its FunctionSet.
int Dispatch(lua_State* L) { return RunSet(L, static_cast<FunctionSet*>(lua_touserdata(L, lua_upvalueindex(1))), 1); }
// __call(classtable, args...): constructors.
int DispatchConstructor(lua_State* L) {
  // Argument 1 is the class table that was called, so the constructor's arguments begin at index
  // 2.
  return RunSet(L, static_cast<FunctionSet*>(lua_touserdata(L, lua_upvalueindex(1))), 2);
}

// Only the address goes to Lua, so the ClassInfo must stay in place as long as the closures that
// hold it.
void PushInfo(lua_State* L, const ClassInfo* info) { lua_pushlightuserdata(L, const_cast<ClassInfo*>(info)); }

// Makes the class's tables and instance metatable on the first call in this state. The reference
// points into a vector, so a later call for a class with a higher id may move the record away from
// it.
ClassRecord& RecordOf(lua_State* L, const ClassInfo* info) {
  BindingData& data = Data(L);
  // Growing past the id saves repeated resizing: id 20 makes 36 records, enough for ids up to 35.
  if (info->id >= static_cast<int>(data.classes.size())) data.classes.resize(static_cast<size_t>(info->id) + 16);
  ClassRecord& rec = data.classes[info->id];
  if (rec.exists) return rec;
  rec.exists = true;
  rec.methods = NewRefTable(L, nullptr);
  rec.getters = NewRefTable(L, nullptr);
  rec.setters = NewRefTable(L, nullptr);
  rec.static_getters = NewRefTable(L, nullptr);
  rec.static_setters = NewRefTable(L, nullptr);
  rec.constants = NewRefTable(L, nullptr);
  lua_createtable(L, 0, 8);
  // The tables are still empty here. The closures share them, so members registered later are seen
  // without rebuilding the metatable.
  lua_rawgeti(L, LUA_REGISTRYINDEX, rec.methods);
  lua_rawgeti(L, LUA_REGISTRYINDEX, rec.getters);
  PushInfo(L, info);
  lua_pushcclosure(L, IndexInstance, 3);
  lua_setfield(L, -2, "__index");
  lua_rawgeti(L, LUA_REGISTRYINDEX, rec.setters);
  lua_rawgeti(L, LUA_REGISTRYINDEX, rec.getters);
  PushInfo(L, info);
  lua_pushcclosure(L, NewIndexInstance, 3);
  lua_setfield(L, -2, "__newindex");
  lua_pushcfunction(L, BoxGc);
  lua_setfield(L, -2, "__gc");
  lua_pushcfunction(L, BoxEq);
  lua_setfield(L, -2, "__eq");
  lua_pushcfunction(L, BoxToString);
  lua_setfield(L, -2, "__tostring");
  lua_pushstring(L, info->name.c_str());
  lua_setfield(L, -2, "__name");
  rec.meta = luaL_ref(L, LUA_REGISTRYINDEX);
  return rec;
}

// adopt_idx is the stack index of a table to turn into the class table, or 0 for a new one. Once
// rec.statics is set, further calls change nothing.
void EnsureStatics(lua_State* L, const ClassInfo* info, ClassRecord& rec, int adopt_idx) {
  if (rec.statics != LUA_NOREF) return;
  if (adopt_idx != 0) lua_pushvalue(L, adopt_idx); else lua_newtable(L);
  lua_createtable(L, 0, 4);
  lua_rawgeti(L, LUA_REGISTRYINDEX, rec.static_getters);
  lua_rawgeti(L, LUA_REGISTRYINDEX, rec.constants);
  PushInfo(L, info);
  lua_pushcclosure(L, IndexStatic, 3);
  lua_setfield(L, -2, "__index");
  lua_rawgeti(L, LUA_REGISTRYINDEX, rec.static_setters);
  lua_rawgeti(L, LUA_REGISTRYINDEX, rec.constants);
  lua_rawgeti(L, LUA_REGISTRYINDEX, rec.static_getters);
  PushInfo(L, info);
  lua_pushcclosure(L, NewIndexStatic, 4);
  lua_setfield(L, -2, "__newindex");
  // Its functions take the class table as given (a raw set into argument 1): no script may call them
  // on another value, nor take the metatable away.
  lua_pushboolean(L, 0);
  // lua_getmetatable in C does not heed this field, so AddConstructor can still reach the
  // metatable to add __call.
  lua_setfield(L, -2, "__metatable");
  lua_setmetatable(L, -2);
  rec.statics = luaL_ref(L, LUA_REGISTRYINDEX);
}

// RecordOf leaves the class table unmade, so asking for kStatics creates it here, even for a class
// without a name; NameClass later stores that same table under the name.
int TableRef(lua_State* L, const ClassInfo* info, Table which) {
  ClassRecord& rec = RecordOf(L, info);
  switch (which) {
    case Table::kMethods: return rec.methods;
    case Table::kGetters: return rec.getters;
    case Table::kSetters: return rec.setters;
    case Table::kStatics: EnsureStatics(L, info, rec, 0); return rec.statics;
    case Table::kStaticGetters: return rec.static_getters;
    case Table::kStaticSetters: return rec.static_setters;
    case Table::kConstants: return rec.constants;
    case Table::kMeta: return rec.meta;
  }
  return LUA_NOREF;
}

// Pushes a new FunctionSet userdata.
FunctionSet* NewFunctionSet(lua_State* L, std::string name, FunctionSet::Kind kind, const ClassInfo* owner,
                            bool receiver) {
  void* mem = lua_newuserdatauv(L, sizeof(FunctionSet), 0);
  // The object is constructed before the metatable is set, so the finaliser does not meet raw
  // memory.
  auto* set = new (mem) FunctionSet(std::move(name), kind, owner, receiver);
  lua_rawgeti(L, LUA_REGISTRYINDEX, Data(L).function_set_meta);
  lua_setmetatable(L, -2);
  return set;
}

std::mutex g_static_mutex;

}  // namespace

// Ids count up from 0 for the whole process and index BindingData::classes in each state, so they
// must stay unique.
int NextClassId() {
  static std::atomic<int> next{0};
  return next++;
}

void RegisterDynamicType(const std::type_info& type, const ClassInfo* info) {
  std::lock_guard<std::mutex> lock(g_dynamic_mutex);
  DynamicTypes()[std::type_index(type)] = info;
}

const ClassInfo* FindDynamicType(const std::type_info& type) {
  std::lock_guard<std::mutex> lock(g_dynamic_mutex);
  auto it = DynamicTypes().find(std::type_index(type));
  return it == DynamicTypes().end() ? nullptr : it->second;
}

// One name gives the same ClassInfo for the life of the process. It is held by pointer, so its
// address survives growth of the map, which matters because closures and boxes keep that address.
ClassInfo* StaticClassInfo(std::string_view full_name) {
  static std::unordered_map<std::string, std::unique_ptr<ClassInfo>> infos;
  std::lock_guard<std::mutex> lock(g_static_mutex);
  auto& slot = infos[std::string(full_name)];
  if (!slot) {
    slot = std::make_unique<ClassInfo>();
    slot->name = std::string(full_name);
    slot->id = NextClassId();
  }
  return slot.get();
}

// Leaves the new userdata on the stack, with extra bytes after the Box. The caller fills in ops
// and ptr; they are null until then, so a box finalised early destroys nothing.
Box* NewBox(lua_State* L, const ClassInfo* cls, size_t extra, int uservalues) {
  PaceCollector(L);  // a script that never ends its call makes such objects too
  auto* box = static_cast<Box*>(lua_newuserdatauv(L, sizeof(Box) + extra, uservalues));
  box->tag = &kBoxTag;
  box->cls = cls;
  box->ops = nullptr;
  box->ptr = nullptr;
  lua_rawgeti(L, LUA_REGISTRYINDEX, RecordOf(L, cls).meta);
  lua_setmetatable(L, -2);
  return box;
}

// On success the userdata is on the stack; otherwise the stack is as before and the caller needs a
// new box. A cached box of another class, or one whose object is gone, is not reused.
bool PushCachedObject(lua_State* L, int instance_id, const ClassInfo* cls) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, Data(L).object_cache);
  if (lua_rawgeti(L, -1, instance_id) == LUA_TUSERDATA) {
    Box* box = ToBox(L, -1);
    if (box != nullptr && box->cls == cls && box->Get() != nullptr) {
      lua_remove(L, -2);
      return true;
    }
  }
  lua_pop(L, 2);
  return false;
}

void CacheObject(lua_State* L, int instance_id, int idx) {
  idx = lua_absindex(L, idx);
  lua_rawgeti(L, LUA_REGISTRYINDEX, Data(L).object_cache);
  lua_pushvalue(L, idx);
  lua_rawseti(L, -2, instance_id);
  lua_pop(L, 1);
}

std::string TypeNameAt(lua_State* L, int idx) {
  if (Box* box = ToBox(L, idx)) return box->Get() ? box->cls->name : "destroyed " + box->cls->name;
  return lua_typename(L, lua_type(L, idx));
}

// Throws ArgError unless the value is registered. Values 0, 1, 2, 3, 12, 13 are listed as "0 to 3,
// 12, 13": a run of two is written out, a longer one as a range.
void CheckEnumValue(const ClassInfo& info, int idx, long long value) {
  std::vector<long long> values = info.enum_values;
  if (std::find(values.begin(), values.end(), value) != values.end()) return;
  // The registered values as runs: "0 to 3", "0 to 7, 12 to 14".
  std::sort(values.begin(), values.end());
  std::string list;
  for (size_t i = 0; i < values.size();) {
    size_t j = i;
    while (j + 1 < values.size() && values[j + 1] == values[j] + 1) ++j;
    if (!list.empty()) list += ", ";
    list += std::to_string(values[i]);
    if (j > i) list += (j == i + 1 ? ", " : " to ") + std::to_string(values[j]);
    i = j + 1;
  }
  throw ArgError{idx, std::to_string(value) + " is not a value of " + info.name + ": " + list};
}

// Does not return: both paths throw. A destroyed object is reported as such whatever type was
// expected, with the opening words that FunctionSet::Call looks for.
void ThrowArg(lua_State* L, int idx, const char* expected) {
  Box* box = ToBox(L, idx);
  if (box != nullptr && box->Get() == nullptr) throw ArgError{idx, "attempt to use a destroyed " + box->cls->name};
  throw ArgError{idx, std::string(expected) + " expected, got " + TypeNameAt(L, idx)};
}

// Asks GetBindingData first, because Data() would create binding data for a state that has none.
std::shared_ptr<RefHub> HubOf(lua_State* L) {
  if (GetBindingData(L) == nullptr) return nullptr;
  return Data(L).hub;
}

RefCell::~RefCell() {
  // No Lua call is made here: the registry slot is only queued under the lock, and
  // ReleaseDroppedReferences frees it later. Once the state has closed there is no slot to give
  // back.
  std::lock_guard<std::mutex> lock(hub->mutex);
  if (hub->live > 0) --hub->live;
  if (hub->L != nullptr) hub->dropped.push_back(ref);
}

// ---- functions ----

namespace {
// The state of the bound call running on this thread (EnsureMemoryRoom), null outside one.
thread_local lua_State* t_calling = nullptr;

// The state's room is short of `bytes` even after a full collection. (The collection may run
// finalizers: they run protected, their errors become warnings, so none leaves through the caller.)
bool ShortOfRoom(lua_State* L, std::size_t bytes) {
  if (MemoryRoom(L) >= bytes) return false;
  lua_gc(L, LUA_GCCOLLECT);
  return MemoryRoom(L) < bytes;
}
// Past the limit still after a full collection (the caller saw it past).
[[gnu::noinline]] bool StillPastLimit(lua_State* L) {
  lua_gc(L, LUA_GCCOLLECT);
  return MemoryInUse(L) > MemoryLimit(L);
}
// While the reserve is spent a failed call says only Lua's own message, which pushing does not
// allocate; true when it did.
bool PushedShortMessage(lua_State* L, int top) {
  if (MemoryReserved()) return false;
  lua_settop(L, top);
  lua_pushliteral(L, "not enough memory");
  return true;
}
}  // namespace

std::size_t RoomOfCall(std::size_t wanted, bool* short_of) {
  // Outside a bound call there is no state to ask. The room then counts as unlimited and short_of
  // is left untouched, so callers must set it to false beforehand.
  if (t_calling == nullptr) return SIZE_MAX;
  *short_of = ShortOfRoom(t_calling, wanted);
  return MemoryRoom(t_calling);
}

void MarkLastFrees() {
  // Works on the overload last_added_ points to, so it has to follow the registration it is meant
  // for. The mark lets Call run that overload without the memory reserve and keep its results past
  // the limit.
  if (FunctionSet::last_added_ != nullptr) FunctionSet::last_added_->frees = true;
}

void FunctionSet::CheckReceiver(lua_State* L, int base) const {
  Box* box = ToBox(L, base);
  if (box == nullptr || (box->cls != owner_ && !DerivesFrom(box->cls, owner_)) || box->Get() == nullptr)
      [[unlikely]] {
    RefuseReceiver(L, base, box);
  }
}

void FunctionSet::RefuseReceiver(lua_State* L, int base, Box* box) const {
  if (box == nullptr || !DerivesFrom(box->cls, owner_)) ThrowArg(L, base, owner_->name.c_str());
  throw ArgError{base, "attempt to use a destroyed " + box->cls->name};
}

// Returns the number of results, or -1 with the message on top of the stack, which RunSet raises
// once this frame is gone. Being noexcept, it has to turn whatever is thrown inside into such a
// message.
int FunctionSet::Call(lua_State* L, int base) noexcept {
  // C++ objects live here while values are pushed: no memory error may unwind through them.
  const MemoryErrorScope hold(L, false);
  lua_State* const outer = t_calling;
  struct Calling {
    lua_State* outer;
    // Bound calls can nest when C++ calls back into a script, so each way out restores the outer
    // state and not simply null.
    ~Calling() { t_calling = outer; }
  } restore{outer};
  t_calling = L;
  const Overload* chosen = nullptr;
  const int top = lua_gettop(L);
  try {
    if (receiver_) CheckReceiver(L, base);
    // Counts self when there is one: obj:Move(1, 2) has base 1 and top 3, hence 3. A constructor
    // called with two arguments has base 2 and top 3, hence 2.
    const int nargs = top - base + 1;
    if (overloads_.size() == 1) {
      // With a single overload only the count is tested here, so a wrong type surfaces in Invoke,
      // where the error can name the argument. Several overloads are tried in order and the first
      // match wins.
      if (!overloads_[0]->CountFits(nargs)) throw NoMatch{};
      chosen = overloads_[0].get();
    } else {
      for (const auto& o : overloads_) {
        if (o->Matches(L, base, nargs)) {
          chosen = o.get();
          break;
        }
      }
      if (chosen == nullptr) throw NoMatch{};
    }
    // After the system refused memory, no call starts until the runtime holds its reserve again (the
    // pushes below cannot refuse), except one that frees what the scripts hold. Lua's own message is
    // interned already: pushing it allocates nothing.
    if (!chosen->frees && !MemoryReserved()) [[unlikely]] {
      lua_pushliteral(L, "not enough memory");
      return -1;
    }
    const int n = chosen->Invoke(L, base);
    // One limit for all the scripts hold: results that took the state past it are dropped (Lua cannot
    // refuse a push, so the call is refused once they are made).
    if (MemoryInUse(L) > MemoryLimit(L) && !chosen->frees && StillPastLimit(L)) [[unlikely]] {
      lua_settop(L, top);
      throw NotEnoughMemory{};
    }
    return n;
  } catch (const NotEnoughMemory&) {
    lua_settop(L, top);
    if (MemoryInUse(L) > MemoryLimit(L)) lua_gc(L, LUA_GCCOLLECT);  // what was dropped goes now
    if (PushedShortMessage(L, top)) return -1;
    lua_pushfstring(L, "%s%s: not enough memory", WhereText(L).c_str(), name_.c_str());
  } catch (const ArgError& e) {
    if (PushedShortMessage(L, top)) return -1;
    // A setter's value is its last argument (static setters have no self before it).
    const bool value = kind_ == Kind::kSetter && e.index == top;
    const bool self = !value && (receiver_ || (chosen && chosen->IsMethod())) && e.index == base;
    const std::string where = WhereText(L);
    if (e.message.rfind("attempt to use a destroyed", 0) == 0) {
      lua_pushfstring(L, "%s%s (in '%s')", where.c_str(), e.message.c_str(), name_.c_str());
    } else if (self) {
      lua_pushfstring(L, "%scalling '%s' on bad self (%s)", where.c_str(), name_.c_str(), e.message.c_str());
    } else if (value) {
      lua_pushfstring(L, "%sbad value for '%s' (%s)", where.c_str(), name_.c_str(), e.message.c_str());
    } else {
      // Turns the stack index into the number a script writer counts. For obj:Move("x") index 2
      // gives 2 - 1 + 1 - 1 = 1; a constructor's index 3 with base 2 gives 3 - 2 + 1 = 2.
      const int shift = (chosen && chosen->IsMethod()) ? 1 : 0;
      lua_pushfstring(L, "%sbad argument #%d to '%s' (%s)", where.c_str(), e.index - base + 1 - shift, name_.c_str(),
                      e.message.c_str());
    }
  } catch (const PathRefused& e) {
    if (PushedShortMessage(L, top)) return -1;
    lua_pushfstring(L, "%s%s: %s", WhereText(L).c_str(), name_.c_str(), e.why.c_str());
  } catch (const NoMatch&) {
    if (PushedShortMessage(L, top)) return -1;
    lua_pushfstring(L, "%s%s", WhereText(L).c_str(), kNoMatchMessage);
  } catch (const std::exception& e) {
    if (PushedShortMessage(L, top)) return -1;
    lua_pushfstring(L, "%s%s", WhereText(L).c_str(), e.what());
  } catch (...) {
    if (PushedShortMessage(L, top)) return -1;
    lua_pushfstring(L, "%s%s: unknown C++ exception", WhereText(L).c_str(), name_.c_str());
  }
  return -1;
}

// A hand-written function leaves true and its results, or false and a message. With n = 3 and top
// 5 the marker is at 3; removing it shifts the other two down and 2 is returned.
int ManualResults(lua_State* L, int n) {
  const int first = lua_gettop(L) - n + 1;
  if (n < 1 || lua_type(L, first) != LUA_TBOOLEAN) throw ScriptError("hand-written binding returned no success marker");
  if (!lua_toboolean(L, first)) {
    const char* msg = n >= 2 ? lua_tostring(L, first + 1) : nullptr;
    throw ScriptError(msg ? msg : "hand-written binding failed");
  }
  lua_remove(L, first);
  return n - 1;
}

void PushClassTable(lua_State* L, const ClassInfo* info, Table which) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, TableRef(L, info, which));
}

// Gives the class its script name and stores its class table under that path. An empty name makes
// the record but no global.
void NameClass(lua_State* L, const ClassInfo* info, std::string_view full_name) {
  ClassRecord& rec = RecordOf(L, info);
  if (full_name.empty()) return;
  auto* mutable_info = const_cast<ClassInfo*>(info);
  if (mutable_info->name != full_name) {
    mutable_info->name = std::string(full_name);
    lua_rawgeti(L, LUA_REGISTRYINDEX, rec.meta);
    lua_pushstring(L, info->name.c_str());
    lua_setfield(L, -2, "__name");
    lua_pop(L, 1);
  }
  // Walk the namespaces from the globals, creating tables on the way.
  lua_pushglobaltable(L);
  size_t start = 0;
  while (true) {
    // For "Game.UI.Button" the parts start at 0, 5 and 8: Game and UI are entered as tables, and
    // Button, with no dot after it, receives the class table.
    const size_t dot = full_name.find('.', start);
    const std::string part(full_name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) {
      lua_pushstring(L, part.c_str());
      const int t = lua_rawget(L, -2);
      if (rec.statics == LUA_NOREF) {
        // A namespace table made earlier under this name becomes the class table (keeping its contents).
        bool adopt = false;
        if (t == LUA_TTABLE) {
          // lua_getmetatable pushes the metatable when there is one: take it off again.
          if (lua_getmetatable(L, -1)) lua_pop(L, 1);
          else adopt = true;
        }
        // A table that already has a metatable may be another class's table, so it is not adopted;
        // the store below puts a new class table in its place.
        EnsureStatics(L, info, rec, adopt ? lua_absindex(L, -1) : 0);
      }
      lua_pop(L, 1);
      lua_pushstring(L, part.c_str());
      lua_rawgeti(L, LUA_REGISTRYINDEX, rec.statics);
      lua_rawset(L, -3);
      lua_pop(L, 1);
      return;
    }
    lua_pushstring(L, part.c_str());
    // Raw access keeps a class table that serves as a namespace from running its __index. Anything
    // but a table is replaced by a new one.
    if (lua_rawget(L, -2) != LUA_TTABLE) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushstring(L, part.c_str());
      lua_pushvalue(L, -2);
      lua_rawset(L, -4);
    }
    lua_remove(L, -2);
    start = dot + 1;
  }
}

void AddOverload(lua_State* L, const ClassInfo* info, Table which, const std::string& name, std::unique_ptr<Overload> o,
                 FunctionSet::Kind kind) {
  PushClassTable(L, info, which);
  lua_pushstring(L, name.c_str());
  lua_rawget(L, -2);
  FunctionSet* set = nullptr;
  // The same name on the same class adds an overload; an entry cached from a base class is replaced.
  if (lua_type(L, -1) == LUA_TFUNCTION && lua_getupvalue(L, -1, 1) != nullptr) {
    if (lua_getmetatable(L, -1)) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, Data(L).function_set_meta);
      // A script may have put its own function into the class table. The metatable comparison
      // shows that the upvalue is a FunctionSet before it is cast.
      if (lua_rawequal(L, -1, -2)) set = static_cast<FunctionSet*>(lua_touserdata(L, -3));
      lua_pop(L, 2);
    }
    lua_pop(L, 1);
  } else if (lua_type(L, -1) == LUA_TUSERDATA) {
    set = static_cast<FunctionSet*>(lua_touserdata(L, -1));
  }
  lua_pop(L, 1);
  // A set cached by LookUp belongs to the base: adding to it would give the overload to the base
  // and its other subclasses as well.
  if (set != nullptr && set->owner() == info) {
    set->Add(std::move(o));
    lua_pop(L, 1);
    return;
  }
  std::string full = info->name + "." + name;
  const bool receiver = which == Table::kMethods || which == Table::kGetters || which == Table::kSetters;
  set = NewFunctionSet(L, std::move(full), kind, info, receiver);
  set->Add(std::move(o));
  if (which == Table::kGetters || which == Table::kSetters || which == Table::kStaticGetters ||
      which == Table::kStaticSetters) {
    lua_setfield(L, -2, name.c_str());  // accessors are called directly by the index functions
  } else {
    lua_pushcclosure(L, Dispatch, 1);
    lua_setfield(L, -2, name.c_str());
  }
  lua_pop(L, 1);
}

void AddConstructor(lua_State* L, const ClassInfo* info, std::unique_ptr<Overload> o) {
  // The constructors of a class share one set, held by the __call closure in the class table's
  // metatable. Asking for kStatics makes sure that the table and its metatable exist.
  PushClassTable(L, info, Table::kStatics);
  lua_getmetatable(L, -1);
  FunctionSet* set = nullptr;
  if (lua_getfield(L, -1, "__call") == LUA_TFUNCTION && lua_getupvalue(L, -1, 1) != nullptr) {
    set = static_cast<FunctionSet*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  if (set == nullptr) {
    set = NewFunctionSet(L, info->name, FunctionSet::Kind::kFunction, info, false);
    lua_pushcclosure(L, DispatchConstructor, 1);
    lua_setfield(L, -2, "__call");
  }
  set->Add(std::move(o));
  lua_pop(L, 2);
}

// Pushes a function that belongs to no class. The closure's upvalue is what keeps the set alive.
void PushFunction(lua_State* L, std::unique_ptr<Overload> o, const char* name) {
  FunctionSet* set = NewFunctionSet(L, name, FunctionSet::Kind::kFunction, nullptr, false);
  set->Add(std::move(o));
  lua_pushcclosure(L, Dispatch, 1);
}

void SetConstant(lua_State* L, const ClassInfo* info, const char* name) {
  PushClassTable(L, info, Table::kStatics);  // the class table must exist for the constant to be seen
  lua_pop(L, 1);
  PushClassTable(L, info, Table::kConstants);
  // The value was on top at entry; this puts it back above the table, where lua_setfield takes it.
  lua_insert(L, -2);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

// ---- events ----

namespace {
// Pushes the token table of `event` (creating it when asked); false when absent.
bool PushTokens(lua_State* L, const void* event, bool create) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, Data(L).event_tokens);
  if (lua_rawgetp(L, -1, event) == LUA_TTABLE) {
    lua_remove(L, -2);
    return true;
  }
  lua_pop(L, 1);
  if (!create) {
    lua_pop(L, 1);
    return false;
  }
  // Weak keys: a function that only an event's token table still names (its handler died with the
  // event) can be collected.
  lua_newtable(L);
  lua_newtable(L);
  lua_pushliteral(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_rawsetp(L, -3, event);
  lua_remove(L, -2);
  return true;
}
}  // namespace

// Returns 0 when the handler is unknown, since lua_tointeger turns nil into 0; a real token must
// therefore not be 0.
int EventToken(lua_State* L, const void* event, int fn_idx) {
  fn_idx = lua_absindex(L, fn_idx);
  if (!PushTokens(L, event, false)) return 0;
  lua_pushvalue(L, fn_idx);
  lua_rawget(L, -2);
  const int token = static_cast<int>(lua_tointeger(L, -1));
  lua_pop(L, 2);
  return token;
}

void SetEventToken(lua_State* L, const void* event, int fn_idx, int token) {
  fn_idx = lua_absindex(L, fn_idx);
  PushTokens(L, event, true);
  lua_pushvalue(L, fn_idx);
  // Token 0 removes the entry, matching what EventToken reports for an absent one.
  if (token != 0) lua_pushinteger(L, token); else lua_pushnil(L);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

std::vector<int> TakeEventTokens(lua_State* L, const void* event) {
  std::vector<int> tokens;
  if (!PushTokens(L, event, false)) return tokens;
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    tokens.push_back(static_cast<int>(lua_tointeger(L, -1)));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  // The entry is cleared because token tables are found by the event's address: another event
  // placed there later must not inherit old tokens.
  lua_rawgeti(L, LUA_REGISTRYINDEX, Data(L).event_tokens);
  lua_pushnil(L);
  lua_rawsetp(L, -2, event);
  lua_pop(L, 1);
  return tokens;
}

int AssignEvent(lua_State* L) {
  Box* box = ToBox(L, lua_gettop(L));
  if (box != nullptr && box->cls->name == "Event") {
    PushSuccess(L);  // `e = e + f`: the handler was added by __add already
    return 1;
  }
  return PushFailure(L, "events take handlers with e:Add(f) / e:Remove(f) or e = e + f / e = e - f");
}

}  // namespace detail

void EnsureMemoryRoom(std::size_t bytes) {
  // Starts as false because RoomOfCall does not touch it outside a bound call, where this function
  // then does not throw.
  bool short_of = false;
  detail::RoomOfCall(bytes, &short_of);
  if (short_of) throw NotEnoughMemory{};
}

std::size_t MemoryRoomOfCall(std::size_t wanted) {
  bool short_of = false;
  return detail::RoomOfCall(wanted, &short_of);
}

int PushFailure(lua_State* L, std::string_view message) {
  lua_pushboolean(L, 0);
  lua_pushlstring(L, message.data(), message.size());
  return 2;
}

// A base subobject may lie at another address, so to_base adjusts p at each step. Null comes back
// when the chain ends before target; equal classes return p unchanged.
void* CastTo(const ClassInfo* from, void* p, const ClassInfo* target) {
  while (from != target) {
    if (from == nullptr || from->to_base == nullptr) return nullptr;
    p = from->to_base(p);
    from = from->base;
  }
  return p;
}

bool DerivesFrom(const ClassInfo* from, const ClassInfo* target) {
  for (; from != nullptr; from = from->base) {
    if (from == target) return true;
  }
  return false;
}

bool IsNull(lua_State* L, int idx) {
  if (lua_isnoneornil(L, idx)) return true;
  Box* box = ToBox(L, idx);
  return box != nullptr && box->Get() == nullptr;
}

// ---- references ----

LuaRef::LuaRef(lua_State* L, int idx) {
  // Nil and missing values give an empty reference, as does a state without binding data, and no
  // registry slot is taken for them.
  if (lua_isnoneornil(L, idx)) return;
  auto hub = detail::HubOf(L);
  if (!hub) return;
  lua_pushvalue(L, idx);
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  cell_ = std::make_shared<detail::RefCell>();
  cell_->hub = std::move(hub);
  cell_->ref = ref;
  cell_->value = lua_topointer(L, idx);
  std::lock_guard<std::mutex> lock(cell_->hub->mutex);
  // Counted under the hub's lock, as RefCell's destructor lowers it under the same one. References
  // that share a cell count once.
  ++cell_->hub->live;
}

bool LuaRef::Push(lua_State* L) const {
  // False means nothing was pushed, so the caller must not pop. L may be any coroutine of the
  // state, as they share the registry.
  if (!cell_ || cell_->hub->L == nullptr || L == nullptr) return false;
  lua_rawgeti(L, LUA_REGISTRYINDEX, cell_->ref);
  return true;
}


bool LuaRef::RawEquals(const LuaRef& other) const {
  lua_State* L = state();
  // Values of two states cannot be compared on one stack, so they count as unequal.
  if (L == nullptr || other.state() != L) return false;
  Push(L);
  other.Push(L);
  const bool eq = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return eq;
}

LuaFunction::LuaFunction(lua_State* L, int idx) : LuaRef(lua_type(L, idx) == LUA_TFUNCTION ? LuaRef(L, idx) : LuaRef()) {}
LuaTable::LuaTable(lua_State* L, int idx) : LuaRef(lua_type(L, idx) == LUA_TTABLE ? LuaRef(L, idx) : LuaRef()) {}

// ---- the state ----

namespace {

// Called from inside Lua C functions, so an exception from the logger is swallowed here and does
// not pass through Lua's frames.
void LogLine(LogType type, const char* message, const char* stack) noexcept {
  try {
    Debug::LogWithStack(type, message ? message : "", stack ? stack : "");
  } catch (...) {
  }
}

int FinishPcall(lua_State* L, int status, lua_KContext extra) {
  // LUA_YIELD means the protected call succeeded after a yield. Pcall passes 0 as extra, so the
  // whole stack is returned, the leading true included.
  if (status != LUA_OK && status != LUA_YIELD) {
    lua_pushboolean(L, 0);
    lua_pushvalue(L, -2);
    return 2;
  }
  return lua_gettop(L) - static_cast<int>(extra);
}

// Lua's own pcall: the error value comes back as it was raised (a traceback belongs in the log, and a
// script that compares or rethrows the value must get it unchanged).
int Pcall(lua_State* L) {
  luaL_checkany(L, 1);
  lua_pushboolean(L, 1);
  lua_insert(L, 1);  // true, f, args...
  // pcall(f, 1, 2) has true, f, 1, 2 on the stack: 4 - 2 = 2 arguments. The continuation lets f
  // yield; Lua then calls FinishPcall itself and the line below does not run.
  const int status = lua_pcallk(L, lua_gettop(L) - 2, LUA_MULTRET, 0, 0, FinishPcall);
  return FinishPcall(L, status, 0);
}

int Print(lua_State* L) {
  const int n = lua_gettop(L);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= n; ++i) {
    if (i > 1) luaL_addchar(&b, '\t');
    luaL_tolstring(L, i, nullptr);
    luaL_addvalue(&b);
  }
  luaL_pushresult(&b);
  luaL_where(L, 1);
  LogLine(LogType::Log, lua_tostring(L, -2), lua_tostring(L, -1));
  return 0;
}

int Import(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  lua_pushglobaltable(L);
  const std::string_view full(name);  // trivially destructible: safe across the error below
  size_t start = 0;
  // For "A.B" the globals are replaced by A, then A by B. A trailing dot makes start equal the
  // size and so an empty last part, looked up like the others.
  while (start <= full.size()) {
    const size_t dot = full.find('.', start);
    const size_t end = dot == std::string_view::npos ? full.size() : dot;
    lua_pushlstring(L, full.data() + start, end - start);
    if (lua_type(L, -2) != LUA_TTABLE || lua_rawget(L, -2) != LUA_TTABLE) {
      return luaL_error(L, "import: no namespace '%s'", name);
    }
    lua_remove(L, -2);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  lua_pushglobaltable(L);
  lua_pushnil(L);
  while (lua_next(L, -3) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING) {
      // lua_next needs the key again, so a copy is slipped under the value and lua_rawset uses up
      // one of the two. A global of the same name is overwritten.
      lua_pushvalue(L, -2);
      lua_insert(L, -2);
      lua_rawset(L, -4);
    } else {
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  return 1;
}

int IsNullGlobal(lua_State* L) {
  lua_pushboolean(L, IsNull(L, 1));
  return 1;
}

}  // namespace

// Pushes one value, and the returned text is good while that value stays on the stack. A
// __tostring result that is not a string is dropped for the fixed text.
const char* PushErrorText(lua_State* L, int idx) {
  idx = lua_absindex(L, idx);
  switch (lua_type(L, idx)) {
    case LUA_TSTRING:
      lua_pushvalue(L, idx);
      return lua_tostring(L, -1);
    case LUA_TNUMBER:
      lua_pushvalue(L, idx);
      return lua_tostring(L, -1);  // converts the copy, never the value itself
    default:
      break;
  }
  if (luaL_callmeta(L, idx, "__tostring")) {
    if (lua_type(L, -1) == LUA_TSTRING) return lua_tostring(L, -1);
    lua_pop(L, 1);
  }
  return lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, idx));
}

int ErrorHandler(lua_State* L) {
  const char* msg = PushErrorText(L, 1);
  // Level 1 leaves this handler itself out of the traceback.
  luaL_traceback(L, L, nullptr, 1);
  LogLine(LogType::Error, msg, lua_tostring(L, -1));
  lua_pushfstring(L, "%s\n%s", msg, lua_tostring(L, -1));
  return 1;
}

// Expects the message on top of the stack and leaves it there.
void detail::LogMemoryError(lua_State* L) {
  luaL_traceback(L, L, nullptr, 0);
  LogLine(LogType::Error, lua_tostring(L, -2), lua_tostring(L, -1));
  lua_pop(L, 1);
}

int PushErrorHandler(lua_State* L) {
  lua_pushcfunction(L, ErrorHandler);
  return lua_gettop(L);
}

void OpenBinding(lua_State* L) {
  // Creates the binding data now, since HubOf does not: a LuaRef made before it exists would come
  // out empty.
  detail::Data(L);
  lua_pushcfunction(L, Print);
  lua_setglobal(L, "print");
  lua_pushcfunction(L, Pcall);
  lua_setglobal(L, "pcall");
  lua_pushcfunction(L, Import);
  lua_setglobal(L, "import");
  lua_pushcfunction(L, IsNullGlobal);
  lua_setglobal(L, "IsNull");
}

void ReleaseDroppedReferences(lua_State* L) {
  PaceCollector(L);  // once a frame, as this is
  if (GetBindingData(L) == nullptr) return;
  auto& hub = *detail::Data(L).hub;
  std::vector<int> dropped;
  {
    std::lock_guard<std::mutex> lock(hub.mutex);
    // Swapped out so that the lock is not held during the Lua calls, and cells dropped meanwhile
    // go into a fresh list.
    dropped.swap(hub.dropped);
  }
  for (int ref : dropped) luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

// Counts cells still in use; slots queued but not yet freed are no longer included.
size_t LiveReferenceCount(lua_State* L) {
  if (GetBindingData(L) == nullptr) return 0;
  auto& hub = *detail::Data(L).hub;
  std::lock_guard<std::mutex> lock(hub.mutex);
  return hub.live;
}

LuaState::LuaState() : L_(NewState()) {
  if (L_ == nullptr) throw std::runtime_error(std::string("LuaState: cannot create a Lua state: ") + NewStateError());
  // The libraries come first so that the binding's print and pcall replace theirs.
  OpenStandardLibraries(L_);
  OpenBinding(L_);
}

LuaState::~LuaState() { CloseState(L_); }

bool LuaState::DoString(std::string_view code, const char* chunk_name) {
  const int base = lua_gettop(L_);
  const int handler = PushErrorHandler(L_);
  // Mode "t" accepts source text and refuses precompiled chunks.
  bool ok = luaL_loadbufferx(L_, code.data(), code.size(), chunk_name, "t") == LUA_OK;
  if (!ok) {
    // A failed load does not run the message handler, so its error is logged here.
    LogLine(LogType::Error, lua_tostring(L_, -1), "");
  } else {
    ok = ScriptPcall(L_, 0, 0, handler) == LUA_OK;
  }
  // Removes the handler and any error message, whichever way the run went.
  lua_settop(L_, base);
  return ok;
}

}  // namespace engine::lua
