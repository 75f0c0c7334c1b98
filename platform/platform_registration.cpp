#include "platform/platform_registration.h"

#include "platform/sdk/sdk_host_app_zelto.h"
#include "platform/upload/kup.h"
#include "platform/voice/voice_chat_mgr.h"

void RegisterPlatformTypes() {
  MIROKUP::WebRequest::RegisterType();
  VoiceChatMgr::RegisterType();
  ZEKSDK::SDKHostAppZelto::RegisterAdapter();
}
