// The battle-statistics export, from the scripts' CsvTool.ExportLogicData to the file's text.
#include "host/csv_tool.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/application.h"
#include "engine/lua/lua_binding.h"
#include "engine/lua/script_path.h"
#include "lua_api/host_api.h"
#include "lua_api/lua_api.h"
#include "tests/engine/lua/lua_eval.h"
#include "tests/host/host_test_support.h"

namespace fs = std::filesystem;
using lua_test::Eval;

namespace {

// The UTF-8 byte order mark. It is expected once, at the very start of the file, even when there
// are no battles.
const std::string kBom = "\xEF\xBB\xBF";
// Seven column names and three empty fields. There is no line end, because the battle's summary
// follows in the same row from the eleventh field on, and its own unquoted commas split it
// further.
const std::string kHeader = "阵营,名称,剩余血量,治疗,输出治疗,抗伤,输出,,,,";

// A data directory two levels below a root that holds the export folder, inside the scripts' folders.
class CsvToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Inside the bare state's own folder, so that the export folder resolves beneath the scripts' folders.
    root_ = fs::path(engine::lua::BareTemporaryFolder()) / ("csv_tool_" + std::to_string(::getpid()));
    // A folder left by an earlier process with the same id would otherwise add its files to the
    // counts.
    fs::remove_all(root_);
    fs::create_directories(root_ / "client" / "data");
    folder_ = root_ / "sharedata" / "exceldata" / "excel" / "logic";
    fs::create_directories(folder_);
    // The data path is shared by the whole process, so the old one is kept here for TearDown to
    // put back.
    old_data_ = engine::Application::dataPath();
    engine::Application::SetDataPath((root_ / "client" / "data").string());
    registration::RegisterAllTypes();
    lua_api::RegisterEngine(state_);
    RegisterHostApi(state_);
  }
  void TearDown() override {
    engine::Application::SetDataPath(old_data_);
    fs::remove_all(root_);
  }
  // The order of the entries is unspecified, so tests compare only the count or a single file. The
  // iterator throws if the folder is gone, so tests that remove it check the paths directly.
  std::vector<fs::path> Files() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder_)) out.push_back(e.path());
    return out;
  }
  // Binary mode keeps the mark and the line ends byte for byte. A file that can't be opened reads
  // as an empty string.
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The only file, read whole.
  std::string OnlyFile() const {
    auto files = Files();
    // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value;
    // the next line therefore has to handle an empty list itself.
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::string() : Slurp(files[0]);
  }

  fs::path root_, folder_;
  std::string old_data_;
  engine::lua::LuaState state_;
};

// A reader written from the CSV rules (quoted fields, doubled quotes), independent of the writer.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // Starts with one open row, and fields are added to the last row as they end.
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false, started = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote gives one quote and skips the second, so "say ""hi""" reads
      // as say "hi". A single quote closes the field, while commas and line ends are plain text.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
      else if (c == '"') quoted = false;
      else field += c;
    } else if (c == '"' && field.empty()) {
      quoted = started = true;
    } else if (c == ',') {
      rows.back().push_back(field), field.clear();
    } else if (c == '\n') {
      // Ends the field before the row, so an empty line becomes a row with one empty field, not a
      // row with none.
      rows.back().push_back(field), field.clear();
      rows.emplace_back();
    } else {
      field += c;
    }
  }
  (void)started;
  // Text that ends in a line end leaves an empty row open, which is dropped; without that line end
  // the last field still has to be stored.
  if (!field.empty() || !rows.back().empty()) rows.back().push_back(field);
  else rows.pop_back();
  return rows;
}

}  // namespace

TEST_F(CsvToolTest, EmptyResultsMakeAFileWithTheMarkOnlyAndLogSuccess) {
  LogCapture log;
  EXPECT_EQ(Eval(state_, "CsvTool.ExportLogicData({}) return 'ok'"), "ok");
  auto files = Files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(Slurp(files[0]), kBom);
  const std::string name = files[0].filename().string();
  EXPECT_EQ(files[0].extension(), ".csv");
  EXPECT_EQ(log.Count("export logic data success, file name " + name), 1u);
  // The name is the time in seconds, fraction included.
  const double seconds = std::stod(name.substr(0, name.size() - 4));
  EXPECT_NEAR(seconds, double(::time(nullptr)), 5.0);
  // The first dot must not be the one of ".csv". In 1700000000.25.csv it is at 10, while the
  // extension starts at 13.
  EXPECT_NE(name.find('.'), name.size() - 4);
}

TEST_F(CsvToolTest, WritesHeaderUnitsAndEmptyLinePerBattle) {
  EXPECT_EQ(Eval(state_, R"(
    CsvTool.ExportLogicData({
      { guid = 7, begin_time = 1.5, duration_time = 12.25, faction_result = { [1] = 0, [2] = 1, [3] = 1 },
        unit_info_list = {
          { name = "hero", faction_id = 2, remain_hp = 100, cure = 0.1, heal = 3, hurt = 40.5, damage = 250 },
          { name = "orc", faction_id = 1, remain_hp = 0, cure = 0, heal = 0, hurt = 300, damage = -2.5 } } },
      { guid = 8, begin_time = 0, duration_time = 3, faction_result = { [1] = 0 }, unit_info_list = {} },
    }) return 'ok')"),
            "ok");
  // Battles are numbered from 1 by position, not by guid (7 and 8 here). The last value of the
  // summary is a faction whose result is 1: with factions 2 and 3 both at 1 it is 2, and with none
  // it is -1.
  const std::string expected = kBom + kHeader + "场次: 1, 时间: 12.25, 胜方:2\n" +
                               "2,hero,100,0.1,3,40.5,250\n"
                               "1,orc,0,0,0,300,-2.5\n"
                               "\n" +
                               kHeader + "场次: 2, 时间: 3, 胜方:-1\n" + "\n";
  EXPECT_EQ(OnlyFile(), expected);
}

TEST_F(CsvToolTest, NamesWithSeparatorsStayOneField) {
  EXPECT_EQ(Eval(state_, R"(
    local units = {}
    for i, n in ipairs({ "a,b", 'say "hi"', "two\nlines", "plain" }) do
      units[i] = { name = n, faction_id = i, remain_hp = 1, cure = 2, heal = 3, hurt = 4, damage = 5 }
    end
    CsvTool.ExportLogicData({ { guid = 1, begin_time = 0, duration_time = 1, faction_result = {},
                                unit_info_list = units } })
    return 'ok')"),
            "ok");
  const std::string text = OnlyFile();
  EXPECT_NE(text.find("\n4,plain,1,"), std::string::npos);  // others unchanged
  // The mark is cut off first, as the parser would take it for part of the first field.
  auto rows = ParseCsv(text.substr(kBom.size()));
  ASSERT_EQ(rows.size(), 6u);  // header, four units, the empty line
  EXPECT_EQ(rows[5], std::vector<std::string>{""});
  const char* names[] = {"a,b", "say \"hi\"", "two\nlines", "plain"};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(rows[size_t(i) + 1].size(), 7u) << names[i];
    EXPECT_EQ(rows[size_t(i) + 1][1], names[i]);
    EXPECT_EQ(rows[size_t(i) + 1][0], std::to_string(i + 1));
  }
}

// Both exports will usually fall within the same second, so the names must differ by more than
// whole seconds and the second export must not replace the first.
TEST_F(CsvToolTest, TwoExportsMakeTwoFiles) {
  EXPECT_EQ(Eval(state_, "CsvTool.ExportLogicData({}) CsvTool.ExportLogicData({}) return 'ok'"), "ok");
  EXPECT_EQ(Files().size(), 2u);
}

TEST_F(CsvToolTest, BadInputIsAScriptErrorAndLeavesNoFile) {
  struct Case {
    const char* call;
    const char* message;
  } cases[] = {
      {"CsvTool.ExportLogicData()", "No matched override function to call"},
      {"CsvTool.ExportLogicData({}, {})", "No matched override function to call"},
      {"CsvTool.ExportLogicData(5)", "results is not a table"},
      {"CsvTool.ExportLogicData({ 5 })", "result 1 is not a table"},
      {"CsvTool.ExportLogicData({ { begin_time = 0, duration_time = 1, faction_result = {}, unit_info_list = {} } })",
       "result 1 \"guid\" is not an integer"},
      {"CsvTool.ExportLogicData({ { guid = 1, begin_time = 0, duration_time = 1, unit_info_list = {} } })",
       "\"faction_result\" is not a table"},
      // The first battle is fine: the file is opened only once every record is built.
      {"CsvTool.ExportLogicData({ { guid = 1, begin_time = 0, duration_time = 1, faction_result = {}, unit_info_list = {} },"
       " { guid = 2, begin_time = 0, duration_time = 1, faction_result = {}, unit_info_list = { { name = 'x' } } } })",
       "result 2 unit 1 \"faction_id\" is not an integer"},
  };
  // Messages are matched as substrings, because the error text also carries a prefix. Results and
  // units are counted from 1 in them.
  for (const auto& c : cases) {
    const std::string out = Eval(state_, c.call);
    EXPECT_NE(out.find("error:"), std::string::npos) << c.call;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.call << " -> " << out;
  }
  EXPECT_TRUE(Files().empty());
}

TEST_F(CsvToolTest, AMissingFolderIsAScriptError) {
  // The export must not create its folder: the whole branch is removed here, and the last check
  // requires that it stays absent.
  fs::remove_all(root_ / "sharedata");
  const std::string out = Eval(state_, "CsvTool.ExportLogicData({})");
  EXPECT_NE(out.find("error:"), std::string::npos);
  EXPECT_NE(out.find("CsvTool.ExportLogicDataToCSV: no folder"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(root_ / "sharedata"));
}

TEST_F(CsvToolTest, ExportPathIsReadOnlyForScripts) {
  EXPECT_EQ(Eval(state_, "return CsvTool.EXPORT_PATH"), CsvTool::EXPORT_PATH());
  // The path is built from the current data path and left unresolved; the two steps up from
  // client/data lead to the root that holds sharedata.
  EXPECT_EQ(CsvTool::EXPORT_PATH(), (root_ / "client" / "data").string() + "/../../sharedata/exceldata/excel/logic/");
  EXPECT_NE(Eval(state_, "CsvTool.EXPORT_PATH = 'x'").find("error:"), std::string::npos);
}

TEST_F(CsvToolTest, AWriteFailureRemovesTheFileItMade) {
  // The file-size limit makes the write itself fail (EFBIG) once the file would pass 16 bytes.
  LogicResultData battle;
  battle.duration_time_ = 1;
  // Each row, such as "1,unit,1,1,1,1,1" with its line end, takes 17 bytes, so twenty of them are
  // far past the limit of 16.
  battle.info_list_.resize(20, UnitInfoData{"unit", 1, 1, 1, 1, 1, 1});
  // The default action of SIGXFSZ ends the process. Ignored, it lets the write return an error
  // that the export can report.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  // Only the soft limit is lowered, since an unprivileged process could not raise the hard limit
  // again.
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  // The exception is caught here so that the limit and the signal handler are restored whatever
  // the export does.
  try {
    CsvTool::ExportLogicDataToCSV({battle});
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Restored before the checks, because the limit applies to every file the process writes.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_NE(error.find("write failed"), std::string::npos) << error;
  EXPECT_TRUE(Files().empty());
}

// The export folder counts only where it resolves beneath the game's folders: one reached through a
// link placed at "sharedata" is refused and nothing is written there, by the export or by a script.
TEST_F(CsvToolTest, AnExportFolderOutsideTheGamesFoldersIsRefused) {
  const fs::path outside = fs::temp_directory_path() / ("csv_tool_outside_" + std::to_string(::getpid()));
  fs::remove_all(outside);
  // The link's target has the full folder chain, so the refusal can only come from where it lies,
  // not from a missing folder.
  fs::create_directories(outside / "exceldata" / "excel" / "logic");
  fs::remove_all(root_ / "sharedata");
  fs::create_directory_symlink(outside, root_ / "sharedata");
  const std::string got = Eval(state_, "CsvTool.ExportLogicData({}) return 'ok'");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(got.rfind("error: test:1: CsvTool.ExportLogicDataToCSV: ", 0), 0u) << got;
  EXPECT_NE(got.find("is outside the game's folders"), std::string::npos) << got;
  EXPECT_TRUE(fs::is_empty(outside / "exceldata" / "excel" / "logic"));
  // The export looks at nothing outside: a link's target without the export folder is refused the same
  // way, not reported as a missing folder.
  fs::remove_all(outside / "exceldata");
  const std::string missing = Eval(state_, "CsvTool.ExportLogicData({}) return 'ok'");
  EXPECT_NE(missing.find("is outside the game's folders"), std::string::npos) << missing;
  // The folder is made again so that a missing folder can't be what stops the script's write
  // below.
  fs::create_directories(outside / "exceldata" / "excel" / "logic");
  // On an error pcall returns false and the message, and select(2, ...) keeps just the message.
  const std::string write =
      Eval(state_, "return select(2, pcall(NativeAppUtils.WriteFile, CsvTool.EXPORT_PATH .. 'x', 'y'))");
  EXPECT_NE(write.find("is outside the game's folders"), std::string::npos) << write;
  EXPECT_TRUE(fs::is_empty(outside / "exceldata" / "excel" / "logic"));
  // Removed by hand, as TearDown deletes the link under root_ but not what it points to.
  fs::remove_all(outside);
}
