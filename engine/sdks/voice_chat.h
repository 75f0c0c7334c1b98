// VoiceChat: a stand-in for the voice-chat SDK (rooms and recorded voice messages). Nothing is heard or
// sent; the stand-in keeps the state a real SDK would (initialised, paused, in a room, microphone,
// speaker, muted members) and answers every operation with a code (0 = success).
//
//   VoiceChat::OnEnterRoomComplete.Add(owner, [](int result, const std::string& error) { ... });
//   VoiceChat::Init(app_id, user_id);
//   VoiceChat::EnterRoom("room", 1, auth);      // 0, and the completion is queued
//   VoiceChat::Poll();                          // delivers queued completions, here, on this thread
//
// Completions are queued by the operation that starts them and delivered in order inside Poll, to the
// handlers subscribed at delivery time (a handler removed before the Poll misses it). Handlers are kept
// per owner: Add with an owner that has one replaces it; Remove(owner) drops it.
//
// Rules of the stand-in: before Init, and for room operations while paused, every operation answers
// kNotInitialised (or kPaused); EnterRoom while in a room answers kAlreadyInRoom; a failed operation
// queues nothing. A successful EnterRoom completes with (0, "") and enters; ExitRoom completes and
// leaves. StartRecording ends (completion) on StopRecording. Upload, speech to text, download and
// playback complete with code 0 and made-up ids. Tests script refusals: SetResult(op, code) makes the
// named operation ("StartRecording", "EnterRoom", ...) answer `code`, and Refuse the enter completion
// with SetEnterResult. Main thread only.
//
// Files: an operation on a voice file takes a VoiceFile, never a path's text: the SDK reaches the file
// only through its opener (what the caller judged), and echoes its name in calls and completions. A
// file without a name or an opener is a bad parameter (kBadParameter; GetFileDuration 0). The stand-in
// opens nothing itself; lastFile() hands a test the file of the last operation to open as an SDK would.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace engine {

template <class... A>
class OwnedHandlers {
 public:
  using Fn = std::function<void(A...)>;
  void Add(const void* owner, Fn fn) {
    for (auto& [o, f] : list_) {
      if (o == owner) {
        f = std::move(fn);
        return;
      }
    }
    list_.emplace_back(owner, std::move(fn));
  }
  void Remove(const void* owner) {
    for (auto it = list_.begin(); it != list_.end(); ++it) {
      if (it->first == owner) {
        list_.erase(it);
        return;
      }
    }
  }
  void Invoke(A... args) const {
    auto copy = list_;
    for (auto& [o, f] : copy) f(args...);
  }
  std::size_t size() const { return list_.size(); }
  void Clear() { list_.clear(); }

 private:
  std::vector<std::pair<const void*, Fn>> list_;
};

// A voice message's file as the caller hands it over. `open` takes open(2) flags and gives a descriptor
// the SDK then owns, or -1 with errno set.
struct VoiceFile {
  std::string name;
  std::function<int(int flags)> open;
  bool valid() const { return !name.empty() && open != nullptr; }
};

class VoiceChat {
 public:
  static constexpr int kNotInitialised = 0x1001;
  static constexpr int kPaused = 0x1002;
  static constexpr int kAlreadyInRoom = 0x1003;
  static constexpr int kNotInRoom = 0x1004;
  static constexpr int kBadParameter = 0x1005;

  static inline OwnedHandlers<int, const std::string&> OnEnterRoomComplete;
  static inline OwnedHandlers<> OnExitRoomComplete;
  static inline OwnedHandlers<int, int, const std::vector<std::string>&> OnEndpointsUpdateInfo;
  static inline OwnedHandlers<int, const std::string&> OnRecordFileComplete;
  static inline OwnedHandlers<int, const std::string&, const std::string&> OnUploadFileComplete;
  static inline OwnedHandlers<int, const std::string&, const std::string&> OnSpeechToTextComplete;
  static inline OwnedHandlers<int, const std::string&, const std::string&, const std::string&> OnStreamingSpeechComplete;
  static inline OwnedHandlers<int, const std::string&, const std::string&> OnDownloadFileComplete;
  static inline OwnedHandlers<int, const std::string&> OnPlayFileComplete;

  static int Init(const std::string& app_id, const std::string& user_id);
  static int Uninit();
  static void Poll();
  static int Pause();
  static int Resume();
  static int EnterRoom(const std::string& room_id, int room_type, const std::string& auth_buffer);
  static int ExitRoom();
  static bool IsRoomEntered();
  static int EnableMic(bool on);
  static int EnableSpeaker(bool on);
  static int ForbidMemberVoice(const std::string& open_id, bool forbid);
  static std::string GetAuthBuffer(uint32_t app_id, const std::string& room_id, const std::string& open_id,
                                   const std::string& auth_key);
  static int InitPttAuth(const std::string& auth_buffer);
  static int SetMaxMessageLength(int ms);
  static int StartRecording(const VoiceFile& file);
  static int StartStreamRecording(const VoiceFile& file, const std::string& language);
  static int StopRecording();
  static int CancelRecording();
  static int UploadRecordedFile(const VoiceFile& file);
  static int SpeechToText(const std::string& file_id, const std::string& language);
  static int DownloadRecordedFile(const std::string& file_id, const VoiceFile& file);
  static int PlayRecordedFile(const VoiceFile& file);
  static int StopPlayFile();
  static int GetFileDuration(const VoiceFile& file);

  // --- tests ---
  static void SetResult(const std::string& op, int code);
  static void SetEnterResult(int result, const std::string& error_info);
  // Queues a member change, delivered by the next Poll.
  static void QueueMembersUpdate(int event_id, const std::vector<std::string>& open_ids);
  static bool initialised();
  static bool paused();
  static bool micOn();
  static bool speakerOn();
  static const std::set<std::string>& forbidden();
  static int maxMessageLength();
  static std::size_t pending();
  // Every call in order, as "EnterRoom(room,1)".
  static const std::vector<std::string>& calls();
  // The file the last operation that takes one was given.
  static const VoiceFile& lastFile();
  static void Reset();
};

}  // namespace engine
