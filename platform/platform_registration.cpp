#include "platform/platform_registration.h"

// No component types yet: the folder's least forms are plain classes.
void RegisterPlatformTypes() {}
