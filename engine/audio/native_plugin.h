// NativePlugin: the native code plug-ins that the framework reaches by library and entry-point name,
// as a game reaches the shared libraries shipped beside it. On this platform every plug-in is linked
// into the process; Find looks an entry point up in the table of those built in.
//
//   using Bound = int32_t (*)(int32_t);
//   auto f = reinterpret_cast<Bound>(engine::NativePlugin::Find("speex", "MySPXGetCompressBound"));
//   if (!f) ... the entry point is missing: the caller fails its call with an error
//
// Built in: "speex" (engine/audio/speex_plugin.h). Tests may hide an entry point (Hide) to see how a
// caller copes with a missing one; Reset brings every entry back. Thread-safe.
#pragma once

#include <string>

namespace engine {

class NativePlugin {
 public:
  // The entry point's address, or null when the library or the entry point is unknown (or hidden).
  static void* Find(const std::string& library, const std::string& entry);
  static void Hide(const std::string& library, const std::string& entry);
  static void Reset();
};

}  // namespace engine
