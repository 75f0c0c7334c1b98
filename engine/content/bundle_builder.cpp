/*
 * Turns a JSON manifest and a folder of sources into a set of bundles in memory, and writes such a
 * set to disk. Build first checks the bundle names, then runs each asset through its registered
 * builder and each scene through the object tree code into a bundle writer. What the sources refer
 * to is gathered on the way and checked once those bundles are built, because a reference may
 * point to a later one. The optional manifest bundle comes last, as it lists the dependencies of
 * the others. The caller's set is replaced only when everything has succeeded.
 */
#include "engine/content/bundle_builder.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "engine/content/asset_bundle.h"
#include "engine/content/asset_bundle_manifest.h"
#include "engine/content/asset_type_registry.h"
#include "engine/content/bundle_format.h"
#include "engine/content/object_tree.h"

namespace engine {

namespace {

using J = nlohmann::ordered_json;

// Lets a failing path be a single return statement. A null error is allowed, and the text is then
// dropped.
bool Err(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// Cuts at the first dot, not the last: "prefabs/hero.prefab.json" gives "hero". A name that starts
// with a dot stays whole, and an empty path gives an empty name, which Build tests for.
std::string StemToFirstDot(const std::filesystem::path& file) {
  std::string n = file.filename().string();
  auto dot = n.find('.');
  return dot == std::string::npos || dot == 0 ? n : n.substr(0, dot);
}

// A missing key counts as success and leaves out untouched, so a default set by the caller
// survives.
bool OptText(const J& j, const char* key, std::string* out, std::string* why) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_string()) return Err(why, std::string(key) + " must be a text");
  *out = it->get<std::string>();
  return true;
}

// The $asset references of one source, to check once every bundle of the set is built.
struct PendingRefs {
  std::string bundle;  // the bundle the source went into (an empty reference bundle means this one)
  std::string label;   // asset "Hero" (GameObject) from prefabs/hero.json
  std::vector<AssetBuildContext::AssetRefUse> uses;
  std::vector<AssetBuildContext::NameUse> names;
};

std::string Describe(const AssetRefData& r) {
  return "\"" + r.name + "\"" + (r.sub.empty() ? "" : " sub-asset \"" + r.sub + "\"") +
         (r.type.empty() ? "" : " of type " + r.type);
}

// Each reference must find what loading would find: the same lookup, on the built bundles' indexes.
bool CheckAssetRefs(const std::vector<BuiltBundle>& set, const std::vector<PendingRefs>& refs, std::string* error) {
  // Each target is looked up and opened once. A bundle that is not in the set or does not open is
  // remembered as null, and its references fail below.
  std::map<std::string, std::unique_ptr<BundleFile>> opened;
  auto index_of = [&](const std::string& name) -> BundleFile* {
    auto it = opened.find(name);
    if (it != opened.end()) return it->second.get();
    std::unique_ptr<BundleFile> file;
    for (const auto& b : set)
      if (AsciiIEquals(b.name, name)) {
        std::string why;
        file = BundleFile::Open(BundleSource::FromMemory(b.bytes), &why);
      }
    return opened.emplace(name, std::move(file)).first->second.get();
  };
  for (const auto& source : refs) {
    for (const auto& use : source.uses) {
      const std::string target = use.ref.bundle.empty() ? source.bundle : use.ref.bundle;
      BundleFile* file = index_of(target);
      if (file && AssetBundle::FindSlot(*file, use.ref.name, use.ref.type, use.ref.sub)) continue;
      std::string held;
      size_t n = 0;
      if (file)
        for (const auto& a : file->index().assets) {
          // Counting goes on past the limit so that the text can give the remainder: of 15 assets,
          // 12 are listed, followed by "and 3 more".
          if (++n > 12) continue;
          held += std::string(n > 1 ? ", " : "") + std::string(a.name) + " (" + std::string(a.type) + ")";
          for (const auto& sub : a.sub_assets)
            held += " [" + std::string(sub.name) + " (" + std::string(sub.type) + ")]";
        }
      if (n > 12) held += " and " + std::to_string(n - 12) + " more";
      return Err(error, source.bundle + ": " + source.label + ": " + use.json_path + ": $asset " + Describe(use.ref) +
                            " is not in bundle " + target + " (" + (held.empty() ? "it holds no assets" : "it holds " + held) +
                            ")");
    }
  }
  return true;
}

// Each name asked for as text must be declared by an asset of the set (of the type named) or be one the
// engine provides: at run time nothing else answers it.
bool CheckNameUses(const std::map<std::string, std::vector<std::string>>& declared,
                   const std::vector<PendingRefs>& refs, std::string* error) {
  for (const auto& source : refs)
    for (const auto& use : source.names) {
      // Provided and declared names go into one list, which serves both the search and the
      // suggestions in the error.
      std::vector<std::string> known = AssetTypeRegistry::ProvidedNames(use.type);
      if (auto it = declared.find(use.type); it != declared.end())
        known.insert(known.end(), it->second.begin(), it->second.end());
      // The match is exact, though the suggestions ignore case: asking for "Glow" when "glow" is
      // declared fails with "did you mean glow?".
      if (std::find(known.begin(), known.end(), use.name) != known.end()) continue;
      const std::string what = use.type + " names";
      return Err(error, source.bundle + ": " + source.label + ": " + use.json_path + ": no " + use.type +
                            " of the set is named \"" + use.name + "\"; " +
                            KnownNames(use.name, known, what.c_str()));
    }
  return true;
}

}  // namespace

bool BundleBuilder::IsValidBundleName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  // The explicit length of 3 puts the null character into the forbidden set; without it the text
  // would end after the backslash. Two dots in a row are refused anywhere, so "a..b" is not valid
  // either.
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos && name.find("..") == std::string::npos;
}

bool BundleBuilder::Build(const J& manifest, const std::filesystem::path& source_root, std::vector<BuiltBundle>* out,
                          std::string* error, const BuildOptions& options) {
  std::vector<PendingRefs> refs;
  std::map<std::string, std::vector<std::string>> declared;  // type -> the names its assets declare
  if (!manifest.is_object() || !manifest.contains("bundles") || !manifest["bundles"].is_array())
    return Err(error, "the manifest needs {\"bundles\": [...]}");
  // Unknown keys are errors, so a misspelt "manifestBundle" stops the build instead of being
  // silently ignored.
  for (auto it = manifest.begin(); it != manifest.end(); ++it)
    if (it.key() != "bundles" && it.key() != "manifestBundle")
      return Err(error, "unknown manifest key \"" + it.key() + "\"");
  // All names are gathered before the first bundle is built, so a dependency may name a bundle
  // further down the list. They must differ by more than case, since "UI" and "ui" would be the
  // same file on a file system that ignores case.
  std::vector<std::string> names;
  for (const auto& b : manifest["bundles"]) {
    if (!b.is_object() || !b.contains("name") || !b["name"].is_string())
      return Err(error, "every bundle needs a \"name\" text");
    std::string name = b["name"].get<std::string>();
    if (!IsValidBundleName(name)) return Err(error, "bundle name \"" + name + "\" cannot be a file name");
    for (const auto& n : names)
      if (AsciiIEquals(n, name)) return Err(error, "bundle \"" + name + "\" appears twice");
    names.push_back(name);
  }
  std::vector<BuiltBundle> set;
  for (const auto& b : manifest["bundles"]) {
    const std::string name = b["name"].get<std::string>();
    auto fail = [&](const std::string& why) { return Err(error, name + ": " + why); };
    for (auto it = b.begin(); it != b.end(); ++it)
      if (it.key() != "name" && it.key() != "dependencies" && it.key() != "assets" && it.key() != "scenes")
        return fail("unknown key \"" + it.key() + "\"");
    BundleFileWriter writer(name);
    std::vector<std::string> deps;
    // Keeps deps free of the bundle itself and of repeats, in the order first seen: the listed
    // dependencies, then those found in assets, then those found in scenes.
    auto add_dep = [&](const std::string& d) {
      if (d != name && std::find(deps.begin(), deps.end(), d) == deps.end()) deps.push_back(d);
    };
    if (auto it = b.find("dependencies"); it != b.end()) {
      if (!it->is_array()) return fail("dependencies must be an array of bundle names");
      for (const auto& d : *it) {
        if (!d.is_string()) return fail("dependencies must be an array of bundle names");
        std::string dep = d.get<std::string>();
        // This comparison is case-sensitive, unlike the test for duplicate names.
        if (std::find(names.begin(), names.end(), dep) == names.end())
          return fail("dependency \"" + dep + "\" is not a bundle of this set");
        add_dep(dep);
      }
    }
    if (auto it = b.find("assets"); it != b.end()) {
      if (!it->is_array()) return fail("assets must be an array");
      for (const auto& a : *it) {
        if (!a.is_object() || !a.contains("type") || !a["type"].is_string())
          return fail("every asset needs a \"type\"");
        // Each asset gets a fresh context, so outputs of one builder cannot leak into the next
        // asset.
        AssetBuildContext ctx;
        ctx.bundle_name = name;
        ctx.type = a["type"].get<std::string>();
        ctx.source_root = source_root;
        ctx.entry = &a;
        ctx.bundle_names = &names;
        ctx.check_content = options.strict;
        std::string why, file;
        if (!OptText(a, "file", &file, &why) || !OptText(a, "name", &ctx.asset_name, &why)) return fail(why);
        ctx.source_file = file;
        // An absent or empty name falls back to the file: "prefabs/hero.json" becomes "hero". With
        // neither, the name is still empty and the next test refuses the entry.
        if (ctx.asset_name.empty()) ctx.asset_name = StemToFirstDot(file);
        if (ctx.asset_name.empty()) return fail("an asset of type " + ctx.type + " has neither a name nor a file");
        std::string label = "asset \"" + ctx.asset_name + "\" (" + ctx.type + ")" +
                            (options.strict && !file.empty() ? " from " + file : std::string());
        const AssetTypeInfo* type = AssetTypeRegistry::Find(ctx.type);
        if (!type) return fail(label + ": unknown asset type");
        if (!type->build) return fail(label + ": this type cannot be built from a source");
        bool ok = false;
        // A builder may throw, for instance from the JSON library on a value of the wrong type. ok
        // then stays false, and the exception's text becomes the reason reported with the asset's
        // label.
        try {
          ok = type->build(ctx);
        } catch (const std::exception& e) {
          ctx.error = e.what();
        }
        if (!ok) return fail(label + ": " + (ctx.error.empty() ? "the builder failed" : ctx.error));
        // Bundles that the content refers to become dependencies even when the manifest does not
        // list them.
        for (const auto& r : ctx.referenced_bundles) add_dep(r);
        // Filed under the type in the entry rather than stored_type; CheckNameUses looks names up
        // by the type each use states.
        if (!ctx.declared_name.empty()) declared[ctx.type].push_back(ctx.declared_name);
        // The uses outlive ctx here, together with the bundle name and label that the later checks
        // need for their messages.
        if (!ctx.asset_ref_uses.empty() || !ctx.name_uses.empty())
          refs.push_back({name, label, std::move(ctx.asset_ref_uses), std::move(ctx.name_uses)});
        writer.AddAsset(ctx.asset_name, ctx.stored_type.empty() ? ctx.type : ctx.stored_type, std::move(ctx.payload),
                        std::move(ctx.sub_assets));
      }
    }
    if (auto it = b.find("scenes"); it != b.end()) {
      if (!it->is_array()) return fail("scenes must be an array");
      for (const auto& s : *it) {
        if (!s.is_object() || !s.contains("file") || !s["file"].is_string()) return fail("every scene needs a \"file\"");
        AssetBuildContext ctx;
        ctx.bundle_name = name;
        ctx.type = "Scene";
        ctx.source_root = source_root;
        ctx.source_file = s["file"].get<std::string>();
        ctx.entry = &s;
        ctx.bundle_names = &names;
        ctx.check_content = options.strict;
        // The file name is the default path; OptText overwrites it only when the entry has a
        // "path".
        std::string path = StemToFirstDot(ctx.source_file), why;
        if (!OptText(s, "path", &path, &why)) return fail(why);
        ctx.asset_name = path;
        J j;
        ObjectTreeData tree;
        const std::string label =
            "scene \"" + path + "\"" + (options.strict ? " from " + ctx.source_file.string() : std::string());
        // Scenes do not go through the type registry. They share the tree code with GameObject
        // templates, which pass false where this passes true.
        if (!ctx.ReadSourceJson(&j) || !ObjectTreeFromJson(j, true, ctx, &tree)) return fail(label + ": " + ctx.error);
        for (const auto& r : ctx.referenced_bundles) add_dep(r);
        if (!ctx.asset_ref_uses.empty() || !ctx.name_uses.empty())
          refs.push_back({name, label, std::move(ctx.asset_ref_uses), std::move(ctx.name_uses)});
        writer.AddScene(path, EncodeObjectTree(tree).Encode());
      }
    }
    // Dependencies are written after the assets and scenes, because building those may have added
    // to the list.
    for (const auto& d : deps) writer.AddDependency(d);
    BuiltBundle built;
    built.name = name;
    built.dependencies = deps;
    std::string why;
    if (!writer.Finish(&built.bytes, &why)) return Err(error, why);
    // The checksum covers the bytes after the header only, so whoever compares it must skip
    // kBundleHeaderSize bytes too.
    built.crc = BundleCrc32(std::span<const uint8_t>(built.bytes).subspan(kBundleHeaderSize));
    set.push_back(std::move(built));
  }
  // The manifest bundle is not in the set yet, so these checks see only the bundles listed under
  // "bundles".
  if (!CheckAssetRefs(set, refs, error) || !CheckNameUses(declared, refs, error)) return false;
  if (auto it = manifest.find("manifestBundle"); it != manifest.end()) {
    if (!it->is_string() || !IsValidBundleName(it->get<std::string>()))
      return Err(error, "manifestBundle must be a bundle name");
    std::string mname = it->get<std::string>();
    // The manifest bundle would be written beside the others, so its name must differ from theirs
    // by more than case as well.
    if (std::find_if(names.begin(), names.end(), [&](const std::string& n) { return AsciiIEquals(n, mname); }) !=
        names.end())
      return Err(error, "manifestBundle \"" + mname + "\" is also the name of a bundle");
    BuiltBundle mb;
    if (!BuildManifestBundle(mname, set, &mb, error)) return false;
    set.push_back(std::move(mb));
  }
  *out = std::move(set);
  return true;
}

bool BundleBuilder::BuildManifestBundle(const std::string& name, const std::vector<BuiltBundle>& set, BuiltBundle* out,
                                        std::string* error) {
  // Sorting pointers leaves the caller's set in its own order and copies no payloads. The sorted
  // list makes the manifest's bytes independent of the order in which the bundles were listed.
  std::vector<const BuiltBundle*> sorted;
  for (const auto& b : set) sorted.push_back(&b);
  std::sort(sorted.begin(), sorted.end(), [](const BuiltBundle* a, const BuiltBundle* b) { return a->name < b->name; });
  SerializedValue::List list;
  for (const BuiltBundle* b : sorted) {
    SerializedValue e;
    e.Set("name", b->name);
    SerializedValue::List deps;
    // Dependencies are not sorted: GetAllDependencies starts its walk in this recorded order.
    for (const auto& d : b->dependencies) deps.emplace_back(d);
    e.Set("dependencies", SerializedValue::FromList(std::move(deps)));
    list.push_back(std::move(e));
  }
  SerializedValue v;
  v.Set("bundles", SerializedValue::FromList(std::move(list)));
  BundleFileWriter writer(name);
  // LoadManifest reads this same shape back, so the keys "bundles", "name" and "dependencies" have
  // to change in both places together.
  writer.AddAsset(AssetBundleManifest::kAssetName, "AssetBundleManifest", v.Encode());
  out->name = name;
  // The manifest bundle depends on nothing; clearing also drops what a reused out may have held.
  out->dependencies.clear();
  if (!writer.Finish(&out->bytes, error)) return false;
  out->crc = BundleCrc32(std::span<const uint8_t>(out->bytes).subspan(kBundleHeaderSize));
  return true;
}

bool BundleBuilder::BuildFolder(const std::filesystem::path& source_root, const std::filesystem::path& manifest_file,
                                std::vector<BuiltBundle>* out, std::string* error, const BuildOptions& options) {
  std::ifstream in(manifest_file, std::ios::binary);
  if (!in) return Err(error, "cannot read " + manifest_file.string());
  J manifest;
  try {
    manifest = J::parse(in);
  } catch (const std::exception& e) {
    return Err(error, manifest_file.string() + ": " + e.what());
  }
  // With no source folder given, file paths in the manifest are taken relative to the manifest's
  // own folder.
  return Build(manifest, source_root.empty() ? manifest_file.parent_path() : source_root, out, error, options);
}

bool BundleBuilder::WriteFolder(const std::vector<BuiltBundle>& set, const std::filesystem::path& out_dir,
                                std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(out_dir, ec);
  if (ec) return Err(error, "cannot create " + out_dir.string() + ": " + ec.message());
  // Files are written one by one, so after a failure those already written stay in the folder.
  for (const auto& b : set) {
    // The set may come from a caller rather than from Build, so names are tested again before they
    // are joined to the output path.
    if (!IsValidBundleName(b.name)) return Err(error, "bundle name \"" + b.name + "\" cannot be a file name");
    std::filesystem::path path = out_dir / b.name;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.bytes.data()), std::streamsize(b.bytes.size()));
    // Closing flushes what is still buffered, so the test below also catches a failure at that
    // point, such as a full disk. A failed open leaves the stream in the failed state too and is
    // reported the same way.
    f.close();
    if (!f) return Err(error, "cannot write " + path.string());
  }
  return true;
}

}  // namespace engine
