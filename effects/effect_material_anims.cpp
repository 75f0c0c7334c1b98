/*
 * Turns the progress given to SetAnim into a colour, a float, a sheet cell or a texture shift. The
 * classes that can draw on interface components look them up in Play, before the base Play, since
 * that may already make the first step. SetAnim then writes to one kind of target: the interface
 * component when there is one, else the property block where it is supported, else the materials.
 */
#include "effects/effect_material_anims.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/math/mathf.h"
#include "engine/render/shader.h"

using engine::Color;
using engine::Vector2;

namespace {
constexpr const char* kColor = "_Color";
constexpr const char* kMainTex = "_MainTex";
}  // namespace

// The graphic, use_props_ and param_id_ are not copied: the copy's own Play finds them, so it does
// not colour the original's graphic.
EffectColorAnim::EffectColorAnim(const EffectColorAnim& other)
    : EffectMaterialAnimBase(other),
      param_name_(other.param_name_),
      color_(other.color_),
      use_hdr_(other.use_hdr_),
      hdr_color_mult_(other.hdr_color_mult_),
      hdr_alpha_mult_(other.hdr_alpha_mult_),
      change_ui_color_(other.change_ui_color_) {}

void EffectColorAnim::Play() {
  if (change_ui_color_) graphic_ = GetComponent<engine::Graphic>();
  use_props_ = GetComponent<engine::Renderer>() != nullptr && param_name_ == kColor;
  // Resolved once per Play, so a param_name_ changed while playing takes effect at the next Play.
  param_id_ = engine::Shader::PropertyToID(param_name_);
  EffectMaterialAnimBase::Play();
}

Color EffectColorAnim::ColorAt(float process) const {
  Color c = color_.Evaluate(process);
  if (use_hdr_) {
    c = Color(c.r * hdr_color_mult_.r, c.g * hdr_color_mult_.g, c.b * hdr_color_mult_.b, c.a * hdr_color_mult_.a);
    // Alpha is scaled twice: 1 with both alpha factors at 0.5 ends at 0.25.
    c.a *= hdr_alpha_mult_;
  }
  return c;
}

void EffectColorAnim::SetAnim(float, float process) {
  const Color c = ColorAt(process);
  if (engine::Graphic* g = graphic_.Get()) {
    g->SetColor(c);
  } else if (use_props_) {
    // Only the block gets the gamma conversion; graphics and materials take the colour as it is.
    GetMaterialPropertyBlock().SetColor(param_id_, c.gamma());
    SetMaterialPropertyBlock();
  } else {
    for (const auto& m : GetMats()) m->SetColor(param_id_, c);
  }
}

void EffectMaterialAnim::SetAnim(float, float process) {
  const float v = engine::Mathf::Lerp(start_float_, end_float_, process);
  // There is no interface or property block route here, so the object's materials themselves are
  // changed.
  for (const auto& m : GetMats()) m->SetFloat(param_name_, v);
}

EffectSpriteAnim::EffectSpriteAnim(const EffectSpriteAnim& other)
    : EffectMaterialAnimBase(other),
      param_name_(other.param_name_),
      x_count_(other.x_count_),
      y_count_(other.y_count_),
      support_ui_(other.support_ui_) {}

void EffectSpriteAnim::Play() {
  if (support_ui_) image_ = GetComponent<engine::RawImage>();
  EffectMaterialAnimBase::Play();
}

engine::Rect EffectSpriteAnim::CellAt(float process) const {
  const float rows = float(y_count_), cols = float(x_count_);
  // r is the row counted from the top, while texture y counts from the bottom, hence rows - r - 1
  // below. On a sheet of 4 columns and 2 rows, progress 0.7 gives 1.4: row 1, and 0.4 * 4 floors
  // to column 1, so the offset is (0.25, 0) and the size (0.25, 0.5).
  const float r = std::floor(rows * process);
  return engine::Rect(std::floor((rows * process - r) * cols) / cols, (rows - r - 1.0f) / rows, 1.0f / cols, 1.0f / rows);
}

void EffectSpriteAnim::SetAnim(float, float process) {
  // A sheet without cells has nothing to show (and would divide by zero).
  if (x_count_ <= 0 || y_count_ <= 0) return;
  const engine::Rect cell = CellAt(process);
  if (engine::RawImage* image = image_.Get()) {
    image->SetUVRect(cell);
    return;
  }
  for (const auto& m : GetMats()) {
    m->SetTextureOffset(param_name_, Vector2(cell.x, cell.y));
    m->SetTextureScale(param_name_, Vector2(cell.width, cell.height));
  }
}

EffectUVAnim::EffectUVAnim(const EffectUVAnim& other)
    : EffectMaterialAnimBase(other),
      param_name_(other.param_name_),
      start_scale_(other.start_scale_),
      start_offset_(other.start_offset_),
      end_scale_(other.end_scale_),
      end_offset_(other.end_offset_),
      support_ui_(other.support_ui_) {}

void EffectUVAnim::Play() {
  // A UV rectangle carries no property name, so the interface targets serve the main texture only.
  if (support_ui_ && param_name_ == kMainTex) {
    image_ = GetComponent<engine::RawImage>();
    if (!image_) ui_mesh_renderer_ = GetComponent<UIMeshRenderer>();
  }
  use_props_ = GetComponent<engine::Renderer>() != nullptr && param_name_ == kMainTex;
  // The block takes scale and offset as one vector under the "_ST" name; materials take them
  // separately under the texture's own name.
  param_id_ = engine::Shader::PropertyToID(use_props_ ? std::string("_MainTex_ST") : param_name_);
  EffectMaterialAnimBase::Play();
}

void EffectUVAnim::SetAnim(float, float process) {
  const Vector2 offset = Vector2::Lerp(start_offset_, end_offset_, process);
  const Vector2 scale = Vector2::Lerp(start_scale_, end_scale_, process);
  if (engine::RawImage* image = image_.Get()) {
    image->SetUVRect(engine::Rect(offset.x, offset.y, scale.x, scale.y));
  } else if (UIMeshRenderer* mesh = ui_mesh_renderer_.Get()) {
    mesh->SetUVRect(engine::Rect(offset.x, offset.y, scale.x, scale.y));
  } else if (use_props_) {
    // Scale comes first here, the reverse of the rectangles above. With the default values,
    // progress 0.5 gives (1, 1, 0.5, 0) here and the rectangle (0.5, 0, 1, 1) there.
    GetMaterialPropertyBlock().SetVector(param_id_, engine::Vector4(scale.x, scale.y, offset.x, offset.y));
    SetMaterialPropertyBlock();
  } else {
    // use_props_ is false here, so the id was made from param_name_ itself and leads back to the
    // texture's name.
    const std::string& name = engine::Shader::IDToProperty(param_id_);
    for (const auto& m : GetMats()) {
      m->SetTextureOffset(name, offset);
      m->SetTextureScale(name, scale);
    }
  }
}
