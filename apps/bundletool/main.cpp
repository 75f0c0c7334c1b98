// bundletool: the one tool for a game folder: script packs, bundles, the shipped set, what a set or a
// bundle holds, and the generated references (docs/).
//
//   bundletool scripts <scripts folder> <output folder>
//   bundletool build <source folder> <output folder> [--manifest bundles.json] [--unchecked]
//   bundletool shipset <bundles folder> <output folder> --version N --time T [--pack <folder> --seed S]
//   bundletool list <bundle file> [--offset 32]      one bundle's assets and scenes
//   bundletool list <set folder>                     a shipped set (packed or loose): version, bundles
//   bundletool types | luaapi                        the reference pages (markdown)
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>

#include "apps/bundletool/reference_command.h"
#include "apps/bundletool/scripts_command.h"
#include "apps/bundletool/shipset_command.h"
#include "apps/registration/registration.h"
#include "assets/asset_bundle_const.h"
#include "assets/asset_bundle_set.h"
#include "engine/content/asset_bundle.h"
#include "engine/content/bundle_builder.h"
#include "engine/content/bundle_format.h"
#include "engine/content/text_asset.h"
#include "host/lua_script_reader.h"
#include "host/script_pack.h"

namespace {

// A script that two script packs give: the client's reader would keep one and lose the other, and no patch of
// that layout could ever be taken. Empty when no script stands in two packs.
std::string ScriptInTwoPacks(const std::vector<engine::BuiltBundle>& set) {
  std::map<std::string, std::string> pack_of;  // script name -> the pack bundle that gives it
  for (const auto& pack : LuaScriptReader::pack_list()) {
    const std::string bundle_name = pack + ".ast";
    for (const auto& b : set) {
      if (b.name != bundle_name) continue;
      auto bundle = engine::AssetBundle::LoadFromMemory(b.bytes);
      if (!bundle) continue;
      std::vector<std::string> texts;
      for (const auto& a : bundle->file()->index().assets)
        if (a.type == "TextAsset") texts.emplace_back(a.name);
      std::string clash;
      for (const auto& name : texts) {
        auto text = bundle->LoadAsset<engine::TextAsset>(name);
        std::vector<ScriptPackRecord> records;
        std::string error;
        if (!text || !ScriptPack::Parse(text->bytes(), &records, &error)) continue;
        for (const auto& r : records) {
          auto [it, fresh] = pack_of.emplace(r.name, bundle_name);
          if (!fresh && clash.empty())
            clash = "the script " + r.name + " stands in two script packs, " + it->second + " and " +
                    bundle_name + " (the client would keep one and lose the other): keep it in one";
        }
      }
      bundle->Unload(true);
      if (!clash.empty()) return clash;
    }
  }
  return {};
}

int Build(const std::string& source, const std::string& output, const std::string& manifest, bool unchecked) {
  std::filesystem::path manifest_path = manifest.empty() ? std::filesystem::path(source) / "bundles.json"
                                                         : std::filesystem::path(manifest);
  std::vector<engine::BuiltBundle> set;
  std::string error;
  engine::BuildOptions options;
  // What the client would only warn about fails here, naming the file and the place; unchecked builds exist
  // for fixtures of those very warnings (content an older tool let through).
  options.strict = !unchecked;
  if (!engine::BundleBuilder::BuildFolder(source, manifest_path, &set, &error, options) ||
      !(error = ScriptInTwoPacks(set)).empty() || !engine::BundleBuilder::WriteFolder(set, output, &error)) {
    std::cerr << "bundletool: " << error << "\n";
    return 1;
  }
  for (const auto& b : set) {
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", b.crc);
    std::cout << b.name << "  " << b.bytes.size() << " bytes  crc " << crc;
    if (!b.dependencies.empty()) {
      std::cout << "  needs";
      for (const auto& d : b.dependencies) std::cout << " " << d;
    }
    std::cout << "\n";
  }
  return 0;
}

int List(const std::string& file, uint64_t offset) {
  std::string error;
  auto source = engine::BundleSource::FromFile(file, offset, &error);
  auto bundle = source ? engine::BundleFile::Open(std::move(source), &error) : nullptr;
  if (!bundle) {
    std::cerr << "bundletool: " << file << ": " << error << "\n";
    return 1;
  }
  const auto& ix = bundle->index();
  std::cout << "bundle " << ix.bundle_name << ", " << bundle->header().total_size << " bytes\n";
  for (const auto& d : ix.dependencies) std::cout << "  needs " << d << "\n";
  for (const auto& a : ix.assets) {
    std::cout << "  " << a.type << " " << a.name << " (" << a.size << " bytes)\n";
    for (const auto& s : a.sub_assets) std::cout << "    " << s.type << " " << s.name << " (" << s.size << " bytes)\n";
  }
  for (const auto& s : ix.scenes) std::cout << "  scene " << s.path << " (" << s.size << " bytes)\n";
  return 0;
}

// A shipped set: the loose form (its version file) or the packed form (its pack index) of a folder.
int ListSet(const std::string& dir_in) {
  namespace fs = std::filesystem;
  using AssetBundles::AssetBundleSet;
  std::string dir = dir_in;
  if (!dir.ends_with("/")) dir += "/";
  AssetBundleSet set(dir, "Android");
  const bool loose = fs::exists(dir + AssetBundles::AssetBundleConst::set_version_filename);
  try {
    if (loose) {
      if (!set.ReadVersion() || !set.ReadSet()) throw std::runtime_error("the loose set cannot be read");
      set.ReadState();
    } else {
      const auto index = AssetBundleSet::FindPackIndex(dir);
      if (!index) {
        std::cerr << "bundletool: " << dir_in << ": no shipped set here (neither "
                  << AssetBundles::AssetBundleConst::set_version_filename
                  << " nor a pack index, a file of 32 characters and .txt)\n";
        return 1;
      }
      const auto bytes = AssetBundleSet::_ReadFile(*index);
      if (!bytes) throw std::runtime_error("cannot read " + *index);
      set.ReadPack(*bytes);
    }
  } catch (const std::exception& e) {
    std::cerr << "bundletool: " << dir_in << ": " << e.what() << "\n";
    return 1;
  }
  std::cout << "shipped set " << dir_in << " (" << (loose ? "loose" : "packed") << "): data version "
            << set.svn_version_ << ", built " << set.time_ << ", set MD5 " << set.md5_ << "\n";
  size_t shipped = 0;
  for (const auto& info : set.list_) shipped += set.GetState(info.md5_) ? 1 : 0;
  std::cout << set.list_.size() << " bundles, " << shipped << " shipped\n";
  for (const auto& info : set.list_) {
    std::cout << "  " << info.name_ << "  " << info.size_ << " bytes  priority " << info.priority_
              << (set.GetState(info.md5_) ? "" : "  (listed, not shipped)") << "\n";
  }
  // The client reads all five script packs before the scripts start: name a missing one here.
  for (const auto& pack : LuaScriptReader::pack_list()) {
    if (!set.list_.Contains(pack + ".ast"))
      std::cout << "missing script pack bundle " << pack << ".ast (the client will not start without it)\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  registration::RegisterAllTypes();  // the framework's own types build like the engine's
  CLI::App app{"Builds engine bundle sets from a source folder described by a JSON manifest."};
  app.require_subcommand(1);

  std::string source, output, manifest;
  auto* build = app.add_subcommand(
      "build",
      "Build every bundle of the manifest into the output folder. Refuses (exit 1, naming the source file, the "
      "JSON path and the names that would do) unknown component types, unknown fields, values of the wrong kind, "
      "$asset or $ref references to nothing of the set or the tree, material shader names that no shader of the "
      "set declares, and animation clip curves bound to a property that their component type does not animate");
  build->add_option("source", source, "Source folder")->required()->check(CLI::ExistingDirectory);
  build->add_option("output", output, "Output folder (created when missing)")->required();
  build->add_option("--manifest", manifest, "Manifest file (default: <source>/bundles.json)");
  bool unchecked = false;
  build->add_flag("--unchecked", unchecked,
                  "Build content the client only warns about or ignores (unknown types or fields, wrong values, "
                  "missing assets or shaders, clip curves that animate nothing) instead of refusing it: for "
                  "fixtures of the client's own warnings");

  std::string file;
  uint64_t offset = 0;
  auto* list = app.add_subcommand(
      "list", "List one bundle's assets and scenes, or a shipped set's version and bundles (a folder: a game "
              "folder with its pack index, or a loose set with its version file)");
  list->add_option("path", file, "Bundle file, or the folder of a shipped set")->required()->check(CLI::ExistingPath);
  list->add_option("--offset", offset, "Byte offset of the bundle inside the file");

  bundletool::AddScriptsCommand(app);
  bundletool::AddShipSetCommand(app);
  bundletool::AddReferenceCommands(app);

  CLI11_PARSE(app, argc, argv);
  if (bundletool::ShipSetChosen()) return bundletool::RunShipSet();
  if (bundletool::ScriptsChosen()) return bundletool::RunScripts();
  if (bundletool::ReferenceChosen()) return bundletool::RunReference();
  if (*build) return Build(source, output, manifest, unchecked);
  if (std::filesystem::is_directory(file)) return ListSet(file);
  return List(file, offset);
}
