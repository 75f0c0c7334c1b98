// bundletool shipset: a whole shipped bundle set from a folder of built bundles.
//
//   bundletool shipset <bundles folder> <output folder> --version 3 --time "2024-05-01 10:00:00"
//       [--platform Android] [--priority ui.=10 --priority unit.=30] [--default-priority 0]
//       [--leave-out ui.extra.abd] [--pack <folder> [--seed 7]]
#include <CLI/CLI.hpp>

#include <iostream>

#include "apps/bundletool/shipset_command.h"
#include "assets/shipped_set_writer.h"

namespace bundletool {
namespace {

// Parse targets of the subcommand. priorities and left_out hold the raw option texts; RunShipSet
// turns them into options before the writer runs.
struct ShipSetArgs {
  AssetBundles::ShippedSetWriter::Options options;
  std::vector<std::string> priorities, left_out;
  std::uint64_t seed = 0;
  CLI::Option* seed_option = nullptr;
  CLI::App* command = nullptr;
};

// One static instance, because CLI11 keeps references to these fields and fills them while
// parsing, after AddShipSetCommand has returned.
ShipSetArgs& Args() {
  static ShipSetArgs args;
  return args;
}

}  // namespace

void AddShipSetCommand(CLI::App& app) {
  ShipSetArgs& a = Args();
  auto& o = a.options;
  a.command = app.add_subcommand("shipset", "Write a shipped bundle set (loose form, optionally packed)");
  a.command->add_option("bundles", o.bundles_dir, "Folder of built bundles")->required()->check(CLI::ExistingDirectory);
  a.command->add_option("output", o.output_dir, "Output folder of the loose set (created when missing)")->required();
  a.command->add_option("--version", o.version, "Data version")->required();
  a.command->add_option("--time", o.time, "Build time text")->required();
  a.command->add_option("--platform", o.platform, "Platform name, also the manifest bundle's name");
  a.command->add_option("--priority", a.priorities, "Download priority by name prefix: prefix=N (repeatable)");
  a.command->add_option("--default-priority", o.default_priority, "Priority of names no prefix matches");
  a.command->add_option("--leave-out", a.left_out, "A bundle listed but not shipped (repeatable)");
  a.command->add_option("--pack", o.pack_dir, "Also write the packed form into this folder");
  a.seed_option = a.command->add_option("--seed", a.seed, "Seed of the pack's random source (default: the clock)");
}

// The null test covers a call made before AddShipSetCommand; parsed() turns true only once the
// command line has been parsed.
bool ShipSetChosen() { return Args().command && Args().command->parsed(); }

// Returns 2 for a malformed --priority, before the writer is called, 1 when the writer fails, and
// 0 on success.
int RunShipSet() {
  ShipSetArgs& a = Args();
  for (const auto& p : a.priorities) {
    // Splits at the last '=', so a prefix may itself contain one: "ui.=10" gives prefix "ui." and
    // priority 10.
    auto eq = p.rfind('=');
    if (eq == std::string::npos) {
      std::cerr << "bundletool: --priority wants prefix=N, got " << p << "\n";
      return 2;
    }
    try {
      // std::stoi throws both for text with no leading number, as in "ui.=", and for a value
      // outside int; both end in the catch below. A repeated prefix keeps its last number.
      a.options.priorities[p.substr(0, eq)] = std::stoi(p.substr(eq + 1));
    } catch (const std::exception&) {
      std::cerr << "bundletool: --priority wants a number after '=': " << p << "\n";
      return 2;
    }
  }
  a.options.left_out.insert(a.left_out.begin(), a.left_out.end());
  // Tests whether --seed was given, not its value, so "--seed 0" counts as a chosen seed.
  if (*a.seed_option) a.options.seed = a.seed;
  std::string error;
  if (!AssetBundles::ShippedSetWriter::Write(a.options, &error)) {
    std::cerr << "bundletool: " << error << "\n";
    return 1;
  }
  std::cout << "shipped set written to " << a.options.output_dir << "\n";
  return 0;
}

}  // namespace bundletool
