// Sprite: a rectangle of a texture with a pivot and a pixels-per-unit scale, as data.
//
//   auto s = Sprite::Create(tex, Rect(0, 0, 32, 32), Vector2(0.5f, 0.5f), 100);
//
// rect and border are in texture pixels; Create takes the pivot normalised (0..1 over the rect) and
// pivot() answers it in pixels from the rect's bottom-left corner, as engines usually do. bounds is the
// rect in world units around the pivot (size rect/pixelsPerUnit, z size 0). A rect outside the texture
// or pixelsPerUnit <= 0 is refused (null, logged).
#pragma once

#include <memory>

#include "engine/core/object.h"
#include "engine/math/bounds.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "engine/math/vector4.h"
#include "engine/render/texture_2d.h"

namespace engine {

class Sprite final : public Object {
 public:
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, const Rect& rect, Vector2 pivot,
                                        float pixelsPerUnit = 100.0f, Vector4 border = {});

  Sprite() = default;

  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  const Rect& rect() const { return rect_; }
  const Rect& textureRect() const { return rect_; }
  Vector2 pivot() const { return Vector2(pivot_.x * rect_.width, pivot_.y * rect_.height); }
  Vector2 normalizedPivot() const { return pivot_; }
  float pixelsPerUnit() const { return pixels_per_unit_; }
  // left, bottom, right, top, in pixels.
  Vector4 border() const { return border_; }
  Bounds bounds() const;

 private:
  std::shared_ptr<Texture2D> texture_;
  Rect rect_;
  Vector2 pivot_{0.5f, 0.5f};
  float pixels_per_unit_ = 100.0f;
  Vector4 border_;
};

}  // namespace engine
