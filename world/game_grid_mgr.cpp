/*
 * Converts between grid cells, world points and screen points, and switches block objects on and
 * off by cell. Start takes the grid from the component's own object; the cell conversions go
 * through Layout, which throws while there is no grid, so they need Start to have run. Blocks take
 * another path: waking indexes block_list by packed id in block_map, and showing or hiding looks a
 * cell's id up there.
 */
#include "world/game_grid_mgr.h"

#include <stdexcept>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/render/camera.h"
#include "engine/render/tilemap.h"

using engine::Vector3;

void GameGridMgr::Start() {
  grid = GetComponent<engine::Grid>();
}

const engine::Grid& GameGridMgr::Layout(const char* op) const {
  const engine::Grid* g = grid.Get();
  if (!g) throw std::runtime_error(std::string("GameGridMgr.") + op + ": no grid (taken on the first frame)");
  return *g;
}

Vector3 GameGridMgr::CellToWorldPos(const Vector3& cell) const {
  return transform()->TransformPoint(Layout("CellToWorldPos").CellToLocalInterpolated(cell));
}

Vector3 GameGridMgr::WorldPosToCellInterpolated(const Vector3& world_pos) const {
  return Layout("WorldPosToCellInterpolated").LocalToCellInterpolated(transform()->InverseTransformPoint(world_pos));
}

Vector3 GameGridMgr::WorldPosToCell(const Vector3& world_pos) const {
  return Vector3(Layout("WorldPosToCell").WorldToCell(world_pos));
}

Vector3 GameGridMgr::CenterWorldPosToRectInterpolated(const Vector3& world_pos, const Vector3& cell_size) const {
  return WorldPosToCellInterpolated(world_pos) - cell_size * 0.5f;
}

Vector3 GameGridMgr::CenterWorldPosToRect(const Vector3& world_pos, const Vector3& cell_size) const {
  const Vector3 v = CenterWorldPosToRectInterpolated(world_pos, cell_size);
  // + 0 turns a rounded -0 into 0.
  return Vector3(engine::Mathf::Round(v.x), engine::Mathf::Round(v.y), engine::Mathf::Round(v.z)) + Vector3();
}

// Centre of a rectangle whose lowest cell is `cell`. With the default center_offset, x 4 and size
// 2 give 4 + 0.5 + 0.5 = 5, the middle of 4 to 6; CenterWorldPosToRect goes back with 5 - 1 = 4.
Vector3 GameGridMgr::RectToCenterWorldPos(const Vector3& cell, const Vector3& cell_size) const {
  return CellToWorldPos(cell + (cell_size - Vector3(1, 1, 1)) * 0.5f + center_offset);
}

Vector3 GameGridMgr::ScreenPosToWorldPos(const Vector3& screen_pos) const {
  engine::Camera* cam = engine::Camera::main();
  if (!cam) {
    engine::Debug::LogError("GameGridMgr.ScreenPosToWorldPos: no main camera");
    return Vector3();
  }
  return cam->ScreenToWorldPoint(screen_pos);
}

Vector3 GameGridMgr::ScreenPosToCell(const Vector3& screen_pos) const {
  return Vector3(Layout("ScreenPosToCell").WorldToCell(ScreenPosToWorldPos(screen_pos)));
}

void GameGridBlockMgr::Awake() {
  grid_mgr = gameObject()->GetComponentInParent<GameGridMgr>(true);
  InitBlockMap();
}

void GameGridBlockMgr::OnCloned(const engine::CloneMap& map) {
  std::map<const GameGridBlock*, std::shared_ptr<GameGridBlock>> copies;
  auto copy = [&](std::shared_ptr<GameGridBlock>& b) {
    // Keyed by the old block, so a block held by both the list and the map gets one copy and the
    // two keep sharing it.
    auto& c = copies[b.get()];
    if (!c) {
      c = std::make_shared<GameGridBlock>(*b);
      c->go = map.Remap(c->go);
    }
    b = c;
  };
  for (auto& b : block_list) copy(b);
  for (auto& [id, b] : block_map) copy(b);
}

void GameGridBlockMgr::InitBlockMap() {
  block_map.clear();
  // Of two blocks with the same id, the later in the list wins.
  for (const auto& b : block_list) block_map[GetBlockId(b->x, b->y)] = b;
}

// The shift rounds down for negative cells too: (5, -1) gives 1 and -1, packed as OFFSET + 1 and
// OFFSET - 1, which GetBlockPos turns back into the block's lowest cell, (4, -4).
int64_t GameGridBlockMgr::GetBlockId(int x, int y) {
  return ((OFFSET + (x >> 2)) << BIT) + (OFFSET + (y >> 2));
}

int GameGridBlockMgr::GetBlockPos(int64_t id, int& x, int& y) {
  // 32-bit arithmetic on each half, wrapping as the packed form does.
  const uint32_t hi = uint32_t(uint64_t(id) >> 32), lo = uint32_t(uint64_t(id));
  x = int32_t(4u * (hi - uint32_t(OFFSET)));
  y = int32_t(4u * (lo - uint32_t(OFFSET)));
  return 4;
}

void GameGridBlockMgr::SetBlockActive(int x, int y, bool active) {
  auto it = block_map.find(GetBlockId(x, y));
  if (it == block_map.end() || !it->second) return;
  if (engine::GameObject* go = it->second->go.Get()) go->SetActive(active);
}
