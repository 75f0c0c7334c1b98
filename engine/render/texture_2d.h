// Texture2D: a 2D texture as a CPU pixel buffer (RGBA, 8 bits per channel), with PNG/JPEG decoding
// and PNG encoding.
//
//   auto tex = std::make_shared<Texture2D>(64, 32);
//   tex->SetPixel(0, 0, Color::red);                 // (0, 0) is the bottom-left pixel
//   std::vector<uint8_t> png = tex->EncodeToPNG();
//   other->LoadImage(png);                           // resizes to the image
//
// Rows are stored bottom row first, as the engine's texture coordinates run (v = 0 at the bottom);
// image files store the top row first, and LoadImage / EncodeToPNG flip accordingly. GetPixel outside
// the texture follows the wrap mode (Repeat wraps, the others clamp). The format records what the
// texture was declared as; pixels are always kept as RGBA32 (an RGB24 texture reads alpha 1, Alpha8
// reads its alpha with white colour channels). Apply() does nothing but is kept for callers that
// expect to call it. Images larger than kMaxImageSize on a side or kMaxPixels in all are refused.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/rect.h"
#include "engine/render/texture.h"

namespace engine {

enum class TextureFormat { Alpha8 = 1, RGB24 = 3, RGBA32 = 4, ARGB32 = 5 };

class Texture2D : public Texture {
 public:
  static constexpr int kMaxImageSize = 16384;
  // The most pixels one GetPixels reads, of a block or of the whole texture (more is refused, logged,
  // and reads empty).
  static constexpr int64_t kMaxBlockPixels = int64_t(4096) * 4096;

  Texture2D() : Texture2D(0, 0) {}
  Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32, bool mipChain = false);
  Texture2D(const Texture2D&) = default;

  TextureFormat format() const { return format_; }
  int mipmapCount() const { return mip_chain_ ? mip_count_ : 1; }
  bool isReadable() const { return true; }

  Color GetPixel(int x, int y) const;
  // u, v in 0..1 over the texture, bilinear between pixel centres, wrapping as the wrap mode says.
  Color GetPixelBilinear(float u, float v) const;
  void SetPixel(int x, int y, const Color& c);  // outside the texture: ignored
  std::vector<Color> GetPixels() const;          // row by row from the bottom
  std::vector<Color32> GetPixels32() const;
  // Sizes other than width*height are refused (false, logged).
  bool SetPixels(const std::vector<Color>& colors);
  bool SetPixels32(const std::vector<Color32>& colors);
  void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false) {
    (void)updateMipmaps;
    (void)makeNoLongerReadable;
  }
  // New size, contents cleared to transparent black.
  bool Reinitialize(int width, int height);
  bool Reinitialize(int width, int height, TextureFormat format, bool mipChain);

  // Decodes PNG or JPEG bytes into this texture (format becomes RGBA32 unless it was RGB24 and the
  // image has no alpha). False, logged and unchanged on bad data.
  bool LoadImage(std::span<const uint8_t> data);
  std::vector<uint8_t> EncodeToPNG() const;

  // Block forms: the w x h pixels whose corner is (x, y), row by row from the bottom. A block partly
  // outside the texture touches (or reads) only the inside, logged; the outside reads clear.
  std::vector<Color> GetPixels(int x, int y, int blockWidth, int blockHeight) const;
  bool SetPixels(int x, int y, int blockWidth, int blockHeight, const std::vector<Color>& colors);
  // Copies the rectangle `source` (pixels) of the active render texture to (destX, destY) of this
  // texture. Without an active render texture it reads the screen buffer (the camera's intermediate
  // texture when there is one, else nothing: logged). Parts outside either texture are skipped, logged.
  void ReadPixels(const Rect& source, int destX, int destY, bool recalculateMipMaps = true);

  const uint8_t* pixelData() const override { return pixels_.empty() ? nullptr : pixels_.data(); }
  uint8_t* mutablePixelData() override { return pixels_.empty() ? nullptr : pixels_.data(); }

  // Raw RGBA bytes, bottom row first, 4 per pixel.
  const std::vector<uint8_t>& rawData() const { return pixels_; }
  std::vector<uint8_t>& mutableRawData() { return pixels_; }

 private:
  void Store(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  int WrapCoord(int v, int size) const;
  TextureFormat format_ = TextureFormat::RGBA32;
  bool mip_chain_ = false;
  int mip_count_ = 1;
  std::vector<uint8_t> pixels_;
};

}  // namespace engine
