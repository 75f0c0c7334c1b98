// The world map's writers at the edges of the int range: every int cell is written where its tilemap
// cell is, or refused before anything is written; rectangles too large are refused whatever their sides.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/render/tilemap.h"
#include "tests/world/world_test_support.h"
#include "world/world_map.h"

namespace {

using engine::Tilemap;
using engine::Vector3Int;

class WorldMapLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::GameObject* go = engine::GameObject::Create("Map");
    map_ = go->AddComponent<WorldMap>();
    terrain_ = engine::GameObject::Create("Terrain")->AddComponent<Tilemap>();
    detail_ = engine::GameObject::Create("Detail")->AddComponent<Tilemap>();
    flags_ = engine::GameObject::Create("Flags")->AddComponent<Tilemap>();
    map_->flag_tile_map = flags_;
    tile_ = std::make_shared<engine::Tile>();
    tile_->SetName("A");
    for (Tilemap* t : {terrain_, detail_}) {
      auto layer = std::make_shared<WorldMap::Layer>();
      layer->tile_map = t;
      layer->tile_list.push_back(std::make_shared<WorldMap::TileData>(WorldMap::TileData{1, tile_, false}));
      layer->tile_list.push_back(std::make_shared<WorldMap::TileData>(WorldMap::TileData{30, tile_, false}));
      // Id 1 over the 2 x 2 corners of the int range: one block from each end.
      for (int x : {INT_MIN, INT_MAX - 1})
        for (int y : {INT_MIN, INT_MAX - 1}) {
          auto d = std::make_shared<WorldMap::LayerData>();
          d->x = x, d->y = y, d->width = d->height = d->data_width = d->data_height = 2;
          d->data = {1, 1};
          layer->layer_data_list.push_back(d);
        }
      map_->layer_list.push_back(layer);
    }
    map_->InitDict();
  }

  world_test::World world_;
  WorldMap* map_ = nullptr;
  Tilemap *terrain_ = nullptr, *detail_ = nullptr, *flags_ = nullptr;
  std::shared_ptr<engine::Tile> tile_;
};

TEST_F(WorldMapLimits, CellsAtTheEdgesOfTheIntRangeAreWrittenWhereTheirTilemapCellsAre) {
  // Tilemap cell of world cell (x, y), x + y even: ((x - y) / 2, -(x + y) / 2), worked out by hand.
  struct Case {
    int x_min, y_min, x_max, y_max;
    std::vector<Vector3Int> cells;
  };
  const std::vector<Case> cases = {
      {INT_MAX, 0, INT_MAX, 0, {}},  // odd: nothing, and the loop ends at INT_MAX
      {INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX, {{0, 1 - INT_MAX}, {0, -INT_MAX}}},
      {INT_MAX, INT_MIN, INT_MAX, INT_MIN + 1, {{INT_MAX, 0}}},  // (INT_MAX, INT_MIN) is odd
      {INT_MIN + 1, INT_MAX, INT_MIN + 1, INT_MAX, {{-INT_MAX, 0}}},
      {INT_MIN, INT_MIN + 1, INT_MIN + 1, INT_MIN + 1, {{0, INT_MAX}}},
  };
  for (const Case& c : cases) {
    terrain_->ClearAllTiles();
    ASSERT_NO_THROW(map_->UpdateTerrainRect(c.x_min, c.y_min, c.x_max, c.y_max)) << c.x_min << ", " << c.y_min;
    EXPECT_EQ(terrain_->tileCount(), int(c.cells.size())) << c.x_min << ", " << c.y_min;
    for (const Vector3Int& cell : c.cells) EXPECT_TRUE(terrain_->HasTile(cell)) << cell.x << ", " << cell.y;
  }
}

TEST_F(WorldMapLimits, TheOneCellWithoutATilemapCellAndHugeRectanglesAreRefusedBeforeAnyWrite) {
  // World cell (INT_MIN, INT_MIN) would be tilemap y = 2^31.
  struct Case {
    int x_min, y_min, x_max, y_max;
    bool too_large;
  };
  const std::vector<Case> cases = {
      {INT_MIN, INT_MIN, INT_MIN + 1, INT_MIN + 1, false},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, true},  // sides of 2^32: their product wraps 64 bits
      {INT_MIN, 0, INT_MAX, 0, true},
      {0, 0, 99999, 99999, true},
      {0, 0, 2048, 2047, true},
      {0, 0, 0, 4194304, true},  // one cell past 2048 x 2048
  };
  for (const Case& c : cases) {
    const int writes = terrain_->writeCount() + detail_->writeCount() + flags_->writeCount();
    for (int op = 0; op < 4; ++op) {
      auto call = [&] {
        if (op == 0) map_->UpdateTerrainRect(c.x_min, c.y_min, c.x_max, c.y_max);
        if (op == 1) map_->UpdateDetailRect(c.x_min, c.y_min, c.x_max, c.y_max);
        if (op == 2) map_->UpdateFlagRect(c.x_min, c.y_min, c.x_max, c.y_max);
        if (op == 3) map_->ClearRect(c.x_min, c.y_min, c.x_max, c.y_max);
      };
      if (c.too_large)
        EXPECT_THROW(call(), std::length_error) << op << ": " << c.x_min << ", " << c.y_min;
      else
        EXPECT_THROW(call(), std::out_of_range) << op << ": " << c.x_min << ", " << c.y_min;
    }
    EXPECT_EQ(terrain_->writeCount() + detail_->writeCount() + flags_->writeCount(), writes);
  }
  EXPECT_THROW(map_->SetDetailVisible(INT_MIN, INT_MIN, false), std::out_of_range);
  EXPECT_THROW(map_->SetDetailVisibleByList({INT_MIN, INT_MIN}, {false}), std::out_of_range);
  EXPECT_TRUE(map_->disable_detail_set.empty()) << "nothing recorded for a refused cell";
  map_->SetDetailVisible(INT_MAX, INT_MAX, false);
  EXPECT_EQ(map_->disable_detail_set.count(WorldMap::WorldCellKey(INT_MAX, INT_MAX)), 1u);
  EXPECT_EQ(map_->GetFlag(INT_MAX, INT_MAX), 0);
}

}  // namespace
