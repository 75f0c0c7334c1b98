/*
 * Makes the unit components and assets known to the engine by name, says which of their members
 * can be filled from serialized data, and connects level-of-detail fades to the dither control.
 * RegisterUnitsTypes is the entry point and calls the two helpers for the animator and the
 * rendering components. Most members are bound by a plain member pointer. Values with a shape of
 * their own get a reader here: the property records of MaterialModifier through FieldKind, and
 * unit_guid through ReadGuid.
 */
#include "units/units_registration.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "engine/animation/animation_bindings.h"
#include "engine/content/component_fields.h"
#include "engine/core/component.h"
#include "units/face_asset.h"
#include "units/game_character_controller.h"
#include "units/game_dither_fade_control.h"
#include "units/game_unit_controller.h"
#include "units/material_modifier.h"
#include "units/playable_animator.h"
#include "units/rt_block_mgr_test.h"
#include "units/skeleton_asset.h"
#include "world/lod_fade.h"

namespace engine::field_io {

// The property records of MaterialModifier: {"name": text, "value": the property's value}.
template <class R>
bool ReadProp(const SerializedValue& v, const FieldContext& ctx, R* out, std::string* why) {
  // One body serves the three record types, because Read is chosen by the type of out->value. A
  // failure returns false with the reason in why.
  if (v.kind() != SerializedValue::Kind::Map) return WrongKind(v, "a {\"name\", \"value\"} object", why);
  const SerializedValue* name = v.Find("name");
  const SerializedValue* value = v.Find("value");
  if (!name || !value) return (*why = "a property needs a name and a value", false);
  // The name is read first and a failure there skips the value. If only the value fails, the name
  // may already be written, so out counts only when the result is true.
  return Read(*name, ctx, &out->name, why) && Read(*value, ctx, &out->value, why);
}
// This and the two specializations after it must stay above the registrations below: C++ requires
// an explicit specialization to be declared before a use that would instantiate the general
// template.
template <>
struct FieldKind<MaterialModifier::Color4Prop> {
  static bool Read(const SerializedValue& v, const FieldContext& c, MaterialModifier::Color4Prop* o, std::string* w) {
    return ReadProp(v, c, o, w);
  }
};
template <>
struct FieldKind<MaterialModifier::Float4Prop> {
  static bool Read(const SerializedValue& v, const FieldContext& c, MaterialModifier::Float4Prop* o, std::string* w) {
    return ReadProp(v, c, o, w);
  }
};
template <>
struct FieldKind<MaterialModifier::Vector4Prop> {
  static bool Read(const SerializedValue& v, const FieldContext& c, MaterialModifier::Vector4Prop* o, std::string* w) {
    return ReadProp(v, c, o, w);
  }
};

}  // namespace engine::field_io

namespace {

using engine::ComponentFields;
using engine::ComponentRegistry;
using engine::SerializedValue;

// unit_guid as designers give it: an integer, a number or a text.
bool ReadGuid(GameUnitController& c, const SerializedValue& v, const engine::FieldContext&, std::string* why) {
  // The kind of the input decides which alternative unit_guid holds, and nothing is converted
  // between them: 7 goes through GuidOf, 7.0 is stored as a double and "7" stays text. Null clears
  // the guid, while any other kind is refused and leaves the old value in place.
  switch (v.kind()) {
    case SerializedValue::Kind::Null: c.unit_guid = std::monostate{}; return true;
    case SerializedValue::Kind::Int: c.unit_guid = GameUnitController::GuidOf(v.AsInt()); return true;
    case SerializedValue::Kind::Float: c.unit_guid = v.AsDouble(); return true;
    case SerializedValue::Kind::String: c.unit_guid = v.AsString(); return true;
    default: return engine::field_io::WrongKind(v, "an integer, a number or a text", why);
  }
}

void RegisterPlayableAnimator() {
  using PlayableAnimation::PlayableAnimator;
  // Registers the asset type in the same helper as the component whose asset_playable_animator
  // field is bound below.
  PlayableAnimation::AssetPlayableAnimator::RegisterAssetType();
  ComponentRegistry::Register<PlayableAnimator>("PlayableAnimator");
  ComponentFields::Register<PlayableAnimator>("PlayableAnimator")
      .Field("asset_playable_animator", &PlayableAnimator::asset_playable_animator);
}

void RegisterRenderControl() {
  ComponentRegistry::Register<GameUnitController>("GameUnitController");
  // unit_guid needs Custom because its reader picks between several alternatives. The strings are
  // separate from the member pointers, so renaming a C++ member does not rename the field.
  ComponentFields::Register<GameUnitController>("GameUnitController")
      .Custom("unit_guid", ReadGuid)
      .Field("force_use_transparent_queue", &GameUnitController::force_use_transparent_queue);
  // The lambda captures nothing and only forwards the event to the component's own method, so the
  // handling itself stays in GameUnitController.
  engine::AnimationEventHandlers::Register<GameUnitController>(
      "OnCustomAnimEvent", [](GameUnitController& c, const engine::AnimationEvent& e) { c.OnCustomAnimEvent(e); });
  ComponentRegistry::Register<MaterialModifier>("MaterialModifier");
  // The three _change_other_ fields hold the name and value records whose readers are specialized
  // above; a further record type would need its own FieldKind next to them.
  ComponentFields::Register<MaterialModifier>("MaterialModifier")
      .Field("_renderer", &MaterialModifier::_renderer)
      .Field("_change_color", &MaterialModifier::_change_color)
      .Field("_color", &MaterialModifier::_color)
      .Field("_change_uv", &MaterialModifier::_change_uv)
      .Field("_uv", &MaterialModifier::_uv)
      .Field("_change_other_color", &MaterialModifier::_change_other_color)
      .Field("_change_other_float", &MaterialModifier::_change_other_float)
      .Field("_change_other_vector4", &MaterialModifier::_change_other_vector4);
  ComponentRegistry::Register<TrailRendererHierarchyScale>("TrailRendererHierarchyScale");
  ComponentFields::Register<TrailRendererHierarchyScale>("TrailRendererHierarchyScale")
      .Field("last_scale", &TrailRendererHierarchyScale::last_scale);
  ComponentRegistry::Register<RendererOrderModifyer>("RendererOrderModifyer");
  ComponentFields::Register<RendererOrderModifyer>("RendererOrderModifyer")
      .Field("sortingLayerName", &RendererOrderModifyer::sortingLayerName)
      .Field("sortingOrder", &RendererOrderModifyer::sortingOrder);
}

}  // namespace

void RegisterUnitsTypes() {
  // Registered by name alone, with no field table, as is RTBlockMgrTest below.
  ComponentRegistry::Register<GameDitherFadeControl>("GameDitherFadeControl");
  RegisterPlayableAnimator();
  RegisterRenderControl();
  ComponentRegistry::Register<GameCharacterController>("GameCharacterController");
  // The member pointer is formed in this function, so move_speed_ has to stay accessible from
  // here.
  ComponentFields::Register<GameCharacterController>("GameCharacterController")
      .Field("move_speed_", &GameCharacterController::move_speed_);
  ComponentRegistry::Register<RTBlockMgrTest>("RTBlockMgrTest");
  GameUnit::Face::FaceAsset::RegisterAssetType();
  GameUnit::Skeleton::SkeletonAsset::RegisterAssetType();
  // The scene manager's level switches fade through the dither; a fade-out there only deactivates.
  world_lod_fade::SetHook({
      .fade_in = [](engine::GameObject* go, float t) { GameDitherFadeControl::SetGoFadeIn(go, t); },
      .fade_out = [](engine::GameObject* go, float t) { GameDitherFadeControl::SetGoFadeOut(go, t, true, false); },
  });
}
