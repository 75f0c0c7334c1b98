#include "effects/effect_delay_kill.h"

#include "engine/core/game_object.h"
#include "engine/render/renderer.h"

namespace {
constexpr const char* kColor = "_Color";
}

EffectDelayKill::EffectDelayKill() {
  is_loop_ = false;
  auto_play_ = false;
}

EffectDelayKill::EffectDelayKill(const EffectDelayKill& other)
    : EffectMaterialAnimBase(other),
      fade_(other.fade_),
      param_name_(other.param_name_),
      change_ui_color_(other.change_ui_color_),
      destroy_go_(other.destroy_go_) {}

void EffectDelayKill::Awake() {
  is_loop_ = false;
  auto_play_ = false;
}

void EffectDelayKill::Play() {
  if (change_ui_color_) graphic_ = GetComponent<engine::Graphic>();
  use_props_ = GetComponent<engine::Renderer>() != nullptr && param_name_ == kColor;
  remembered_ = false;
  EffectMaterialAnimBase::Play();
  is_killing_ = true;
}

engine::Color EffectDelayKill::ReadColor() {
  if (engine::Graphic* g = graphic_.Get()) return g->color();
  if (use_props_) {
    const engine::MaterialPropertyBlock& block = GetMaterialPropertyBlock();
    if (!block.isEmpty()) {
      const engine::Color c = block.GetColor(param_name_);
      if (!(c == engine::Color(0.0f, 0.0f, 0.0f, 0.0f))) return c.linear();
    }
  }
  if (use_props_) {
    // The block draws over the renderer's materials, so they are only read (no copies made), in linear
    // space: the block is written in gamma space, and the remembered colour written back gives the
    // material's own colour.
    engine::Renderer* r = renderer();
    const size_t slot = material_id_ < 0 ? 0 : size_t(material_id_);
    if (r && slot < r->sharedMaterials().size() && r->sharedMaterials()[slot])
      return r->sharedMaterials()[slot]->GetColor(param_name_).linear();
    return engine::Color(1.0f, 1.0f, 1.0f, 1.0f);
  }
  const auto& mats = GetMats();
  return mats.empty() ? engine::Color(1.0f, 1.0f, 1.0f, 1.0f) : mats.front()->GetColor(param_name_);
}

void EffectDelayKill::WriteColor(const engine::Color& c) {
  if (engine::Graphic* g = graphic_.Get()) {
    g->SetColor(c);
  } else if (use_props_) {
    GetMaterialPropertyBlock().SetColor(param_name_, c.gamma());
    SetMaterialPropertyBlock();
  } else {
    for (const auto& m : GetMats()) m->SetColor(param_name_, c);
  }
}

void EffectDelayKill::SetShown(bool shown) {
  if (engine::Graphic* g = GetComponent<engine::Graphic>()) g->SetEnabled(shown);
  if (engine::Renderer* r = GetComponent<engine::Renderer>()) r->SetEnabled(shown);
}

void EffectDelayKill::Remember() {
  if (engine::Graphic* g = GetComponent<engine::Graphic>())
    is_org_enable_ = g->enabled();
  else if (engine::Renderer* r = GetComponent<engine::Renderer>())
    is_org_enable_ = r->enabled();
  else
    is_org_enable_ = true;
  org_color_ = ReadColor();
  remembered_ = true;
}

void EffectDelayKill::SetAnim(float time, float process) {
  // The clock at its end. A removal of no length starts and ends at clock 0: Play is its start (the clock
  // still runs), its first step the end (the clock has stopped itself at time_).
  const bool at_end = time >= time_ && (time > 0.0f || !is_play_);
  if (!at_end && (time == 0.0f || process <= 0.0f)) {
    Remember();
  } else if (at_end || process >= 1.0f) {
    if (!remembered_) Remember();  // a negative time_ ends in Play itself
    SetShown(false);
    WriteColor(org_color_);
    if (destroy_go_) engine::Object::Destroy(gameObject());
  } else if (fade_) {
    engine::Color c = org_color_;
    c.a *= 1.0f - process;
    WriteColor(c);
  }
}

void EffectDelayKill::Reset() {
  if (!is_killing_) return;
  Stop();
  if (engine::Graphic* g = GetComponent<engine::Graphic>()) g->SetEnabled(is_org_enable_);
  if (engine::Renderer* r = GetComponent<engine::Renderer>()) r->SetEnabled(is_org_enable_);
  WriteColor(org_color_);
  is_killing_ = false;
}
