/*
 * Passes voice-room and voice-message calls on to the VoiceChat SDK, logs them, and turns the
 * SDK's completions into game events. Login attaches this object's handlers to the SDK's events
 * and Logout detaches them. In between, Update polls the SDK each frame, the poll runs the
 * handlers, and each handler raises one ET_VoiceChat event whose first parameter names it.
 * Starting a recording that fails at once calls the same handler directly, so scripts hear of it
 * the same way. The handlers hold a bare pointer to this object, which is why destruction must go
 * through Logout.
 */
#include "platform/voice/voice_chat_mgr.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/debug.h"
#include "engine/sdks/voice_chat.h"
#include "host/game_event_mgr.h"

using engine::VoiceChat;

namespace {

std::string Flag(bool b) { return b ? "True" : "False"; }

// Joins the parts with single spaces. An empty part still adds its space once the line has text,
// so an empty error text shows as a trailing blank.
void Log(std::initializer_list<std::string> parts) {
  std::string line;
  for (const auto& p : parts) line += (line.empty() ? "" : " ") + p;
  engine::Debug::LogWarning(line);
}

// A judged file as the SDK takes it: opened beneath its allowed folder, named as the script gave it.
template <class Path>
engine::VoiceFile SdkFile(const Path& path) {
  // The lambda copies the path, so the SDK can still open the file after the caller's own path
  // object is gone.
  return {path.str(), [path](int flags) { return path.Open(flags); }};
}

// Receivers tell the completions apart by the first parameter alone, so each caller must put the
// event name there and keep the order of the values after it.
void Raise(std::vector<GameEventValue> params) {
  GameEventMgr::GetInstance()->GenerateEvent(GameEventMgr::ET_VoiceChat, {}, std::move(params));
}

}  // namespace

VoiceChatMgr::VoiceChatMgr() = default;

// A later component takes over the reference; OnDestroy allows for that.
void VoiceChatMgr::Awake() { instance = this; }

void VoiceChatMgr::RegisterType() { engine::ComponentRegistry::Register<VoiceChatMgr>("VoiceChatMgr"); }

void VoiceChatMgr::Subscribe() {
  Unsubscribe();  // removed first, so repeated logins never subscribe twice
  VoiceChat::OnEnterRoomComplete.Add(this, [this](int r, const std::string& e) { OnEnterRoomComplete(r, e); });
  VoiceChat::OnExitRoomComplete.Add(this, [this] { OnExitRoomComplete(); });
  VoiceChat::OnEndpointsUpdateInfo.Add(
      this, [this](int id, int n, const std::vector<std::string>& ids) { OnEndpointsUpdateInfo(id, n, ids); });
  VoiceChat::OnRecordFileComplete.Add(this, [this](int c, const std::string& p) { OnRecordFileComplete(c, p); });
  VoiceChat::OnUploadFileComplete.Add(
      this, [this](int c, const std::string& p, const std::string& f) { OnUploadFileComplete(c, p, f); });
  VoiceChat::OnSpeechToTextComplete.Add(
      this, [this](int c, const std::string& f, const std::string& t) { OnSpeechToTextComplete(c, f, t); });
  // The streaming completion passes the file id before the path, while upload and download pass
  // the path first. All are strings, so a swap would compile unnoticed.
  VoiceChat::OnStreamingSpeechComplete.Add(this, [this](int c, const std::string& f, const std::string& p,
                                                        const std::string& t) { OnStreamingSpeechComplete(c, f, p, t); });
  VoiceChat::OnDownloadFileComplete.Add(
      this, [this](int c, const std::string& p, const std::string& f) { OnDownloadFileComplete(c, p, f); });
  VoiceChat::OnPlayFileComplete.Add(this, [this](int c, const std::string& p) { OnPlayFileComplete(c, p); });
}

// Must name the same events as Subscribe. One left out here would fire twice after a second Login
// and would still call this object after its destruction.
void VoiceChatMgr::Unsubscribe() {
  VoiceChat::OnEnterRoomComplete.Remove(this);
  VoiceChat::OnExitRoomComplete.Remove(this);
  VoiceChat::OnEndpointsUpdateInfo.Remove(this);
  VoiceChat::OnRecordFileComplete.Remove(this);
  VoiceChat::OnUploadFileComplete.Remove(this);
  VoiceChat::OnSpeechToTextComplete.Remove(this);
  VoiceChat::OnStreamingSpeechComplete.Remove(this);
  VoiceChat::OnDownloadFileComplete.Remove(this);
  VoiceChat::OnPlayFileComplete.Remove(this);
}

int VoiceChatMgr::Login(const std::string& app_id, const std::string& user_id) {
  // Attached before Init, so a completion raised from then on has a receiver. A failing code does
  // not detach the handlers; they stay until Logout.
  Subscribe();
  const int code = VoiceChat::Init(app_id, user_id);
  Log({"VoiceChatMgr:Login", app_id, user_id, std::to_string(code)});
  return code;
}

int VoiceChatMgr::Logout() {
  // The SDK shuts down while the handlers are still attached, so a completion raised during Uninit
  // still becomes an event.
  const int code = VoiceChat::Uninit();
  Unsubscribe();
  Log({"VoiceChatMgr:Logout", std::to_string(code)});
  return code;
}

bool VoiceChatMgr::IsRoomEntered() { return VoiceChat::IsRoomEntered(); }

std::string VoiceChatMgr::GetAuthBuffer(const std::string& AppID, const std::string& RoomID, const std::string& OpenId,
                                        const std::string& AuthKey) {
  // A decimal 32-bit integer, nothing else (no sign beyond a leading minus, no blanks, no rest).
  errno = 0;
  char* end = nullptr;
  // strtoll reports overflow through errno, which is why errno is cleared first. An empty id skips
  // the call and leaves end null.
  const long long v = AppID.empty() ? 0 : std::strtoll(AppID.c_str(), &end, 10);
  // strtoll alone would accept leading blanks and a plus sign. In turn, this test lets "12-3" and
  // "-" through, and the check on end refuses them, because parsing stops before the end of the
  // text.
  const bool digits_only = !AppID.empty() && AppID.find_first_not_of("-0123456789") == std::string::npos;
  if (!digits_only || errno != 0 || !end || *end != '\0' || v < std::numeric_limits<int32_t>::min() ||
      v > std::numeric_limits<int32_t>::max()) {
    throw std::invalid_argument("VoiceChatMgr:GetAuthBuffer: app id \"" + AppID + "\" is not a 32-bit decimal integer");
  }
  // A negative id keeps its bit pattern: -5 is passed as 4294967291. Ids from 2147483648 up are
  // refused above, even though they would fit the unsigned parameter.
  std::string buffer = VoiceChat::GetAuthBuffer(static_cast<uint32_t>(static_cast<int32_t>(v)), RoomID, OpenId, AuthKey);
  // Only the buffer's length is logged, not its contents.
  Log({"VoiceChatMgr:GetAuthBuffer", std::to_string(buffer.size())});
  return buffer;
}

int VoiceChatMgr::EnterRoom(const std::string& roomId, int roomType, const std::string& authBuffer) {
  const int code = VoiceChat::EnterRoom(roomId, roomType, authBuffer);
  Log({"VoiceChatMgr:EnterRoom", std::to_string(code)});
  return code;
}

int VoiceChatMgr::ExitRoom() {
  const int code = VoiceChat::ExitRoom();
  Log({"VoiceChatMgr:ExitRoom", std::to_string(code)});
  return code;
}

int VoiceChatMgr::EnableMic(bool isEnabled) {
  const int code = VoiceChat::EnableMic(isEnabled);
  Log({"VoiceChatMgr:EnableMic", std::to_string(code), Flag(isEnabled)});
  return code;
}

int VoiceChatMgr::EnableSpeaker(bool isEnabled) {
  const int code = VoiceChat::EnableSpeaker(isEnabled);
  Log({"VoiceChatMgr:EnableSpeaker", std::to_string(code), Flag(isEnabled)});
  return code;
}

// The flag goes unchanged to ForbidMemberVoice, so it switches the ban, not the member's voice.
// The log line carries the SDK's name for the call rather than this method's.
int VoiceChatMgr::SetMemberBlack(const std::string& open_id, bool isEnabled) {
  const int code = VoiceChat::ForbidMemberVoice(open_id, isEnabled);
  Log({"VoiceChatMgr:ForbidMemberVoice", std::to_string(code), open_id, Flag(isEnabled)});
  return code;
}

int VoiceChatMgr::InitPttAuth(const std::string& authBuffer) {
  const int code = VoiceChat::InitPttAuth(authBuffer);
  Log({"VoiceChatMgr:InitPttAuth", std::to_string(code)});
  return code;
}

// There is no code to hand back, so the log shows the value asked for, not whether the SDK took
// it.
void VoiceChatMgr::SetMaxLength(int ms_time) {
  VoiceChat::SetMaxMessageLength(ms_time);
  Log({"VoiceChatMgr:SetMaxLength", std::to_string(ms_time)});
}

int VoiceChatMgr::BeginRecord(const engine::lua::WritePath& file) {
  const int code = VoiceChat::StartRecording(SdkFile(file));
  Log({"VoiceChatMgr:BeginRecord", file.str(), std::to_string(code)});
  // A script that waits only for the completion event would otherwise wait forever for a recording
  // that never started.
  if (code != 0) OnRecordFileComplete(-1, "");
  return code;
}

int VoiceChatMgr::BeginStreamRecord(const engine::lua::WritePath& file, const std::string& language) {
  const int code = VoiceChat::StartStreamRecording(SdkFile(file), language);
  Log({"VoiceChatMgr:BeginStreamRecord", file.str(), language, std::to_string(code)});
  if (code != 0) OnStreamingSpeechComplete(-1, "", "", "");
  return code;
}

int VoiceChatMgr::Refuse(const std::string& op, const std::string& why) {
  // The caller reads this result as a length, so an error code would pass for a duration.
  const int code = op == "GetRecordDuration" ? 0 : engine::VoiceChat::kBadParameter;
  Log({"VoiceChatMgr:" + op, "refused:", why, std::to_string(code)});
  // Matched by exact text: an op spelled differently still gets the bad-parameter code but raises
  // no completion. The other operations report a refusal through the returned code alone.
  if (op == "BeginRecord") OnRecordFileComplete(-1, "");
  if (op == "BeginStreamRecord") OnStreamingSpeechComplete(-1, "", "", "");
  return code;
}

int VoiceChatMgr::StopRecord() {
  const int code = VoiceChat::StopRecording();
  Log({"VoiceChatMgr:StopRecord", std::to_string(code)});
  return code;
}

int VoiceChatMgr::CancelRecord() {
  const int code = VoiceChat::CancelRecording();
  Log({"VoiceChatMgr:CancelRecord", std::to_string(code)});
  return code;
}

// Unlike BeginRecord, a nonzero code raises no event from here, so the caller must check the
// result. The same holds for ConvertText, DownloadRecord and PlayRecord.
int VoiceChatMgr::UploadRecord(const engine::lua::ReadPath& file) {
  const int code = VoiceChat::UploadRecordedFile(SdkFile(file));
  Log({"VoiceChatMgr:UploadRecord", file.str(), std::to_string(code)});
  return code;
}

int VoiceChatMgr::ConvertText(const std::string& fileId, const std::string& language) {
  const int code = VoiceChat::SpeechToText(fileId, language);
  Log({"VoiceChatMgr:ConvertText", fileId, language, std::to_string(code)});
  return code;
}

int VoiceChatMgr::DownloadRecord(const std::string& fileId, const engine::lua::WritePath& file) {
  const int code = VoiceChat::DownloadRecordedFile(fileId, SdkFile(file));
  Log({"VoiceChatMgr:DownloadRecord", fileId, file.str(), std::to_string(code)});
  return code;
}

int VoiceChatMgr::PlayRecord(const engine::lua::ReadPath& file) {
  const int code = VoiceChat::PlayRecordedFile(SdkFile(file));
  Log({"VoiceChatMgr:PlayRecord", file.str(), std::to_string(code)});
  return code;
}

int VoiceChatMgr::StopPlayRecord() {
  const int code = VoiceChat::StopPlayFile();
  Log({"VoiceChatMgr:StopPlayRecord", std::to_string(code)});
  return code;
}

int VoiceChatMgr::GetRecordDuration(const engine::lua::ReadPath& file) {
  const int duration = VoiceChat::GetFileDuration(SdkFile(file));
  Log({"VoiceChatMgr:GetRecordDuration", file.str(), std::to_string(duration)});
  return duration;
}

void VoiceChatMgr::OnEnterRoomComplete(int result, const std::string& error_info) {
  Log({"VoiceChatMgr:OnEnterRoomComplete", std::to_string(result), error_info});
  // Comes before the event, so a script that switches the speaker off on "OnEnterRoom" has the
  // last word. It runs whatever the result is, and the event carries neither result nor error
  // text.
  EnableSpeaker(true);
  Raise({std::string("OnEnterRoom")});
}

void VoiceChatMgr::OnExitRoomComplete() {
  Log({"VoiceChatMgr:OnExitRoomComplete"});
  Raise({std::string("OnExitRoom")});
}

// The count is dropped because the id list has its own size. This is the one completion handler
// that writes no log line.
void VoiceChatMgr::OnEndpointsUpdateInfo(int eventID, int, const std::vector<std::string>& openIdList) {
  Raise({std::string("OnUpdateInfo"), int32_t(eventID), openIdList});
}

// Also called by BeginRecord and Refuse with -1 and an empty path, so receivers can't count on a
// path being there.
void VoiceChatMgr::OnRecordFileComplete(int code, const std::string& filepath) {
  Log({"VoiceChatMgr:OnRecordFileComplete", std::to_string(code), filepath});
  Raise({std::string("OnRecordFileComplete"), int32_t(code), filepath});
}

void VoiceChatMgr::OnUploadFileComplete(int code, const std::string& filepath, const std::string& fileid) {
  Log({"VoiceChatMgr:OnUploadFileComplete", std::to_string(code), filepath, fileid});
  Raise({std::string("OnUploadFileComplete"), int32_t(code), filepath, fileid});
}

void VoiceChatMgr::OnSpeechToTextComplete(int code, const std::string& fileid, const std::string& result) {
  // The recognised text goes into the event but not into the log; the streaming handler does the
  // same.
  Log({"VoiceChatMgr:OnSpeechToTextComplete", std::to_string(code), fileid});
  Raise({std::string("OnSpeechToTextComplete"), int32_t(code), fileid, result});
}

void VoiceChatMgr::OnStreamingSpeechComplete(int code, const std::string& fileid, const std::string& filepath,
                                             const std::string& result) {
  Log({"VoiceChatMgr:OnStreamingSpeechComplete", std::to_string(code), fileid, filepath});
  Raise({std::string("OnStreamingSpeechComplete"), int32_t(code), fileid, filepath, result});
}

void VoiceChatMgr::OnDownloadFileComplete(int code, const std::string& filepath, const std::string& fileid) {
  Log({"VoiceChatMgr:OnDownloadFileComplete", std::to_string(code), filepath, fileid});
  Raise({std::string("OnDownloadFileComplete"), int32_t(code), filepath, fileid});
}

void VoiceChatMgr::OnPlayFileComplete(int code, const std::string& filepath) {
  Log({"VoiceChatMgr:OnPlayFileComplete", std::to_string(code), filepath});
  Raise({std::string("OnPlayFileComplete"), int32_t(code), filepath});
}

// The handlers attached by Subscribe run inside this call, on the thread that runs Update.
void VoiceChatMgr::Update() { VoiceChat::Poll(); }

void VoiceChatMgr::OnApplicationPause(bool paused) {
  if (paused) {
    Log({"VoiceChatMgr:Pause"});
    if (IsRoomEntered()) {
      ExitRoom();
      // Polled here because Update may not run again until the application resumes, which would
      // hold back the "OnExitRoom" event. It has to come before the SDK is paused.
      VoiceChat::Poll();
    }
    VoiceChat::Pause();
  } else {
    Log({"VoiceChatMgr:Resume"});
    VoiceChat::Resume();
  }
}

void VoiceChatMgr::OnDestroy() {
  // Must come before Logout, which shuts the SDK down. No poll follows, unlike on pause, so
  // scripts should not rely on an "OnExitRoom" event here.
  if (IsRoomEntered()) ExitRoom();
  Logout();
  // If a newer manager has already taken over the reference, destroying this older one must not
  // clear it.
  if (instance.instanceID() == GetInstanceID()) instance = nullptr;
}
