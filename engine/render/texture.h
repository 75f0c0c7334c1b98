// Texture: what every texture kind shares (size, filtering, wrapping). Texture2D holds CPU pixels;
// other kinds (render textures) derive from it too. Nothing is uploaded anywhere: the engine is
// headless, and the pixels are the texture.
#pragma once

#include <cstdint>

#include "engine/core/object.h"

namespace engine {

enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };
enum class TextureWrapMode { Repeat = 0, Clamp = 1, Mirror = 2, MirrorOnce = 3 };

class Texture : public Object {
 public:
  // The most pixels any texture or render target holds (256 MiB of RGBA), whatever its sides; larger
  // sizes are refused (logged) as sides beyond each kind's limit are.
  static constexpr int64_t kMaxPixels = int64_t(8192) * 8192;

  Texture() = default;
  Texture(const Texture&) = default;

  int width() const { return width_; }
  int height() const { return height_; }
  FilterMode filterMode() const { return filter_mode_; }
  void SetFilterMode(FilterMode m) { filter_mode_ = m; }
  // wrapMode is the horizontal (u) wrap; setting it sets both directions. wrapModeV alone may differ.
  TextureWrapMode wrapMode() const { return wrap_mode_; }
  void SetWrapMode(TextureWrapMode m) { wrap_mode_ = wrap_mode_v_ = m; }
  TextureWrapMode wrapModeU() const { return wrap_mode_; }
  TextureWrapMode wrapModeV() const { return wrap_mode_v_; }
  void SetWrapModeV(TextureWrapMode m) { wrap_mode_v_ = m; }
  int anisoLevel() const { return aniso_level_; }
  void SetAnisoLevel(int level) { aniso_level_ = level; }

  // The RGBA pixels (8 bits a channel, bottom row first, width*height*4 bytes), null for a texture
  // without pixels; what drawing samples and writes.
  virtual const uint8_t* pixelData() const { return nullptr; }
  virtual uint8_t* mutablePixelData() { return nullptr; }

 protected:
  int width_ = 0;
  int height_ = 0;
  FilterMode filter_mode_ = FilterMode::Bilinear;
  TextureWrapMode wrap_mode_ = TextureWrapMode::Repeat;
  TextureWrapMode wrap_mode_v_ = TextureWrapMode::Repeat;
  int aniso_level_ = 1;
};

}  // namespace engine
