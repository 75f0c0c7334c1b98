// The animation folder's types, by name, for object templates, scenes, bundles and scripts.
//
//   engine::RegisterAnimationTypes();   // idempotent; engine::RegisterEngineTypes() calls it
//
// Component types (ComponentRegistry and ComponentFields):
//   "Animator"   controller (an AnimatorController asset), speed (finite), updateMode (0 Normal,
//                1 AnimatePhysics, 2 UnscaledTime; others refused)
//   "Animation"  clip (the default clip), clips (list of clips, by their names), playAutomatically
// Field kinds (animation_fields.h): AnimationCurve and Gradient, for the component types of any layer.
// The layers above declare their own animated fields (animation_bindings.h) from their entries.
//
// Asset types and their source forms (JSON files; bundle_builder.h has the content layer's):
//   AnimationClip       {"length", "frameRate", "wrapMode", "legacy", "curves": [{"path", "type", "property",
//                        "curve": {"keys": [...]}}], "events": [{"time", "function", "string", "float", "int",
//                        "object": {"$asset": ...}}]}
//                       payload {"length", "frameRate", "wrapMode", "legacy", "curves": list, "events": list}
//   AvatarMask          {"transforms": ["Hips", {"path": "Hips/Spine", "active": false}, ...]}
//   AnimatorController  {"parameters": [{"name", "type": Float|Int|Bool|Trigger, "default"}],
//                        "layers": [{"name", "weight", "mask": {"$asset": ...}, "additive", "defaultState",
//                                    "states": [{"name", "clip": {"$asset": ...}, "speed", "speedParameter",
//                                                "tag"}]}]}
// The builder refuses a state without a clip reference, a repeated state or parameter name, a default
// state that is not in its layer, numbers of the wrong kind and numbers past the range of the field they
// fill (an Int default outside the 32-bit integers; a Float default, a layer weight or a state speed
// beyond the float range); the loader skips (and logs) a state whose clip does not load, clamps clip
// events that lie past their clip's end to the end (logged), and refuses the whole controller, naming it
// and the field, when its payload holds an unknown parameter type or a number out of those ranges.
#pragma once

namespace engine {

void RegisterAnimationTypes();

}  // namespace engine
