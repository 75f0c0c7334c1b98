// Interface templates for the script tests: written as a bundle source, built by bundletool and copied as a
// game copies them. Needs the bundletool binary at FRAMEWORK_BINARY_DIR/apps/bundletool/bundletool.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/content/asset_bundle.h"
#include "engine/core/game_object.h"
#include "tests/command_run.h"
#include "tests/doc_example.h"

namespace gui_template {

namespace fs = std::filesystem;

inline int Tool(const std::string& args, std::string* out) {
  const test_support::CommandRun r =
      test_support::RunCommand(std::string(FRAMEWORK_BINARY_DIR) + "/apps/bundletool/bundletool " + args);
  out->append(r.output);
  return r.status;
}

// Children anchored at the canvas's bottom-left corner, so their rects are in screen pixels.
inline std::string Box(const char* name, int x, int y, int w, int h, const std::string& components,
                       const std::string& children = "") {
  return std::string(R"({"name": ")") + name + R"(", "rectTransform": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [)" +
         std::to_string(w) + ", " + std::to_string(h) + R"(], "anchoredPosition": [)" + std::to_string(x) + ", " +
         std::to_string(y) + R"(]}, "components": [)" + components + "]" +
         (children.empty() ? "" : R"(, "children": [)" + children + "]") + "}";
}

// Writes one template as a bundle source, builds it with bundletool and makes the copy a game would make
// of it (after the frame loop and the registration exist). `error` says what failed, if anything. With
// `fonts_page`, the font bundle of docs/fonts.md is built beside it as that page ships it (its bundles.json
// entry, the font file copied where the entry names it) and loaded first, so a template's font reference
// to "fonts.abd" finds the page's font; `fonts` is that bundle.
struct BuiltTemplate {
  std::shared_ptr<engine::AssetBundle> bundle;
  std::shared_ptr<engine::AssetBundle> fonts;
  engine::GameObject* copy = nullptr;
  std::string error;
};
// The bundles.json entry of the fonts page ("" when the page has none).
inline std::string FontsPageBundle() {
  const std::string bundle = test_support::DocExample("fonts.md", "## Shipping a font", "json");
  return bundle.substr(0, bundle.find_last_not_of("\n") + 1);
}
inline BuiltTemplate BuildTemplate(const fs::path& root, const std::string& bundle_name, const std::string& name,
                                   const std::string& json, bool fonts_page = false) {
  BuiltTemplate out;
  std::ofstream(root / "src" / "ui" / (name + ".json")) << json;
  std::string fonts_entry;
  if (fonts_page) {
    fonts_entry = FontsPageBundle();
    if (fonts_entry.empty()) {
      out.error = "docs/fonts.md has no bundle example";
      return out;
    }
    fs::create_directories(root / "src" / "fonts");
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", root / "src" / "fonts" / "DejaVuSans.ttf",
                  fs::copy_options::overwrite_existing);
    fonts_entry += ", ";
  }
  std::ofstream(root / "src" / "bundles.json") << R"({"bundles": [)" + fonts_entry + R"({"name": ")" + bundle_name +
                                                      R"(", "assets": [{"file": "ui/)" + name +
                                                      R"(.json", "type": "GameObject", "name": ")" + name + R"("}]}]})";
  std::string log;
  if (Tool("build " + (root / "src").string() + " " + (root / "out").string(), &log) != 0 ||
      log.find("unknown component type") != std::string::npos) {
    out.error = log;
    return out;
  }
  if (fonts_page) {
    // A bundle name that is loaded cannot load again: a second template takes the one loaded.
    out.fonts = engine::AssetBundle::FindLoaded("fonts.abd");
    if (!out.fonts) out.fonts = engine::AssetBundle::LoadFromFile((root / "out" / "fonts.abd").string());
    if (!out.fonts) {
      out.error = "fonts.abd did not load";
      return out;
    }
  }
  out.bundle = engine::AssetBundle::LoadFromFile((root / "out" / bundle_name).string());
  auto tmpl = out.bundle ? std::dynamic_pointer_cast<engine::GameObject>(out.bundle->LoadAsset(name, "GameObject"))
                        : nullptr;
  if (tmpl) out.copy = engine::Object::Instantiate(tmpl.get());
  if (!out.copy) out.error = !out.bundle ? "the bundle did not load" : !tmpl ? "no template" : "no copy";
  return out;
}

}  // namespace gui_template
