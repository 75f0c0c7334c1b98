// The content layer's own asset types, registered by its entry (engine::RegisterEngineTypes() calls it):
//
//   engine::RegisterContentTypes();
//
// Payload formats:
//   TextAsset            the file's bytes as they are
//   GameObject           an object tree (object_tree.h), one SerializedValue map
//   AssetBundleManifest  {"bundles": list of {"name", "dependencies": list}}
// Source forms are described in bundle_builder.h. The layers above register their own types (and
// describe their formats) from their entries: render_types.h, animation_types.h, gui_types.h.
#pragma once

namespace engine {

void RegisterContentTypes();

}  // namespace engine
