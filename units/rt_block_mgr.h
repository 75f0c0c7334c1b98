// RTBlockMgr: one square render texture, the atlas, handed out in square blocks by name, each a power
// of two between 32 pixels and the atlas side, placed by a quadtree of slot grids; and the static
// registry of atlases by kind.
//
//   auto atlas = RTBlockMgr::AddMgr(RTBlockMgr::MgrType::GameUnit, 1024);
//   engine::Rect r = atlas->GetBlock(path);           // shared: one more holder
//   if (r.width <= 0) { r = atlas->NewBlock(path, 64); atlas->RenderBlock(r, mat); }   // draw it once
//   ...
//   atlas->ReleaseBlock(path);                        // one holder fewer; the cell stays until needed
//
// Reference counts: a block starts with one holder; GetBlock adds one, ReleaseBlock removes one and
// stops at 0 (surplus releases change nothing). A block at 0 keeps its cell until a NewBlock finds no
// room: then every block at 0 is reclaimed and the search runs once more. No room after that logs
// "NewBlock error:<name>:<size>:<blocks held>" and returns the empty rectangle, storing nothing. A
// NewBlock under a name already placed gives that block's cell back once the new one is placed (the
// old holders now share the new block).
//
// Layers: layer k is a grid of 2^k x 2^k cells of side size / 2^k; the last layer has 32-pixel cells.
// A cell holds 255 when it is a block or full, else the smallest layer at which a cell inside it is
// still free, so a search that follows the values never backs up. Rectangles are normalised (0 to 1)
// with (0, 0) the lower left of the atlas.
//
// RenderBlock draws pass 0 of a material over a block with an orthographic 0..1 projection and leaves
// the atlas the active render target. Main thread only; nothing here is seen by the scripts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/math/rect.h"
#include "engine/render/material.h"
#include "engine/render/render_texture.h"

class RTBlockMgr {
 public:
  static constexpr int min_block_size = 32;

  enum class MgrType : int { GameUnit = 0, Face = 1 };

  struct Block {
    std::string name;
    engine::Rect rect;
    int layer = 0;
    int x = 0, y = 0;
    int ref_count = 1;
  };

  // Creates an atlas of that size and registers it under the kind, replacing (not destroying) the one
  // registered before.
  static std::shared_ptr<RTBlockMgr> AddMgr(MgrType mgr_type, int size);
  static std::shared_ptr<RTBlockMgr> GetMgr(MgrType mgr_type);
  // Destroys the registered atlas and forgets it; throws std::runtime_error when the kind has none.
  static void RemoveMgr(MgrType mgr_type);

  // The side is the next power of two of `size`, at least 32; the atlas starts opaque black.
  explicit RTBlockMgr(int size);
  ~RTBlockMgr();
  RTBlockMgr(const RTBlockMgr&) = delete;
  RTBlockMgr& operator=(const RTBlockMgr&) = delete;

  engine::Rect NewBlock(const std::string& name, int size);
  engine::Rect GetBlock(const std::string& name);
  void ReleaseBlock(const std::string& name);
  void RenderBlock(const engine::Rect& rect, engine::Material* mat);
  void Destroy();

  int size() const { return size_; }
  const std::shared_ptr<engine::RenderTexture>& rt() const { return rt_; }
  int layerCount() const { return int(slot_maps.size()); }
  // The value of cell (x, y) of a layer, for tests and tools.
  int CellValue(int layer, int x, int y) const { return slot_maps[size_t(layer)][Index(layer, x, y)]; }

 private:
  static size_t Index(int layer, int x, int y) { return (size_t(x) << layer) + size_t(y); }
  bool FindCell(int layer, int* x, int* y) const;
  void SetCell(int layer, int x, int y, uint8_t value);
  void Reclaim();

  int size_ = 0;
  std::shared_ptr<engine::RenderTexture> rt_;
  std::vector<std::vector<uint8_t>> slot_maps;

 public:
  // The blocks by name: read it, change it only through the calls above.
  std::unordered_map<std::string, Block> blocks;
};
