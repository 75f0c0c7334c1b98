/*
 * Holds render textures as CPU pixels of four bytes each and puts off drawing until the pixels are
 * asked for. Defer queues work; pixelData and mutablePixelData make the storage if needed, run the
 * queue in order and hand out the pointer, and GetPixel and SetPixel go through them. Once
 * created, a texture refuses changes to size, depth, format and sRGB until Release. A shared pool
 * keeps the active texture and the temporaries, which move between its in-use and free lists.
 */
#include "engine/render/render_texture.h"

#include <algorithm>
#include <deque>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/detail/engine_state.h"
#include "engine/render/rasteriser.h"

namespace engine {

namespace {

struct Pool {
  std::shared_ptr<RenderTexture> active;
  std::deque<std::shared_ptr<RenderTexture>> free;   // oldest first
  std::vector<std::shared_ptr<RenderTexture>> in_use;  // handed out, not returned: the pool owns them
};

Pool& ThePool() {
  static Pool p;
  static bool hooked = [] {
    detail::AddEngineResetHook(&RenderTexture::ResetAll);
    return true;
  }();
  (void)hooked;
  return p;
}

bool SrgbOf(RenderTextureReadWrite rw) { return rw == RenderTextureReadWrite::sRGB; }

// Four bytes a pixel whatever the format, depth or anti-aliasing, so 256x256 counts as 262144. The
// pool's byte limit is measured with this.
size_t PixelBytes(const RenderTexture& t) { return size_t(t.width()) * size_t(t.height()) * 4; }

// A temporary destroyed by its holder (a script may destroy what it got) leaves the pool's lists at the
// pool's next use: it keeps no place and no count there.
void DropDestroyed(Pool& p) {
  std::erase_if(p.free, [](const std::shared_ptr<RenderTexture>& t) { return t->IsDestroyed(); });
  std::erase_if(p.in_use, [](const std::shared_ptr<RenderTexture>& t) { return t->IsDestroyed(); });
}

}  // namespace

bool RenderTexture::ValidSize(int w, int h, const char* op) {
  if (w < 1 || h < 1 || w > kMaxSize || h > kMaxSize || int64_t(w) * h > kMaxPixels) {
    Debug::LogError(std::string("RenderTexture.") + op + ": bad size " + std::to_string(w) + "x" + std::to_string(h));
    return false;
  }
  return true;
}

RenderTexture::RenderTexture(int width, int height, int depth, RenderTextureFormat format,
                             RenderTextureReadWrite readWrite) {
  if (ValidSize(width, height, "ctor")) {
    width_ = width;
    height_ = height;
  }
  depth_ = depth;
  format_ = format;
  srgb_ = SrgbOf(readWrite);
  filter_mode_ = FilterMode::Bilinear;
  wrap_mode_ = wrap_mode_v_ = TextureWrapMode::Clamp;
}

RenderTexture::RenderTexture(const RenderTexture& other) : Texture(other) {
  depth_ = other.depth_;
  format_ = other.format_;
  srgb_ = other.srgb_;
  use_mip_map_ = other.use_mip_map_;
  auto_generate_mips_ = other.auto_generate_mips_;
  anti_aliasing_ = other.anti_aliasing_;
}

RenderTexture::~RenderTexture() = default;

bool RenderTexture::Unchangeable(const char* what) const {
  if (!created_) return false;
  Debug::LogError(std::string("RenderTexture: setting ") + what + " of a created render texture is not supported");
  return true;
}

bool RenderTexture::SetWidth(int w) {
  // The other side may not be set yet; counting it as at least 1 lets width and height be given in
  // either order. SetWidth(64) with a height of 0 is checked as 64x1.
  if (Unchangeable("width") || !ValidSize(w, std::max(height_, 1), "width")) return false;
  width_ = w;
  return true;
}

bool RenderTexture::SetHeight(int h) {
  if (Unchangeable("height") || !ValidSize(std::max(width_, 1), h, "height")) return false;
  height_ = h;
  return true;
}

bool RenderTexture::SetDepth(int d) {
  if (Unchangeable("depth")) return false;
  depth_ = d;
  return true;
}

bool RenderTexture::SetFormat(RenderTextureFormat f) {
  if (Unchangeable("format")) return false;
  format_ = f;
  return true;
}

bool RenderTexture::SetSRGB(bool v) {
  if (Unchangeable("sRGB")) return false;
  srgb_ = v;
  return true;
}

bool RenderTexture::Create() {
  if (created_) return true;
  if (IsDestroyed() || width_ < 1 || height_ < 1) return false;
  // New storage is all zero, which is transparent black; 64x32 takes 8192 bytes. A texture already
  // created has returned above, so a repeated Create keeps its pixels.
  pixels_.assign(size_t(width_) * size_t(height_) * 4, 0);
  created_ = true;
  return true;
}

// Queued draws are dropped without running. Size and settings stay, so the next use can create the
// texture afresh, zeroed.
void RenderTexture::Release() {
  pending_.clear();
  pixels_.clear();
  pixels_.shrink_to_fit();
  created_ = false;
}

void RenderTexture::DestroyNow() {
  Release();
  auto& p = ThePool();
  if (p.active.get() == this) p.active.reset();
  Texture::DestroyNow();
}

namespace {
uint64_t pending_runs = 0;
}  // namespace

uint64_t RenderTexture::pendingDrawsRun() { return pending_runs; }

// Const because plain reads trigger it. drawing_pending_ stops a draw that reads its own texture
// from starting a second run: it sees the pixels as drawn so far, and work it defers waits for the
// next run.
void RenderTexture::RunPending() const {
  if (pending_.empty() || drawing_pending_) return;
  if (!created_) const_cast<RenderTexture*>(this)->Create();
  if (pixels_.empty()) {
    pending_.clear();
    return;
  }
  // Taken out first: the work reads the pixels through this texture again (and may sample it).
  std::vector<PendingDraw> work;
  work.swap(pending_);
  drawing_pending_ = true;
  for (const PendingDraw& w : work) {
    ++pending_runs;
    w(pixels_.data(), width_, height_);
  }
  drawing_pending_ = false;
}

// With covers set, the work is taken to overwrite all pixels, so what was queued before it is
// dropped: A, B, then a covering C leaves just C. Otherwise a full queue is run first, which keeps
// the order.
void RenderTexture::Defer(PendingDraw work, bool covers) {
  if (!work || IsDestroyed()) return;
  if (covers) pending_.clear();
  if (pending_.size() >= kMaxPendingDraws) RunPending();
  pending_.push_back(std::move(work));
}

const uint8_t* RenderTexture::pixelData() const {
  // Create comes first because RunPending returns at once on an empty queue and would leave no
  // storage.
  if (!created_) const_cast<RenderTexture*>(this)->Create();
  RunPending();
  return pixels_.empty() ? nullptr : pixels_.data();
}

uint8_t* RenderTexture::mutablePixelData() {
  if (!created_) Create();
  RunPending();
  return pixels_.empty() ? nullptr : pixels_.data();
}

Color RenderTexture::GetPixel(int x, int y) const {
  const uint8_t* d = pixelData();
  if (!d) return Color(0, 0, 0, 0);
  // Reads outside clamp to the edge, while SetPixel ignores writes there. In a texture 4 wide, (1,
  // 2) starts at byte (2 * 4 + 1) * 4 = 36.
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  const uint8_t* p = d + (size_t(y) * size_t(width_) + size_t(x)) * 4;
  return Color(Color32(p[0], p[1], p[2], p[3]));
}

void RenderTexture::SetPixel(int x, int y, const Color& c) {
  uint8_t* d = mutablePixelData();
  if (!d || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Color32 c32(c);
  uint8_t* p = d + (size_t(y) * size_t(width_) + size_t(x)) * 4;
  p[0] = c32.r;
  p[1] = c32.g;
  p[2] = c32.b;
  p[3] = c32.a;
}

void RenderTexture::ClearPixels(const Color& c) {
  if (IsDestroyed() || !Create()) return;
  const Color32 c32(c);
  // Deferred like drawing: a clear nobody sees (the next frame clears again) costs nothing.
  Defer([c32](uint8_t* d, int w, int h) {
    const uint8_t px[4] = {c32.r, c32.g, c32.b, c32.a};
    const size_t n = size_t(w) * size_t(h) * 4;
    for (size_t i = 0; i < n; i += 4) std::copy(px, px + 4, d + i);
    raster::AddPixelsWritten(uint64_t(w) * uint64_t(h));
  }, true);
}

std::shared_ptr<RenderTexture> RenderTexture::active() {
  auto& a = ThePool().active;
  if (a && a->IsDestroyed()) a.reset();
  return a;
}

void RenderTexture::SetActive(std::shared_ptr<RenderTexture> rt) {
  if (rt && rt->IsDestroyed()) rt.reset();
  if (rt) rt->Create();
  ThePool().active = std::move(rt);
}

// Reuses a pooled texture only on an exact match, and nothing clears it, so it may still show what
// its last user drew; a new one is zeroed.
std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depth,
                                                           RenderTextureFormat format, RenderTextureReadWrite readWrite,
                                                           int antiAliasing) {
  if (!ValidSize(width, height, "GetTemporary")) return nullptr;
  auto& p = ThePool();
  const bool srgb = SrgbOf(readWrite);
  // 0 and 1 both become 1, so they match the same pooled textures.
  antiAliasing = std::max(antiAliasing, 1);
  DropDestroyed(p);
  std::shared_ptr<RenderTexture> rt;
  for (auto it = p.free.begin(); it != p.free.end(); ++it) {
    const auto& f = *it;
    if (f->width() == width && f->height() == height && f->depth_ == depth && f->format_ == format &&
        f->srgb_ == srgb && f->anti_aliasing_ == antiAliasing && !f->IsDestroyed()) {
      // Copied before the erase, which invalidates f and the iterator; the loop must end right
      // after.
      rt = f;
      p.free.erase(it);
      break;
    }
  }
  if (!rt) {
    rt = std::make_shared<RenderTexture>(width, height, depth, format, readWrite);
    rt->anti_aliasing_ = antiAliasing;
    rt->SetName("TempBuffer " + std::to_string(rt->GetInstanceID()) + " " + std::to_string(width) + "x" +
                std::to_string(height));
    rt->Create();
  }
  rt->temporary_ = true;
  p.in_use.push_back(rt);
  return rt;
}

void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& rt) {
  if (!rt) return;
  auto& p = ThePool();
  auto it = std::find(p.in_use.begin(), p.in_use.end(), rt);
  if (it == p.in_use.end()) {
    Debug::LogError("RenderTexture.ReleaseTemporary: \"" + rt->name() + "\" is not an outstanding temporary");
    return;
  }
  // Erased before DropDestroyed, which can shift in_use and invalidate the iterator.
  p.in_use.erase(it);
  DropDestroyed(p);
  // A texture over the whole byte limit would push out the rest of the free list and then itself,
  // so it is not pooled.
  if (rt->IsDestroyed() || PixelBytes(*rt) > kMaxPooledBytes) return;
  p.free.push_back(rt);
  size_t bytes = 0;
  for (const auto& f : p.free) bytes += PixelBytes(*f);
  // The oldest go first until both limits hold; of three 256x256 textures totalling 786432 bytes,
  // dropping one leaves 524288.
  while (p.free.size() > kMaxPooled || bytes > kMaxPooledBytes) {
    bytes -= PixelBytes(*p.free.front());
    p.free.pop_front();
  }
}

int RenderTexture::temporaryInUseCount() {
  auto& p = ThePool();
  return int(std::count_if(p.in_use.begin(), p.in_use.end(),
                           [](const std::shared_ptr<RenderTexture>& t) { return !t->IsDestroyed(); }));
}

int RenderTexture::temporaryPooledCount() {
  auto& p = ThePool();
  DropDestroyed(p);
  return int(p.free.size());
}

// Textures still held elsewhere live on, but handing one back to ReleaseTemporary afterwards is
// logged as not outstanding.
void RenderTexture::ResetAll() {
  auto& p = ThePool();
  p.active.reset();
  p.free.clear();
  p.in_use.clear();
}

}  // namespace engine
