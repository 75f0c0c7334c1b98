// Image: the interface graphic that shows a sprite, whole, sliced, tiled or partly filled.
//
//   auto* bar = go->AddComponent<engine::Image>();
//   bar->SetType(engine::Image::Type::Filled);
//   bar->SetFillAmount(0.25f);        // a quarter of the bar shows
//
// Meshes (rebuilt in the Render phase, graphic.h), in the rect, vertex colour = tint, UVs inside the
// sprite's part of its texture (0..1 without a sprite):
//   Simple  one quad (with preserveAspect: the largest rect of the sprite's aspect, centred in the rect);
//   Sliced  nine quads from the sprite's border (left, bottom, right, top pixels, divided by the sprite's
//           pixels per unit over the canvas's reference pixels per unit, times pixelsPerUnitMultiplier);
//           fillCenter false leaves the middle out; borders larger than the rect shrink in proportion;
//           a sprite without border is drawn Simple;
//   Tiled   quads of the sprite's size (its inner part when it has a border) repeated from the bottom-left
//           corner, the last row and column cut (their UVs cut alike);
//   Filled  Horizontal / Vertical: the quad shortened to fillAmount from the origin side; Radial90/180/360:
//           a fan from the corner / edge middle / centre over fillAmount of the quarter, half or full turn
//           from the origin (clockwise: from the origin side turning clockwise). fillAmount 0: no vertices.
// preferredWidth/Height are the sprite's size in canvas units (0 without a sprite); min 0, flexible unset.
//
// Rules (as interface programmers know them):
//   - fillAmount is 1 on a new image and is clamped to [0, 1] on set (a NaN is kept as given, like
//     Mathf.Clamp01); it only changes what shows when type is Filled, but is stored whatever the type.
//   - type Simple, fillMethod Radial360, fillOrigin 0 (its meaning depends on the method: the Origin*
//     enumerations below), fillClockwise true on a new image. fillOrigin is stored as given.
//   - The colour (Graphic) is white on a new image.
// Registered for object templates and scenes as "Image" (gui_types.h).
#pragma once

#include <cstdint>

#include <memory>

#include "engine/gui/graphic.h"
#include "engine/gui/layout.h"

namespace engine {

class Sprite;

// The texture rectangle of a sprite in texture coordinates (xMin, yMin, xMax, yMax); (0, 0, 1, 1) without
// a sprite or a texture.
Vector4 OuterUV(const Sprite* s);

class Image : public MaskableGraphic, public LayoutElementSource {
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

  const std::shared_ptr<Sprite>& sprite() const { return sprite_; }
  void SetSprite(std::shared_ptr<Sprite> s);
  bool preserveAspect() const { return preserve_aspect_; }
  void SetPreserveAspect(bool v);
  bool fillCenter() const { return fill_center_; }
  void SetFillCenter(bool v);
  float pixelsPerUnitMultiplier() const { return ppu_multiplier_; }
  // At least 0.01 (smaller or NaN refused, logged).
  void SetPixelsPerUnitMultiplier(float v);
  bool hasBorder() const;
  // Sprite pixels per canvas unit.
  float pixelsPerUnit() const;

  float minWidth() const override { return 0; }
  float preferredWidth() const override;
  float flexibleWidth() const override { return -1; }
  float minHeight() const override { return 0; }
  float preferredHeight() const override;
  float flexibleHeight() const override { return -1; }
  int layoutPriority() const override { return 0; }

  Type type() const { return type_; }
  void SetType(Type t);
  FillMethod fillMethod() const { return fill_method_; }
  void SetFillMethod(FillMethod m);
  int32_t fillOrigin() const { return fill_origin_; }
  void SetFillOrigin(int32_t origin);
  bool fillClockwise() const { return fill_clockwise_; }
  void SetFillClockwise(bool v);
  float fillAmount() const { return fill_amount_; }
  void SetFillAmount(float amount);

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;
  std::shared_ptr<Texture> OwnTexture() const override;

 private:
  void Simple(VertexHelper& vh, const Rect& r, const Vector4& uv) const;
  void Sliced(VertexHelper& vh, const Rect& r) const;
  void Tiled(VertexHelper& vh, const Rect& r) const;
  void Filled(VertexHelper& vh, const Rect& r, const Vector4& uv) const;

  std::shared_ptr<Sprite> sprite_;
  bool preserve_aspect_ = false;
  bool fill_center_ = true;
  float ppu_multiplier_ = 1.0f;
  Type type_ = Type::Simple;
  FillMethod fill_method_ = FillMethod::Radial360;
  int32_t fill_origin_ = 0;
  bool fill_clockwise_ = true;
  float fill_amount_ = 1.0f;
};

}  // namespace engine
