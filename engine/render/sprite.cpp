/*
 * Cuts a rectangle out of a texture as a sprite and works out its size in world units. Create
 * checks its input before it allocates, so a refused call logs and returns null with no
 * half-filled sprite. The divisor that bounds uses is above zero by then.
 */
#include "engine/render/sprite.h"

#include <cmath>

#include "engine/core/debug.h"

namespace engine {

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, const Rect& rect, Vector2 pivot,
                                       float pixelsPerUnit, Vector4 border) {
  if (!texture) {
    Debug::LogError("Sprite.Create: no texture");
    return nullptr;
  }
  // Needed beside the range tests below, because comparisons with NaN are false and would let it
  // through.
  bool finite = std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height);
  // An empty rect passes, and so does one that ends exactly on the texture's edge.
  if (!finite || rect.x < 0 || rect.y < 0 || rect.width < 0 || rect.height < 0 ||
      rect.xMax() > float(texture->width()) || rect.yMax() > float(texture->height())) {
    Debug::LogError("Sprite.Create: rect (" + std::to_string(rect.x) + ", " + std::to_string(rect.y) + ", " +
                    std::to_string(rect.width) + ", " + std::to_string(rect.height) + ") lies outside the " +
                    std::to_string(texture->width()) + "x" + std::to_string(texture->height()) + " texture " +
                    texture->name());
    return nullptr;
  }
  // Written as a negated test so that NaN is refused too.
  if (!(pixelsPerUnit > 0) || !std::isfinite(pixelsPerUnit)) {
    Debug::LogError("Sprite.Create: pixelsPerUnit must be above 0");
    return nullptr;
  }
  auto s = std::make_shared<Sprite>();
  s->texture_ = std::move(texture);
  s->rect_ = rect;
  s->pivot_ = pivot;
  s->pixels_per_unit_ = pixelsPerUnit;
  s->border_ = border;
  return s;
}

Bounds Sprite::bounds() const {
  Vector2 size(rect_.width / pixels_per_unit_, rect_.height / pixels_per_unit_);
  // The centre is relative to the pivot: a 32x32 rect at 100 pixels per unit with pivot (0, 0) is
  // centred at (0.16, 0.16), and with pivot (0.5, 0.5) at the origin.
  Vector3 center((0.5f - pivot_.x) * size.x, (0.5f - pivot_.y) * size.y, 0);
  return Bounds(center, Vector3(size.x, size.y, 0));
}

}  // namespace engine
