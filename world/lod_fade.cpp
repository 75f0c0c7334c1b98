/*
 * Shows and hides objects through one replaceable hook, with plain activation or deactivation as
 * the fallback for a direction left unset.
 */
#include "world/lod_fade.h"

#include <utility>

namespace world_lod_fade {

namespace {
Hook& Current() {
  static Hook hook;
  return hook;
}
}  // namespace

void SetHook(Hook hook) { Current() = std::move(hook); }

// Needs both halves, although each fade checks only its own.
bool HasHook() { return Current().fade_in && Current().fade_out; }

void FadeIn(engine::GameObject* go, float seconds) {
  if (!go) return;
  if (Current().fade_in) Current().fade_in(go, seconds);
  else go->SetActive(true);
}

void FadeOut(engine::GameObject* go, float seconds) {
  if (!go) return;
  if (Current().fade_out) Current().fade_out(go, seconds);
  else go->SetActive(false);
}

}  // namespace world_lod_fade
