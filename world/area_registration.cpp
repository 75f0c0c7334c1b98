/*
 * Registers the area, chunk and lightmap components by name and binds their members to named
 * fields. Lists of plain structs, which are not components themselves, go through two StructReader
 * tables that the custom fields call when a list is read. Fields shared by areas and dynamic
 * members are described once under KAREA_Base and pulled in by name with Inherit.
 */
#include "world/area_registration.h"

#include "engine/content/component_fields.h"
#include "world/karea_area.h"
#include "world/karea_chunk.h"
#include "world/struct_reader.h"

namespace {

using engine::FieldContext;
using engine::SerializedValue;
using world_fields::StructReader;
using namespace KAREA;

// Describes one region record for the regions_ list of KAREA_Area. The table is built on the first
// call and shared by later ones; C++ makes that first initialization happen once even when threads
// race for it.
const StructReader<AreaRegion>& RegionReader() {
  using R = AreaRegion;
  // Plain auto makes r an object of its own, so it does not refer to the temporary that starts the
  // chain, which is gone after this statement.
  static const auto r = StructReader<R>()
                            .Field("trigger_load_areas_", &R::trigger_load_areas_)
                            .Field("_total_bounds_", &R::_total_bounds_)
                            .Field("bounds_offset_", &R::bounds_offset_)
                            .Field("bounds_extend_", &R::bounds_extend_);
  return r;
}

// The same arrangement for the entries of _lightmapinfo_list_ in KAREA_LightmapRef: built once,
// then returned by reference.
const StructReader<KAREA_LightmapRef::LightmapInfo>& LightmapInfoReader() {
  using L = KAREA_LightmapRef::LightmapInfo;
  static const auto r = StructReader<L>()
                            .Field("renderer_", &L::renderer_)
                            .Field("terrain_", &L::terrain_)
                            .Field("lightmap_scale_offset_", &L::lightmap_scale_offset_)
                            .Field("lightmap_index_", &L::lightmap_index_);
  return r;
}

}  // namespace

void RegisterAreaTypes() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  // The base gets a field table but no ComponentRegistry entry here; its table serves the types
  // that inherit it. bounds_update_mode_ goes through SetBoundsUpdateMode instead of a member
  // pointer, so whatever the setter does also happens when the field is read.
  ComponentFields::Register<KAREA_Base>("KAREA.KAREA_Base")
      .Field("_total_bounds_", &KAREA_Base::_total_bounds_)
      .Custom("bounds_update_mode_",
              engine::field_io::EnumSetter<KAREA_Base, BoundsUpdateModes, &KAREA_Base::SetBoundsUpdateMode, 0, 3>())
      .Field("bounds_extra_amount_", &KAREA_Base::bounds_extra_amount_)
      .Field("bounds_center_offset_", &KAREA_Base::bounds_center_offset_)
      .Field("is_override_bounds_", &KAREA_Base::is_override_bounds_)
      .Field("bounds_override_", &KAREA_Base::bounds_override_);

  ComponentRegistry::Register<KAREA_Area>("KAREA.KAREA_Area");
  // regions_ is a list of structs and so needs a custom reader. The string given to Inherit at the
  // end of the chain must match the one KAREA_Base is registered under above.
  ComponentFields::Register<KAREA_Area>("KAREA.KAREA_Area")
      .Field("_is_cur_exported_", &KAREA_Area::_is_cur_exported_)
      .Custom("regions_",
              [](KAREA_Area& a, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
                // The reader is fetched when a list is read, not at registration. The result and
                // the reason in why are passed on unchanged.
                return RegionReader().ReadList(v, ctx, &a.regions_, why);
              })
      .Field("regions_slice_", &KAREA_Area::regions_slice_)
      .Field("left_top_neighbor_", &KAREA_Area::left_top_neighbor_)
      .Field("top_neighbor_", &KAREA_Area::top_neighbor_)
      .Field("right_top_neighbor_", &KAREA_Area::right_top_neighbor_)
      .Field("right_neighbor_", &KAREA_Area::right_neighbor_)
      .Field("right_bottom_neighbor_", &KAREA_Area::right_bottom_neighbor_)
      .Field("bottom_neighbor_", &KAREA_Area::bottom_neighbor_)
      .Field("left_bottom_neighbor_", &KAREA_Area::left_bottom_neighbor_)
      .Field("left_neighbor_", &KAREA_Area::left_neighbor_)
      .Field("other_neighbor_list_", &KAREA_Area::other_neighbor_list_)
      .Inherit("KAREA.KAREA_Base");

  ComponentRegistry::Register<KAREA_DynamicMember>("KAREA.KAREA_DynamicMember");
  // It adds no fields of its own, so Inherit supplies the whole table.
  ComponentFields::Register<KAREA_DynamicMember>("KAREA.KAREA_DynamicMember").Inherit("KAREA.KAREA_Base");

  ComponentRegistry::Register<KAREA_Chunk>("KAREA.KAREA_Chunk");
  // Unlike the two types above, this table does not inherit the KAREA_Base fields, so the bounds
  // fields are not among its names.
  ComponentFields::Register<KAREA_Chunk>("KAREA.KAREA_Chunk")
      .Field("scene_path_", &KAREA_Chunk::scene_path_)
      .Field("chunk_root_name_", &KAREA_Chunk::chunk_root_name_)
      .Field("display_proxy_prefab_", &KAREA_Chunk::display_proxy_prefab_)
      .Field("must_recenter_", &KAREA_Chunk::must_recenter_)
      .Field("is_custom_scene_", &KAREA_Chunk::is_custom_scene_);

  ComponentRegistry::Register<KAREA_ChunkRef>("KAREA.KAREA_ChunkRef");
  ComponentFields::Register<KAREA_ChunkRef>("KAREA.KAREA_ChunkRef").Field("area_root_", &KAREA_ChunkRef::area_root_);

  ComponentRegistry::Register<KAREA_RegionLoader>("KAREA.KAREA_RegionLoader");
  // The table is registered without entries: this component has no named fields to fill.
  ComponentFields::Register<KAREA_RegionLoader>("KAREA.KAREA_RegionLoader");

  ComponentRegistry::Register<KAREA_LightmapRef>("KAREA.KAREA_LightmapRef");
  // Follows the pattern of regions_: the lambda hands the whole list to the struct reader, which
  // fills the member directly.
  ComponentFields::Register<KAREA_LightmapRef>("KAREA.KAREA_LightmapRef")
      .Custom("_lightmapinfo_list_",
              [](KAREA_LightmapRef& l, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
                return LightmapInfoReader().ReadList(v, ctx, &l._lightmapinfo_list_, why);
              });
}
