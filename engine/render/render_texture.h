// RenderTexture: a texture that drawing writes into, as a CPU pixel buffer (RGBA, 8 bits a channel,
// bottom row first, whatever the declared format), plus the pool of temporary targets.
//
//   auto rt = std::make_shared<RenderTexture>(256, 256, 0);      // no depth buffer
//   RenderTexture::SetActive(rt);                                // GL drawing and ReadPixels use it
//   auto tmp = RenderTexture::GetTemporary(128, 128);            // from the pool
//   RenderTexture::ReleaseTemporary(tmp);                        // back to the pool, pixels kept
//
// Size, depth, format and sRGB are fixed once the texture is created (Create, or the first draw into
// it); changing them afterwards is refused (logged). Release drops the pixels (IsCreated false); the
// next use creates them again, cleared to transparent black. Sides above kMaxSize, or more than
// kMaxPixels in all, are refused.
//
// Temporaries: GetTemporary hands out a pooled texture of the same description when one is free
// (it comes back with the pixels it had when released, as a pooled target would), else a new one.
// ReleaseTemporary of a texture that is not an outstanding temporary is logged and ignored. The pool
// owns the temporaries it hands out (a caller, a script among them, may keep only a weak handle).
// temporaryInUseCount() counts those handed out and not returned; at most kMaxPooled free ones, of
// kMaxPooledBytes of pixels in all, are kept (the oldest go first; one larger than that is not kept).
// A temporary destroyed by its holder leaves the pool. The engine reset empties the pool and clears
// `active`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/math/color.h"
#include "engine/render/texture.h"

namespace engine {

enum class RenderTextureFormat {
  ARGB32 = 0, Depth = 1, ARGBHalf = 2, Shadowmap = 3, RGB565 = 4, ARGB4444 = 5, ARGB1555 = 6, Default = 7,
  ARGB2101010 = 8, DefaultHDR = 9, ARGBFloat = 11, RGFloat = 12, RGHalf = 13, RFloat = 14, RHalf = 15, R8 = 16
};
enum class RenderTextureReadWrite { Default = 0, Linear = 1, sRGB = 2 };

class RenderTexture : public Texture {
 public:
  static constexpr int kMaxSize = 16384;
  static constexpr size_t kMaxPooled = 32;
  static constexpr size_t kMaxPooledBytes = size_t(64) << 20;

  RenderTexture(int width, int height, int depth, RenderTextureFormat format = RenderTextureFormat::Default,
                RenderTextureReadWrite readWrite = RenderTextureReadWrite::Default);
  RenderTexture(const RenderTexture& other);
  ~RenderTexture() override;

  int depth() const { return depth_; }
  RenderTextureFormat format() const { return format_; }
  bool sRGB() const { return srgb_; }
  bool useMipMap() const { return use_mip_map_; }
  bool autoGenerateMips() const { return auto_generate_mips_; }
  int antiAliasing() const { return anti_aliasing_; }
  bool SetWidth(int w);
  bool SetHeight(int h);
  bool SetDepth(int d);
  bool SetFormat(RenderTextureFormat f);
  bool SetSRGB(bool v);
  void SetUseMipMap(bool v) { use_mip_map_ = v; }
  void SetAutoGenerateMips(bool v) { auto_generate_mips_ = v; }
  void SetAntiAliasing(int v) { anti_aliasing_ = v < 1 ? 1 : v; }

  bool Create();
  bool IsCreated() const { return created_; }
  void Release();
  void DiscardContents() {}
  bool isTemporary() const { return temporary_; }

  // Reads outside the texture clamp; an empty texture reads clear.
  Color GetPixel(int x, int y) const;
  void SetPixel(int x, int y, const Color& c);
  // Every pixel to `c` (creating the pixels when needed).
  void ClearPixels(const Color& c);

  const uint8_t* pixelData() const override;
  uint8_t* mutablePixelData() override;

  // Drawing that nobody has seen yet: kept, in order, and done by the first access to the pixels
  // (pixelData, mutablePixelData and so everything that reads or writes them), so that a picture
  // nobody reads costs no pixel work. Work that `covers` every pixel with no regard to what was there
  // (a full clear) drops the earlier work unseen. Past kMaxPendingDraws the oldest work is done.
  using PendingDraw = std::function<void(uint8_t* pixels, int width, int height)>;
  static constexpr size_t kMaxPendingDraws = 64;
  void Defer(PendingDraw work, bool covers);
  size_t pendingDrawCount() const { return pending_.size(); }
  // Pixel work done by pending draws since start-up (a count of runs, for tests of laziness).
  static uint64_t pendingDrawsRun();

  static std::shared_ptr<RenderTexture> active();
  static void SetActive(std::shared_ptr<RenderTexture> rt);

  static std::shared_ptr<RenderTexture> GetTemporary(int width, int height, int depth = 0,
                                                     RenderTextureFormat format = RenderTextureFormat::Default,
                                                     RenderTextureReadWrite readWrite = RenderTextureReadWrite::Default,
                                                     int antiAliasing = 1);
  static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& rt);
  static int temporaryInUseCount();
  static int temporaryPooledCount();
  // Empties the pool and forgets outstanding temporaries; clears `active`.
  static void ResetAll();

 protected:
  std::shared_ptr<Object> CloneObject() const override { return std::make_shared<RenderTexture>(*this); }
  void DestroyNow() override;

 private:
  bool Unchangeable(const char* what) const;
  static bool ValidSize(int w, int h, const char* op);
  int depth_ = 0;
  RenderTextureFormat format_ = RenderTextureFormat::Default;
  bool srgb_ = false;
  bool use_mip_map_ = false;
  bool auto_generate_mips_ = true;
  int anti_aliasing_ = 1;
  bool created_ = false;
  bool temporary_ = false;
  mutable std::vector<uint8_t> pixels_;
  mutable std::vector<PendingDraw> pending_;
  mutable bool drawing_pending_ = false;
  void RunPending() const;
};

}  // namespace engine
