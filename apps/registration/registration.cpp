/*
 * Runs the registration functions of one constant table, in table order and once per process. The
 * names are read from the same table, so the order reported can't drift from the order run.
 */
#include "apps/registration/registration.h"

#include <mutex>

#include "assets/assets_registration.h"
#include "camera/camera_registration.h"
#include "effects/effects_registration.h"
#include "engine/engine_registration.h"
#include "environment/environment_registration.h"
#include "host/host_registration.h"
#include "platform/platform_registration.h"
#include "text/text_registration.h"
#include "timeline/timeline_registration.h"
#include "tween/tween_registration.h"
#include "ui/ui_registration.h"
#include "units/units_registration.h"
#include "world/world_registration.h"

namespace registration {

namespace {

// A plain function pointer carries no state, which lets the table be a compile-time constant.
struct Entry {
  const char* name;
  void (*run)();
};

// Layer order: a folder's types may refer to the ones registered before it.
constexpr Entry kEntries[] = {
    {"engine", &engine::RegisterEngineTypes},
    {"host", &RegisterHostTypes},
    {"assets", &RegisterAssetsTypes},
    {"world", &RegisterWorldTypes},
    {"units", &RegisterUnitsTypes},
    {"camera", &RegisterCameraTypes},
    {"timeline", &RegisterTimelineTypes},
    {"tween", &RegisterTweenTypes},
    {"ui", &RegisterUiTypes},
    {"effects", &RegisterEffectsTypes},
    {"text", &RegisterTextTypes},
    {"environment", &RegisterEnvironmentTypes},
    {"platform", &RegisterPlatformTypes},
};

}  // namespace

void RegisterAllTypes() {
  static std::once_flag once;
  // Callers on other threads wait until the first run ends. If an entry throws, the flag stays
  // unset and the next call starts again from the first entry.
  std::call_once(once, [] {
    for (const auto& e : kEntries) e.run();
  });
}

// Registers nothing, so it may be called before RegisterAllTypes.
std::vector<std::string> EntryNames() {
  std::vector<std::string> names;
  for (const auto& e : kEntries) names.emplace_back(e.name);
  return names;
}

}  // namespace registration
