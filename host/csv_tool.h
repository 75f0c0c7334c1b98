#pragma once
// CsvTool: a development tool that appends the statistics of simulated battles to a comma-separated
// file in the shared design-data folder, for designers to open in a spreadsheet. No state.
//
//   std::vector<LogicResultData> battles = ...;
//   CsvTool::ExportLogicDataToCSV(battles);   // EXPORT_PATH() + "<seconds since the epoch>.csv"
//
// The file: a UTF-8 byte-order mark, then per battle k (from 1) the header line
// "阵营,名称,剩余血量,治疗,输出治疗,抗伤,输出,,,,场次: k, 时间: <duration>, 胜方:<winner>", one line per unit
// (faction, name, remaining hit points, healing received, healing done, damage taken, damage done)
// and an empty line. Numbers in their shortest form (engine/core/number_format.h); the winner is the
// first faction (smallest id) whose result is 1, else -1. A name holding a comma, a double quote or a
// line break is written as a quoted field with its quotes doubled, so every unit line keeps 7 columns.
// The file name is FormatSignificant(seconds, 15) + ".csv"; when a file of that name exists already (two
// exports within the same 10 microseconds) the clock is read again until the name is new, so every
// export gets its own file. The folder is not created.
//
// Errors throw std::runtime_error naming the operation: a missing folder (nothing written), a write
// failure (the file this export made is removed). On success the warning
// "export logic data success, file name <name>" is logged. Main thread or any one thread at a time.
//
// CsvToolManualWrap::reg adds the scripts' CsvTool.ExportLogicData(results) (see csv_tool.cpp).
#include <lua.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct UnitInfoData {
  std::string name_;
  float remain_hp_ = 0;
  int32_t faction_id_ = 0;
  float cure_ = 0;
  float heal_ = 0;
  float hurt_ = 0;
  float damage_ = 0;
};

struct LogicResultData {
  int32_t guid_ = 0;
  float begin_time_ = 0;
  float duration_time_ = 0;
  std::map<int32_t, int32_t> faction_result_;
  std::vector<UnitInfoData> info_list_;
};

class CsvTool {
 public:
  // The engine's data directory followed by "/../../sharedata/exceldata/excel/logic/".
  static std::string EXPORT_PATH();
  // Writes one new file for the whole list; returns the file name (without the folder).
  static std::string ExportLogicDataToCSV(const std::vector<LogicResultData>& data_list);

  // The text of the file (byte-order mark included), as ExportLogicDataToCSV writes it.
  static std::string FormatLogicData(const std::vector<LogicResultData>& data_list);
  // One CSV field: unchanged, or quoted with inner quotes doubled when it holds , " or a line break.
  static std::string CsvField(const std::string& text);
};

class CsvToolManualWrap {
 public:
  // Adds ExportLogicData to the scripts' "CsvTool" table (and the read-only EXPORT_PATH).
  static void reg(lua_State* L);
};
