// The world map and the grids as a game meets them: a template built by bundletool names the map with its
// layers, blocks, tile tables and three tilemaps, and a grid with its block manager; the scripts drive
// them through the client's Lua state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/content/asset_bundle.h"
#include "engine/core/game_object.h"
#include "engine/lua/lua_binding.h"
#include "engine/render/tilemap.h"
#include "tests/assets/asset_pipeline_support.h"
#include "tests/command_run.h"
#include "tests/world/world_test_support.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Names a tile by asset name and type. The same name has to be built into the bundle, so a new
// tile used in the template also needs an entry in the loop in SetUp.
Json TileRef(const char* name) { return {{"$asset", name}, {"type", "Tile"}}; }
// The path starts below the template's root object, as in "Terrain" and not "MapRoot/Terrain", and
// the component field picks the Tilemap on the object found there.
Json MapRef(const char* path) { return {{"$ref", path}, {"component", "Tilemap"}}; }
// x, y, width and height place the block on the map, while data_width and data_height measure what
// is stored. Only cells whose x + y is even have a value, column by column, so data holds
// data_width * data_height / 2 entries and the index is column * (data_height / 2) + row / 2. In a
// 4 x 4 block, cell (2, 0) is entry 4 and cell (0, 2) is entry 1. The two differ in width where
// the borders make the middle columns repeat.
Json Block(const char* name, int x, int y, int w, int h, int dw, int dh, Json data, int bl = 0, int br = 0) {
  return {{"name", name}, {"x", x}, {"y", y}, {"width", w}, {"height", h}, {"data_width", dw}, {"data_height", dh},
          {"border_left", bl}, {"border_right", br}, {"data", data}};
}

// Layer 0: "ground" of 1s over (0..3, 0..3); "overlay" puts a blocking rock (2) on column 0, lets column
// 1 through (0) and hides column 2 (-1); "cover" puts 1 back over the rock at column 0; "slice" at
// x 10..29 repeats the middle 4 of its 8 stored columns (ids 101 + column). Layer 1: trees (5) over
// (0..3, 0..3). A second map has one layer only.
Json Template() {
  // The order of layer_data_list is the stacking order: a later block lies over an earlier one, so
  // moving an entry changes what most tests here expect. Id 30 stands in no block's data; its tile
  // is the one UpdateFlagRect puts on the flag map. The ids 101 to 108 of the slice have no tile
  // entry, since they are read back as numbers and not drawn.
  Json layer0 = {{"name", "terrain"},
                 {"tile_map", MapRef("Terrain")},
                 {"tile_list", {{{"id", 1}, {"tile", TileRef("Grass")}}, {{"id", 2}, {"tile", TileRef("Rock")}, {"is_block", true}},
                                {{"id", 30}, {"tile", TileRef("Flag")}}}},
                 {"layer_data_list",
                  {Block("ground", 0, 0, 4, 4, 4, 4, Json::array({1, 1, 1, 1, 1, 1, 1, 1})),
                   Block("overlay", 0, 0, 4, 4, 4, 4, Json::array({2, 2, 0, 0, -1, 0, 0, 0})),
                   Block("cover", 0, 0, 2, 2, 2, 2, Json::array({1, 0})),
                   Block("slice", 10, 0, 20, 2, 8, 2, Json::array({101, 102, 103, 104, 105, 106, 107, 108}), 2, 2)}}};
  // Layer 1 is what the detail calls draw. Its trees fill the 8 even cells of the 4 x 4 area, and
  // the detail test counts on that number.
  Json layer1 = {{"name", "detail"},
                 {"tile_map", MapRef("Detail")},
                 {"tile_list", {{{"id", 5}, {"tile", TileRef("Tree")}}}},
                 {"layer_data_list", {Block("trees", 0, 0, 4, 4, 4, 4, Json::array({5, 5, 5, 5, 5, 5, 5, 5}))}}};
  // The outer braces make a JSON array of one component. The three tilemap objects below share
  // this value, as each needs a Tilemap with no fields set.
  Json tilemap = {{{"type", "Tilemap"}}};
  // Map1 reuses layer 0 and points at the same Terrain and Flags objects as Map, so a test that
  // draws through either one sees the result on the same tilemaps. The block entry gives a cell
  // inside its block, not the block's corner: with blocks of 4 x 4, (-1, 5) falls in the block
  // that starts at (-4, 4).
  return {{"name", "MapRoot"},
          {"children",
           {{{"name", "Map"},
             {"components", {{{"type", "WorldMap"}, {"fields", {{"layer_list", {layer0, layer1}}, {"width", 64}, {"height", 32},
                                                                 {"flag_tile_map", MapRef("Flags")}}}}}}},
            {{"name", "Map1"},
             {"components", {{{"type", "WorldMap"}, {"fields", {{"layer_list", {layer0}}, {"flag_tile_map", MapRef("Flags")}}}}}}},
            {{"name", "Terrain"}, {"components", tilemap}},
            {{"name", "Detail"}, {"components", tilemap}},
            {{"name", "Flags"}, {"components", tilemap}},
            {{"name", "Grid"},
             {"components", {{{"type", "Grid"}, {"fields", {{"cellSize", {2, 2, 1}}}}}, {{"type", "GameGridMgr"}}}},
             {"children",
              {{{"name", "Blocks"},
                {"components", {{{"type", "GameGridBlockMgr"},
                                 {"fields", {{"block_size", {4, 4, 1}},
                                             {"block_list", {{{"x", -1}, {"y", 5}, {"go", {{"$ref", "Grid/Blocks/B1"}}}}}}}}}}},
                {"children", {{{"name", "B1"}}}}}}}}}}};
}

// Builds, loads and copies the template anew for each test, so a test may change layers, tiles and
// blocks without the next one seeing it. The Lua globals set at the end of SetUp are the handles
// the test bodies work with. Members are destroyed in reverse order, so lua_ goes before world_.
class WorldMapTest : public ::testing::Test {
 protected:
  // A failed ASSERT here leaves SetUp at once; gtest then skips the test body but still calls
  // TearDown, which has to cope with a half-built fixture.
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's files. The
    // directory is removed first because an earlier run with the same id may have left one behind.
    root_ = fs::temp_directory_path() / ("world_map_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "src");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before bundletool reads it. The writes below rely on the same thing.
    std::ofstream(root_ / "src" / "map.json") << Template().dump();
    Json assets = {{{"file", "map.json"}, {"type", "GameObject"}, {"name", "MapRoot"}}};
    // These are the four names TileRef is given in the template. An empty JSON object is enough
    // for a tile, as the tests tell tiles apart by asset name alone.
    for (const char* t : {"Grass", "Rock", "Flag", "Tree"}) {
      std::ofstream(root_ / "src" / (std::string(t) + ".tile.json")) << "{}";
      assets.push_back({{"file", std::string(t) + ".tile.json"}, {"type", "Tile"}, {"name", t}});
    }
    // The bundle's name is also the file name under out, which is the path loaded below; change
    // both together.
    std::ofstream(root_ / "src" / "bundles.json") << Json{{"bundles", {{{"name", "world.map.ast"}, {"assets", assets}}}}}.dump();
    const test_support::CommandRun r = test_support::RunCommand(std::string(FRAMEWORK_BINARY_DIR) +
                                                                "/apps/bundletool/bundletool build " +
                                                                (root_ / "src").string() + " " + (root_ / "out").string());
    ASSERT_EQ(r.status, 0) << r.output;
    bundle_ = engine::AssetBundle::LoadFromFile((root_ / "out" / "world.map.ast").string());
    ASSERT_TRUE(bundle_);
    // LoadAsset hands back a base pointer, and the cast yields null if the asset came out as
    // another type, which the next check catches.
    auto tmpl = std::dynamic_pointer_cast<engine::GameObject>(bundle_->LoadAsset("MapRoot", "GameObject"));
    ASSERT_TRUE(tmpl);
    // The tests work on the copy, not on the loaded template. The copy's references lead to its
    // own children: what its WorldMap draws is read back from the tilemaps found below root.
    copy_ = engine::Object::Instantiate(tmpl.get());
    ASSERT_TRUE(copy_);
    world_.Frame();  // the grid manager takes its grid on its first frame
    // Pushes the copy and pops it into the global "root", which leaves the Lua stack as it was.
    engine::lua::PushValue(lua_.state(), copy_);
    lua_setglobal(lua_.state(), "root");
    // The names are assigned without local on purpose: they have to outlive this chunk so that
    // later Eval calls on the same state can use them.
    EXPECT_EQ(lua_.Eval(R"(
      local t = root.transform
      map = t:Find("Map").gameObject:GetComponent("WorldMap")
      map1 = t:Find("Map1").gameObject:GetComponent("WorldMap")
      terrain = t:Find("Terrain").gameObject:GetComponent("Tilemap")
      detail = t:Find("Detail").gameObject:GetComponent("Tilemap")
      flags = t:Find("Flags").gameObject:GetComponent("Tilemap")
      grid = t:Find("Grid").gameObject:GetComponent("GameGridMgr")
      blocks = t:Find("Grid/Blocks").gameObject:GetComponent("GameGridBlockMgr")
      return tostring(map ~= nil and map1 ~= nil and terrain ~= nil and grid ~= nil and blocks ~= nil))"),
              "true");
  }
  // Runs before the members are destroyed, so the world and the Lua state still exist while the
  // bundle is unloaded. bundle_ is null if SetUp stopped before loading it.
  void TearDown() override {
    if (bundle_) bundle_->Unload(true);
    fs::remove_all(root_);
  }

  world_test::World world_;
  world_test::ClientLua lua_;
  assets_test::LogLines log_;
  fs::path root_;
  std::shared_ptr<engine::AssetBundle> bundle_;
  engine::GameObject* copy_ = nullptr;
};

// A key holds x + 0x4000 in its upper 16 bits and y in the lower ones. So (1, 2) gives 0x4001 and
// 0x0002, and (-1, 0) gives 0x3FFF and 0x0000: the offset keeps a small negative x from turning
// the key negative.
TEST_F(WorldMapTest, KeysAndCellConversions) {
  // The tilemap cell of world cell (x, y) is ((x - y) / 2, -(x + y) / 2): (3, 1) becomes (1, -2).
  // The way back is x = cx - cy and y = -(cx + cy), which gives (3, 1) again. Both halves are
  // whole only when x + y is even, hence the rule that only even cells are drawn.
  EXPECT_EQ(lua_.Eval(R"(
    local c = map:WorldCellToCell(Vector3(3, 1, 0))
    local w = map:CellToWorldCell(Vector3(1, -2, 0))
    return string.format("%X %X %s %s %d %d", map:WorldCellKey(1, 2), map:WorldCellKey(-1, 0), tostring(c), tostring(w),
                         map.width, map.height))"),
            "40010002 3FFF0000 (1, -2, 0) (3, 1, 0) 64 32");
}

// A cell's value comes from the last block that has something other than 0 there. At (0, 0)
// cover's 1 wins over the rock, at (1, 1) both upper blocks hold 0 and ground's 1 shows, and at
// (2, 0) the -1 ends the search and reads as 0. The flag looks at the whole stack instead: (0, 0)
// stays blocked by the rock under the cover.
TEST_F(WorldMapTest, NineSliceColumnsStackingAndBlockingFlags) {
  // u = 5 keeps column 5 (106); u = 6 repeats column 2 (103); u = 18, the right border, is column 6 (107).
  EXPECT_EQ(lua_.Eval(R"(
    return table.concat({map:GetLayerData(0, 15, 0), map:GetLayerData(0, 16, 0), map:GetLayerData(0, 28, 0),
                         map:GetLayerData(0, 0, 0), map:GetLayerData(0, 1, 1), map:GetLayerData(0, 2, 0),
                         map:GetFlag(0, 0), map:GetFlag(1, 1)}, " "))"),
            "106 103 107 1 1 0 1 0");
}

// The three steps share one set of tilemaps, and the last one needs the terrain and detail tiles
// drawn by the first two, since it checks that ClearRect removes them.
TEST_F(WorldMapTest, WritersPutEvenCellsInOneWriteAndHiddenDetailsStayHidden) {
  // Both corners belong to the rectangle, so 0..3 by 0..3 is 16 cells, 8 of them even. The -1 at
  // (2, 0) takes one away, which leaves 7 tiles. The write count stays at 1 because the inverted
  // rectangle writes nothing at all.
  EXPECT_EQ(lua_.Eval(R"(
    map:UpdateTerrainRect(0, 0, 3, 3)
    local rock_hidden = terrain:GetTile(1, -1, 0) == nil        -- world (2, 0): hidden by -1
    local grass = terrain:GetTile(0, 0, 0):ToString()
    map:UpdateTerrainRect(3, 3, 0, 0)                           -- inverted: nothing
    return string.format("%d %d %s %s", terrain.writeCount, terrain.tileCount, tostring(rock_hidden), grass))"),
            "1 7 true Grass (Tile)");
  // Hiding is remembered by the map and not just erased from the tilemap: a new UpdateDetailRect
  // leaves the cell empty, and making it visible brings the tree back without another update. The
  // list form takes x, y pairs in one flat table and one flag per pair, so (0, 0) is hidden, (1,
  // 2) is passed over and (3, 3) stays, all in a single write.
  EXPECT_EQ(lua_.Eval(R"(
    map:UpdateDetailRect(0, 0, 3, 3)
    local before = detail.tileCount
    map:SetDetailVisible(1, 1, false)                           -- tilemap cell (0, -1)
    map:UpdateDetailRect(0, 0, 3, 3)
    local hidden = detail:GetTile(0, -1, 0) == nil
    map:SetDetailVisible(1, 1, true)
    local back = detail:GetTile(0, -1, 0) ~= nil
    local writes = detail.writeCount
    map:SetDetailVisibleByList({0, 0, 1, 2, 3, 3}, {false, false, true})   -- (1, 2) is odd: skipped
    return string.format("%d %s %s %d %s %s", before, tostring(hidden), tostring(back), detail.writeCount - writes,
                         tostring(detail:GetTile(0, 0, 0) == nil), tostring(detail:GetTile(0, -3, 0) ~= nil)))"),
            "8 true true 1 true true");
  // The overlay stores its rock at rows 0 and 2 of column 0, hence two flags, one of them under a
  // cell that shows grass. ClearRect then empties the same area on the terrain, detail and flag
  // maps.
  EXPECT_EQ(lua_.Eval(R"(
    map:UpdateFlagRect(0, 0, 3, 3)                              -- the rocks of column 0 at (0, 0) (covered) and (0, 2)
    local n, flag = flags.tileCount, flags:GetTile(0, 0, 0):ToString()
    map:ClearRect(0, 0, 3, 3)
    return string.format("%d %s %d %d %d", n, flag, terrain.tileCount, detail.tileCount, flags.tileCount))"),
            "2 Flag (Tile) 0 0 0");
}

// map1 has no layer 1, so drawing details raises a Lua error that names the layer, while ClearRect
// still works and takes away the two tiles at (0, 0) and (1, 1). The huge rectangle spans 100001 x
// 100001 cells, about 10 billion, which no 32-bit count can hold. The terrain count is read after
// that call, so 0 also shows that the refused update drew nothing.
TEST_F(WorldMapTest, MissingLayersAndHugeRectanglesAreErrorsToTheScript) {
  EXPECT_EQ(lua_.Eval(R"(
    map1:UpdateTerrainRect(0, 0, 1, 1)
    local n = terrain.tileCount
    local ok1, e1 = pcall(map1.UpdateDetailRect, map1, 0, 0, 1, 1)
    local ok2 = pcall(map1.ClearRect, map1, 0, 0, 1, 1)
    local ok3, e3 = pcall(map.UpdateTerrainRect, map, 0, 0, 100000, 100000)
    return string.format("%d %s %s %s %d %s", n, tostring(ok1), tostring(string.find(e1, "layer 1 is missing", 1, true) ~= nil),
                         tostring(ok2), terrain.tileCount, tostring(not ok3 and string.find(e3, "cells", 1, true) ~= nil)))"),
            "2 false true false 0 true");
  // Layers and blocks are listed from the top down, with their index, name and value at the cell.
  // A block that does not reach the cell, such as slice, shows 0 and gets no tile line; True or
  // False is the tile's is_block. The expected text ends at the ground line, so whatever is logged
  // after it is not compared.
  EXPECT_EQ(lua_.Eval("map:DumpTile(0, 0) return 'ok'"), "ok");
  EXPECT_TRUE(log_.Contains("DumpTile: 0, 0\n  layer: 1 detail\n    data: 0 trees 5\n      tile: False Tree (Tile)\n"
                            "  layer: 0 terrain\n    data: 3 slice 0\n    data: 2 cover 1\n      tile: False Grass (Tile)\n"
                            "    data: 1 overlay 2\n      tile: True Rock (Tile)\n    data: 0 ground 1\n"));
}

// The arguments after the tile are x, y, width and height. A 3 x 2 fill gives 6 tiles, with (2, 1)
// the last one inside and (3, 0) the first one outside. A nil tile erases, so the 1 x 2 column at
// x = 1 leaves 4. The count of 2 writes is read at the end, which shows that the three refused
// calls added none.
TEST_F(WorldMapTest, SetTilesRectFillsABlockInOneWrite) {
  EXPECT_EQ(lua_.Eval(R"(
    local tile = terrain:GetTile(0, 0, 0)
    map:UpdateTerrainRect(0, 0, 0, 0)
    local grass = terrain:GetTile(0, 0, 0)
    terrain:ClearAllTiles()
    local w = terrain.writeCount
    terrain:SetTilesRect(grass, 0, 0, 3, 2)
    local six = terrain.tileCount
    local corner = terrain:GetTile(2, 1, 0) ~= nil and terrain:GetTile(3, 0, 0) == nil
    terrain:SetTilesRect(nil, 1, 0, 1, 2)
    local ok1, e1 = pcall(terrain.SetTilesRect, terrain, grass, 0, 0, -1, 2)
    local ok2, e2 = pcall(terrain.SetTilesRect, terrain, grass, 0, 0, 1)
    local ok3 = pcall(terrain.SetTilesRect, terrain, "grass", 0, 0, 1, 1)
    return string.format("%d %d %s %d %s %s %s %s", terrain.writeCount - w, six, tostring(corner), terrain.tileCount,
                         tostring(ok1), tostring(string.find(e1, "negative", 1, true) ~= nil),
                         tostring(string.find(e2, "No matched override function to call", 1, true) ~= nil), tostring(ok3)))"),
            "2 6 true 4 false true true false");
}

// With M the largest int, M + 1 would wrap to -2147483648, so a block is refused when its last
// cell lies beyond M. {M - 1, M - 1, 2, 2} ends exactly at M and is filled with 4 tiles; {M, M, 0,
// 5} has no cells and passes without writing. Each result reads refused, message as expected,
// tiles written. The closing check looks at the smallest cell, where a wrapped index would have
// landed.
TEST_F(WorldMapTest, SetTilesRectRefusesABlockThatLeavesTheIntRange) {
  // { x, y, w, h, refused }: the last cell is x + w - 1, y + h - 1.
  EXPECT_EQ(lua_.Eval(R"(
    map:UpdateTerrainRect(0, 0, 0, 0)
    local grass = terrain:GetTile(0, 0, 0)
    local M = 2147483647
    local cases = { {M, M, 2, 2, true}, {M, 0, 2, 1, true}, {0, M - 1, 1, 3, true},
                    {M - 1, M - 1, 2, 2, false}, {M, M, 0, 5, false}, {-2147483648, -2147483648, 1, 1, false} }
    local out = {}
    for _, c in ipairs(cases) do
      terrain:ClearAllTiles()
      local ok, e = pcall(terrain.SetTilesRect, terrain, grass, c[1], c[2], c[3], c[4])
      local said = ok or string.find(e, "leaves the int range", 1, true) ~= nil
      out[#out + 1] = string.format("%s:%s:%d", tostring(not ok), tostring(said), terrain.tileCount)
    end
    terrain:ClearAllTiles()
    terrain:SetTilesRect(grass, M - 1, M - 1, 2, 2)
    out[#out + 1] = tostring(terrain:GetTile(M, M, 0) ~= nil and terrain:GetTile(-2147483648, -2147483648, 0) == nil)
    return table.concat(out, " "))"),
            "true:true:0 true:true:0 true:true:0 false:true:4 false:true:0 false:true:1 true");
}

// The block starts at z = 2147483647 and is 2 deep, so its second cell would be past the range.
// Two tiles match its 1 x 1 x 2 size, which leaves the range as the reason for the exception. The
// first cell by itself would be valid, so counts of 0 show that the check covers the whole block
// before the first write.
TEST(TilemapBlock, ABlockPastTheIntRangeIsRefusedBeforeAnyWrite) {
  world_test::World world;
  auto* map = engine::GameObject::Create("Map")->AddComponent<engine::Tilemap>();
  auto tile = std::make_shared<engine::Tile>();
  const engine::BoundsInt past{engine::Vector3Int(0, 0, 2147483647), engine::Vector3Int(1, 1, 2)};
  EXPECT_THROW(map->SetTilesBlock(past, {tile, tile}), std::out_of_range);
  EXPECT_EQ(map->writeCount(), 0);
  EXPECT_EQ(map->tileCount(), 0);
}

// An id packs the block's column and row, each moved up by OFFSET, into the upper and lower 32
// bits. The division by the block size of 4 rounds down: (-1, 5) is block (-1, 1) and (7, -3) is
// block (1, -1), where cutting towards zero would give column 0 and row 0. GetBlockPos returns 4
// and then the block's first cell, (-4, 4) and (4, -4). HideBlock and ShowBlock accept any cell of
// the block.
TEST_F(WorldMapTest, BlockIdsAndBlocks) {
  EXPECT_EQ(lua_.Eval(R"(
    local O = GameGridBlockMgr.OFFSET
    local a = blocks:GetBlockId(-1, 5)
    local b = blocks:GetBlockId(7, -3)
    local ea, eb = ((O - 1) << 32) + O + 1, ((O + 1) << 32) + O - 1
    local s1, x1, y1 = blocks:GetBlockPos(a)
    local s2, x2, y2 = blocks:GetBlockPos(b)
    local zero = blocks:GetBlockId(3, 3) == (O << 32) + O
    blocks:HideBlock(-2, 6)                     -- the same block as (-1, 5)
    local b1 = root.transform:Find("Grid/Blocks/B1").gameObject
    local hidden = not b1.activeSelf
    blocks:ShowBlock(-4, 4)
    blocks:HideBlock(100, 100)                  -- no entry: nothing
    return string.format("%s %s %d %d %d %d %d %d %s %s %s %s", tostring(a == ea), tostring(b == eb), s1, x1, y1, s2, x2, y2,
                         tostring(zero), tostring(hidden), tostring(b1.activeSelf), tostring(blocks.grid_mgr == grid)))"),
            "true true 4 -4 4 4 4 -4 true true true true");
}

// Values reached through layer_list are the map's live objects, not copies. The added 2 x 2 block
// needs just two values, one per even cell, and is read by GetLayerData at once. Drawing also
// needs a tile for id 7, which is looked up in tile_dict, and that is filled from tile_list by
// InitDict: the first update of (40, 0), tilemap cell (20, -20), therefore leaves it empty.
TEST_F(WorldMapTest, TheLayerListIsTheMapsOwnForScriptsToReadAndChange) {
  // A block added by a script is drawn; a tile entry added takes effect after InitDict, as after loading.
  EXPECT_EQ(lua_.Eval(R"(
    local layers = map.layer_list
    local ground = layers:Get(0)
    local d = WorldMap.LayerData()
    d.name, d.x, d.y, d.width, d.height, d.data_width, d.data_height = "added", 40, 0, 2, 2, 2, 2
    d.data:Add(7)
    d.data:Add(7)
    ground.layer_data_list:Add(d)
    local t = WorldMap.TileData()
    t.id, t.tile = 7, ground.tile_dict[1].tile
    ground.tile_list:Add(t)
    map:UpdateTerrainRect(40, 0, 40, 0)
    local before = terrain:GetTile(20, -20, 0) == nil
    map:InitDict()
    map:UpdateTerrainRect(40, 0, 40, 0)
    local after = terrain:GetTile(20, -20, 0) and terrain:GetTile(20, -20, 0):ToString()
    return table.concat({#layers, layers.Count, ground.name, map:GetLayerData(0, 41, 1), ground.layer_data_list.Count,
                         tostring(before), after, map.layer_list:Get(0).layer_data_list:Get(4).name}, " "))"),
            "2 2 terrain 7 5 true Grass (Tile) added");
  // Carries on with the map as the first chunk left it. The removed layer stays usable through the
  // script's variable, so the same object can be inserted again and also be given to map1. List
  // positions count from 0, which puts 2 outside a list of two. A bad position, a nil element and
  // the value 40000 are refused as Lua errors, and the map still answers afterwards with the rock
  // at (0, 2).
  EXPECT_EQ(lua_.Eval(R"(
    local layers = map.layer_list
    local detail = layers:Get(1)
    layers:RemoveAt(1)
    local ok1 = pcall(map.UpdateDetailRect, map, 0, 0, 1, 1)        -- the detail layer is gone
    layers:Insert(1, detail)
    map:UpdateDetailRect(0, 0, 1, 1)
    map1.layer_list = { layers:Get(0), detail }                     -- a table replaces map1's layers
    local ok2, e2 = pcall(layers.Get, layers, 2)
    local ok3, e3 = pcall(layers.Add, layers, nil)
    local ok4, e4 = pcall(function() layers:Get(0).layer_data_list:Get(0).data:Set(0, 40000) end)
    return table.concat({tostring(ok1), detail.Count == nil and "n" or "?", map1.layer_list.Count, detail.tile_map.name,
                         tostring(ok2), tostring(string.find(e2, "position 2 is outside 0..1", 1, true) ~= nil),
                         tostring(ok3), tostring(string.find(e3, "got nil", 1, true) ~= nil), tostring(ok4),
                         map:GetLayerData(0, 0, 2)}, " "))"),
            "false n 2 Detail false true false true false 2");
}

// HideBlock looks in block_map, not in block_list, so adding to the list alone has no effect on a
// manager that is already awake. The cells (9, 10), (8, 8) and (11, 11) all divide to block (2,
// 2). B2 is put below the holder so that the holder's copy gets a B2 of its own, and hiding that
// one leaves the original active until the script sets the map entry.
TEST_F(WorldMapTest, ABlockAScriptAddsIsFoundOnceTheBlockMapIsBuiltAgain) {
  EXPECT_EQ(lua_.Eval(R"(
    local holder = root.transform:Find("Grid/Blocks")
    local b2 = GameObject("B2")
    b2.transform:SetParent(holder, false)
    local block = GameGridBlockMgr.GameGridBlock()
    block.x, block.y, block.go = 9, 10, b2
    blocks.block_list:Add(block)
    blocks:HideBlock(8, 8)                             -- not in the map yet: nothing
    local missed = b2.activeSelf
    local copy = Object.Instantiate(holder.gameObject) -- the copy wakes and builds its map from its list
    local copied = copy:GetComponent("GameGridBlockMgr")
    copied:HideBlock(8, 8)
    local b2_copy = copy.transform:Find("B2").gameObject
    local own = copied.block_list:Get(1).go == b2_copy
    local kept = b2.activeSelf                         -- the original's map still lacks it
    local id = blocks:GetBlockId(9, 10)
    blocks.block_map:Set(id, block)                    -- or a script enters it itself
    blocks:HideBlock(11, 11)
    return table.concat({blocks.block_list.Count, tostring(blocks.block_size), tostring(missed), tostring(b2_copy.activeSelf),
                         tostring(kept and own), tostring(copied.block_map:ContainsKey(id)),
                         tostring(blocks.block_map:Get(id) == block), tostring(b2.activeSelf), blocks.block_map.Count,
                         tostring(blocks.block_map:Get(0) == nil)}, " "))"),
            "2 (4, 4, 1) true false true true true false 2 true");
  // The size is handed over as a Vector3 but has to be whole: 1.5 raises an error, while (2, 3, 1)
  // is taken and reads back unchanged.
  EXPECT_EQ(lua_.Eval(R"(
    local ok, e = pcall(function() blocks.block_size = Vector3(1.5, 2, 1) end)
    blocks.block_size = Vector3(2, 3, 1)
    return tostring(ok) .. " " .. tostring(string.find(e, "whole number", 1, true) ~= nil) .. " " .. tostring(blocks.block_size))"),
            "false true (2, 3, 1)");
}

// A rectangle's origin is the centre in cells minus half its size, rounded to the nearest cell
// with halves going to the even one: 2.5 becomes 2 and 3.5 becomes 4. WorldPosToCell rounds down
// instead, so x = -0.5, a quarter cell below zero, is cell -1. The centre of a 3 x 3 rectangle at
// the origin lies 1.5 cells in, at 3. Cell centres keep z at 0.
TEST_F(WorldMapTest, GridConversionsAndRounding) {
  // Cells of 2 x 2 x 1 at the origin: a world position is twice its fractional cell.
  EXPECT_EQ(lua_.Eval(R"(
    local r1 = grid:CenterWorldPosToRect(Vector3(6, 8, 0), Vector3(1, 1, 1))       -- origin (2.5, 3.5, -0.5)
    local r2 = grid:CenterWorldPosToRect(Vector3(5.8, -4.2, 1), Vector3(1, 1, 1))  -- origin (2.4, -2.6, 0)
    local c0 = grid:CellToCenterWorldPos(Vector3(0, 0, 0))
    local same = grid:RectToCenterWorldPos(Vector3(2, 1, 0), Vector3(1, 1, 1)) == grid:CellToCenterWorldPos(Vector3(2, 1, 0))
    local big = grid:RectToCenterWorldPos(Vector3(0, 0, 0), Vector3(3, 3, 1))
    local cell = grid:WorldPosToCell(Vector3(-0.5, 3.9, 0))
    local interp = grid:WorldPosToCellInterpolated(Vector3(3, 1, 0))
    return table.concat({tostring(r1), tostring(r2), tostring(c0), tostring(same), tostring(big), tostring(cell),
                         tostring(interp), tostring(grid:CellToWorldPos(1, 2, 0)), tostring(grid:CenterWorldPosToCell(Vector3(1, 1, 1)))}, " "))"),
            "(2, 4, 0) (2, -3, 0) (1, 1, 0) true (3, 3, 0) (-1, 1, 0) (1.5, 0.5, 0) (2, 4, 0) (0, 0, 0)");
}

}  // namespace
