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
// of it (after the frame loop and the registration exist). `error` says what failed, if anything.
struct BuiltTemplate {
  std::shared_ptr<engine::AssetBundle> bundle;
  engine::GameObject* copy = nullptr;
  std::string error;
};
inline BuiltTemplate BuildTemplate(const fs::path& root, const std::string& bundle_name, const std::string& name,
                                   const std::string& json) {
  BuiltTemplate out;
  std::ofstream(root / "src" / "ui" / (name + ".json")) << json;
  std::ofstream(root / "src" / "bundles.json") << R"({"bundles": [{"name": ")" + bundle_name +
                                                      R"(", "assets": [{"file": "ui/)" + name +
                                                      R"(.json", "type": "GameObject", "name": ")" + name + R"("}]}]})";
  std::string log;
  if (Tool("build " + (root / "src").string() + " " + (root / "out").string(), &log) != 0 ||
      log.find("unknown component type") != std::string::npos) {
    out.error = log;
    return out;
  }
  out.bundle = engine::AssetBundle::LoadFromFile((root / "out" / bundle_name).string());
  auto tmpl = out.bundle ? std::dynamic_pointer_cast<engine::GameObject>(out.bundle->LoadAsset(name, "GameObject"))
                        : nullptr;
  if (tmpl) out.copy = engine::Object::Instantiate(tmpl.get());
  if (!out.copy) out.error = !out.bundle ? "the bundle did not load" : !tmpl ? "no template" : "no copy";
  return out;
}

}  // namespace gui_template
