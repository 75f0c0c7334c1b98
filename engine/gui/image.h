// Image: the interface graphic that shows a sprite, whole, sliced, tiled or partly filled.
//
//   auto* bar = go->AddComponent<engine::Image>();
//   bar->SetType(engine::Image::Type::Filled);
//   bar->SetFillAmount(0.25f);        // a quarter of the bar shows
//
// Rules (as interface programmers know them):
//   - fillAmount is 1 on a new image and is clamped to [0, 1] on set (a NaN is kept as given, like
//     Mathf.Clamp01); it only changes what shows when type is Filled, but is stored whatever the type.
//   - type Simple, fillMethod Radial360, fillOrigin 0 (its meaning depends on the method: the Origin*
//     enumerations below), fillClockwise true on a new image. fillOrigin is stored as given.
//   - The colour (Graphic) is white on a new image.
// Nothing is drawn headless: the values are stored for what reads them (tweens, scripts, later the mesh
// the graphic builds). Registered for object templates and scenes as "Image" (gui_types.h).
#pragma once

#include <cstdint>

#include "engine/gui/graphic.h"

namespace engine {

class Image : public Graphic {
 public:
  enum class Type : int32_t { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
  enum class FillMethod : int32_t { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
  // fillOrigin values per method.
  enum class OriginHorizontal : int32_t { Left = 0, Right = 1 };
  enum class OriginVertical : int32_t { Bottom = 0, Top = 1 };
  enum class Origin90 : int32_t { BottomLeft = 0, TopLeft = 1, TopRight = 2, BottomRight = 3 };
  enum class Origin180 : int32_t { Bottom = 0, Left = 1, Top = 2, Right = 3 };
  enum class Origin360 : int32_t { Bottom = 0, Right = 1, Top = 2, Left = 3 };

  Image() = default;
  Image(const Image& other) = default;

  Type type() const { return type_; }
  void SetType(Type t) { type_ = t; }
  FillMethod fillMethod() const { return fill_method_; }
  void SetFillMethod(FillMethod m) { fill_method_ = m; }
  int32_t fillOrigin() const { return fill_origin_; }
  void SetFillOrigin(int32_t origin) { fill_origin_ = origin; }
  bool fillClockwise() const { return fill_clockwise_; }
  void SetFillClockwise(bool v) { fill_clockwise_ = v; }
  float fillAmount() const { return fill_amount_; }
  void SetFillAmount(float amount);

 private:
  Type type_ = Type::Simple;
  FillMethod fill_method_ = FillMethod::Radial360;
  int32_t fill_origin_ = 0;
  bool fill_clockwise_ = true;
  float fill_amount_ = 1.0f;
};

}  // namespace engine
