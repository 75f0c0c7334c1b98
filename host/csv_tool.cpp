/*
 * Turns battle results into one spreadsheet file. ExportLogicData first reads the whole Lua array
 * into LogicResultData records; ExportLogicDataToCSV then checks the folder, formats the text,
 * finds an unused file name and writes it, removing the file if the write fails. Problems travel
 * as exceptions: ScriptError for a malformed table, std::runtime_error for a folder or file. The
 * field readers pop what they pushed before they throw.
 */
#include "host/csv_tool.h"

#include "engine/lua/script_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/number_format.h"
#include "engine/lua/lua_binding.h"

namespace {

// Spreadsheet programs recognise UTF-8 by this mark, which the Chinese headings depend on.
constexpr const char* kBom = "\xEF\xBB\xBF";
constexpr const char* kLineBreak = "\n";  // the platform's

double SecondsSinceEpoch() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The map iterates in ascending key order, so results {1: 0, 2: 1, 3: 1} give 2.
int32_t Winner(const std::map<int32_t, int32_t>& results) {
  for (const auto& [faction, result] : results)
    if (result == 1) return faction;
  return -1;
}

}  // namespace

std::string CsvTool::EXPORT_PATH() { return engine::Application::dataPath() + "/../../sharedata/exceldata/excel/logic/"; }

// The text a"b,c becomes "a""b,c": doubling marks an inner quote as content instead of the field's
// end.
std::string CsvTool::CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string CsvTool::FormatLogicData(const std::vector<LogicResultData>& data_list) {
  using engine::FormatFloat;
  std::string out = kBom;
  int k = 0;
  for (const LogicResultData& data : data_list) {
    ++k;
    // The empty fields after the seven headings push the battle's summary to column 11, clear of
    // the unit columns.
    out += "阵营,名称,剩余血量,治疗,输出治疗,抗伤,输出,,,,场次: " + std::to_string(k) +
           ", 时间: " + FormatFloat(data.duration_time_) + ", 胜方:" + std::to_string(Winner(data.faction_result_)) +
           kLineBreak;
    for (const UnitInfoData& u : data.info_list_) {
      out += std::to_string(u.faction_id_) + "," + CsvField(u.name_) + "," + FormatFloat(u.remain_hp_) + "," +
             FormatFloat(u.cure_) + "," + FormatFloat(u.heal_) + "," + FormatFloat(u.hurt_) + "," +
             FormatFloat(u.damage_) + kLineBreak;
    }
    out += kLineBreak;
  }
  return out;
}

std::string CsvTool::ExportLogicDataToCSV(const std::vector<LogicResultData>& data_list) {
  namespace lua = engine::lua;
  // The scripts reach this writer: the export folder is judged by their folders rule first, and the
  // folder, the name's look and the file are reached beneath the allowed folder only, so the export
  // folder counts only where it resolves inside the game's folders and nothing outside is looked at.
  const std::string folder_text = EXPORT_PATH();
  std::optional<lua::WritePath> folder, judged;
  std::string name, text;
  try {
    folder = lua::WritePath::Judge(folder_text);
    if (!folder->Probe().folder) {
      throw std::runtime_error("CsvTool.ExportLogicDataToCSV: no folder " + folder_text);
    }
    text = FormatLogicData(data_list);
    // A new name each time: the clock moves on between two reads of it.
    do {
      // Seconds since the epoch take ten digits before the point, so 15 significant digits leave
      // five decimals and a new name every 10 microseconds.
      name = engine::FormatSignificant(SecondsSinceEpoch(), 15) + ".csv";
      judged = folder->Child<lua::FileAccess::kWrite>(name);
    } while (judged->Probe().exists);
  } catch (const lua::PathRefused& e) {
    // A refused path leaves here as the same exception type as the other failures, so callers need
    // to catch just one.
    throw std::runtime_error("CsvTool.ExportLogicDataToCSV: " + e.why);
  }
  // This joined path serves the error messages only; opening and removing go through the judged
  // path.
  const std::string path = folder_text + name;
  const int fd = judged->Open(O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) throw std::runtime_error("CsvTool.ExportLogicDataToCSV: can't open " + path);
  bool written = true;
  // One write may take only part of the text, so the loop resumes at `at`. An interrupted call is
  // retried, and a result of zero counts as failure so that the loop cannot spin forever.
  for (size_t at = 0; written && at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) at += static_cast<size_t>(n);
  }
  // The close comes first in the expression so that the descriptor is closed even after a failed
  // write; its own result counts too, because some write errors surface only there.
  written = ::close(fd) == 0 && written;
  if (!written) {
    // Only this export made the file (the name was new): don't leave half a table behind.
    judged->Remove();
    throw std::runtime_error("CsvTool.ExportLogicDataToCSV: write failed for " + path);
  }
  engine::Debug::LogWarning("export logic data success, file name " + name);
  return name;
}

// ---- the scripts' CsvTool.ExportLogicData -------------------------------------------------------------

namespace {

namespace lua = engine::lua;

// Raw reads only: a key lookup must not run a script's metamethod (it could raise through C++ frames).
void RawField(lua_State* L, int table, const char* key) {
  // The pushed key moves relative indexes down by one: a table at -1 is at -2 when lua_rawget
  // runs.
  lua_pushstring(L, key);
  lua_rawget(L, table < 0 ? table - 1 : table);
}

[[noreturn]] void KeyError(const std::string& where, const char* key, const char* expected) {
  throw lua::ScriptError("CsvTool.ExportLogicData: " + where + " \"" + key + "\" is not " + expected);
}

int64_t IntField(lua_State* L, int table, const char* key, const std::string& where) {
  RawField(L, table, key);
  // This accepts only numbers of Lua's integer subtype, so 3.0 and the text "3" are both refused.
  if (!lua_isinteger(L, -1)) {
    lua_pop(L, 1);
    KeyError(where, key, "an integer");
  }
  const int64_t v = lua_tointeger(L, -1);
  lua_pop(L, 1);
  return v;
}

// The range is checked before the cast, so an oversized id is reported instead of being cut to
// another id.
int32_t Int32(int64_t v, const std::string& where, const char* key) {
  if (v < INT32_MIN || v > INT32_MAX) KeyError(where, key, "a 32-bit integer");
  return int32_t(v);
}

float FloatField(lua_State* L, int table, const char* key, const std::string& where) {
  RawField(L, table, key);
  // The exact type is tested because lua_isnumber would also accept a text such as "12".
  if (lua_type(L, -1) != LUA_TNUMBER) {
    lua_pop(L, 1);
    KeyError(where, key, "a number");
  }
  const float v = float(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return v;
}

std::string StringField(lua_State* L, int table, const char* key, const std::string& where) {
  RawField(L, table, key);
  // Testing the type first keeps numbers out, which lua_tolstring would otherwise convert to text.
  if (lua_type(L, -1) != LUA_TSTRING) {
    lua_pop(L, 1);
    KeyError(where, key, "a text");
  }
  size_t n = 0;
  const char* s = lua_tolstring(L, -1, &n);
  // Copied with its length, so embedded zero bytes survive, and before the pop, after which Lua
  // may collect the string.
  std::string v(s, n);
  lua_pop(L, 1);
  return v;
}

UnitInfoData ReadUnit(lua_State* L, int idx, const std::string& where) {
  UnitInfoData u;
  u.name_ = StringField(L, idx, "name", where);
  u.faction_id_ = Int32(IntField(L, idx, "faction_id", where), where, "faction_id");
  u.remain_hp_ = FloatField(L, idx, "remain_hp", where);
  u.cure_ = FloatField(L, idx, "cure", where);
  u.heal_ = FloatField(L, idx, "heal", where);
  u.hurt_ = FloatField(L, idx, "hurt", where);
  u.damage_ = FloatField(L, idx, "damage", where);
  return u;
}

LogicResultData ReadBattle(lua_State* L, int idx, const std::string& where) {
  // The reads below push values, which would make a relative index such as -1 point at something
  // else.
  idx = lua_absindex(L, idx);
  LogicResultData d;
  d.guid_ = Int32(IntField(L, idx, "guid", where), where, "guid");
  d.begin_time_ = FloatField(L, idx, "begin_time", where);
  d.duration_time_ = FloatField(L, idx, "duration_time", where);

  RawField(L, idx, "faction_result");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    KeyError(where, "faction_result", "a table");
  }
  const int results = lua_gettop(L);
  // A nil key starts the traversal. Each lua_next call replaces the key with the next pair, so the
  // loop pops just the value and leaves the key in place.
  lua_pushnil(L);
  while (lua_next(L, results) != 0) {
    if (!lua_isinteger(L, -2) || !lua_isinteger(L, -1)) {
      // Drops the table, key and value together, restoring the stack height from before the field
      // was read.
      lua_settop(L, results - 1);
      KeyError(where, "faction_result", "a table of integers");
    }
    const int64_t key = lua_tointeger(L, -2), value = lua_tointeger(L, -1);
    lua_pop(L, 1);
    if (key < INT32_MIN || key > INT32_MAX || value < INT32_MIN || value > INT32_MAX) {
      lua_settop(L, results - 1);
      KeyError(where, "faction_result", "a table of 32-bit integers");
    }
    d.faction_result_[int32_t(key)] = int32_t(value);
  }
  lua_pop(L, 1);

  RawField(L, idx, "unit_info_list");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    KeyError(where, "unit_info_list", "a table");
  }
  const int units = lua_gettop(L);
  // The raw length ignores a __len metamethod. A hole within the counted range reads as nil and is
  // refused below as not a table.
  const lua_Unsigned count = lua_rawlen(L, units);
  for (lua_Unsigned i = 1; i <= count; ++i) {
    lua_rawgeti(L, units, lua_Integer(i));
    const std::string unit_where = where + " unit " + std::to_string(i);
    if (!lua_istable(L, -1)) {
      lua_settop(L, units - 1);
      throw lua::ScriptError("CsvTool.ExportLogicData: " + unit_where + " is not a table");
    }
    // ReadUnit cleans up only its own fields; the unit and the list around it are still on the
    // stack when it throws, so they are dropped here before the error goes on.
    try {
      d.info_list_.push_back(ReadUnit(L, lua_gettop(L), unit_where));
    } catch (...) {
      lua_settop(L, units - 1);
      throw;
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return d;
}

// CsvTool.ExportLogicData(results): the records are all built before the file is opened, so a bad
// table leaves no file behind.
int ExportLogicData(lua_State* L) {
  // A wrong argument count is answered through PushFailure, while bad contents throw.
  if (lua_gettop(L) != 1) return lua::PushFailure(L, lua::kNoMatchMessage);
  if (!lua_istable(L, 1)) throw lua::ScriptError("CsvTool.ExportLogicData: results is not a table");
  std::vector<LogicResultData> list;
  const lua_Unsigned count = lua_rawlen(L, 1);
  for (lua_Unsigned i = 1; i <= count; ++i) {
    lua_rawgeti(L, 1, lua_Integer(i));
    const std::string where = "result " + std::to_string(i);
    if (!lua_istable(L, -1)) throw lua::ScriptError("CsvTool.ExportLogicData: " + where + " is not a table");
    list.push_back(ReadBattle(L, -1, where));
    lua_pop(L, 1);
  }
  // The file name this returns is dropped: the script learns only that the export succeeded.
  CsvTool::ExportLogicDataToCSV(list);
  lua::PushSuccess(L);
  return 1;
}

}  // namespace

void CsvToolManualWrap::reg(lua_State* L) {
  lua::StaticClass(L, "CsvTool")
      .StaticProperty("EXPORT_PATH", [] { return CsvTool::EXPORT_PATH(); })
      .Manual("ExportLogicData_s", &ExportLogicData, true)
      .Args("results", "writes one CSV file of the results (a Lua array of battle results) beneath EXPORT_PATH");
}
