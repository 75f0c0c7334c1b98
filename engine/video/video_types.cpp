/*
 * Registers the player under its type name and binds its designer fields to the public setters, so
 * loaded values get the same clamping and resets as direct calls. The once_flag keeps repeated or
 * concurrent calls from registering twice.
 */
#include "engine/video/video_types.h"

#include <mutex>
#include <string>

#include "engine/content/component_fields.h"
#include "engine/video/video_player.h"

namespace engine {

void RegisterVideoTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    using field_io::Setter;
    using VP = VideoPlayer;
    ComponentRegistry::Register<VP>("VideoPlayer");
    ComponentFields::Register<VP>("VideoPlayer")
        .Custom("url", Setter<VP, std::string, &VP::SetUrl>())
        .Custom("length", Setter<VP, double, &VP::SetLength>())
        .Custom("isLooping", Setter<VP, bool, &VP::SetLooping>())
        .Custom("playOnAwake", Setter<VP, bool, &VP::SetPlayOnAwake>())
        .Custom("timeUpdateMode", field_io::EnumSetter<VP, VP::TimeUpdateMode, &VP::SetTimeUpdateMode, 0, 1>());
  });
}

}  // namespace engine
