/*
 * Registers three scene component types and describes how the nested records inside two of them
 * are read from stored data. Each record struct has a reader that pairs stored names with members,
 * built on first use and then shared. When a list field is loaded, its Custom handler fetches the
 * matching reader, lets it fill the member and returns its success or failure unchanged, with the
 * message in why.
 */
#include "world/scene_registration.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/component_fields.h"
#include "engine/core/component.h"
#include "world/game_lod.h"
#include "world/game_scene_mgr.h"
#include "world/struct_reader.h"

namespace {

using engine::FieldContext;
using engine::SerializedValue;
using world_fields::StructReader;

// The reader is a local static and not a global, so it is built on the first call and does not
// depend on the order in which source files initialise their own globals.
const StructReader<GameSceneMgr::PrefabInfo>& PrefabInfoReader() {
  using P = GameSceneMgr::PrefabInfo;
  static const auto r = StructReader<P>().Field("id", &P::id).Field("path", &P::path);
  return r;
}

// The instance and renderer readers come before info because info takes them for its two nested
// lists; one read of a level record thus fills its render_infos and instance_list as well. Statics
// are destroyed in reverse order, so the inner readers also outlast info.
const StructReader<GameSceneMgr::LODLevelInfo>& LodInfoReader() {
  using I = GameSceneMgr::InstanceInfo;
  using R = GameSceneMgr::RendererInfo;
  using L = GameSceneMgr::LODLevelInfo;
  static const auto instance = StructReader<I>()
                                   .Field("prefab_id", &I::prefab_id)
                                   .Field("lod_info_id", &I::lod_info_id)
                                   .Field("name", &I::name)
                                   .Field("screen_height_ratio", &I::screen_height_ratio)
                                   .Field("lod_level", &I::lod_level);
  static const auto renderer = StructReader<R>()
                                   .Field("path", &R::path)
                                   .Field("lightmapIndex", &R::lightmapIndex)
                                   .Field("lightmapScaleOffset", &R::lightmapScaleOffset)
                                   .Field("static_batch", &R::static_batch);
  static const auto info = StructReader<L>()
                               .Field("path", &L::path)
                               .Field("is_active", &L::is_active)
                               .Field("position", &L::position)
                               .Field("rotation", &L::rotation)
                               .Field("scale", &L::scale)
                               .Field("override_scale", &L::override_scale)
                               .Field("max_radius", &L::max_radius)
                               .Field("bounds_center_pos", &L::bounds_center_pos)
                               .Field("is_has_lod", &L::is_has_lod)
                               .List("render_infos", &L::render_infos, renderer)
                               .List("instance_list", &L::instance_list, instance);
  return info;
}

// prefab_path and prefab are separate entries, and nothing here picks between them or ties one to
// the other.
const StructReader<LODTool::GameLOD::LevelData>& LevelDataReader() {
  using D = LODTool::GameLOD::LevelData;
  static const auto r =
      StructReader<D>().Field("height_ratio", &D::height_ratio).Field("prefab_path", &D::prefab_path).Field("prefab", &D::prefab);
  return r;
}

}  // namespace

void RegisterSceneTypes() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  ComponentRegistry::Register<GameSceneMgr>("GameSceneMgr");
  // Both lists need Custom because Field takes just a name and a member, with no place to say
  // which struct reader handles the elements.
  ComponentFields::Register<GameSceneMgr>("GameSceneMgr")
      .Custom("prefab_infos",
              [](GameSceneMgr& m, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
                return PrefabInfoReader().ReadList(v, ctx, &m.prefab_infos, why);
              })
      .Custom("m_lod_info_list",
              [](GameSceneMgr& m, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
                return LodInfoReader().ReadList(v, ctx, &m.m_lod_info_list, why);
              });
  ComponentRegistry::Register<LODTool::GameLOD>("GameLOD");
  ComponentFields::Register<LODTool::GameLOD>("GameLOD")
      .Custom("levels_",
              [](LODTool::GameLOD& l, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
                return LevelDataReader().ReadSharedList(v, ctx, &l.levels_, why);
              })
      .Field("bounds_", &LODTool::GameLOD::bounds_);
  // Registered by name alone: no field table is set up here for this type.
  ComponentRegistry::Register<LODTool::GameLODNode>("GameLODNode");
}
