// ScriptPack, LuaScriptReader and FileScriptPackSource.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/lua/script_pack.h"
#include "host/game_event_mgr.h"
#include "host/lua_script_reader.h"
#include "host/script_pack.h"
#include "host/script_pack_source.h"
#include "tests/host/entry_support.h"
#include "tests/host/host_test_support.h"

namespace fs = std::filesystem;

namespace {

// Checks the path of Lua scripts from pack bytes to the loader. Records are written and parsed as
// a pack, packs are merged into a dictionary shared by all LuaScriptReader instances, and
// LuaLoader answers from an override file on disk or else from that dictionary. The times a reader
// records for the files it served then decide which overrides Check2Reload reports. CoInitReader
// fills the dictionary from a pack source, played here by a scripted one. Because dictionary and
// source are static, the fixture resets them around each test.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// An initializer list keeps order and duplicate names, which the replacement test needs; a map
// would drop the second "a.lua".
std::vector<uint8_t> PackOf(std::initializer_list<std::pair<std::string, std::string>> records) {
  std::vector<ScriptPackRecord> list;
  for (const auto& [name, data] : records) list.push_back({name, Bytes(data)});
  return ScriptPack::Write(list);
}

// Low byte first, as the pack stores its lengths. The cast to unsigned makes -1 come out as FF FF
// FF FF.
void AppendInt32(std::vector<uint8_t>& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

}  // namespace

TEST(ScriptPack, RoundTripsRecordsInOrderCountingNameCharacters) {
  const std::vector<ScriptPackRecord> records = {
      {"GameEntry.lua", Bytes("return 1")}, {"ui/登录.lua", Bytes("x")}, {"empty.lua", {}}};
  const auto bytes = ScriptPack::Write(records);
  // The name length counts characters: "ui/登录.lua" is 9 characters in 13 bytes.
  const size_t second = 4 + 13 + 4 + 8;
  EXPECT_EQ(bytes[second], 9);

  std::vector<ScriptPackRecord> parsed;
  std::string error;
  // The first record takes 4 + 13 + 4 + 8 = 29 bytes, so a parser that took the 9 at offset 29 for
  // a byte count would stop inside the second name and misread what follows.
  ASSERT_TRUE(ScriptPack::Parse(bytes, &parsed, &error)) << error;
  ASSERT_EQ(parsed.size(), 3u);
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(parsed[i].name, records[i].name);
    EXPECT_EQ(parsed[i].data, records[i].data);
  }
}

TEST(ScriptPack, EmptyPackHasNoRecords) {
  // Starts with a leftover record to show that Parse clears its output even when there is nothing
  // to read.
  std::vector<ScriptPackRecord> parsed = {{"stale", {}}};
  EXPECT_TRUE(ScriptPack::Parse({}, &parsed));
  EXPECT_TRUE(parsed.empty());
}

TEST(ScriptPack, DamagedPackIsALoadErrorNeverATruncatedScript) {
  // 23 bytes: 4 for the name length, 5 for "a.lua", 4 for the data length and 10 for the text. The
  // cuts below count back from the end.
  const auto good = PackOf({{"a.lua", "return 'a'"}});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  std::vector<Case> cases;
  auto cut = [&](size_t drop) { return std::vector<uint8_t>(good.begin(), good.end() - static_cast<long>(drop)); };
  // Leaves 7 of the 10 data bytes.
  cases.push_back({"data cut short", cut(3), "data of \"a.lua\" cut short"});
  // Drops the data and half of its length field, leaving 2 of 4 length bytes.
  cases.push_back({"data length cut short", cut(10 + 2), "data length"});
  // Drops the data, its length and 2 name bytes, leaving "a.l" where 5 characters are announced.
  cases.push_back({"name cut short", cut(10 + 4 + 2), "name cut short"});
  {
    auto b = good;
    // A whole record followed by 2 of the 4 bytes of another name length: leftover bytes are an
    // error, not padding.
    b.insert(b.end(), {1, 0});
    cases.push_back({"trailing partial length", b, "name length cut short"});
  }
  {
    std::vector<uint8_t> b;
    AppendInt32(b, -1);
    cases.push_back({"negative name length", b, "negative name length"});
  }
  {
    std::vector<uint8_t> b;
    AppendInt32(b, 1);
    b.push_back('x');
    AppendInt32(b, -5);
    cases.push_back({"negative data length", b, "negative data length"});
  }
  {
    std::vector<uint8_t> b;
    AppendInt32(b, 1);
    // The byte FF cannot occur in UTF-8. The zero data length after it keeps the name the sole
    // defect.
    b.push_back(0xFF);
    AppendInt32(b, 0);
    cases.push_back({"name not UTF-8", b, "not valid UTF-8"});
  }
  for (const auto& c : cases) {
    std::vector<ScriptPackRecord> parsed;
    std::string error;
    EXPECT_FALSE(ScriptPack::Parse(c.bytes, &parsed, &error)) << c.what;
    // Holds for the trailing bytes case too, where the first record was complete: a damaged pack
    // yields no records at all.
    EXPECT_TRUE(parsed.empty()) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

class LuaScriptReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = std::make_unique<HostTestEnv>("script_reader");
    LuaScriptReader::ClearDict();
  }
  void TearDown() override {
    LuaScriptReader::ClearDict();
    LuaScriptReader::SetPackSource(nullptr);
    env_.reset();
  }
  // Binary mode keeps the bytes exact, and the temporary stream closes at the end of its
  // statement, so the text is on disk before a reader looks.
  void WriteOverride(const std::string& name, const std::string& text) {
    const fs::path p = fs::path(LuaScriptReader::lua_raw_path()) / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  // The marker keeps a missing script distinct from an empty one.
  static std::string Text(const std::optional<std::vector<uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
  }
  std::unique_ptr<HostTestEnv> env_;
};

TEST_F(LuaScriptReaderTest, CheckFileNameAddsTheEndingUnlessPresentIgnoringCase) {
  // The ending includes the dot, so plain "lua" still gets one, and a present ending keeps its
  // case.
  const std::map<std::string, std::string> cases = {
      {"ui/login", "ui/login.lua"}, {"ui/login.lua", "ui/login.lua"}, {"A.LUA", "A.LUA"}, {"lua", "lua.lua"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(LuaScriptReader::CheckFileName(in), out) << in;
}

TEST_F(LuaScriptReaderTest, LaterRecordOfANameReplacesTheEarlierAndDamagedPackAddsNothing) {
  ASSERT_TRUE(LuaScriptReader::ReadDictInner(PackOf({{"a.lua", "one"}, {"a.lua", "two"}})));
  ASSERT_TRUE(LuaScriptReader::ReadDictInner(PackOf({{"b.lua", "bee"}})));
  EXPECT_EQ(Text(LuaScriptReader::GetData("a.lua")), "two");

  auto damaged = PackOf({{"c.lua", "sea"}, {"d.lua", "dee"}});
  // Cuts one byte from d.lua alone; c.lua is still whole, yet must not be added either.
  damaged.pop_back();
  std::string error;
  EXPECT_FALSE(LuaScriptReader::ReadDictInner(damaged, &error));
  EXPECT_FALSE(LuaScriptReader::HasFile("c.lua"));
  EXPECT_FALSE(LuaScriptReader::HasFile("d.lua"));
  EXPECT_TRUE(LuaScriptReader::HasFile("b.lua"));
}

TEST_F(LuaScriptReaderTest, ModuleNamesBecomePathsAndPackEntriesAreHandedOutOnce) {
  ASSERT_TRUE(LuaScriptReader::ReadDictInner(
      PackOf({{"ui/login.lua", "login"}, {"ui/login/lua.lua", "odd"}, {"GameEntry.lua", "main"}})));
  LuaScriptReader reader;
  EXPECT_EQ(Text(reader.LuaLoader("ui.login")), "login");
  EXPECT_EQ(Text(reader.LuaLoader("ui.login")), "<none>");  // handed out once
  // Every dot becomes a separator before the ending is tested.
  EXPECT_EQ(Text(reader.LuaLoader("ui/login.lua")), "odd");
  EXPECT_EQ(Text(reader.LuaLoader("GameEntry")), "main");
  EXPECT_EQ(Text(reader.LuaLoader("missing")), "<none>");
  // Neither the repeated request nor the missing module adds an entry.
  ASSERT_EQ(reader.readed_lua_files().size(), 3u);
  // The minimum time marks a script that came from a pack, so an override written later counts as
  // newer.
  EXPECT_EQ(reader.readed_lua_files().at("ui/login.lua"), fs::file_time_type::min());
}

TEST_F(LuaScriptReaderTest, OverrideFileWinsAndIsPackedForTheLoader) {
  ASSERT_TRUE(LuaScriptReader::ReadDictInner(PackOf({{"ui/login.lua", "from pack"}})));
  WriteOverride("ui/login.lua", "return 'override'");
  LuaScriptReader reader;
  const auto bytes = reader.LuaLoader("ui.login");
  ASSERT_TRUE(bytes);
  std::string error;
  EXPECT_EQ(engine::lua::UnpackScript(std::string(bytes->begin(), bytes->end()), &error), "return 'override'");
  // The pack entry was not touched, and the override is read again on the next request.
  EXPECT_TRUE(LuaScriptReader::HasFile("ui/login.lua"));
  EXPECT_TRUE(reader.LuaLoader("ui.login"));
  EXPECT_NE(reader.readed_lua_files().at("ui/login.lua"), fs::file_time_type::min());
}

TEST_F(LuaScriptReaderTest, OverrideWithAByteOrderMarkIsPackedWithoutIt) {
  // The last hex escape ends at the "r"; text starting with a hex digit would be swallowed into
  // it.
  WriteOverride("ui/marked.lua", "\xEF\xBB\xBFreturn 'override'");
  LuaScriptReader reader;
  const auto bytes = reader.LuaLoader("ui.marked");
  ASSERT_TRUE(bytes);
  std::string error;
  EXPECT_EQ(engine::lua::UnpackScript(std::string(bytes->begin(), bytes->end()), &error), "return 'override'");
}

TEST_F(LuaScriptReaderTest, OverrideThePackerRefusesFallsBackToThePackEntry) {
  ASSERT_TRUE(LuaScriptReader::ReadDictInner(PackOf({{"a.lua", "from pack"}})));
  // Escape plus "Lua" is the signature of a precompiled chunk. The count 17 covers the escape and
  // the 16 characters after it.
  WriteOverride("a.lua", std::string("\x1bLua binary chunk", 17));
  LuaScriptReader reader;
  EXPECT_EQ(Text(reader.LuaLoader("a")), "from pack");
}

TEST_F(LuaScriptReaderTest, Check2ReloadReportsEachChangedOverrideOnceAsEvent901) {
  ASSERT_TRUE(LuaScriptReader::ReadDictInner(PackOf({{"ui/luatools.lua", "pack"}, {"b.lua", "pack"}})));
  LuaScriptReader reader;
  ASSERT_TRUE(reader.LuaLoader("ui.luatools"));
  ASSERT_TRUE(reader.LuaLoader("b"));
  // Empties the queue, so the counts below cover just what Check2Reload adds.
  GameEventMgr::GetInstance()->GetAllEvents();

  reader.Check2Reload();
  EXPECT_TRUE(GameEventMgr::GetInstance()->GetAllEvents().empty());

  WriteOverride("ui/luatools.lua", "return 1");
  reader.Check2Reload();
  auto events = GameEventMgr::GetInstance()->GetAllEvents();
  // One event, although two scripts were loaded: b.lua has no override.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event_type_, 901);
  EXPECT_FALSE(events[0].HasTag());
  ASSERT_EQ(events[0].params_.size(), 1u);
  // The path turns back into a module name: "ui/luatools.lua" loses its ending, not the "lua"
  // inside "luatools".
  EXPECT_EQ(std::get<std::string>(events[0].params_[0]), "ui.luatools");

  reader.Check2Reload();
  EXPECT_TRUE(GameEventMgr::GetInstance()->GetAllEvents().empty());

  // A newer write is a change again.
  const fs::path p = fs::path(LuaScriptReader::lua_raw_path()) / "ui/luatools.lua";
  // Moves the time forward explicitly, since a quick rewrite could land on the same timestamp.
  fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5));
  reader.Check2Reload();
  EXPECT_EQ(GameEventMgr::GetInstance()->GetAllEvents().size(), 1u);
}

TEST_F(LuaScriptReaderTest, CoInitReaderWaitsForEveryPackAndLaterLoadsWin) {
  auto source = std::make_shared<ScriptedPackSource>();
  LuaScriptReader::SetPackSource(source);
  auto routine = env_->Start(LuaScriptReader::CoInitReader());
  // All packs are requested up front, before any has arrived.
  ASSERT_EQ(source->requests(), LuaScriptReader::pack_list());

  // Both packs hold same.lua, and the one delivered second must win.
  source->Deliver("sctexture_c", PackOf({{"same.lua", "from c"}}));
  source->Deliver("sctexture_s", PackOf({{"same.lua", "from s"}}));
  source->Deliver("sctexture_d", {});  // empty pack: counts as read
  source->Deliver("sctexture_u", PackOf({{"u.lua", "u"}}));
  env_->Step(3);
  EXPECT_TRUE(routine.IsRunning());
  EXPECT_EQ(LuaScriptReader::PendingPacks(), std::vector<std::string>{"sctexture_m"});

  source->Deliver("sctexture_m", PackOf({{"m.lua", "m"}}));
  env_->Step(1);
  EXPECT_FALSE(routine.IsRunning());
  EXPECT_EQ(Text(LuaScriptReader::GetData("same.lua")), "from s");
}

TEST_F(LuaScriptReaderTest, PackThatFailsIsLoggedAndNotCountedAndMissingPacksAreNamed) {
  auto source = std::make_shared<ScriptedPackSource>();
  LuaScriptReader::SetPackSource(source);
  LogCapture log;
  auto routine = env_->Start(LuaScriptReader::CoInitReader());
  auto damaged = PackOf({{"a.lua", "aaaa"}});
  damaged.pop_back();
  source->Deliver("sctexture_s", damaged);
  source->Fail("sctexture_c");
  // With these two read, sctexture_s is damaged, sctexture_c failed and sctexture_m is unanswered;
  // the report must name those three.
  for (const char* p : {"sctexture_d", "sctexture_u"}) source->Deliver(p, {});
  EXPECT_TRUE(log.Count("Init Script Bytes Read failed! sctexture_s: record 0") > 0);
  EXPECT_TRUE(log.Count("Init Script Bytes Read failed! sctexture_c") > 0);
  EXPECT_FALSE(LuaScriptReader::HasFile("a.lua"));

  env_->StepSeconds(LuaScriptReader::kPackWaitReportSeconds + 1);
  EXPECT_TRUE(routine.IsRunning());
  // The report appears once and does not end the wait.
  EXPECT_EQ(log.Count("script packs still not read after"), 1u);
  EXPECT_TRUE(log.Count("sctexture_c, sctexture_m, sctexture_s") > 0);
}

TEST(FileScriptPackSource, ReadsPackFilesFromItsFolder) {
  HostTestEnv env("file_pack_source");
  const std::string dir = env.root() + "/game";
  fs::create_directories(dir);
  std::ofstream(dir + "/sctexture_s.bytes", std::ios::binary) << "abc";
  FileScriptPackSource source(dir);
  std::optional<std::string> got;
  source.LoadPackAsync("sctexture_s", [&](auto bytes) {
    // A failed assertion here leaves just the lambda; the check on the text after the call then
    // fails as well.
    ASSERT_TRUE(bytes);
    got = std::string(bytes->begin(), bytes->end());
  });
  // Checked without stepping the environment: the callback runs before LoadPackAsync returns,
  // which also keeps its references to locals valid.
  EXPECT_EQ(got, "abc");

  LogCapture log;
  bool called = false;
  source.LoadPackAsync("sctexture_c", [&](auto bytes) {
    called = true;
    EXPECT_FALSE(bytes);
  });
  // Without this flag, a callback that was not run would pass unnoticed.
  EXPECT_TRUE(called);
  EXPECT_TRUE(log.Count("FileScriptPackSource: cannot read " + dir + "/sctexture_c.bytes") > 0);
}
