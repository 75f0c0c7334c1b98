// bundletool: builds engine bundle sets from a source folder, and lists what a bundle holds.
//
//   bundletool build <source folder> <output folder> [--manifest bundles.json]
//   bundletool list <bundle file> [--offset 32]
//   bundletool shipset <bundles folder> <output folder> --version N --time T [--pack <folder> --seed S]
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

#include "apps/bundletool/shipset_command.h"
#include "apps/registration/registration.h"
#include "engine/content/asset_bundle.h"
#include "engine/content/bundle_builder.h"
#include "engine/content/bundle_format.h"

namespace {

int Build(const std::string& source, const std::string& output, const std::string& manifest) {
  std::filesystem::path manifest_path = manifest.empty() ? std::filesystem::path(source) / "bundles.json"
                                                         : std::filesystem::path(manifest);
  std::vector<engine::BuiltBundle> set;
  std::string error;
  if (!engine::BundleBuilder::BuildFolder(source, manifest_path, &set, &error) ||
      !engine::BundleBuilder::WriteFolder(set, output, &error)) {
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

}  // namespace

int main(int argc, char** argv) {
  registration::RegisterAllTypes();  // the framework's own types build like the engine's
  CLI::App app{"Builds engine bundle sets from a source folder described by a JSON manifest."};
  app.require_subcommand(1);

  std::string source, output, manifest;
  auto* build = app.add_subcommand("build", "Build every bundle of the manifest into the output folder");
  build->add_option("source", source, "Source folder")->required()->check(CLI::ExistingDirectory);
  build->add_option("output", output, "Output folder (created when missing)")->required();
  build->add_option("--manifest", manifest, "Manifest file (default: <source>/bundles.json)");

  std::string file;
  uint64_t offset = 0;
  auto* list = app.add_subcommand("list", "List the assets and scenes of one bundle");
  list->add_option("bundle", file, "Bundle file")->required()->check(CLI::ExistingFile);
  list->add_option("--offset", offset, "Byte offset of the bundle inside the file");

  bundletool::AddShipSetCommand(app);

  CLI11_PARSE(app, argc, argv);
  if (bundletool::ShipSetChosen()) return bundletool::RunShipSet();
  if (*build) return Build(source, output, manifest);
  return List(file, offset);
}
