/*
 * Turns a serialized tree into a TL::Timeline and registers that reader as the asset type's
 * loader. A table maps each kind name to its level, a factory and its field readers; it is filled
 * once at registration and must be filled before a timeline with groups can load. Loading decodes
 * the value, applies the timeline's own fields, then descends through groups, tracks and nodes,
 * looking each child's kind up in the table. The first error stops the whole load, and its message
 * carries the path to the offending element.
 */
#include "timeline/timeline_asset_type.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/animation/animation_fields.h"
#include "engine/content/asset_type_registry.h"
#include "engine/content/component_fields.h"
#include "engine/content/serialized_value.h"
#include "timeline/timeline.h"
#include "timeline/timeline_nodes.h"

namespace {

using engine::FieldContext;
using engine::Object;
using engine::SerializedValue;
using Kind = SerializedValue::Kind;

// --- field readers ---

template <class V>
bool ReadValue(const SerializedValue& v, const FieldContext& ctx, V* out, std::string* why) {
  // Serves the field types without an overload of their own; for an optional string or a
  // BezierCurve the non-template overloads below win.
  return engine::field_io::Read(v, ctx, out, why);
}

bool ReadValue(const SerializedValue& v, const FieldContext&, std::optional<std::string>* out, std::string* why) {
  // Null is a valid value here and leaves the optional unset, which stays distinct from an empty
  // text.
  if (v.is_null()) {
    out->reset();
    return true;
  }
  if (v.kind() != Kind::String) return engine::field_io::WrongKind(v, "text or null", why);
  *out = v.AsString();
  return true;
}

bool ReadValue(const SerializedValue& v, const FieldContext& ctx, BezierCurve* out, std::string* why) {
  return ReadBezierCurve(v, ctx, out, why);
}

using Reader = std::function<bool(Object&, const SerializedValue&, const FieldContext&, std::string*)>;

// The depth at which a kind may stand. ReadChild compares it with the list being read, so a track
// kind cannot appear among the groups.
enum class Level { Group, Track, Node };

// What the reader needs to know of one kind: where it may stand, how to make it, and which keys it
// accepts. A key absent from `fields` is an error on load, not ignored.
struct ObjectKind {
  Level level;
  std::function<std::shared_ptr<Object>()> make;
  std::map<std::string, Reader, std::less<>> fields;
};

// A function-local static, so the table exists on first use whatever the initialization order. The
// transparent std::less<> lets lookups use other string types without building a std::string.
std::map<std::string, ObjectKind, std::less<>>& Kinds() {
  static std::map<std::string, ObjectKind, std::less<>> kinds;
  return kinds;
}

// Fills the table entry of one class T through chained Field calls. It is a temporary at
// registration; what it writes stays in Kinds().
template <class T>
class KindTable {
 public:
  // operator[] creates the entry when the name is new. The pointer stays valid while other kinds
  // are added, since std::map does not move its elements.
  KindTable(const char* name, Level level) : kind_(&Kinds()[name]) {
    kind_->level = level;
    kind_->make = [] { return std::make_shared<T>(); };
    // Every node class gets its two times here, so the registrations below list only the fields
    // each node adds.
    if constexpr (std::is_base_of_v<TL::BaseNode, T>)
      Field("begin_time_", &TL::BaseNode::begin_time_).Field("end_time_", &TL::BaseNode::end_time_);
  }
  // C may be a base class of T, as with the node times and the effect fields; the reader casts to
  // T first and applies the member pointer to that.
  template <class M, class C>
  KindTable& Field(const char* name, M C::*member) {
    kind_->fields[name] = [member](Object& o, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
      // Read into a temporary so that a failed read leaves the object's field untouched.
      M value{};
      if (!ReadValue(v, ctx, &value, why)) return false;
      // The unchecked cast holds because ReadChild takes the factory and the readers from the same
      // entry, so `o` was made as a T.
      static_cast<T&>(o).*member = std::move(value);
      return true;
    };
    return *this;
  }
  template <class C>
  KindTable& Effect() {
    using E = TL::EffectFields;
    // The member pointers belong to EffectFields, so this can be used only for classes that derive
    // from it. Both effect nodes share the one list, and a field added here reaches both.
    return Field("res_path", &E::res_path)
        .Field("position_", &E::position_)
        .Field("rotation_", &E::rotation_)
        .Field("scale3d", &E::scale3d)
        .Field("speed", &E::speed)
        .Field("is_attach", &E::is_attach)
        .Field("attach_name", &E::attach_name)
        .Field("attach_time", &E::attach_time)
        .Field("keep_on_ground", &E::keep_on_ground)
        .Field("effect_type", &E::effect_type)
        .Field("layer_name", &E::layer_name);
  }

 private:
  ObjectKind* kind_;
};

// The strings are the exact keys looked up in the data, so renaming one makes data that still uses
// the old name fail to load. A new node class needs an entry here, and each of its stored fields a
// Field call.
void RegisterKinds() {
  using namespace TL;
  using L = Level;
  KindTable<BaseGroup>("BaseGroup", L::Group);
  KindTable<CameraGroup>("CameraGroup", L::Group);
  KindTable<PlotGroup>("PlotGroup", L::Group);
  // A guid in the data replaces the one drawn by the constructor; without one the drawn guid
  // remains.
  KindTable<UnitGroup>("UnitGroup", L::Group).Field("unit_id_", &UnitGroup::unit_id_).Field("unit_guid_", &UnitGroup::unit_guid_);

  KindTable<BaseTrack>("BaseTrack", L::Track);
  KindTable<CameraEffectTrack>("CameraEffectTrack", L::Track);
  KindTable<CameraPathTrack>("CameraPathTrack", L::Track);
  KindTable<PlotActionTrack>("PlotActionTrack", L::Track);
  KindTable<PlotEffectTrack>("PlotEffectTrack", L::Track);
  KindTable<PlotSoundTrack>("PlotSoundTrack", L::Track);
  KindTable<PlotSubtitleTrack>("PlotSubtitleTrack", L::Track);
  KindTable<UnitActionTrack>("UnitActionTrack", L::Track);
  KindTable<UnitCreateTrack>("UnitCreateTrack", L::Track);
  KindTable<UnitMoveTrack>("UnitMoveTrack", L::Track);

  // The base classes are kinds too: a "BaseNode" accepts only its two times, and its callbacks do
  // nothing.
  KindTable<BaseNode>("BaseNode", L::Node);
  KindTable<CameraLockUnitNode>("CameraLockUnitNode", L::Node)
      .Field("unit_guid_", &CameraLockUnitNode::unit_guid_)
      .Field("dist_", &CameraLockUnitNode::dist_)
      .Field("pos_x_", &CameraLockUnitNode::pos_x_)
      .Field("pos_y_", &CameraLockUnitNode::pos_y_)
      .Field("pos_z_", &CameraLockUnitNode::pos_z_)
      .Field("rot_x_", &CameraLockUnitNode::rot_x_)
      .Field("rot_y_", &CameraLockUnitNode::rot_y_)
      .Field("rot_z_", &CameraLockUnitNode::rot_z_)
      .Field("fov_", &CameraLockUnitNode::fov_);
  KindTable<CameraPathNode>("CameraPathNode", L::Node)
      .Field("path_", &CameraPathNode::path_)
      .Field("rotation_", &CameraPathNode::rotation_)
      .Field("fov_", &CameraPathNode::fov_)
      .Field("process_", &CameraPathNode::process_);
  KindTable<PlotDialogNode>("PlotDialogNode", L::Node).Field("dialog_group_id", &PlotDialogNode::dialog_group_id);
  KindTable<PlotEffectNode>("PlotEffectNode", L::Node).Effect<PlotEffectNode>();
  KindTable<PlotSceneAnimNode>("PlotSceneAnimNode", L::Node)
      .Field("path", &PlotSceneAnimNode::path)
      .Field("anim_name", &PlotSceneAnimNode::anim_name)
      .Field("blend_time", &PlotSceneAnimNode::blend_time);
  KindTable<PlotSoundNode>("PlotSoundNode", L::Node).Field("sound_id_", &PlotSoundNode::sound_id_);
  KindTable<PlotSubtitleNode>("PlotSubtitleNode", L::Node)
      .Field("type_", &PlotSubtitleNode::type_)
      .Field("text_", &PlotSubtitleNode::text_)
      .Field("unit_id_", &PlotSubtitleNode::unit_id_);
  KindTable<UnitCastSpellNode>("UnitCastSpellNode", L::Node)
      .Field("spell_id_", &UnitCastSpellNode::spell_id_)
      .Field("target_guid_", &UnitCastSpellNode::target_guid_)
      .Field("target_pos_", &UnitCastSpellNode::target_pos_);
  KindTable<UnitCreateNode>("UnitCreateNode", L::Node)
      .Field("position_", &UnitCreateNode::position_)
      .Field("rotation_", &UnitCreateNode::rotation_)
      .Field("do_not_destroy_", &UnitCreateNode::do_not_destroy_);
  KindTable<UnitFrameMoveNode>("UnitFrameMoveNode", L::Node)
      .Field("anim_name_", &UnitFrameMoveNode::anim_name_)
      .Field("scale_", &UnitFrameMoveNode::scale_)
      .Field("fixed_x_", &UnitFrameMoveNode::fixed_x_)
      .Field("fixed_y_", &UnitFrameMoveNode::fixed_y_)
      .Field("src_pos_", &UnitFrameMoveNode::src_pos_)
      .Field("src_rot_", &UnitFrameMoveNode::src_rot_)
      .Field("use_rotation_", &UnitFrameMoveNode::use_rotation_);
  KindTable<UnitMoveNode>("UnitMoveNode", L::Node)
      .Field("position_", &UnitMoveNode::position_)
      .Field("rotation_", &UnitMoveNode::rotation_)
      .Field("no_anim_", &UnitMoveNode::no_anim_);
  KindTable<UnitPlayAnimNode>("UnitPlayAnimNode", L::Node)
      .Field("anim_name_", &UnitPlayAnimNode::anim_name_)
      .Field("speed_", &UnitPlayAnimNode::speed_);
  KindTable<UnitPlayEffectNode>("UnitPlayEffectNode", L::Node).Effect<UnitPlayEffectNode>();
  KindTable<UnitPlayFaceAnimNode>("UnitPlayFaceAnimNode", L::Node)
      .Field("anim_name", &UnitPlayFaceAnimNode::anim_name)
      .Field("speed", &UnitPlayFaceAnimNode::speed);
  KindTable<UnitPopupTalkNode>("UnitPopupTalkNode", L::Node)
      .Field("group_id", &UnitPopupTalkNode::group_id)
      .Field("index", &UnitPopupTalkNode::index);
  KindTable<UnitRideNode>("UnitRideNode", L::Node)
      .Field("ride_id_", &UnitRideNode::ride_id_)
      .Field("ride_index_", &UnitRideNode::ride_index_)
      .Field("is_fly_", &UnitRideNode::is_fly_);
  KindTable<UnitTurnNode>("UnitTurnNode", L::Node).Field("rotation_", &UnitTurnNode::rotation_);
}

// --- reading a tree ---

class LoadFieldContext : public FieldContext {
 public:
  // Keeps a reference only, so the load context must outlive this object; Load makes it on the
  // stack for one call.
  explicit LoadFieldContext(engine::AssetLoadContext& ctx) : ctx_(ctx) {}
  // References to scene objects come out null in a timeline; only asset references are resolved,
  // by the load context.
  engine::GameObject* ResolveObject(uint64_t) const override { return nullptr; }
  std::shared_ptr<Object> ResolveAsset(const engine::AssetRefData& ref) const override { return ctx_.ResolveAsset(ref); }

 private:
  engine::AssetLoadContext& ctx_;
};

const char* LevelName(Level l) {
  return l == Level::Group ? "group" : l == Level::Track ? "track" : "node";
}

// Applies the map's fields other than `skip` (the kind, the name and the child list) to `o`.
bool ApplyFields(Object& o, const SerializedValue& map, const std::map<std::string, Reader, std::less<>>& fields,
                 std::initializer_list<std::string_view> skip, const FieldContext& fctx, const std::string& where,
                 std::string* error) {
  // Only keys present in the map are applied, so an absent one keeps the constructor's value, such
  // as 10 for length_. An error leaves `o` partly filled; the callers then drop it.
  for (const auto& [key, value] : map.AsMap()) {
    bool skipped = false;
    for (std::string_view s : skip) skipped = skipped || key == s;
    if (skipped) continue;
    auto f = fields.find(key);
    if (f == fields.end()) {
      *error = where + ": unknown field \"" + key + "\"";
      return false;
    }
    // The reader explains only the value; the place and the field name are put in front here, as
    // in: timeline: field "length_": followed by the reason.
    std::string why;
    if (!f->second(o, value, fctx, &why)) {
      *error = where + ": field \"" + key + "\": " + why;
      return false;
    }
  }
  return true;
}

// Declared ahead because ReadList and ReadChild call each other, one level deeper each time.
template <class T>
std::shared_ptr<T> ReadChild(const SerializedValue& v, Level level, const FieldContext& fctx, const std::string& where,
                             std::string* error);

// The list under `key` of `map` read into `out`, each element a `level` object.
template <class T>
bool ReadList(const SerializedValue& map, const char* key, Level level, const FieldContext& fctx,
              const std::string& where, std::vector<std::shared_ptr<T>>* out, std::string* error) {
  const SerializedValue* list = map.Find(key);
  // An absent or null list counts as empty and is no error.
  if (!list || list->is_null()) return true;
  if (list->kind() != Kind::List) {
    *error = where + (where.empty() ? "" : ".") + key + " is not a list";
    return false;
  }
  for (size_t i = 0; i < list->AsList().size(); ++i) {
    // The path grows with the depth: the timeline passes an empty `where`, giving "groups_[0]",
    // and below it come "groups_[0].tracks_[2]" and "groups_[0].tracks_[2].nodes_[1]".
    std::string at = where + (where.empty() ? "" : ".") + key + "[" + std::to_string(i) + "]";
    auto child = ReadChild<T>(list->AsList()[i], level, fctx, at, error);
    // ReadChild has already written the error, so it is passed up unchanged. Elements read before
    // it stay in `out`, whose owner is discarded by the caller.
    if (!child) return false;
    out->push_back(std::move(child));
  }
  return true;
}

// Makes one object from its map: the kind is settled first, then the name, the plain fields and
// last the child list. T is the base class of the level, not the kind's own class, and it decides
// which child list is read.
template <class T>
std::shared_ptr<T> ReadChild(const SerializedValue& v, Level level, const FieldContext& fctx, const std::string& where,
                             std::string* error) {
  if (v.kind() != Kind::Map) {
    *error = where + ": a " + LevelName(level) + " is a map";
    return nullptr;
  }
  const SerializedValue* type = v.Find("type");
  if (!type || type->kind() != Kind::String) {
    *error = where + ": a " + LevelName(level) + " names its kind in \"type\"";
    return nullptr;
  }
  auto k = Kinds().find(type->AsString());
  // A known kind at the wrong level is refused like an unknown one: "UnitMoveTrack" inside
  // "groups_" reports that it is not a group kind.
  if (k == Kinds().end() || k->second.level != level) {
    *error = where + ": \"" + type->AsString() + "\" is not a " + LevelName(level) + " kind";
    return nullptr;
  }
  // The cast relies on RegisterKinds giving each class the level of its own base class; a wrong
  // level there would yield null here.
  auto obj = std::dynamic_pointer_cast<T>(k->second.make());
  // Adds the kind to messages about this object. The child lists get the plain `where`, so kinds
  // do not pile up in longer paths.
  const std::string here = where + " (" + type->AsString() + ")";
  if (const SerializedValue* name = v.Find("name")) {
    if (name->kind() != Kind::String) {
      *error = here + ": \"name\" is not text";
      return nullptr;
    }
    obj->SetName(name->AsString());
  }
  // These keys have no reader in the table and are skipped, or they would be reported as unknown
  // fields.
  if (!ApplyFields(*obj, v, k->second.fields, {"type", "name", "tracks_", "nodes_"}, fctx, here, error)) return nullptr;
  // Decided at compile time, since only a BaseGroup has tracks_ and only a BaseTrack has nodes_.
  // The node branch reads no list, which ends the recursion.
  if constexpr (std::is_same_v<T, TL::BaseGroup>) {
    if (!ReadList(v, "tracks_", Level::Track, fctx, where, &obj->tracks_, error)) return nullptr;
  } else if constexpr (std::is_same_v<T, TL::BaseTrack>) {
    if (!ReadList(v, "nodes_", Level::Node, fctx, where, &obj->nodes_, error)) return nullptr;
  } else {
    // ApplyFields has skipped both keys, so without this test a list under a node would be dropped
    // silently.
    if (v.Find("tracks_") || v.Find("nodes_")) {
      *error = here + ": a node holds no list";
      return nullptr;
    }
  }
  return obj;
}

// The timeline's own fields stand apart from Kinds() because the root is not looked up by a "type"
// key. The root skips only "groups_", so a "type" or "name" there is an unknown field.
const std::map<std::string, Reader, std::less<>>& TimelineFields() {
  static const auto fields = [] {
    std::map<std::string, Reader, std::less<>> f;
    auto add = [&f](const char* name, auto member) {
      f[name] = [member](Object& o, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
        auto& target = static_cast<TL::Timeline&>(o).*member;
        // `target` is a reference, so its type must be stripped before a separate value can be
        // declared. As in KindTable, the field changes only after a successful read.
        std::remove_reference_t<decltype(target)> value{};
        if (!ReadValue(v, ctx, &value, why)) return false;
        target = std::move(value);
        return true;
      };
    };
    add("length_", &TL::Timeline::length_);
    add("title_", &TL::Timeline::title_);
    add("map_id_", &TL::Timeline::map_id_);
    add("end_pos_", &TL::Timeline::end_pos_);
    add("end_rot_", &TL::Timeline::end_rot_);
    add("end_spell_", &TL::Timeline::end_spell_);
    add("in_time_", &TL::Timeline::in_time_);
    add("out_time_", &TL::Timeline::out_time_);
    return f;
  }();
  return fields;
}

// Returns a complete timeline or null with `error` set; on failure the partly built tree is
// released with the local pointer.
std::shared_ptr<TL::Timeline> ReadTimeline(const SerializedValue& value, const FieldContext& fctx, std::string* error) {
  if (value.kind() != Kind::Map) {
    *error = "a timeline is a map";
    return nullptr;
  }
  auto timeline = std::make_shared<TL::Timeline>();
  if (!ApplyFields(*timeline, value, TimelineFields(), {"groups_"}, fctx, "timeline", error)) return nullptr;
  if (!ReadList(value, "groups_", Level::Group, fctx, "", &timeline->groups_, error)) return nullptr;
  return timeline;
}

// Reader errors go straight into ctx.error. A failed decode returns null without adding a message
// here.
std::shared_ptr<Object> Load(engine::AssetLoadContext& ctx) {
  SerializedValue value;
  if (!ctx.DecodeValue(&value)) return nullptr;
  LoadFieldContext fctx(ctx);
  auto timeline = ReadTimeline(value, fctx, &ctx.error);
  if (!timeline) return nullptr;
  // The name comes from the load context, not from the data.
  timeline->SetName(ctx.name);
  return timeline;
}

// Hands over the same Load that is registered for loading, so building and loading share one set
// of kind and field rules.
bool Build(engine::AssetBuildContext& ctx) {
  return ctx.BuildCheckedValue(Load);
}

}  // namespace

void TimelineAssetType::Register() {
  // Filled only once, so calling Register again does not rebuild the table. With an empty table
  // every group would be refused as an unknown kind.
  if (Kinds().empty()) RegisterKinds();
  engine::AssetTypeRegistry::Register<TL::Timeline>("TL.Timeline", Load, Build);
}
