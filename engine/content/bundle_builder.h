// BundleBuilder: builds a set of bundles from a source folder described by a JSON manifest; the library
// behind apps/bundletool, for tests and tools.
//
//   std::vector<BuiltBundle> set;
//   std::string error;
//   if (!BundleBuilder::BuildFolder("src", "src/bundles.json", &set, &error) ||
//       !BundleBuilder::WriteFolder(set, "out", &error)) { ... error says which input and why ... }
//
// Manifest:
//   {"manifestBundle": "Android",                 optional: also build the set's manifest bundle
//    "bundles": [
//      {"name": "ui.common.abd",                  file name of the bundle: no "/", "\", ".." or NUL
//       "dependencies": ["shader.abd"],           direct dependencies, bundles of this set
//       "assets": [{"file": "ui/icon.png", "type": "Texture2D", "name": "Icon", ...options of the type}],
//       "scenes": [{"file": "scenes/level1.json", "path": "Scenes/Level1"}]}]}
// An asset's name defaults to its file name up to the first "." ("Hero.prefab.json" gives "Hero"),
// a scene's path to the same. A bundle holds assets or scenes, not both. Files are relative to the
// source folder and may not leave it.
//
// Source forms per type (options go on the asset entry, content in the file):
//   TextAsset      any file, stored as is
//   GameObject     an object tree (object_tree.h)
//   scenes         {"roots": [...]} (object_tree.h)
// Every other type's source form is described where its layer registers it: engine/render/render_types.h
// (Texture2D, Sprite, Material, Shader, Mesh), engine/animation/animation_types.h (AnimationClip,
// AvatarMask, AnimatorController), engine/gui/gui_types.h (Font), and each subsystem's own.
//
// Dependencies: the declared ones, then every other bundle that an {"$asset": ..., "bundle": ...}
// reference names, each once. Output is deterministic: the same sources give the same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

struct BuiltBundle {
  std::string name;
  std::vector<uint8_t> bytes;
  uint32_t crc = 0;  // of the bundle after its header, as AssetBundle::LoadFromFile checks it
  std::vector<std::string> dependencies;
};

// strict (what bundletool builds with): what a game would only warn about at run time fails the build,
// naming the source file, the JSON path in it and the names that would do: a component type no layer
// registers, a field its type does not have, a value of the wrong kind for the field (where the field's
// reader declares its kind), an {"$asset": ...} that no bundle of the set holds (with its type and
// sub-asset, matched as loading matches them), and a name asked for as text that no asset of the set
// declares nor the engine provides (a material's shader name). A $ref to no object of the tree fails in
// every build.
struct BuildOptions {
  bool strict = false;
};

class BundleBuilder {
 public:
  static bool Build(const nlohmann::ordered_json& manifest, const std::filesystem::path& source_root,
                    std::vector<BuiltBundle>* out, std::string* error, const BuildOptions& options = {});
  // Reads the manifest file, then Build with its folder... or source_root when given.
  static bool BuildFolder(const std::filesystem::path& source_root, const std::filesystem::path& manifest_file,
                          std::vector<BuiltBundle>* out, std::string* error, const BuildOptions& options = {});
  // Writes each bundle as out_dir/<name> (creating out_dir).
  static bool WriteFolder(const std::vector<BuiltBundle>& set, const std::filesystem::path& out_dir,
                          std::string* error);
  // The manifest bundle of a set (asset "AssetBundleManifest").
  static bool BuildManifestBundle(const std::string& name, const std::vector<BuiltBundle>& set, BuiltBundle* out,
                                  std::string* error);
  // Whether a bundle name is safe as a file name.
  static bool IsValidBundleName(const std::string& name);
};

}  // namespace engine
