/*
 * Fills an EnvironmentSetting from a script table. EnvSettingByLua reads the plain keys itself,
 * then passes each sub-table to the matching player's SettingByLua. All of them read through
 * Field, a scoped handle that holds one raw value on the Lua stack while it is checked and
 * converted. Handles restore the stack height when they are destroyed, on a normal return and on a
 * thrown ScriptError alike, so nested ones must end in reverse order of creation.
 */
#include "environment/environment_lua.h"

#include <lua.hpp>

#include <cmath>
#include <limits>
#include <string>

#include "engine/core/number_format.h"
#include "engine/lua/lua_stack.h"
#include "engine/lua/lua_value_types.h"
#include "engine/math/mathf.h"
#include "environment/direct_light_player.h"
#include "environment/fog_player.h"
#include "environment/game_environment_mgr.h"
#include "environment/post_process_player.h"
#include "environment/skybox_player.h"

namespace GameEnvironment {

namespace {

using engine::lua::ScriptError;

// The raw value of t[key], pushed on entry and popped on exit.
class Field {
 public:
  // `table` must be an absolute index: the key is pushed before lua_rawget runs, so -1 would by
  // then mean the key. Callers get theirs from Table, lua_gettop or another Field's idx().
  Field(lua_State* L, int table, const char* key) : L_(L), key_(key) {
    lua_pushstring(L, key);
    lua_rawget(L, table);
    idx_ = lua_gettop(L);
  }
  // Cuts the stack to just below this value, which also drops whatever was left above it, such as
  // a bloom entry whose reading threw.
  ~Field() { lua_settop(L_, idx_ - 1); }
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;

  int idx() const { return idx_; }
  bool present() const { return !lua_isnil(L_, idx_); }
  bool table() const { return lua_istable(L_, idx_); }

  [[noreturn]] void Wrong(const char* expected) const {
    throw ScriptError(std::string("GameEnvironmentMgr EnvSettingByLua: \"") + key_ + "\" must be " + expected +
                      ", not " + luaL_typename(L_, idx_));
  }
  // Tests the exact type because lua_isnumber would also accept a string such as "5". A missing
  // key gives 0.
  double Double() const {
    if (!present()) return 0;
    if (lua_type(L_, idx_) != LUA_TNUMBER) Wrong("a number");
    const double v = lua_tonumber(L_, idx_);
    if (!std::isfinite(v)) Wrong("a finite number");
    return v;
  }
  // 1e39 is a finite double but lies beyond the float range, where the cast would be undefined, so
  // the range is tested first.
  float Number() const {
    const double v = Double();
    if (std::fabs(v) > double(std::numeric_limits<float>::max())) Wrong("a finite number");
    return float(v);
  }
  // Unlike Double, this makes no allowance for a missing key: callers test present() first. The
  // result is a copy, so it outlives the stack slot.
  engine::Color Color() const {
    if (!engine::lua::IsObject<engine::Color>(L_, idx_, false)) Wrong("a Color");
    return *engine::lua::GetObject<engine::Color>(L_, idx_, false).ptr;
  }
  engine::Vector3 Vector3() const {
    if (!engine::lua::IsObject<engine::Vector3>(L_, idx_, false)) Wrong("a Vector3");
    return *engine::lua::GetObject<engine::Vector3>(L_, idx_, false).ptr;
  }
  // Numbers are formatted here because lua_tostring would change the value on the stack into a
  // string. The integer 3 gives "3", while 3.0 goes through FormatNumber. A table gives just its
  // type name, so two different tables used as tags read the same.
  std::string String() const {
    switch (lua_type(L_, idx_)) {
      case LUA_TNIL:
        return "";
      case LUA_TSTRING:
        return std::string(lua_tostring(L_, idx_));
      case LUA_TNUMBER:
        if (lua_isinteger(L_, idx_)) return std::to_string(lua_tointeger(L_, idx_));
        return engine::FormatNumber(lua_tonumber(L_, idx_));
      case LUA_TBOOLEAN:
        return lua_toboolean(L_, idx_) ? "True" : "False";
      default:
        return luaL_typename(L_, idx_);
    }
  }
  // A number is true unless it is 0, and a string must spell true or false in any letter case.
  // Anything else, "1" included, throws.
  bool Boolean() const {
    switch (lua_type(L_, idx_)) {
      case LUA_TNIL:
        return false;
      case LUA_TBOOLEAN:
        return lua_toboolean(L_, idx_) != 0;
      case LUA_TNUMBER:
        return lua_tonumber(L_, idx_) != 0;
      case LUA_TSTRING: {
        std::string s = lua_tostring(L_, idx_);
        // tolower is undefined for negative arguments, and a plain char above 127 may be negative,
        // hence the unsigned cast.
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (s == "true") return true;
        if (s == "false") return false;
        break;
      }
      default:
        break;
    }
    Wrong("a boolean");
  }

 private:
  lua_State* L_;
  const char* key_;
  int idx_ = 0;
};

// The absolute index stays right while Fields push values: with three values on the stack, -1
// becomes 3.
int Table(lua_State* L, int idx, const char* what) {
  idx = lua_absindex(L, idx);
  if (!lua_istable(L, idx))
    throw ScriptError(std::string("GameEnvironmentMgr EnvSettingByLua: ") + what + " must be a table, not " +
                      luaL_typename(L, idx));
  return idx;
}

void ReadBloom(lua_State* L, int list, std::vector<BloomSetting>& out) {
  out.clear();
  const lua_Unsigned n = lua_rawlen(L, list);
  for (lua_Unsigned i = 1; i <= n; ++i) {
    lua_rawgeti(L, list, lua_Integer(i));
    const int entry = lua_gettop(L);
    if (!lua_istable(L, entry)) {
      // The type name has to be read before the entry is popped, as its index is no longer valid
      // afterwards.
      const std::string type = luaL_typename(L, entry);
      lua_settop(L, entry - 1);
      throw ScriptError("GameEnvironmentMgr EnvSettingByLua: \"bloom_setting_list\" entry " + std::to_string(i) +
                        " must be a table, not " + type);
    }
    BloomSetting b;
    // Each temporary Field ends with its statement, so the entry is on top again for the next one.
    // An entry without "bright" gets 0, not the struct's 0.5.
    b.bright = Field(L, entry, "bright").Number();
    b.threshold = Field(L, entry, "threshold").Number();
    b.radius = Field(L, entry, "radius").Number();
    lua_settop(L, entry - 1);
    out.push_back(b);
  }
}

}  // namespace

std::string EnvSettingTagByLua(lua_State* L, int idx) {
  return Field(L, Table(L, idx, "the environment setting"), "tag").String();
}

// A channel's flag is simply whether its key is present. An absent key leaves the value alone,
// which means the default, since EnvSettingByLua hands in a fresh struct.
void DirectLightPlayer::SettingByLua(lua_State* L, int idx, DirectLightSetting& s) {
  const int t = Table(L, idx, "\"DirectLightSetting\"");
  auto vec = [&](const char* key, bool& use, engine::Vector3& value) {
    Field f(L, t, key);
    use = f.present();
    if (use) value = f.Vector3();
  };
  auto color = [&](const char* key, bool& use, engine::Color& value) {
    Field f(L, t, key);
    use = f.present();
    if (use) value = f.Color();
  };
  vec("light_euler", s.use_light_euler, s.light_euler);
  color("light_color", s.use_light_color, s.light_color);
  color("role_light_color", s.use_role_light_color, s.role_light_color);
  color("role_dark_color", s.use_role_dark_color, s.role_dark_color);
  color("role_shadow_color", s.use_role_shadow_color, s.role_shadow_color);
  color("dynamic_ambient_color", s.use_dynamic_ambient_color, s.dynamic_ambient_color);
}

// A missing "is_enabled" reads as false although the struct starts as true. Disabled fog returns
// early, so its other keys are neither read nor checked.
void FogPlayer::SettingByLua(lua_State* L, int idx, FogSetting& s) {
  const int t = Table(L, idx, "\"FogSetting\"");
  s.is_enabled = Field(L, t, "is_enabled").Boolean();
  if (!s.is_enabled) return;
  {
    Field f(L, t, "color");
    if (!f.present()) f.Wrong("a Color (the fog is enabled)");
    s.color = f.Color();
  }
  s.start_distance = Field(L, t, "start_distance").Number();
  s.end_distance = Field(L, t, "end_distance").Number();
}

void SkyboxPlayer::SettingByLua(lua_State* L, int idx, SkyboxSetting& s) {
  const int t = Table(L, idx, "\"SkyboxSetting\"");
  s.skybox_name = Field(L, t, "skybox_name").String();
}

// Each effect is switched on by its key being there, not by its value: a "blur_radius" of 0 still
// sets use_blur, and writing false for an effect throws instead of turning it off.
void PostProcessPlayer::SettingByLua(lua_State* L, int idx, PostProcessSetting& s) {
  const int t = Table(L, idx, "\"PostProcessSetting\"");
  {
    Field f(L, t, "bloom_setting_list");
    s.use_bloom = f.present();
    if (s.use_bloom) {
      if (!f.table()) f.Wrong("a table of tables");
      ReadBloom(L, f.idx(), s.bloom_setting_list);
    }
  }
  auto number = [&](const char* key, bool& use, float& value) {
    Field f(L, t, key);
    use = f.present();
    if (use) value = f.Number();
  };
  number("blur_radius", s.use_blur, s.blur_radius);
  {
    Field f(L, t, "direction_blur_setting");
    s.use_direction_blur = f.present();
    if (s.use_direction_blur) {
      if (!f.table()) f.Wrong("a table");
      // A missing "dir" gives the zero vector, not the struct's (0, 0, 1).
      Field dir(L, f.idx(), "dir");
      s.direction_blur_setting.dir = dir.present() ? dir.Vector3() : engine::Vector3(0, 0, 0);
    }
  }
  number("under_water_distortion", s.use_under_water, s.under_water_distortion);
  {
    Field f(L, t, "dof_setting");
    s.use_dof = f.present();
    if (s.use_dof) {
      if (!f.table()) f.Wrong("a table");
      s.dof_setting.radius = Field(L, f.idx(), "radius").Number();
      s.dof_setting.dist = Field(L, f.idx(), "dist").Number();
      s.dof_setting.start_range = Field(L, f.idx(), "start_range").Number();
      s.dof_setting.blend_range = Field(L, f.idx(), "blend_range").Number();
    }
  }
  {
    // Either key turns the colour effect on and the other then reads 0: a table with only
    // "color_value" 1.2 gets saturation 0, not 1.
    Field v(L, t, "color_value");
    Field sat(L, t, "color_saturation");
    s.use_color = v.present() || sat.present();
    if (s.use_color) {
      s.color_value = v.Number();
      s.color_saturation = sat.Number();
    }
  }
  {
    Field f(L, t, "lut_setting");
    if (f.present()) {
      if (!f.table()) f.Wrong("a table");
      {
        Field tex(L, f.idx(), "tex");
        s.lut_setting.tex = nullptr;
        if (engine::lua::IsObject<engine::Texture2D>(L, tex.idx(), false) && !engine::lua::IsNull(L, tex.idx()))
          s.lut_setting.tex = engine::lua::Stack<std::shared_ptr<engine::Texture2D>>::Get(L, tex.idx());
      }
      // The flag follows the texture, not the table: a "tex" of another type does not throw but
      // leaves the effect off. The numbers below are still read, so a bad one throws even then.
      s.use_lut = s.lut_setting.tex != nullptr;
      s.lut_setting.offset_h = Field(L, f.idx(), "offset_h").Number();
      s.lut_setting.color_s = Field(L, f.idx(), "color_s").Number();
      s.lut_setting.color_v = Field(L, f.idx(), "color_v").Number();
    } else {
      s.use_lut = false;
    }
  }
  number("wave_time", s.use_wave, s.wave_time);
}

void GameEnvironmentMgr::EnvSettingByLua(EnvironmentSetting& set, lua_State* L, int idx) {
  const int t = Table(L, idx, "the environment setting");
  set.tag = Field(L, t, "tag").String();
  {
    Field f(L, t, "priority");
    const double v = f.Double();
    // The range test uses the rounded double, before the cast that would be undefined outside it:
    // 2147483647.4 rounds to 2147483647 and passes.
    const double r = engine::Mathf::Round(v);
    if (r < double(std::numeric_limits<int>::min()) || r > double(std::numeric_limits<int>::max()))
      f.Wrong("a number in the 32-bit integer range");
    set.priority = int(r);
  }
  set.weight = Field(L, t, "weight").Number();
  // The reset comes before the key is looked up, so a setting object that is read into again keeps
  // nothing from its last table, bloom layers included.
  auto sub = [&](const char* key, bool& use, auto& value, auto read) {
    value = std::remove_reference_t<decltype(value)>();
    Field f(L, t, key);
    use = f.table();
    if (use) read(L, f.idx(), value);
  };
  sub("DirectLightSetting", set.use_direct_light_setting, set.direct_light_setting, &DirectLightPlayer::SettingByLua);
  sub("PostProcessSetting", set.use_post_process_setting, set.post_process_setting, &PostProcessPlayer::SettingByLua);
  sub("SkyboxSetting", set.use_skybox_setting, set.skybox_setting, &SkyboxPlayer::SettingByLua);
  sub("FogSetting", set.use_fog_setting, set.fog_setting, &FogPlayer::SettingByLua);
}

}  // namespace GameEnvironment
