/*
 * Hands out square cells of one render texture through a pyramid of byte grids, in which each
 * parent cell sums up its four children. A request becomes a grid layer, a downward walk finds a
 * free cell, and an upward pass refreshes the sums; giving a cell back takes the same upward pass.
 * The grids and the table of named blocks must change together. Blocks without holders are cleared
 * out when a search fails.
 */
#include "units/rt_block_mgr.h"

#include <map>
#include <stdexcept>

#include "engine/core/debug.h"
#include "engine/math/mathf.h"
#include "engine/render/graphics.h"

namespace {

// Greater than any layer index (an 8192 atlas has layers 0 to 8), so a full cell fails every
// "value <= layer" test.
constexpr uint8_t kFull = 255;

// Never destroyed: atlases hold engine textures, which must not be released after the engine's own
// statics are gone.
std::map<RTBlockMgr::MgrType, std::shared_ptr<RTBlockMgr>>& Registry() {
  static auto* mgrs = new std::map<RTBlockMgr::MgrType, std::shared_ptr<RTBlockMgr>>();
  return *mgrs;
}

int Log2(int v) {
  int n = 0;
  while (v > 1) {
    v >>= 1;
    ++n;
  }
  return n;
}

}  // namespace

std::shared_ptr<RTBlockMgr> RTBlockMgr::AddMgr(MgrType mgr_type, int size) {
  auto mgr = std::make_shared<RTBlockMgr>(size);
  // Overwriting drops just the registry's reference: an atlas still held elsewhere keeps its
  // texture until its last holder lets go.
  Registry()[mgr_type] = mgr;
  return mgr;
}

std::shared_ptr<RTBlockMgr> RTBlockMgr::GetMgr(MgrType mgr_type) {
  auto it = Registry().find(mgr_type);
  return it == Registry().end() ? nullptr : it->second;
}

void RTBlockMgr::RemoveMgr(MgrType mgr_type) {
  auto it = Registry().find(mgr_type);
  if (it == Registry().end())
    throw std::runtime_error("RTBlockMgr.RemoveMgr: no atlas of kind " + std::to_string(int(mgr_type)));
  it->second->Destroy();
  Registry().erase(it);
}

RTBlockMgr::RTBlockMgr(int size) {
  // Capped at the largest render target the engine makes.
  size_ = size >= 8192 ? 8192 : engine::Mathf::NextPowerOfTwo(size);
  if (size_ < min_block_size) size_ = min_block_size;
  rt_ = std::make_shared<engine::RenderTexture>(size_, size_, 0);
  rt_->SetName("RTBlockMgr_" + std::to_string(size_));
  rt_->SetUseMipMap(true);
  rt_->SetAutoGenerateMips(true);
  if (!rt_->IsCreated()) rt_->Create();
  engine::RenderTexture::SetActive(rt_);
  engine::GL::Clear(true, true, engine::Color(0, 0, 0, 1));
  // For 1024: 1024 / 32 = 32, Log2 gives 5, so 6 layers, the last a 32 x 32 grid. Each cell starts
  // with its own layer number, which means wholly free.
  const int layers = Log2(size_ / min_block_size) + 1;
  for (int k = 0; k < layers; ++k) slot_maps.emplace_back(size_t(1) << (2 * k), uint8_t(k));
}

RTBlockMgr::~RTBlockMgr() {
  Destroy();
}

void RTBlockMgr::Destroy() {
  if (!rt_) return;
  if (engine::RenderTexture::active() == rt_) engine::RenderTexture::SetActive(nullptr);
  rt_->Release();
  rt_.reset();
}

// Enters at each step the first child whose value is at most the wanted layer. A cell's value is
// never below its own layer, so the last step accepts only a wholly free cell. With one 32-pixel
// block at (0, 0) of a 128 atlas, a 64 request (layer 1) meets 2 in the first child, passes it
// over and takes (1, 0).
bool RTBlockMgr::FindCell(int layer, int* out_x, int* out_y) const {
  if (slot_maps[0][0] > layer) return false;
  int x = 0, y = 0;
  for (int i = 1; i <= layer; ++i) {
    x *= 2;
    y *= 2;
    const int tries[4][2] = {{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}};
    bool found = false;
    for (const auto& t : tries) {
      if (slot_maps[size_t(i)][Index(i, t[0], t[1])] <= layer) {
        x = t[0];
        y = t[1];
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  *out_x = x;
  *out_y = y;
  return true;
}

void RTBlockMgr::SetCell(int layer, int x, int y, uint8_t value) {
  // Cells below this one keep their free values while it is taken: a search cannot get past the
  // full parent to reach them.
  slot_maps[size_t(layer)][Index(layer, x, y)] = value;
  for (int m = layer; m > 0; --m) {
    x /= 2;
    y /= 2;
    const auto& child = slot_maps[size_t(m)];
    const uint8_t c[4] = {child[Index(m, 2 * x, 2 * y)], child[Index(m, 2 * x + 1, 2 * y)],
                          child[Index(m, 2 * x, 2 * y + 1)], child[Index(m, 2 * x + 1, 2 * y + 1)]};
    uint8_t v = c[0];
    bool all_free = true;
    for (uint8_t ci : c) {
      if (ci < v) v = ci;
      if (ci != m) all_free = false;
    }
    // Four wholly free children merge into one free parent, or larger blocks could not use the
    // space again. Taking cell (0, 0) of layer 2 in an empty 128 atlas gives children 255, 2, 2, 2
    // and parent 2, then root min(2, 1, 1, 1) = 1.
    slot_maps[size_t(m - 1)][Index(m - 1, x, y)] = all_free ? uint8_t(m - 1) : v;
  }
}

void RTBlockMgr::Reclaim() {
  for (auto it = blocks.begin(); it != blocks.end();) {
    if (it->second.ref_count == 0) {
      SetCell(it->second.layer, it->second.x, it->second.y, uint8_t(it->second.layer));
      it = blocks.erase(it);
    } else {
      ++it;
    }
  }
}

engine::Rect RTBlockMgr::NewBlock(const std::string& name, int size) {
  if (!rt_) {
    engine::Debug::LogError("RTBlockMgr.NewBlock: the atlas was destroyed");
    return engine::Rect(0, 0, 0, 0);
  }
  int side = size >= size_ ? size_ : engine::Mathf::NextPowerOfTwo(size);
  if (side < min_block_size) side = min_block_size;
  const int layer = Log2(size_ / side);
  int x = 0, y = 0;
  if (!FindCell(layer, &x, &y)) {
    Reclaim();
    if (!FindCell(layer, &x, &y)) {
      engine::Debug::LogError("NewBlock error:" + name + ":" + std::to_string(side) + ":" +
                              std::to_string(blocks.size()));
      return engine::Rect(0, 0, 0, 0);
    }
  }
  // Taken before the replaced block's cell is freed, so a replacement needs room for both. The old
  // entry is looked up after Reclaim, which may have erased it and freed the very cell taken here.
  SetCell(layer, x, y, kFull);
  // The block it replaces gives its cell back: otherwise a name placed again and again would leak
  // cells until the atlas is full.
  if (auto old = blocks.find(name); old != blocks.end())
    SetCell(old->second.layer, old->second.x, old->second.y, uint8_t(old->second.layer));
  const float s = float(side) / float(size_);
  Block b;
  b.name = name;
  b.rect = engine::Rect(float(x) * s, float(y) * s, s, s);
  b.layer = layer;
  b.x = x;
  b.y = y;
  b.ref_count = 1;
  blocks[name] = b;
  return b.rect;
}

engine::Rect RTBlockMgr::GetBlock(const std::string& name) {
  auto it = blocks.find(name);
  if (it == blocks.end()) return engine::Rect(0, 0, 0, 0);
  ++it->second.ref_count;
  return it->second.rect;
}

void RTBlockMgr::ReleaseBlock(const std::string& name) {
  auto it = blocks.find(name);
  // Stops at 0: a count driven below would keep the block from ever being reclaimed.
  if (it != blocks.end() && it->second.ref_count > 0) --it->second.ref_count;
}

void RTBlockMgr::RenderBlock(const engine::Rect& rect, engine::Material* mat) {
  // The empty rectangle of a failed request ends here, before any render state changes.
  if (rect.width <= 0 || rect.height <= 0 || !rt_ || !mat) return;
  using engine::GL;
  mat->SetPass(0);
  engine::RenderTexture::SetActive(rt_);
  GL::PushMatrix();
  GL::LoadOrtho();
  GL::Begin(GL::TRIANGLES);
  const float x0 = rect.x, y0 = rect.y, x1 = rect.x + rect.width, y1 = rect.y + rect.height;
  GL::TexCoord2(0, 0);
  GL::Vertex3(x0, y0, 0);
  GL::TexCoord2(1, 0);
  GL::Vertex3(x1, y0, 0);
  GL::TexCoord2(0, 1);
  GL::Vertex3(x0, y1, 0);
  GL::TexCoord2(0, 1);
  GL::Vertex3(x0, y1, 0);
  GL::TexCoord2(1, 0);
  GL::Vertex3(x1, y0, 0);
  GL::TexCoord2(1, 1);
  GL::Vertex3(x1, y1, 0);
  GL::End();
  GL::PopMatrix();
}
