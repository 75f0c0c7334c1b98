/*
 * Runs VoiceChatMgr against engine::VoiceChat, whose results the tests preset and whose state they
 * read back. A call goes through the manager to the SDK; the completion comes back either before
 * the call returns or when a frame step polls, and the manager turns it into an ET_VoiceChat event
 * that Take collects. The SDK's state is static, so the fixture resets it around each test. Tests
 * that enter a room or use voice files log in first.
 */
#include "platform/voice/voice_chat_mgr.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/core/object.h"
#include "engine/lua/script_path.h"
#include "engine/sdks/voice_chat.h"
#include "tests/platform/sdk_test_support.h"

namespace {

class VoiceChatMgrTest : public SdkFixture {
 protected:
  void SetUp() override {
    SdkFixture::SetUp();
    // Preset results and a room left by an earlier test would otherwise carry over, so they are
    // cleared before the manager exists.
    engine::VoiceChat::Reset();
    mgr_ = engine::GameObject::Create("Voice")->AddComponent<VoiceChatMgr>();
  }
  void TearDown() override {
    engine::VoiceChat::Reset();
    SdkFixture::TearDown();
  }
  // Event 751s as their names, with the parameters after the name.
  std::vector<std::vector<GameEventValue>> Take() {
    std::vector<std::vector<GameEventValue>> out;
    // Reading the events also empties the queue, so a later Take returns only what was raised
    // since this one.
    for (GameEvent& e : GameEventMgr::GetInstance()->GetAllEvents()) {
      EXPECT_EQ(e.event_type_, GameEventMgr::ET_VoiceChat);
      EXPECT_FALSE(e.HasTag());
      out.push_back(e.params_);
    }
    return out;
  }
  // Needs at least one parameter. std::get throws if the first is not a string, which fails the
  // test.
  static std::string Name(const std::vector<GameEventValue>& p) { return std::get<std::string>(p[0]); }
  void EnterRoom() {
    ASSERT_EQ(mgr_->EnterRoom("room", 2, "auth"), 0);
    loop_->Step(0.02f);
    ASSERT_TRUE(mgr_->IsRoomEntered());
    // Drops the OnEnterRoom event, so a test's next Take starts from an empty queue.
    Take();
  }
  // A voice file in the bare state's temporary folder, judged as the scripts' paths are.
  template <class Path = engine::lua::WritePath>
  static Path File(const std::string& name) {
    // Recording and downloading write their file and take a WritePath; uploading and playing read
    // it, so those calls name ReadPath.
    return Path::Judge(engine::lua::BareTemporaryFolder() + "/" + name);
  }
  // Owned by its game object, not by the fixture: not to be used once a test has destroyed that
  // object.
  VoiceChatMgr* mgr_ = nullptr;
};

}  // namespace

TEST_F(VoiceChatMgrTest, InstanceIsTheNewestManager) { EXPECT_EQ(VoiceChatMgr::instance.Get(), mgr_); }

TEST_F(VoiceChatMgrTest, DoubleLoginDeliversEachCompletionOnce) {
  EXPECT_EQ(mgr_->Login("1001", "user"), 0);
  // A second login that hooked up the callbacks again would make the single room entry below raise
  // two events.
  EXPECT_EQ(mgr_->Login("1001", "user"), 0);
  EXPECT_EQ(LinesWith("VoiceChatMgr:Login 1001 user 0", static_cast<int>(engine::LogType::Warning)).size(), 2u);
  EXPECT_EQ(mgr_->EnterRoom("room", 2, "auth"), 0);
  loop_->Step(0.02f);  // the poll of this frame delivers it
  auto events = Take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Name(events[0]), "OnEnterRoom");
  EXPECT_TRUE(engine::VoiceChat::speakerOn());  // switched on before the event
}

TEST_F(VoiceChatMgrTest, FailedEntryStillRaisesOnEnterRoom) {
  mgr_->Login("1001", "user");
  // The code and text come back through the completion, as the log line with "7 refused" shows.
  // The event has the same name as after a success, so IsRoomEntered is what tells the two apart.
  engine::VoiceChat::SetEnterResult(7, "refused");
  mgr_->EnterRoom("room", 1, "auth");
  loop_->Step(0.02f);
  auto events = Take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Name(events[0]), "OnEnterRoom");
  EXPECT_FALSE(mgr_->IsRoomEntered());
  EXPECT_TRUE(AnyLineContains("VoiceChatMgr:OnEnterRoomComplete 7 refused"));
}

TEST_F(VoiceChatMgrTest, RefusedRecordingsRaiseTheirFailedCompletionBeforeReturning) {
  mgr_->Login("1001", "user");
  engine::VoiceChat::SetResult("StartRecording", 12);
  engine::VoiceChat::SetResult("StartStreamRecording", 13);
  EXPECT_EQ(mgr_->BeginRecord(File("path.amr")), 12);
  EXPECT_EQ(mgr_->BeginStreamRecord(File("path.amr"), "en"), 13);
  // No frame step has run since the two calls, so both events were raised inside them.
  auto events = Take();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(Name(events[0]), "OnRecordFileComplete");
  // The caller gets the SDK's code 12 as the return value, while the event carries -1 and an empty
  // path.
  EXPECT_EQ(std::get<int32_t>(events[0][1]), -1);
  EXPECT_EQ(std::get<std::string>(events[0][2]), "");
  EXPECT_EQ(Name(events[1]), "OnStreamingSpeechComplete");
  ASSERT_EQ(events[1].size(), 5u);
  EXPECT_EQ(std::get<int32_t>(events[1][1]), -1);
}

TEST_F(VoiceChatMgrTest, VoiceMessageCompletionsCarryTheirValues) {
  mgr_->Login("1001", "user");
  ASSERT_EQ(mgr_->BeginRecord(File("a.amr")), 0);
  ASSERT_EQ(mgr_->StopRecord(), 0);
  ASSERT_EQ(mgr_->UploadRecord(File<engine::lua::ReadPath>("a.amr")), 0);
  ASSERT_EQ(mgr_->ConvertText("file-9", "en"), 0);
  ASSERT_EQ(mgr_->DownloadRecord("file-9", File("b.amr")), 0);
  ASSERT_EQ(mgr_->PlayRecord(File<engine::lua::ReadPath>("b.amr")), 0);
  engine::VoiceChat::QueueMembersUpdate(3, {"m1", "m2"});
  // One step delivers everything queued above, in the order of the calls. BeginRecord and
  // StopRecord share one completion, so six calls and the members update give six events.
  loop_->Step(0.02f);
  auto events = Take();
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(Name(events[0]), "OnRecordFileComplete");
  EXPECT_EQ(std::get<std::string>(events[0][2]), engine::lua::BareTemporaryFolder() + "/a.amr");
  EXPECT_EQ(Name(events[1]), "OnUploadFileComplete");
  EXPECT_EQ(std::get<std::string>(events[1][3]), "file-1");
  EXPECT_EQ(Name(events[2]), "OnSpeechToTextComplete");
  EXPECT_EQ(std::get<std::string>(events[2][2]), "file-9");
  EXPECT_EQ(Name(events[3]), "OnDownloadFileComplete");
  EXPECT_EQ(Name(events[4]), "OnPlayFileComplete");
  EXPECT_EQ(Name(events[5]), "OnUpdateInfo");
  ASSERT_EQ(events[5].size(), 3u);  // the count is not forwarded
  EXPECT_EQ(std::get<int32_t>(events[5][1]), 3);
  EXPECT_EQ(std::get<std::vector<std::string>>(events[5][2]), (std::vector<std::string>{"m1", "m2"}));
}

// The SDK is handed what was judged, never the path's text: its file opens beneath the folder it was
// judged in, and a folder swapped for a link since leads nowhere.
TEST_F(VoiceChatMgrTest, TheSdkReachesAVoiceFileBeneathTheFolderItWasJudgedIn) {
  namespace fs = std::filesystem;
  mgr_->Login("1001", "user");
  const fs::path folder = fs::path(engine::lua::BareTemporaryFolder()) / "voice_files";
  // Stands for a place the SDK must not reach. The process id keeps parallel runs apart, and both
  // folders are cleared of leftovers before use.
  const fs::path outside = fs::temp_directory_path() / ("voice_outside_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::remove_all(outside);
  fs::create_directories(folder);
  fs::create_directories(outside);
  ASSERT_EQ(mgr_->BeginRecord(engine::lua::WritePath::Judge((folder / "m.amr").string())), 0);
  // Kept for two opens of the same judged file: one with the folder in place, one after the swap.
  const engine::VoiceFile file = engine::VoiceChat::lastFile();
  EXPECT_EQ(file.name, (folder / "m.amr").string());
  int fd = file.open(O_WRONLY | O_CREAT | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "voice", 5), 5);
  ::close(fd);
  std::ifstream recorded(folder / "m.amr");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(recorded), {}), "voice");
  // The real folder lives on under another name while a link takes over its path. Opening the
  // path's text would now follow the link and create m.amr in the outside folder.
  fs::rename(folder, folder.string() + "_old");
  fs::create_directory_symlink(outside, folder);
  // Cleared so that the check below cannot pass on a value left by an earlier call.
  errno = 0;
  EXPECT_EQ(file.open(O_WRONLY | O_CREAT | O_TRUNC), -1);
  // ELOOP reports a link that was not followed, EXDEV a path that would have left its starting
  // folder; either is a refusal.
  EXPECT_TRUE(errno == ELOOP || errno == EXDEV) << std::strerror(errno);
  EXPECT_TRUE(fs::is_empty(outside));
  // The path is the link by now, and remove deletes the link without touching its target.
  fs::remove(folder);
  fs::remove_all(folder.string() + "_old");
  fs::remove_all(outside);
}

TEST_F(VoiceChatMgrTest, PauseInARoomExitsItAndResumeDoesNotEnterAgain) {
  mgr_->Login("1001", "user");
  EnterRoom();
  mgr_->OnApplicationPause(true);
  EXPECT_TRUE(engine::VoiceChat::paused());
  mgr_->OnApplicationPause(false);
  EXPECT_FALSE(engine::VoiceChat::paused());
  // No frame step runs after the pause, so the exit event comes from the calls themselves.
  auto events = Take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Name(events[0]), "OnExitRoom");
  EXPECT_FALSE(mgr_->IsRoomEntered());
  EXPECT_TRUE(AnyLineContains("VoiceChatMgr:Pause"));
  EXPECT_TRUE(AnyLineContains("VoiceChatMgr:Resume"));
}

TEST_F(VoiceChatMgrTest, DestroyInARoomExitsAndLogsOutAndHearsNothingAfter) {
  mgr_->Login("1001", "user");
  EnterRoom();
  engine::Object::DestroyImmediate(mgr_->gameObject());
  EXPECT_FALSE(engine::VoiceChat::initialised());
  EXPECT_EQ(VoiceChatMgr::instance.Get(), nullptr);
  // An update queued and polled by hand after the destruction would reach any callback still
  // registered.
  engine::VoiceChat::QueueMembersUpdate(1, {"x"});
  engine::VoiceChat::Poll();
  // The queue was last emptied on entering the room, so this also shows that leaving by
  // destruction raises no OnExitRoom.
  EXPECT_TRUE(Take().empty());
}

TEST_F(VoiceChatMgrTest, MemberBlackListMutesOnlyThatMember) {
  mgr_->Login("1001", "user");
  EnterRoom();
  EXPECT_EQ(mgr_->SetMemberBlack("a", true), 0);
  EXPECT_EQ(mgr_->SetMemberBlack("b", true), 0);
  EXPECT_EQ(mgr_->SetMemberBlack("a", false), 0);
  // "a" was muted and then released, so only "b" is left.
  EXPECT_EQ(engine::VoiceChat::forbidden(), (std::set<std::string>{"b"}));
  EXPECT_TRUE(AnyLineContains("VoiceChatMgr:ForbidMemberVoice 0 a False"));
}

TEST_F(VoiceChatMgrTest, AuthBufferNeedsADecimalAppId) {
  mgr_->Login("1001", "user");
  const std::string buffer = mgr_->GetAuthBuffer("1001", "room", "me", "key");
  EXPECT_FALSE(buffer.empty());
  EXPECT_TRUE(AnyLineContains("VoiceChatMgr:GetAuthBuffer " + std::to_string(buffer.size())));
  // Each entry fails in its own way: empty, letters, a trailing letter, a leading space, digits
  // beyond 32 bits (the unsigned limit is 4294967295), and a fraction.
  for (const char* bad : {"", "abc", "12x", " 12", "99999999999", "1.5"})
    EXPECT_THROW(mgr_->GetAuthBuffer(bad, "room", "me", "key"), std::invalid_argument) << bad;
}
