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
// completion with -1 and empty texts before it returns. A failed room entry still raises "OnEnterRoom"
// (the scripts check IsRoomEntered).
//
// Application pause: leaves the room (and polls once) and pauses the SDK; resume resumes it, without
// entering again. Destruction: leaves the room and logs out, so later completions reach nobody.
// GetAuthBuffer throws std::invalid_argument for an app id that is not a decimal 32-bit integer.
// Main thread only.
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"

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
  int BeginRecord(const std::string& filepath);
  int BeginStreamRecord(const std::string& filepath, const std::string& language);
  // BeginRecord / BeginStreamRecord of a path the scripts' folders rule refused (`why`): the SDK is not
  // asked; the start fails in its own form, the SDK's bad-parameter code and the failed completion at
  // once, with a warning line naming the call and the cause.
  int RefuseRecord(const std::string& why);
  int RefuseStreamRecord(const std::string& why);
  int StopRecord();
  int CancelRecord();
  int UploadRecord(const std::string& filepath);
  int ConvertText(const std::string& fileId, const std::string& language);
  int DownloadRecord(const std::string& fileId, const std::string& filepath);
  int PlayRecord(const std::string& filepath);
  int StopPlayRecord();
  int GetRecordDuration(const std::string& filepath);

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
