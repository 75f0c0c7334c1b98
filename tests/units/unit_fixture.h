// A unit as a game ships it, for the units tests: clips, avatar masks, an AssetPlayableAnimator and unit
// templates written as bundle sources, built by bundletool into one bundle, and copies made as a game
// makes them (after the frame loop and the shipped registration exist).
//
// The bones: Hero/Hips/Spine/Head. Clips (constant poses, so a blend reads as a weighted mean):
//   idle  loops 1 s: Hips z = 0, Head x = 0        run  loops 1 s: Hips z = 1, Head x = 1
//   walk  loops 1.2 s: Hips z = 2                  hit  once 1 s: Head x = 3, event OnCustomAnimEvent at
//                                                        0.5 s with int 9, float 1
// Masks: "upper" (Hips listed inactive, Spine and Head active), "head" (Head only).
// Assets: "HeroAnim" (masks [none, upper, head]; parameters x and y; motions idle, run, hit, walk under
// an empty state name, one without clip; blend tree "move" over idle at (0, 0) and run at (0, 1); default
// state idle) and "PlainAnim" (no masks, motion idle). Templates: "Hero" (Animator, PlayableAnimator with
// HeroAnim, GameUnitController with unit_guid 5), "Plain" (PlainAnim), "Legacy" (an Animator with a
// state-machine controller next to a PlayableAnimator), "Marked" (scaled 2: a MeshRenderer with a
// MaterialModifier and a RendererOrderModifyer; a child "Trail" scaled 1.5 in x with a TrailRenderer and a
// TrailRendererHierarchyScale) and "Walker" (a GameCharacterController over a child "model" whose
// animator plays LegacyController, a state-machine controller with the states idle and walk), and "Helped"
// (an Animator playing HelperController: three layers of the states walk and strike, a once-clip of 0.6 s
// moving the head, and the float parameter spd).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "apps/registration/registration.h"
#include "engine/content/asset_bundle.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "tests/command_run.h"
#include "tests/engine/content/content_test_support.h"

namespace unit_fixture {

namespace fs = std::filesystem;

inline std::string Constant(const char* path, const char* prop, float v, float length) {
  return std::string(R"({"path": ")") + path + R"(", "type": "Transform", "property": ")" + prop +
         R"(", "curve": {"keys": [[0, )" + std::to_string(v) + "], [" + std::to_string(length) + ", " +
         std::to_string(v) + "]]}}";
}

inline const char* kBones = R"("children": [{"name": "Hips", "children": [{"name": "Spine", "transform": {"position": [0, 0.5, 0]},
    "children": [{"name": "Head", "transform": {"position": [0, 0.4, 0]}}]}]}])";

inline std::string Sources(const fs::path& src) {
  fs::create_directories(src / "unit");
  auto write = [&](const char* name, const std::string& text) { std::ofstream(src / "unit" / name) << text; };
  write("idle.json", R"({"length": 1, "wrapMode": "Loop", "curves": [)" + Constant("Hips", "localPosition.z", 0, 1) +
                         ", " + Constant("Hips/Spine/Head", "localPosition.x", 0, 1) + "]}");
  write("run.json", R"({"length": 1, "wrapMode": "Loop", "curves": [)" + Constant("Hips", "localPosition.z", 1, 1) +
                        ", " + Constant("Hips/Spine/Head", "localPosition.x", 1, 1) + "]}");
  write("walk.json", R"({"length": 1.2, "wrapMode": "Loop", "curves": [)" +
                         Constant("Hips", "localPosition.z", 2, 1.2f) + "]}");
  write("hit.json", R"({"length": 1, "wrapMode": "Once", "curves": [)" +
                        Constant("Hips/Spine/Head", "localPosition.x", 3, 1) +
                        R"(], "events": [{"time": 0.5, "function": "OnCustomAnimEvent", "int": 9, "float": 1}]})");
  write("upper.json", R"({"transforms": [{"path": "Hips", "active": false}, "Hips/Spine", "Hips/Spine/Head"]})");
  write("head.json", R"({"transforms": ["Hips/Spine/Head"]})");
  write("hero_anim.json", R"({"asset_name": "Hero", "defalut_state_name": "idle",
    "avatar_masks": [null, {"$asset": "upper", "type": "AvatarMask"}, {"$asset": "head", "type": "AvatarMask"}],
    "parameters": [{"type": "Float", "name": "x", "float_value": 0}, {"type": "Float", "name": "y"},
                   {"type": "Int", "name": "combo", "int_value": 2}],
    "motions": [{"state_name": "idle", "clip": {"$asset": "idle", "type": "AnimationClip"}},
                {"state_name": "run", "clip": {"$asset": "run", "type": "AnimationClip"}, "speed": 1},
                {"state_name": "hit", "clip": {"$asset": "hit", "type": "AnimationClip"}},
                {"state_name": "", "clip": {"$asset": "walk", "type": "AnimationClip"}},
                {"state_name": "ghost", "clip": null}],
    "blend_trees": [{"state_name": "move", "blend_type": "Simple2D", "parameter": "x", "parameter_y": "y",
                     "motions": [{"clip": {"$asset": "idle", "type": "AnimationClip"}, "pos": [0, 0]},
                                 {"clip": {"$asset": "run", "type": "AnimationClip"}, "pos": [0, 1]}]}]})");
  write("plain_anim.json", R"({"motions": [{"state_name": "idle", "clip": {"$asset": "idle", "type": "AnimationClip"}}]})");
  write("legacy_controller.json",
        R"({"layers": [{"name": "Base", "states": [{"name": "idle", "clip": {"$asset": "idle", "type": "AnimationClip"}},
                                                 {"name": "walk", "clip": {"$asset": "walk", "type": "AnimationClip"}}]}]})");
  write("hero.json", std::string(R"({"name": "Hero", "components": [{"type": "Animator"},
    {"type": "PlayableAnimator", "fields": {"asset_playable_animator": {"$asset": "HeroAnim", "type": "AssetPlayableAnimator"}}},
    {"type": "GameUnitController", "fields": {"unit_guid": 5}}], )") + kBones + "}");
  write("plain.json", std::string(R"({"name": "Plain", "components": [{"type": "Animator"},
    {"type": "PlayableAnimator", "fields": {"asset_playable_animator": {"$asset": "PlainAnim", "type": "AssetPlayableAnimator"}}}], )") +
                          kBones + "}");
  write("legacy.json", std::string(R"({"name": "Legacy", "components": [
    {"type": "Animator", "fields": {"controller": {"$asset": "LegacyController", "type": "AnimatorController"}}},
    {"type": "PlayableAnimator", "fields": {"asset_playable_animator": {"$asset": "PlainAnim", "type": "AssetPlayableAnimator"}}}], )") +
                           kBones + "}");
  write("marked.json", R"({"name": "Marked", "transform": {"scale": [2, 2, 2]},
    "components": [{"type": "MeshRenderer"},
      {"type": "MaterialModifier", "fields": {"_color": [0.5, 0.25, 1, 0.5], "_change_uv": true, "_uv": [0.25, 0.5, 0.5, 2],
        "_change_other_color": [{"name": "_Tint", "value": [0.5, 0.5, 0.5, 1]}],
        "_change_other_float": [{"name": "_Glow", "value": 2}],
        "_change_other_vector4": [{"name": "_Wind", "value": [1, 2, 3, 4]}]}},
      {"type": "RendererOrderModifyer", "fields": {"sortingLayerName": "FX", "sortingOrder": 4}}],
    "children": [{"name": "Trail", "transform": {"scale": [1.5, 1, 1]},
      "components": [{"type": "TrailRenderer"}, {"type": "TrailRendererHierarchyScale"}]}]})");
  write("walker.json", std::string(R"({"name": "Walker", "components": [{"type": "GameCharacterController", "fields": {"move_speed_": 3}}],
    "children": [{"name": "model", "components": [{"type": "Animator", "fields": {"controller": {"$asset": "LegacyController", "type": "AnimatorController"}}}]}]})"));
  write("strike.json", R"({"length": 0.6, "wrapMode": "Once", "curves": [)" +
                           Constant("Hips/Spine/Head", "localPosition.y", 0.5f, 0.6f) + "]}");
  write("helper_controller.json", R"({"parameters": [{"name": "spd", "type": "Float", "default": 1}],
    "layers": [{"name": "Base", "states": [{"name": "walk", "clip": {"$asset": "walk", "type": "AnimationClip"}},
                                           {"name": "strike", "clip": {"$asset": "strike", "type": "AnimationClip"}}]},
               {"name": "Upper", "weight": 1, "states": [{"name": "walk", "clip": {"$asset": "walk", "type": "AnimationClip"}},
                                            {"name": "strike", "clip": {"$asset": "strike", "type": "AnimationClip"}}]},
               {"name": "Head", "weight": 1, "states": [{"name": "walk", "clip": {"$asset": "walk", "type": "AnimationClip"}},
                                           {"name": "strike", "clip": {"$asset": "strike", "type": "AnimationClip"}}]}]})");
  write("helped.json", std::string(R"({"name": "Helped", "components": [
    {"type": "Animator", "fields": {"controller": {"$asset": "HelperController", "type": "AnimatorController"}}}], )") +
                           kBones + "}");
  const char* assets[][3] = {
      {"idle.json", "AnimationClip", "idle"},       {"run.json", "AnimationClip", "run"},
      {"walk.json", "AnimationClip", "walk"},       {"hit.json", "AnimationClip", "hit"},
      {"upper.json", "AvatarMask", "upper"},        {"head.json", "AvatarMask", "head"},
      {"hero_anim.json", "AssetPlayableAnimator", "HeroAnim"},
      {"plain_anim.json", "AssetPlayableAnimator", "PlainAnim"},
      {"legacy_controller.json", "AnimatorController", "LegacyController"},
      {"hero.json", "GameObject", "Hero"},          {"plain.json", "GameObject", "Plain"},
      {"legacy.json", "GameObject", "Legacy"},      {"marked.json", "GameObject", "Marked"},
      {"walker.json", "GameObject", "Walker"},      {"strike.json", "AnimationClip", "strike"},
      {"helper_controller.json", "AnimatorController", "HelperController"},
      {"helped.json", "GameObject", "Helped"},
  };
  std::string list;
  for (const auto& a : assets) {
    if (!list.empty()) list += ", ";
    list += std::string(R"({"file": "unit/)") + a[0] + R"(", "type": ")" + a[1] + R"(", "name": ")" + a[2] + R"("})";
  }
  std::ofstream(src / "bundles.json") << R"({"bundles": [{"name": "units.hero.abd", "assets": [)" + list + "]}]}";
  return "units.hero.abd";
}

// Builds the bundle once per test and unloads it at the end.
class UnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registration::RegisterAllTypes();
    root_ = fs::temp_directory_path() / ("units_fixture_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    const std::string bundle = Sources(root_ / "src");
    const test_support::CommandRun r = test_support::RunCommand(std::string(FRAMEWORK_BINARY_DIR) +
                                                                "/apps/bundletool/bundletool build " +
                                                                (root_ / "src").string() + " " + (root_ / "out").string());
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(r.output.find("unknown component type"), std::string::npos) << r.output;
    bundle_ = engine::AssetBundle::LoadFromFile((root_ / "out" / bundle).string());
    ASSERT_TRUE(bundle_);
  }
  void TearDown() override {
    if (bundle_) bundle_->Unload(true);
    fs::remove_all(root_);
  }
  template <class T>
  std::shared_ptr<T> Asset(const char* name, const char* type) {
    return std::dynamic_pointer_cast<T>(bundle_->LoadAsset(name, type));
  }
  engine::GameObject* Make(const char* name) {
    auto tmpl = Asset<engine::GameObject>(name, "GameObject");
    return tmpl ? engine::Object::Instantiate(tmpl.get()) : nullptr;
  }
  void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) loop.Step(dt);
  }
  static engine::Transform* Bone(engine::GameObject* unit, const char* path) { return unit->transform()->Find(path); }

  engine::FrameLoop loop;
  engine::testing::LogCapture logs;
  fs::path root_;
  std::shared_ptr<engine::AssetBundle> bundle_;
};

}  // namespace unit_fixture
