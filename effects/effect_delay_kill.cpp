#include "effects/effect_delay_kill.h"

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/math/mathf.h"
#include "engine/render/renderer.h"

namespace {
constexpr const char* kColor = "_Color";
}

void EffectDelayKill::Play() {
  if (!playing_ && !finished_) {
    // The colour seen at the start is what the end gives back.
    has_org_color_ = false;
    if (auto* r = GetComponent<engine::Renderer>(); fade_ && r && r->sharedMaterial()) {
      org_color_ = r->sharedMaterial()->GetColor(kColor);
      has_org_color_ = true;
    }
  }
  playing_ = true;
  finished_ = false;
  elapsed_ = 0.0f;
}

void EffectDelayKill::Reset() {
  const bool ran = playing_ || finished_;
  playing_ = false;
  finished_ = false;
  elapsed_ = 0.0f;
  if (!ran) return;
  RestoreColor();
  if (auto* r = GetComponent<engine::Renderer>()) r->SetEnabled(true);
}

float EffectDelayKill::progress() const {
  return time_ > 0.0f ? engine::Mathf::Clamp01(elapsed_ / time_) : 1.0f;
}

void EffectDelayKill::ApplyFade() {
  if (!fade_ || !has_org_color_) return;
  auto* r = GetComponent<engine::Renderer>();
  if (!r) return;
  auto m = r->material();
  if (!m) return;
  engine::Color c = org_color_;
  c.a *= 1.0f - progress();
  m->SetColor(kColor, c);
}

void EffectDelayKill::RestoreColor() {
  if (!has_org_color_) return;
  auto* r = GetComponent<engine::Renderer>();
  if (!r || !r->sharedMaterial()) return;
  r->sharedMaterial()->SetColor(kColor, org_color_);
}

void EffectDelayKill::Update() {
  if (!playing_) return;
  elapsed_ += engine::Time::deltaTime();
  if (progress() < 1.0f && elapsed_ < time_) {
    ApplyFade();
    return;
  }
  playing_ = false;
  finished_ = true;
  if (auto* r = GetComponent<engine::Renderer>()) {
    r->SetEnabled(false);
    RestoreColor();
  }
  if (destroy_go_) engine::Object::Destroy(gameObject());
}
