/*
 * Simulates a voice chat service in memory: rooms, recording, file transfer and speech to text. An
 * operation usually logs its call, works out a result from the current state, lets a scripted
 * result override it, and on 0 changes the shared State. Outcomes that arrive later are queued as
 * closures and reach the public events when Poll runs, so without Poll no room is entered or left.
 * The immediate return code tells whether the request was accepted, and the completion carries the
 * outcome.
 */
#include "engine/sdks/voice_chat.h"

namespace engine {

namespace {

// Scripted results, live flags, the completion queue and the call log sit in one struct, so Reset
// can restore them with a single assignment.
struct State {
  bool initialised = false, paused = false, in_room = false, entering = false, mic = false, speaker = false;
  bool recording = false, streaming = false;
  std::string record_path, stream_language;
  int max_length = 60000;
  int enter_result = 0;
  std::string enter_error;
  std::set<std::string> forbidden;
  std::map<std::string, int> results;
  std::deque<std::function<void()>> queue;
  std::vector<std::string> calls;
  VoiceFile last_file;
  int next_file = 1;
};

State& S() {
  static State s;
  return s;
}

// The scripted code of an operation, else the state's rule.
int Code(const std::string& op, int rule) {
  // A scripted code wins in both directions. SetResult("EnableMic", 0) lets the microphone turn on
  // outside a room, and a nonzero code refuses a request the state would allow.
  auto it = S().results.find(op);
  return it != S().results.end() ? it->second : rule;
}

// Being uninitialised outranks being paused, so a paused service that was never initialised
// reports kNotInitialised.
int Ready() { return !S().initialised ? VoiceChat::kNotInitialised : (S().paused ? VoiceChat::kPaused : 0); }
// Not ready first, then a file that could not be opened.
int ReadyFor(const VoiceFile& file) { return Ready() ? Ready() : (file.valid() ? 0 : VoiceChat::kBadParameter); }

void Call(const std::string& text) { S().calls.push_back(text); }

// The file's name for calls and completions, kept as the last file given.
std::string Took(const VoiceFile& file) {
  // Callers run this before they compute their result code, so lastFile() also shows files whose
  // request was refused.
  S().last_file = file;
  return file.name;
}

}  // namespace

int VoiceChat::Init(const std::string& app_id, const std::string& user_id) {
  Call("Init(" + app_id + "," + user_id + ")");
  const int code = Code("Init", app_id.empty() || user_id.empty() ? kBadParameter : 0);
  // A failed Init leaves the flag alone, so a service that was already initialised stays so.
  if (code == 0) S().initialised = true;
  return code;
}

int VoiceChat::Uninit() {
  Call("Uninit()");
  const int code = Code("Uninit", S().initialised ? 0 : kNotInitialised);
  if (code == 0) {
    S().initialised = S().in_room = S().entering = S().recording = false;
  }
  return code;
}

void VoiceChat::Poll() {
  // Completions queued during delivery wait for the next Poll.
  std::deque<std::function<void()>> now;
  // The shared queue is emptied before delivery, so an event handler can start new operations
  // without disturbing this loop; their completions stay in the queue.
  now.swap(S().queue);
  for (auto& f : now) f();
}

int VoiceChat::Pause() {
  Call("Pause()");
  // Pausing makes Ready() refuse new work but does not hold the queue: Poll goes on delivering
  // completions.
  S().paused = true;
  return 0;
}

int VoiceChat::Resume() {
  Call("Resume()");
  S().paused = false;
  return 0;
}

int VoiceChat::EnterRoom(const std::string& room_id, int room_type, const std::string& auth_buffer) {
  // The log holds the room and its type but not the auth buffer.
  Call("EnterRoom(" + room_id + "," + std::to_string(room_type) + ")");
  int rule = Ready();
  // The order of the rules decides which error is seen: readiness first, then room membership,
  // then parameters. An entry still waiting for Poll counts as being in a room, so a second
  // EnterRoom before Poll gets kAlreadyInRoom. Room types 1 to 3 are accepted; 4 gives
  // kBadParameter.
  if (!rule && (S().in_room || S().entering)) rule = kAlreadyInRoom;
  if (!rule && (room_id.empty() || room_type < 1 || room_type > 3 || auth_buffer.empty())) rule = kBadParameter;
  const int code = Code("EnterRoom", rule);
  if (code != 0) return code;
  S().entering = true;
  S().queue.push_back([] {
    S().entering = false;
    // The result is read at delivery, so SetEnterResult also works on an entry already under way.
    // The flags are set before the event, so handlers that call IsRoomEntered() see the final
    // state.
    S().in_room = S().enter_result == 0;
    OnEnterRoomComplete.Invoke(S().enter_result, S().enter_error);
  });
  return 0;
}

int VoiceChat::ExitRoom() {
  Call("ExitRoom()");
  // Pausing is not checked here, so a room can be left while the service is paused.
  int rule = !S().initialised ? kNotInitialised : (!S().in_room ? kNotInRoom : 0);
  const int code = Code("ExitRoom", rule);
  if (code != 0) return code;
  S().queue.push_back([] {
    // Until Poll runs this the room still counts as entered, and EnableMic and EnableSpeaker are
    // still accepted. Leaving switches both off before listeners are told.
    S().in_room = false;
    S().mic = S().speaker = false;
    OnExitRoomComplete.Invoke();
  });
  return 0;
}

bool VoiceChat::IsRoomEntered() { return S().in_room; }

int VoiceChat::EnableMic(bool on) {
  Call(std::string("EnableMic(") + (on ? "true" : "false") + ")");
  const int code = Code("EnableMic", !S().in_room ? kNotInRoom : 0);
  if (code == 0) S().mic = on;
  return code;
}

int VoiceChat::EnableSpeaker(bool on) {
  Call(std::string("EnableSpeaker(") + (on ? "true" : "false") + ")");
  const int code = Code("EnableSpeaker", !S().in_room ? kNotInRoom : 0);
  if (code == 0) S().speaker = on;
  return code;
}

int VoiceChat::ForbidMemberVoice(const std::string& open_id, bool forbid) {
  Call("ForbidMemberVoice(" + open_id + "," + (forbid ? "true" : "false") + ")");
  const int code = Code("ForbidMemberVoice", !S().in_room ? kNotInRoom : 0);
  if (code == 0) {
    // The members are kept in a set, so forbidding the same one twice stores a single entry, and
    // allowing one that was not forbidden changes nothing.
    if (forbid) S().forbidden.insert(open_id);
    else S().forbidden.erase(open_id);
  }
  return code;
}

std::string VoiceChat::GetAuthBuffer(uint32_t app_id, const std::string& room_id, const std::string& open_id,
                                     const std::string& auth_key) {
  Call("GetAuthBuffer(" + std::to_string(app_id) + "," + room_id + "," + open_id + ")");
  // Opaque bytes to the caller; ours are readable and hold a zero byte, as real ones may.
  return "auth:" + std::to_string(app_id) + ":" + room_id + ":" + open_id + std::string(1, '\0') + auth_key;
}

int VoiceChat::InitPttAuth(const std::string& auth_buffer) {
  Call("InitPttAuth()");
  return Code("InitPttAuth", Ready() ? Ready() : (auth_buffer.empty() ? kBadParameter : 0));
}

int VoiceChat::SetMaxMessageLength(int ms) {
  Call("SetMaxMessageLength(" + std::to_string(ms) + ")");
  // Zero and negative lengths are refused and leave the previous limit, initially 60000, in place.
  const int code = Code("SetMaxMessageLength", ms <= 0 ? kBadParameter : 0);
  if (code == 0) S().max_length = ms;
  return code;
}

int VoiceChat::StartRecording(const VoiceFile& file) {
  const std::string path = Took(file);
  Call("StartRecording(" + path + ")");
  const int code = Code("StartRecording", ReadyFor(file));
  if (code == 0) {
    S().recording = true;
    // The flag is set explicitly because an earlier stream recording may have left it on, and
    // StopRecording picks the completion event by it.
    S().streaming = false;
    S().record_path = path;
  }
  return code;
}

int VoiceChat::StartStreamRecording(const VoiceFile& file, const std::string& language) {
  const std::string path = Took(file);
  Call("StartStreamRecording(" + path + "," + language + ")");
  const int code = Code("StartStreamRecording", ReadyFor(file));
  if (code == 0) {
    S().recording = true;
    S().streaming = true;
    S().record_path = path;
    S().stream_language = language;
  }
  return code;
}

int VoiceChat::StopRecording() {
  Call("StopRecording()");
  const int code = Code("StopRecording", !S().recording ? kBadParameter : 0);
  if (code != 0) return code;
  // Recording ends at once, although the completion waits for Poll; a second stop in between gets
  // kBadParameter unless a result is scripted.
  S().recording = false;
  // The closure takes its own copy of the path, so a new recording started before Poll does not
  // change what this completion reports.
  const std::string path = S().record_path;
  if (S().streaming) {
    // Stream recordings and uploads share one counter: a stream stopped first gets "file-1", and
    // an upload after it "file-2".
    const std::string id = "file-" + std::to_string(S().next_file++);
    S().queue.push_back([path, id] { OnStreamingSpeechComplete.Invoke(0, id, path, "text of " + path); });
  } else {
    S().queue.push_back([path] { OnRecordFileComplete.Invoke(0, path); });
  }
  return 0;
}

int VoiceChat::CancelRecording() {
  Call("CancelRecording()");
  const int code = Code("CancelRecording", !S().recording ? kBadParameter : 0);
  // No completion is queued, so listeners hear nothing of a cancelled recording.
  if (code == 0) S().recording = false;
  return code;
}

int VoiceChat::UploadRecordedFile(const VoiceFile& file) {
  const std::string path = Took(file);
  Call("UploadRecordedFile(" + path + ")");
  const int code = Code("UploadRecordedFile", ReadyFor(file));
  if (code != 0) return code;
  const std::string id = "file-" + std::to_string(S().next_file++);
  S().queue.push_back([path, id] { OnUploadFileComplete.Invoke(0, path, id); });
  return 0;
}

int VoiceChat::SpeechToText(const std::string& file_id, const std::string& language) {
  Call("SpeechToText(" + file_id + "," + language + ")");
  const int code = Code("SpeechToText", Ready());
  if (code != 0) return code;
  // The text is made from the id alone, for example "text of file-1". The id is not checked
  // against earlier uploads, and the language appears only in the call log.
  S().queue.push_back([file_id] { OnSpeechToTextComplete.Invoke(0, file_id, "text of " + file_id); });
  return 0;
}

int VoiceChat::DownloadRecordedFile(const std::string& file_id, const VoiceFile& file) {
  const std::string path = Took(file);
  Call("DownloadRecordedFile(" + file_id + "," + path + ")");
  const int code = Code("DownloadRecordedFile", ReadyFor(file));
  if (code != 0) return code;
  // The completion passes the path before the id, the reverse of this method's own parameters.
  S().queue.push_back([file_id, path] { OnDownloadFileComplete.Invoke(0, path, file_id); });
  return 0;
}

int VoiceChat::PlayRecordedFile(const VoiceFile& file) {
  const std::string path = Took(file);
  Call("PlayRecordedFile(" + path + ")");
  const int code = Code("PlayRecordedFile", ReadyFor(file));
  if (code != 0) return code;
  S().queue.push_back([path] { OnPlayFileComplete.Invoke(0, path); });
  return 0;
}

int VoiceChat::StopPlayFile() {
  Call("StopPlayFile()");
  return Code("StopPlayFile", Ready());
}

int VoiceChat::GetFileDuration(const VoiceFile& file) {
  Call("GetFileDuration(" + Took(file) + ")");
  // The value is a duration rather than a status: 1000 for a valid file and 0 otherwise. A code
  // scripted through SetResult replaces the duration itself, and readiness is not checked.
  return Code("GetFileDuration", !file.valid() ? 0 : 1000);
}

// The code applies to each later call of that operation until it is replaced or Reset runs.
void VoiceChat::SetResult(const std::string& op, int code) { S().results[op] = code; }
void VoiceChat::SetEnterResult(int result, const std::string& error_info) {
  S().enter_result = result;
  S().enter_error = error_info;
}
void VoiceChat::QueueMembersUpdate(int event_id, const std::vector<std::string>& open_ids) {
  // The ids are copied into the closure and the count is taken from them, so two ids are announced
  // with a count of 2. Being in a room is not required.
  S().queue.push_back([event_id, open_ids] {
    OnEndpointsUpdateInfo.Invoke(event_id, static_cast<int>(open_ids.size()), open_ids);
  });
}
bool VoiceChat::initialised() { return S().initialised; }
bool VoiceChat::paused() { return S().paused; }
bool VoiceChat::micOn() { return S().mic; }
bool VoiceChat::speakerOn() { return S().speaker; }
const std::set<std::string>& VoiceChat::forbidden() { return S().forbidden; }
int VoiceChat::maxMessageLength() { return S().max_length; }
std::size_t VoiceChat::pending() { return S().queue.size(); }
const std::vector<std::string>& VoiceChat::calls() { return S().calls; }

const VoiceFile& VoiceChat::lastFile() { return S().last_file; }

void VoiceChat::Reset() {
  // This also discards completions not yet delivered and restarts file ids at "file-1". The events
  // are held outside State, so their listeners have to be cleared separately below.
  S() = State{};
  OnEnterRoomComplete.Clear();
  OnExitRoomComplete.Clear();
  OnEndpointsUpdateInfo.Clear();
  OnRecordFileComplete.Clear();
  OnUploadFileComplete.Clear();
  OnSpeechToTextComplete.Clear();
  OnStreamingSpeechComplete.Clear();
  OnDownloadFileComplete.Clear();
  OnPlayFileComplete.Clear();
}

}  // namespace engine
