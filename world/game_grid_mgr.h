#pragma once
// GameGridMgr: conversions between the cells of the engine grid on its object (possibly fractional),
// world positions and screen positions; `center_offset` is the offset from a cell's origin to its
// centre, in cells. Every result is a 3D vector of floats; cell results are whole numbers. Rounding
// (CenterWorldPosToRect) takes halves to the even neighbour. The screen conversions use the engine's
// main camera (none: the origin is returned and the call logs an error).
//
// GameGridBlockMgr: groups cells into blocks of 4 x 4 and shows or hides one designer object per block.
// A block id packs (OFFSET + (x >> 2)) in its high 32 bits and (OFFSET + (y >> 2)) in its low ones.
// The block map is built once, when the component wakes.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/math/vector3.h"
#include "engine/math/vector3_int.h"

namespace engine {
class Grid;
}

class GameGridMgr : public engine::Behaviour {
 public:
  engine::Ref<engine::Grid> grid;
  engine::Vector3 center_offset{0.5f, 0.5f, 0};

  void Start() override;

  engine::Vector3 CellToWorldPos(const engine::Vector3& cell) const;
  engine::Vector3 CellToWorldPos(float x, float y, float z) const { return CellToWorldPos(engine::Vector3(x, y, z)); }
  engine::Vector3 CellToCenterWorldPos(const engine::Vector3& cell) const { return CellToWorldPos(cell + center_offset); }
  engine::Vector3 WorldPosToCellInterpolated(const engine::Vector3& world_pos) const;
  engine::Vector3 WorldPosToCell(const engine::Vector3& world_pos) const;
  engine::Vector3 CenterWorldPosToRectInterpolated(const engine::Vector3& world_pos, const engine::Vector3& cell_size) const;
  engine::Vector3 CenterWorldPosToRectInterpolated(const engine::Vector3& world_pos) const {
    return CenterWorldPosToRectInterpolated(world_pos, engine::Vector3(1, 1, 1));
  }
  engine::Vector3 CenterWorldPosToRect(const engine::Vector3& world_pos, const engine::Vector3& cell_size) const;
  engine::Vector3 CenterWorldPosToCell(const engine::Vector3& world_pos) const {
    return CenterWorldPosToRect(world_pos, engine::Vector3(1, 1, 1));
  }
  engine::Vector3 RectToCenterWorldPos(const engine::Vector3& cell, const engine::Vector3& cell_size) const;
  engine::Vector3 ScreenPosToCell(const engine::Vector3& screen_pos) const;
  engine::Vector3 ScreenPosToWorldPos(const engine::Vector3& screen_pos) const;

 private:
  const engine::Grid& Layout(const char* op) const;
};

class GameGridBlockMgr : public engine::Behaviour {
 public:
  static constexpr int64_t OFFSET = 134217728;  // 0x8000000
  static constexpr int BIT = 32;

  struct GameGridBlock {
    int x = 0, y = 0;
    engine::Ref<engine::GameObject> go;
  };

  bool editor_mode = false;
  engine::Vector3Int block_size{2, 2, 1};
  engine::Ref<GameGridMgr> grid_mgr;
  // Shared blocks: a block a script holds is the manager's own; no element is null. The map is built from
  // the list when the component wakes (InitBlockMap); a block added to the list later is found once the
  // map is built again (a copy of the component wakes with its own), or when a script enters it in the map.
  std::vector<std::shared_ptr<GameGridBlock>> block_list;
  std::map<int64_t, std::shared_ptr<GameGridBlock>> block_map;

  // A copy gets its own blocks, showing the copied objects.
  void OnCloned(const engine::CloneMap& map) override;
  void Awake() override;
  void InitBlockMap();
  static int64_t GetBlockId(int x, int y);
  static int GetBlockPos(int64_t id, int& x, int& y);
  void ShowBlock(int x, int y) { SetBlockActive(x, y, true); }
  void HideBlock(int x, int y) { SetBlockActive(x, y, false); }

 private:
  void SetBlockActive(int x, int y, bool active);
};
