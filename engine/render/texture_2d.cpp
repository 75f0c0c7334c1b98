/*
 * Keeps a texture as a byte buffer of four channels and reads, writes, resizes, decodes and
 * encodes it. Reinitialize sets the size and the buffer together, and the index arithmetic
 * elsewhere relies on the two agreeing. The SetPixel forms and ReadPixels write through Store,
 * which applies the declared format, after they have dropped coordinates outside the texture.
 * LoadImage copies whole rows instead and picks a format that suits them. Block operations share
 * ClipBlock to find the part that lies inside.
 */
#include "engine/render/texture_2d.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>

#include "engine/core/debug.h"
#include "engine/render/graphics.h"
#include "engine/render/render_texture.h"

namespace engine {

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain) {
  format_ = format;
  mip_chain_ = mipChain;
  // A constructor can't return failure, so a refused size leaves an empty 0x0 texture, which the
  // other methods accept.
  if (!Reinitialize(width, height)) Reinitialize(0, 0);
}

bool Texture2D::Reinitialize(int width, int height) {
  // The product is taken in 64 bits, and both limits matter: 16384x4096 is exactly kMaxPixels and
  // passes, while 16384x8192 has allowed sides but too many pixels.
  if (width < 0 || height < 0 || width > kMaxImageSize || height > kMaxImageSize || int64_t(width) * height > kMaxPixels) {
    Debug::LogError("Texture2D.Reinitialize: bad size " + std::to_string(width) + "x" + std::to_string(height));
    return false;
  }
  width_ = width;
  height_ = height;
  // assign overwrites the old contents as well, so nothing survives a resize, even one to the same
  // size.
  pixels_.assign(size_t(width) * size_t(height) * 4, 0);
  int m = 1;
  // Counts the halvings of the longer side down to 1: 64x32 gives 7 levels, and an empty texture
  // 1. Just the number is kept, with no storage for smaller levels.
  for (int s = std::max(width, height); s > 1; s /= 2) ++m;
  mip_count_ = m;
  return true;
}

bool Texture2D::Reinitialize(int width, int height, TextureFormat format, bool mipChain) {
  // The format and mip flag change after the size is accepted, so a refusal leaves the texture as
  // it was.
  if (!Reinitialize(width, height)) return false;
  format_ = format;
  mip_chain_ = mipChain;
  return true;
}

int Texture2D::WrapCoord(int v, int size) const {
  if (size <= 0) return 0;
  switch (wrap_mode_) {
    case TextureWrapMode::Repeat: {
      int m = v % size;
      // The remainder takes the sign of v in C++: for size 4, v = -1 gives -1, which becomes 3.
      return m < 0 ? m + size : m;
    }
    case TextureWrapMode::Mirror: {
      int period = 2 * size;
      int m = v % period;
      if (m < 0) m += period;
      // The second half of the period runs backwards, so edge pixels appear twice: for size 4, v =
      // 3 and v = 4 both give 3, and v = -1 becomes 7 and then 0.
      return m < size ? m : period - 1 - m;
    }
    // Clamp and MirrorOnce both end up here.
    default: return v < 0 ? 0 : (v >= size ? size - 1 : v);
  }
}

Color Texture2D::GetPixel(int x, int y) const {
  if (width_ == 0 || height_ == 0) return Color(0, 0, 0, 0);
  x = WrapCoord(x, width_);
  y = WrapCoord(y, height_);
  const uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
  return Color(Color32(p[0], p[1], p[2], p[3]));
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
  if (width_ == 0 || height_ == 0 || !std::isfinite(u) || !std::isfinite(v)) return Color(0, 0, 0, 0);
  // Pixel centres lie at half coordinates, hence the -0.5: at width 4, u = 0.125 hits pixel 0
  // exactly, and u = 0.5 gives 1.5, an even mix of pixels 1 and 2.
  float fx = u * width_ - 0.5f, fy = v * height_ - 0.5f;
  float x0f = std::floor(fx), y0f = std::floor(fy);
  float tx = fx - x0f, ty = fy - y0f;
  // Keep the integer coordinates in range before converting (very large u or v).
  auto to_int = [](float f) { return int(std::fmax(-1e8f, std::fmin(1e8f, f))); };
  // The limit of 1e8 also leaves room for the + 1 below. Neighbours beyond the edge are resolved
  // by GetPixel's wrapping.
  int x0 = to_int(x0f), y0 = to_int(y0f);
  Color a = Color::LerpUnclamped(GetPixel(x0, y0), GetPixel(x0 + 1, y0), tx);
  Color b = Color::LerpUnclamped(GetPixel(x0, y0 + 1), GetPixel(x0 + 1, y0 + 1), tx);
  return Color::LerpUnclamped(a, b, ty);
}

// Does no bounds check: callers must pass coordinates inside the texture. Channels that the format
// lacks are forced to 255 here, so readers can take the bytes as they are without looking at the
// format.
void Texture2D::Store(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
  switch (format_) {
    case TextureFormat::RGB24: a = 255; break;
    case TextureFormat::Alpha8: r = g = b = 255; break;
    default: break;
  }
  p[0] = r;
  p[1] = g;
  p[2] = b;
  p[3] = a;
}

void Texture2D::SetPixel(int x, int y, const Color& c) {
  // Writes don't wrap as GetPixel does.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Color32 c32(c);
  Store(x, y, c32.r, c32.g, c32.b, c32.a);
}

std::vector<Color> Texture2D::GetPixels() const {
  std::vector<Color> out;
  // Checked before the reserve, so an oversized read allocates nothing. GetPixels32 has no such
  // limit.
  if (int64_t(width_) * height_ > kMaxBlockPixels) {
    Debug::LogError("Texture2D.GetPixels: the " + std::to_string(width_) + "x" + std::to_string(height_) +
                    " texture is more than the " + std::to_string(kMaxBlockPixels) + " pixels a read may take");
    return out;
  }
  out.reserve(size_t(width_) * size_t(height_));
  for (size_t i = 0; i + 3 < pixels_.size(); i += 4)
    out.push_back(Color(Color32(pixels_[i], pixels_[i + 1], pixels_[i + 2], pixels_[i + 3])));
  return out;
}

std::vector<Color32> Texture2D::GetPixels32() const {
  std::vector<Color32> out;
  out.reserve(size_t(width_) * size_t(height_));
  for (size_t i = 0; i + 3 < pixels_.size(); i += 4)
    out.emplace_back(pixels_[i], pixels_[i + 1], pixels_[i + 2], pixels_[i + 3]);
  return out;
}

bool Texture2D::SetPixels(const std::vector<Color>& colors) {
  // This also protects the loop's division: a texture of width 0 accepts just an empty list, so
  // the loop never runs.
  if (colors.size() != size_t(width_) * size_t(height_)) {
    Debug::LogError("Texture2D.SetPixels: " + std::to_string(colors.size()) + " colours for a " +
                    std::to_string(width_) + "x" + std::to_string(height_) + " texture");
    return false;
  }
  for (size_t i = 0; i < colors.size(); ++i) {
    Color32 c(colors[i]);
    // Index i counts along rows from the bottom: at width 64, i = 70 is pixel (6, 1).
    Store(int(i % size_t(width_)), int(i / size_t(width_)), c.r, c.g, c.b, c.a);
  }
  return true;
}

bool Texture2D::SetPixels32(const std::vector<Color32>& colors) {
  // As in SetPixels, an exact count keeps each index in range and the width non-zero inside the
  // loop.
  if (colors.size() != size_t(width_) * size_t(height_)) {
    Debug::LogError("Texture2D.SetPixels32: " + std::to_string(colors.size()) + " colours for a " +
                    std::to_string(width_) + "x" + std::to_string(height_) + " texture");
    return false;
  }
  for (size_t i = 0; i < colors.size(); ++i)
    Store(int(i % size_t(width_)), int(i / size_t(width_)), colors[i].r, colors[i].g, colors[i].b, colors[i].a);
  return true;
}

namespace {
// The part of a w x h block at (x, y) inside a width x height texture; false when the block was not wholly inside.
bool ClipBlock(int width, int height, int x, int y, int w, int h, int* x0, int* y0, int* x1, int* y1) {
  *x0 = std::max(x, 0);
  *y0 = std::max(y, 0);
  *x1 = int(std::min<int64_t>(int64_t(x) + w, width));
  *y1 = int(std::min<int64_t>(int64_t(y) + h, height));
  // The ends are exclusive. In a texture 8 wide, a block at x = 6 with w = 4 gives 6..8 and false.
  // One at x = 10 gives a start of 10 and an end of 8, so the callers' loops do nothing. The sums
  // are 64-bit because x + w may exceed int.
  return *x0 == x && *y0 == y && int64_t(*x1) == int64_t(x) + w && int64_t(*y1) == int64_t(y) + h;
}

std::string BlockText(int x, int y, int w, int h) {
  return std::to_string(w) + "x" + std::to_string(h) + " at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}
}  // namespace

std::vector<Color> Texture2D::GetPixels(int x, int y, int blockWidth, int blockHeight) const {
  // Bounding the product here also bounds the allocation below.
  if (blockWidth <= 0 || blockHeight <= 0 || int64_t(blockWidth) * blockHeight > kMaxBlockPixels) {
    Debug::LogError("Texture2D.GetPixels: bad block size " + BlockText(x, y, blockWidth, blockHeight));
    return {};
  }
  // Filled with clear first, so entries for pixels outside the texture keep that value and the
  // result has its full size.
  std::vector<Color> out(size_t(blockWidth) * size_t(blockHeight), Color(0, 0, 0, 0));
  int x0, y0, x1, y1;
  if (!ClipBlock(width_, height_, x, y, blockWidth, blockHeight, &x0, &y0, &x1, &y1))
    Debug::LogError("Texture2D.GetPixels: block " + BlockText(x, y, blockWidth, blockHeight) + " is partly outside the " +
                    std::to_string(width_) + "x" + std::to_string(height_) + " texture; only the inside is read");
  for (int py = y0; py < y1; ++py)
    for (int px = x0; px < x1; ++px) {
      const uint8_t* p = &pixels_[(size_t(py) * size_t(width_) + size_t(px)) * 4];
      // Indexed from the requested corner, not the clipped one: for a block at x = -2, texture
      // column 0 lands in block column 2.
      out[size_t(py - y) * size_t(blockWidth) + size_t(px - x)] = Color(Color32(p[0], p[1], p[2], p[3]));
    }
  return out;
}

bool Texture2D::SetPixels(int x, int y, int blockWidth, int blockHeight, const std::vector<Color>& colors) {
  // The signs are tested first, since a negative size cast to size_t would become huge.
  if (blockWidth <= 0 || blockHeight <= 0 || colors.size() != size_t(blockWidth) * size_t(blockHeight)) {
    Debug::LogError("Texture2D.SetPixels: " + std::to_string(colors.size()) + " colours for a block of " +
                    BlockText(x, y, blockWidth, blockHeight));
    return false;
  }
  int x0, y0, x1, y1;
  if (!ClipBlock(width_, height_, x, y, blockWidth, blockHeight, &x0, &y0, &x1, &y1))
    Debug::LogError("Texture2D.SetPixels: block " + BlockText(x, y, blockWidth, blockHeight) + " is partly outside the " +
                    std::to_string(width_) + "x" + std::to_string(height_) + " texture; only the inside is written");
  for (int py = y0; py < y1; ++py)
    for (int px = x0; px < x1; ++px) {
      // Colours for pixels outside are skipped, but still count in the index, so the rest stay in
      // place.
      Color32 c(colors[size_t(py - y) * size_t(blockWidth) + size_t(px - x)]);
      Store(px, py, c.r, c.g, c.b, c.a);
    }
  return true;
}

void Texture2D::ReadPixels(const Rect& source, int destX, int destY, bool recalculateMipMaps) {
  (void)recalculateMipMaps;
  std::shared_ptr<RenderTexture> src = RenderTexture::active();
  // The screen buffer is a fallback for when no render texture is active. Either may lack pixels,
  // which the next test catches.
  if (!src) src = Graphics::screenBuffer();
  if (!src || !src->pixelData()) {
    Debug::LogError("Texture2D.ReadPixels: nothing to read from");
    return;
  }
  // NaN must be stopped here: the fmax and fmin below would turn it into a limit value and not an
  // error.
  if (!std::isfinite(source.x) || !std::isfinite(source.y) || !std::isfinite(source.width) ||
      !std::isfinite(source.height)) {
    Debug::LogError("Texture2D.ReadPixels: bad source rectangle");
    return;
  }
  // Clamped before they are converted (no float outside int's range reaches a cast); what lies that
  // far out is outside every texture anyway.
  auto to_int = [](float f) { return int(std::fmax(-1073741824.0f, std::fmin(1073741824.0f, std::floor(f)))); };
  const int sx = to_int(source.x), sy = to_int(source.y);
  // Sizes are floored as well, so a width of 10.7 copies 10 columns and one below 1 copies
  // nothing. The cap is far above this texture's largest side, 16384.
  const int w = std::min(to_int(source.width), 65536), h = std::min(to_int(source.height), 65536);
  if (w <= 0 || h <= 0) return;
  int x0, y0, x1, y1;
  bool inside = ClipBlock(src->width(), src->height(), sx, sy, w, h, &x0, &y0, &x1, &y1);
  int dx0, dy0, dx1, dy1;
  // The call must stand before the &&: the other way round, a source partly outside would skip it
  // and leave dx0 to dy1 unset.
  inside = ClipBlock(width_, height_, destX, destY, w, h, &dx0, &dy0, &dx1, &dy1) && inside;
  if (!inside)
    Debug::LogError("Texture2D.ReadPixels: " + BlockText(sx, sy, w, h) + " to (" + std::to_string(destX) + ", " +
                    std::to_string(destY) + ") is partly outside the source or the texture; only the inside is copied");
  // Only the rows and columns inside both the source and this texture are visited.
  const int64_t ox = int64_t(destX) - sx, oy = int64_t(destY) - sy;  // destination = source + offset
  // Moves the destination's limits into source coordinates and intersects the two. Copying 8
  // columns from x = 10 to x = 60 of a 64-wide texture gives ox = 50 and rx1 = min(18, 14) = 14,
  // so columns 10..13 land on 60..63.
  const int64_t rx0 = std::max<int64_t>(x0, dx0 - ox), rx1 = std::min<int64_t>(x1, dx1 - ox);
  const int64_t ry0 = std::max<int64_t>(y0, dy0 - oy), ry1 = std::min<int64_t>(y1, dy1 - oy);
  const uint8_t* sp = src->pixelData();
  for (int64_t ry = ry0; ry < ry1; ++ry)
    for (int64_t rx = rx0; rx < rx1; ++rx) {
      const uint8_t* p = sp + (size_t(ry) * size_t(src->width()) + size_t(rx)) * 4;
      Store(int(rx + ox), int(ry + oy), p[0], p[1], p[2], p[3]);
    }
}

bool Texture2D::LoadImage(std::span<const uint8_t> data) {
  // The upper limit is there because stb takes the length as an int.
  if (data.empty() || data.size() > size_t(INT32_MAX)) {
    Debug::LogError("Texture2D.LoadImage: no image data");
    return false;
  }
  int w = 0, h = 0, comp = 0;
  // Reads just the image's header, so that an oversized picture is refused before memory is spent
  // on decoding it.
  if (!stbi_info_from_memory(data.data(), int(data.size()), &w, &h, &comp)) {
    Debug::LogError(std::string("Texture2D.LoadImage: ") + stbi_failure_reason());
    return false;
  }
  if (w <= 0 || h <= 0 || w > kMaxImageSize || h > kMaxImageSize || int64_t(w) * h > kMaxPixels) {
    Debug::LogError("Texture2D.LoadImage: image of " + std::to_string(w) + "x" + std::to_string(h) + " refused");
    return false;
  }
  // The 4 asks for RGBA output whatever the file holds, while comp still reports the file's own
  // channel count.
  unsigned char* img = stbi_load_from_memory(data.data(), int(data.size()), &w, &h, &comp, 4);
  if (!img) {
    Debug::LogError(std::string("Texture2D.LoadImage: ") + stbi_failure_reason());
    return false;
  }
  // Two channels are grey with alpha, four are RGBA.
  bool has_alpha = comp == 2 || comp == 4;
  // RGB24 survives just for images without alpha, where stb fills in 255. The row copy below
  // bypasses Store, so the format has to match the bytes already.
  TextureFormat fmt = (format_ == TextureFormat::RGB24 && !has_alpha) ? TextureFormat::RGB24 : TextureFormat::RGBA32;
  // The old pixels are dropped here, after decoding has succeeded; the failures above leave them
  // untouched.
  Reinitialize(w, h);
  format_ = fmt;
  size_t row = size_t(w) * 4;
  // With h = 2, our row 0 takes image row 1 and our row 1 takes image row 0.
  for (int y = 0; y < h; ++y)  // image rows run top-down, ours bottom-up
    std::copy(img + size_t(h - 1 - y) * row, img + size_t(h - y) * row, pixels_.begin() + ptrdiff_t(size_t(y) * row));
  // stb allocated this buffer, so it must be released through stb, once the rows are copied.
  stbi_image_free(img);
  return true;
}

std::vector<uint8_t> Texture2D::EncodeToPNG() const {
  std::vector<uint8_t> out;
  if (width_ == 0 || height_ == 0) return out;
  size_t row = size_t(width_) * 4;
  std::vector<uint8_t> flipped(pixels_.size());
  // Flips into a copy, because the method is const and PNG wants the top row first.
  for (int y = 0; y < height_; ++y)
    std::copy(pixels_.begin() + ptrdiff_t(size_t(height_ - 1 - y) * row),
              pixels_.begin() + ptrdiff_t(size_t(height_ - y) * row), flipped.begin() + ptrdiff_t(size_t(y) * row));
  // stb hands the encoded bytes to this callback, with ctx pointing at out. Appending keeps the
  // result right however many calls it makes. The last argument is the row stride in bytes, not
  // pixels.
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        auto* o = static_cast<std::vector<uint8_t>*>(ctx);
        o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &out, width_, height_, 4, flipped.data(), int(row));
  return out;
}

}  // namespace engine
