// RawImage: an interface graphic that shows a whole texture (or the part uvRect names), one quad over the
// rect with UVs from uvRect ((0, 0, 1, 1) on a new raw image; repeats outside 0..1 are allowed). Without
// a texture it shows the white texture. preferred size: the texture's size times uvRect's size.
// A NaN in uvRect is refused (logged).
#pragma once

#include <memory>

#include "engine/gui/graphic.h"
#include "engine/gui/layout.h"

namespace engine {

class RawImage : public MaskableGraphic, public LayoutElementSource {
 public:
  RawImage() = default;
  RawImage(const RawImage& other) = default;

  const std::shared_ptr<Texture>& texture() const { return texture_; }
  void SetTexture(std::shared_ptr<Texture> t);
  Rect uvRect() const { return uv_rect_; }
  void SetUVRect(const Rect& r);

  float minWidth() const override { return 0; }
  float preferredWidth() const override;
  float flexibleWidth() const override { return -1; }
  float minHeight() const override { return 0; }
  float preferredHeight() const override;
  float flexibleHeight() const override { return -1; }
  int layoutPriority() const override { return 0; }

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;
  std::shared_ptr<Texture> OwnTexture() const override { return texture_ ? texture_ : Graphic::OwnTexture(); }

 private:
  std::shared_ptr<Texture> texture_;
  Rect uv_rect_{0, 0, 1, 1};
};

}  // namespace engine
