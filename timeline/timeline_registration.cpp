#include "timeline/timeline_registration.h"

// No component types yet: the folder's least forms are plain classes.
void RegisterTimelineTypes() {}
