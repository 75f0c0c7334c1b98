// The interface toolkit's component types, by name, for object templates, scenes and scripts.
//
//   engine::RegisterGuiComponentTypes();   // idempotent; engine::RegisterEngineTypes() calls it
//
// Registers with ComponentRegistry (create by name) and ComponentFields (designer values):
//   "CanvasGroup"  alpha (float, clamped to [0, 1]), interactable, blocksRaycasts, ignoreParentGroups (bool)
//   "Graphic"      color (Color), raycastTarget (bool); a base, not created on its own
//   "Image"        the Graphic fields, and type, fillMethod (enumeration values as integers; others refused), fillOrigin (int),
//                  fillClockwise (bool), fillAmount (float, clamped to [0, 1])
//   and the controls, layouts, masks, canvas, event system and Text (see each header for its fields);
//   the asset type "Font" (source form: the font file, stored as is; read by FreeType when it loads);
//   the animated field "CanvasGroup" alpha (animation_bindings.h).
// It also installs the immediate-mode interface's OnGUI passes into the frame loop (immediate_gui.h).
// Values go through the components' setters, so templates get the same clamping as code.
#pragma once

namespace engine {

void RegisterGuiComponentTypes();

}  // namespace engine
