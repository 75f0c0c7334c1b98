/*
 * Draws a texture as a single quad over the graphic's rect, and marks the graphic dirty when the
 * texture or the UV rect changes.
 */
#include "engine/gui/raw_image.h"

#include <cmath>

#include "engine/core/debug.h"
#include "engine/render/texture.h"

namespace engine {

void RawImage::SetTexture(std::shared_ptr<Texture> t) {
  // Compares the pointers, so setting the same texture again costs no rebuild.
  if (t == texture_) return;
  texture_ = std::move(t);
  SetAllDirty();
}

void RawImage::SetUVRect(const Rect& r) {
  if (std::isnan(r.x) || std::isnan(r.y) || std::isnan(r.width) || std::isnan(r.height)) {
    Debug::LogError("RawImage.uvRect: a NaN is refused");
    return;
  }
  uv_rect_ = r;
  SetVerticesDirty();
}

// A texture 256 wide with a UV width of 0.5 prefers 128.
float RawImage::preferredWidth() const { return texture_ ? static_cast<float>(texture_->width()) * uv_rect_.width : 0.0f; }
float RawImage::preferredHeight() const {
  return texture_ ? static_cast<float>(texture_->height()) * uv_rect_.height : 0.0f;
}

void RawImage::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  const Rect r = GetPixelAdjustedRect();
  const Color32 c = vertexColor();
  const Rect uv = uv_rect_;
  // Corners run bottom-left, top-left, top-right, bottom-right; the two triangles share the
  // diagonal from 0 to 2.
  vh.AddVert(Vector3(r.xMin(), r.yMin(), 0), c, Vector2(uv.xMin(), uv.yMin()));
  vh.AddVert(Vector3(r.xMin(), r.yMax(), 0), c, Vector2(uv.xMin(), uv.yMax()));
  vh.AddVert(Vector3(r.xMax(), r.yMax(), 0), c, Vector2(uv.xMax(), uv.yMax()));
  vh.AddVert(Vector3(r.xMax(), r.yMin(), 0), c, Vector2(uv.xMax(), uv.yMin()));
  vh.AddTriangle(0, 1, 2);
  vh.AddTriangle(2, 3, 0);
}

}  // namespace engine
