#pragma once
// Reading the environment setting table that the scripts pass (GameEnvironmentMgr::EnvSettingByLua and
// the players' SettingByLua readers, environment_lua.cpp). Keys are exact:
//   "tag" (any; as a string; missing ""), "priority" (number, rounded half to even to a 32-bit integer;
//   missing 0), "weight" (number; missing 0), and the sub-tables "DirectLightSetting",
//   "PostProcessSetting", "SkyboxSetting", "FogSetting": each sub-setting is first replaced by a fresh
//   one, then filled when its key holds a table (any other value counts as absent), and its `use_` flag
//   says whether it did. The object switches are not part of the table and keep their values.
//   Inside a sub-table a missing number reads 0 and a missing colour or vector keeps its default.
// A value of the wrong kind (a colour or vector key holding something else, a number key holding a
// string, a missing "color" in an enabled fog table, a bloom entry that is not a table, a priority
// outside the 32-bit range, a number that is not finite) throws engine::lua::ScriptError naming the key;
// the fields read before it keep their new values. Only raw reads are made: no metamethod runs.
#include <string>

struct lua_State;

namespace GameEnvironment {

// The "tag" of the table at idx, converted as EnvSettingByLua converts it.
std::string EnvSettingTagByLua(lua_State* L, int idx);

}  // namespace GameEnvironment
