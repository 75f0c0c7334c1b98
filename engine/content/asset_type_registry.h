// AssetTypeRegistry: the asset types a bundle can hold, by type name, each with its loader (bundle
// payload → engine object) and its builder (source file → payload, for the bundle builder).
//
// A subsystem adds a type once at start-up, without touching this folder:
//
//   AssetTypeRegistry::Register<EmojiData>("EmojiData",
//       [](AssetLoadContext& ctx) -> std::shared_ptr<Object> { ... decode ctx.payload ... },
//       [](AssetBuildContext& ctx) { ... read ctx.source_file, fill ctx.payload ...; return true; });
//
// The registry starts empty: each engine layer registers its own types from its registration entry
// (content's "TextAsset", "GameObject" and "AssetBundleManifest" in builtin_asset_types.h, render's,
// animation's and gui's in theirs), all through engine::RegisterEngineTypes(). A type may name a base
// type; a request for the base type then accepts it (a request for "Object" or for no type accepts
// every type).
//
// Loaders get the payload bytes and a context to resolve references to other assets; they return
// null and set ctx.error on bad input (the bundle logs it with the asset's name). Builders read their
// source through the context (paths stay inside the source folder) and must be deterministic: the
// same source gives the same payload bytes. Registering a name again replaces the entry. Main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/content/bundle_format.h"
#include "engine/content/serialized_value.h"
#include "engine/core/object.h"

namespace engine {

class AssetBundle;

class AssetLoadContext {
 public:
  std::string name;  // asset (or sub-asset) name
  std::string type;  // registered type name
  std::span<const uint8_t> payload;
  AssetBundle* bundle = nullptr;  // the bundle the asset comes from (null when decoding outside one)
  std::string error;              // set by a failing loader

  // An asset named by a reference: in `bundle` when ref.bundle is empty or names it, else in the loaded
  // bundle of that name. Null (with a logged error naming `name`) when it cannot be found or loaded.
  std::shared_ptr<Object> ResolveAsset(const AssetRefData& ref) const;
  template <class T>
  std::shared_ptr<T> ResolveAsset(const AssetRefData& ref) const {
    return std::dynamic_pointer_cast<T>(ResolveAsset(ref));
  }
  // Decodes the payload as one SerializedValue; false with `error` set.
  bool DecodeValue(SerializedValue* out);
};

class AssetBuildContext {
 public:
  std::string bundle_name;
  std::string asset_name;
  std::string type;
  std::filesystem::path source_root;  // the source folder
  std::filesystem::path source_file;  // relative to source_root; empty when the entry names no file
  const nlohmann::ordered_json* entry = nullptr;  // the manifest entry (file, type and the type's options)
  // Names of every bundle of the set being built, to check references against.
  const std::vector<std::string>* bundle_names = nullptr;
  // A strict build (bundletool): object trees' component types, field names and value kinds are
  // checked, and every $asset reference is recorded in asset_ref_uses, for the builder to check
  // against the built set.
  bool check_content = false;
  struct AssetRefUse {
    std::string json_path;  // in the source file, e.g. "layers[0].states[1].clip"
    AssetRefData ref;
  };

  // Outputs.
  std::string stored_type;  // the type written to the index; empty: `type` (a "Sprite" source stores a texture)
  std::vector<uint8_t> payload;
  std::vector<BundleFileWriter::SubAsset> sub_assets;
  std::vector<std::string> referenced_bundles;  // other bundles that $asset references name
  std::vector<AssetRefUse> asset_ref_uses;     // strict builds: every $asset reference
  // Types found by a name their content declares rather than by asset name (a shader by its shader
  // name): the name this asset declares, and the names of such assets this one asks for as text (a
  // material's shader), which strict builds check against what the set declares.
  struct NameUse {
    std::string type;       // of what is named, e.g. "Shader"
    std::string json_path;  // in the source file
    std::string name;
  };
  std::string declared_name;
  std::vector<NameUse> name_uses;
  std::string error;

  // Reads a file of the source folder; a path that leaves the folder is refused.
  bool ReadFile(const std::filesystem::path& relative, std::vector<uint8_t>* out);
  bool ReadJson(const std::filesystem::path& relative, nlohmann::ordered_json* out);
  // The entry's source file as JSON (the usual start of a data asset's builder).
  bool ReadSourceJson(nlohmann::ordered_json* out);
  // Where a value of the source file's JSON sits in it ("components[2].fields.size"); "" for the whole
  // file or a value that is not part of it. The file read by ReadSourceJson, which must stay alive.
  std::string JsonPathOf(const nlohmann::ordered_json& value);
  // SerializedValue::FromJson that also records the bundles named by $asset references (and checks
  // they are part of the set).
  bool ValueFromJson(const nlohmann::ordered_json& j, SerializedValue* out,
                     const SerializedValue::RefResolver& resolver = {});
  // Records the references of an already converted value.
  bool CollectReferences(const SerializedValue& v);
  // The usual data asset: the source file's JSON as one SerializedValue payload, read back once with the
  // type's loader so that a source it refuses fails the build (naming the file and the loader's error)
  // rather than the game.
  bool BuildCheckedValue(const std::function<std::shared_ptr<Object>(AssetLoadContext&)>& load);
  bool Fail(std::string text) {
    error = std::move(text);
    return false;
  }

 private:
  void RecordAssetRefs(const nlohmann::ordered_json& j);
  const nlohmann::ordered_json* source_doc_ = nullptr;
  std::unordered_map<const nlohmann::ordered_json*, std::string> json_paths_;  // built on first use
};

// What a strict build's refusal of a misspelt name adds: "did you mean X, Y?" for the names close to
// `wanted` (a letter or two apart, ignoring case), else "known <what>: ..." (up to 20 of them).
std::string KnownNames(std::string_view wanted, const std::vector<std::string>& names, const char* what);

struct AssetTypeInfo {
  std::string name;
  std::string base;  // declared base type name, empty when none
  std::type_index cpp_type = typeid(void);
  std::function<std::shared_ptr<Object>(AssetLoadContext&)> load;
  std::function<bool(AssetBuildContext&)> build;  // null: the type cannot be built from a source
  std::function<bool(const Object*)> is;         // the object is of this C++ type or derived
};

class AssetTypeRegistry {
 public:
  using Loader = std::function<std::shared_ptr<Object>(AssetLoadContext&)>;
  using Builder = std::function<bool(AssetBuildContext&)>;

  template <class T>
  static void Register(std::string name, Loader load, Builder build = {}, std::string base = {}) {
    static_assert(std::is_base_of_v<Object, T>);
    AssetTypeInfo info;
    info.name = std::move(name);
    info.base = std::move(base);
    info.cpp_type = typeid(T);
    info.load = std::move(load);
    info.build = std::move(build);
    info.is = [](const Object* o) { return dynamic_cast<const T*>(o) != nullptr; };
    Add(std::move(info));
  }

  static const AssetTypeInfo* Find(std::string_view name);
  static const AssetTypeInfo* Find(std::type_index type);
  // The registered name of T; "" for Object itself or an unregistered type.
  template <class T>
  static std::string NameOf() {
    const AssetTypeInfo* info = Find(std::type_index(typeid(T)));
    return info ? info->name : std::string();
  }
  // Whether an asset stored as `type` answers a request for `requested` (itself, a declared base,
  // or "Object" / empty for any).
  static bool IsA(std::string_view type, std::string_view requested);
  static std::vector<std::string> Names();
  // Names of a type found by name that the engine answers itself, without an asset declaring them (the
  // interface toolkit's default shader); strict builds accept them.
  static void AddProvidedName(std::string_view type, std::string name);
  static std::vector<std::string> ProvidedNames(std::string_view type);

 private:
  static void Add(AssetTypeInfo info);
};

}  // namespace engine
