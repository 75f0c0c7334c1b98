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

namespace {

using engine::FieldContext;
using engine::SerializedValue;

// Reads a map of designer values into a plain struct, key by key; keys left out keep their defaults and
// an unknown key is an error naming it (a typo must not pass as a default).
template <class S>
class StructReader {
 public:
  template <class M>
  StructReader& Field(std::string key, M S::*member) {
    fields_.emplace_back(std::move(key), [member](S& s, const SerializedValue& v, const FieldContext& ctx,
                                                  std::string* why) {
      return engine::field_io::Read(v, ctx, &(s.*member), why);
    });
    return *this;
  }
  template <class M>
  StructReader& List(std::string key, std::vector<M> S::*member, const StructReader<M>& inner) {
    fields_.emplace_back(std::move(key), [member, &inner](S& s, const SerializedValue& v, const FieldContext& ctx,
                                                          std::string* why) {
      return inner.ReadList(v, ctx, &(s.*member), why);
    });
    return *this;
  }

  bool Read(const SerializedValue& v, const FieldContext& ctx, S* out, std::string* why) const {
    if (v.kind() != SerializedValue::Kind::Map) return engine::field_io::WrongKind(v, "map", why);
    for (const auto& entry : v.AsMap()) {
      const std::string& key = entry.first;
      const SerializedValue& value = entry.second;
      const auto it = std::find_if(fields_.begin(), fields_.end(), [&key](const auto& f) { return f.first == key; });
      if (it == fields_.end()) {
        *why = "unknown key \"" + key + "\"";
        return false;
      }
      if (!it->second(*out, value, ctx, why)) {
        *why = key + ": " + *why;
        return false;
      }
    }
    return true;
  }
  bool ReadList(const SerializedValue& v, const FieldContext& ctx, std::vector<S>* out, std::string* why) const {
    if (v.kind() != SerializedValue::Kind::List) return engine::field_io::WrongKind(v, "list", why);
    std::vector<S> items(v.AsList().size());
    for (size_t i = 0; i < items.size(); ++i) {
      if (!Read(v.AsList()[i], ctx, &items[i], why)) {
        *why = "element " + std::to_string(i) + ": " + *why;
        return false;
      }
    }
    *out = std::move(items);
    return true;
  }

 private:
  using Reader = std::function<bool(S&, const SerializedValue&, const FieldContext&, std::string*)>;
  std::vector<std::pair<std::string, Reader>> fields_;
};

const StructReader<GameSceneMgr::PrefabInfo>& PrefabInfoReader() {
  using P = GameSceneMgr::PrefabInfo;
  static const auto r = StructReader<P>().Field("id", &P::id).Field("path", &P::path);
  return r;
}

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

}  // namespace

void RegisterSceneTypes() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  ComponentRegistry::Register<GameSceneMgr>("GameSceneMgr");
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
  ComponentRegistry::Register<LODTool::GameLODNode>("GameLODNode");
}
