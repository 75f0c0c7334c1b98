#include "platform/platform_registration.h"

#include "platform/upload/kup.h"

void RegisterPlatformTypes() { MIROKUP::WebRequest::RegisterType(); }
