#include "platform/platform_registration.h"

#include "platform/upload/kup.h"
#include "platform/voice/voice_chat_mgr.h"

void RegisterPlatformTypes() {
  MIROKUP::WebRequest::RegisterType();
  VoiceChatMgr::RegisterType();
}
