#pragma once
// VoiceChatMgr: the scripts' voice rooms and voice messages, a thin logged wrapper over the voice-chat
// SDK (engine/sdks/voice_chat.h). A component; attach it from a scene, a template ("VoiceChatMgr") or
// the scripts. The newest one is VoiceChatMgr::instance.
//
//   mgr->Login(app_id, user_id);              // subscribes the nine completions (never twice)
//   mgr->EnterRoom("room", 2, auth_buffer);   // completion: event 751 "OnEnterRoom"
//
// Every operation returns the SDK's code unchanged (0 = success) and logs, at warning level, its tag
// ("VoiceChatMgr:Login") and values joined by spaces. Completions arrive inside the SDK's poll, which
// this component runs once per frame, and become event 751 (ET_VoiceChat, no tag) with the event name
// first: "OnEnterRoom", "OnExitRoom", "OnUpdateInfo" (event id, member ids), "OnRecordFileComplete"
// (code, path), "OnUploadFileComplete" (code, path, file id), "OnSpeechToTextComplete" (code, file id,
// text), "OnStreamingSpeechComplete" (code, file id, path, text), "OnDownloadFileComplete" (code, path,
// file id), "OnPlayFileComplete" (code, path). A refused BeginRecord / BeginStreamRecord raises its
// completion with -1 and empty texts before it returns (a path the folders rule refuses too, see Refuse). A failed room entry still raises "OnEnterRoom"
// (the scripts check IsRoomEntered).
//
// Application pause: leaves the room (and polls once) and pauses the SDK; resume resumes it, without
// entering again. Destruction: leaves the room and logs out, so later completions reach nobody.
// GetAuthBuffer throws std::invalid_argument for an app id that is not a decimal 32-bit integer.
// Main thread only.
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/lua/script_path.h"

class VoiceChatMgr : public engine::Behaviour {
 public:
  static inline engine::Ref<VoiceChatMgr> instance;

  VoiceChatMgr();

  int Login(const std::string& app_id, const std::string& user_id);
  int Logout();
  bool IsRoomEntered();
  std::string GetAuthBuffer(const std::string& AppID, const std::string& RoomID, const std::string& OpenId,
                            const std::string& AuthKey);
  int EnterRoom(const std::string& roomId, int roomType, const std::string& authBuffer);
  int ExitRoom();
  int EnableMic(bool isEnabled);
  int EnableSpeaker(bool isEnabled);
  int SetMemberBlack(const std::string& open_id, bool isEnabled);
  int InitPttAuth(const std::string& authBuffer);
  void SetMaxLength(int ms_time);
  // The voice files arrive judged by the scripts' folders rule (engine/lua/script_path.h); the SDK gets
  // them as openers beneath their folders, never as text (engine/sdks/voice_chat.h).
  int BeginRecord(const engine::lua::WritePath& file);
  int BeginStreamRecord(const engine::lua::WritePath& file, const std::string& language);
  // `op` ("BeginRecord", "UploadRecord", ...) of a path the folders rule refused (`why`): the SDK is not
  // asked; the call fails in its own form, as the SDK answers a file it refuses: its bad-parameter code
  // (GetRecordDuration: 0, no duration) with the warning line "VoiceChatMgr:<op> refused: <why> <code>";
  // BeginRecord and BeginStreamRecord also raise their failed completion at once.
  int Refuse(const std::string& op, const std::string& why);
  int StopRecord();
  int CancelRecord();
  int UploadRecord(const engine::lua::ReadPath& file);
  int ConvertText(const std::string& fileId, const std::string& language);
  int DownloadRecord(const std::string& fileId, const engine::lua::WritePath& file);
  int PlayRecord(const engine::lua::ReadPath& file);
  int StopPlayRecord();
  int GetRecordDuration(const engine::lua::ReadPath& file);

  // --- completion handlers (the SDK calls them; so may the scripts) ---
  void OnEnterRoomComplete(int result, const std::string& error_info);
  void OnExitRoomComplete();
  void OnEndpointsUpdateInfo(int eventID, int count, const std::vector<std::string>& openIdList);
  void OnRecordFileComplete(int code, const std::string& filepath);
  void OnUploadFileComplete(int code, const std::string& filepath, const std::string& fileid);
  void OnSpeechToTextComplete(int code, const std::string& fileid, const std::string& result);
  void OnStreamingSpeechComplete(int code, const std::string& fileid, const std::string& filepath,
                                 const std::string& result);
  void OnDownloadFileComplete(int code, const std::string& filepath, const std::string& fileid);
  void OnPlayFileComplete(int code, const std::string& filepath);

  void Awake() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnDestroy() override;

  static void RegisterType();

 private:
  void Subscribe();
  void Unsubscribe();
};
