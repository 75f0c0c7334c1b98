/*
 * Teaches the field reader two more value kinds, 16-bit integers and integer vectors, and
 * registers three map and grid component types with the fields that stored data can set. Lists of
 * nested records take a longer path: a Custom handler passes the stored value to a struct reader,
 * which fills the member or gives back a message in why. The struct readers are built on first use
 * and shared by later loads. The FieldKind specializations come first because C++ requires them to
 * be declared before any use that would instantiate them.
 */
#include "world/map_grid_registration.h"

#include <cstdint>
#include <limits>
#include <string>

#include "engine/content/component_fields.h"
#include "engine/math/vector3_int.h"
#include "world/game_grid_mgr.h"
#include "world/struct_reader.h"
#include "world/world_map.h"

namespace engine::field_io {

// A stored tile id: an integer in 16 bits.
template <>
struct FieldKind<int16_t> {
  // Reads into 64 bits first so that the range test sees the real number: 40000 is refused with a
  // message, where a direct narrowing would turn it into -25536. On failure *out keeps its old
  // value.
  static bool Read(const SerializedValue& v, const FieldContext& ctx, int16_t* out, std::string* why) {
    int64_t i = 0;
    if (!field_io::Read(v, ctx, &i, why)) return false;
    if (i < std::numeric_limits<int16_t>::min() || i > std::numeric_limits<int16_t>::max()) {
      *why = std::to_string(i) + " does not fit in 16 bits";
      return false;
    }
    *out = int16_t(i);
    return true;
  }
};

// [x, y, z] of integers.
template <>
struct FieldKind<Vector3Int> {
  // An element that is no valid 32-bit integer fails in the list read, with that reader's message.
  // The size test then refuses [1, 2] and [1, 2, 3, 4] alike, and *out is written only once all
  // three numbers are known.
  static bool Read(const SerializedValue& v, const FieldContext& ctx, Vector3Int* out, std::string* why) {
    std::vector<int32_t> xyz;
    if (!field_io::Read(v, ctx, &xyz, why)) return false;
    if (xyz.size() != 3) {
      *why = "a cell is [x, y, z]";
      return false;
    }
    *out = Vector3Int(xyz[0], xyz[1], xyz[2]);
    return true;
  }
};

}  // namespace engine::field_io

namespace {

using engine::FieldContext;
using engine::SerializedValue;
using world_fields::StructReader;

// Readers are made from the inside out: tile and data must exist before layer can name them for
// its nested lists. All three are static, so the inner two live at least as long as the layer
// reader that uses them.
const StructReader<WorldMap::Layer>& LayerReader() {
  using T = WorldMap::TileData;
  using D = WorldMap::LayerData;
  using L = WorldMap::Layer;
  static const auto tile = StructReader<T>().Field("id", &T::id).Field("tile", &T::tile).Field("is_block", &T::is_block);
  static const auto data = StructReader<D>()
                               .Field("name", &D::name)
                               .Field("x", &D::x)
                               .Field("y", &D::y)
                               .Field("width", &D::width)
                               .Field("height", &D::height)
                               .Field("data_width", &D::data_width)
                               .Field("data_height", &D::data_height)
                               .Field("border_left", &D::border_left)
                               .Field("border_right", &D::border_right)
                               .Field("border_top", &D::border_top)
                               .Field("border_bottom", &D::border_bottom)
                               .Field("data", &D::data);
  static const auto layer = StructReader<L>()
                                .Field("name", &L::name)
                                .List("layer_data_list", &L::layer_data_list, data)
                                .List("tile_list", &L::tile_list, tile)
                                .Field("tile_map", &L::tile_map);
  return layer;
}

const StructReader<GameGridBlockMgr::GameGridBlock>& BlockReader() {
  using B = GameGridBlockMgr::GameGridBlock;
  static const auto r = StructReader<B>().Field("x", &B::x).Field("y", &B::y).Field("go", &B::go);
  return r;
}

}  // namespace

void RegisterMapGridTypes() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  ComponentRegistry::Register<WorldMap>("WorldMap");
  ComponentFields::Register<WorldMap>("WorldMap")
      .Custom("layer_list",
              [](WorldMap& m, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
                // A failed read returns here, so the tables are not rebuilt from a list that was
                // not read properly.
                if (!LayerReader().ReadSharedList(v, ctx, &m.layer_list, why)) return false;
                m.OnAfterDeserialize();  // the tables come from the stored lists
                return true;
              })
      .Field("width", &WorldMap::width)
      .Field("height", &WorldMap::height)
      .Field("flag_tile_map", &WorldMap::flag_tile_map);

  ComponentRegistry::Register<GameGridMgr>("GameGridMgr");
  ComponentFields::Register<GameGridMgr>("GameGridMgr").Field("center_offset", &GameGridMgr::center_offset);
  ComponentRegistry::Register<GameGridBlockMgr>("GameGridBlockMgr");
  ComponentFields::Register<GameGridBlockMgr>("GameGridBlockMgr")
      .Field("editor_mode", &GameGridBlockMgr::editor_mode)
      .Field("block_size", &GameGridBlockMgr::block_size)
      .Custom("block_list", [](GameGridBlockMgr& m, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
        // No step follows this read, so the reader's result is the handler's result; layer_list
        // differs because its tables must be rebuilt afterwards.
        return BlockReader().ReadSharedList(v, ctx, &m.block_list, why);
      });
}
