/*
 * Each SetAnim turns the progress into one value of the object and writes it. Fade, rotation and
 * scale set the value outright, while position adds only the change since the previous call.
 */
#include "effects/effect_transform_anims.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/math/quaternion.h"

using engine::Vector3;

EffectCanvasFadeAnim::EffectCanvasFadeAnim(const EffectCanvasFadeAnim& other)
    : EffectAnimBase(other), start_fade_(other.start_fade_), end_fade_(other.end_fade_) {}

void EffectCanvasFadeAnim::Awake() { canvas_group = GetComponent<engine::CanvasGroup>(); }

void EffectCanvasFadeAnim::SetAnim(float, float process) {
  if (engine::CanvasGroup* g = canvas_group.Get()) g->SetAlpha(engine::Mathf::Lerp(start_fade_, end_fade_, process));
}

void EffectPositionAnim::SetAnim(float, float process) {
  const Vector3 v = Vector3::Lerp(start_posotion_, end_posotion_, process);
  engine::Transform* t = CachedTransform();
  if (!t) return;
  // From progress 0.25 to 0.5 with the default ends, x grows by 0.25, and moves made by other code
  // in between are kept.
  t->SetLocalPosition(t->localPosition() + (v - last_pos));
  last_pos = v;
}

void EffectRotationAnim::SetAnim(float, float process) {
  if (engine::Transform* t = CachedTransform())
    t->SetLocalRotation(engine::Quaternion::Euler(Vector3::Lerp(start_rotation_, end_rotation_, process)));
}

// Scaling from this stored value keeps repeated SetAnim calls from compounding.
void EffectScaleAnim::Awake() { base_sacle = transform()->localScale(); }

void EffectScaleAnim::SetAnim(float, float process) {
  if (engine::Transform* t = CachedTransform())
    t->SetLocalScale(Vector3::Scale(base_sacle, Vector3::Lerp(start_scale_, end_scale_, process)));
}
