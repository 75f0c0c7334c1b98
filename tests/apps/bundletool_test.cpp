// The bundletool command line: help, building a set into a folder, deterministic output, errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/animation/animation_bindings.h"
#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/animation/playable_graph.h"
#include "engine/content/asset_bundle.h"
#include "engine/core/behaviour.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "tests/command_run.h"
#include "tests/test_dir.h"

namespace {

namespace fs = std::filesystem;

using ToolRun = test_support::CommandRun;

// Appends the arguments to the built binary's path as one command line, so callers put the spaces
// between arguments in themselves. The result carries the exit status and the printed output,
// which the tests check separately.
ToolRun Tool(const std::string& args) {
  return test_support::RunCommand(std::string(FRAMEWORK_BINARY_DIR) + "/apps/bundletool/bundletool " + args);
}

// Reads in binary mode so that byte comparisons see the file as it stands, with no newline
// translation. A file that cannot be opened gives an empty string, so two missing files would
// compare equal; the build test therefore checks that the first set exists before it compares.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test a folder of its own with a small source set under src. Tests build into sibling
// folders of src, and several overwrite bundles.json or point the tool at another manifest with
// --manifest.
class Bundletool : public ::testing::Test {
 protected:
  Bundletool() {
    root_ = test_support::FreshTestDir("bundletool_");
    fs::create_directories(root_ / "src" / "ui");
    // The stream is a temporary, so it is flushed and closed at the end of the statement. The tool
    // runs as another process and would otherwise find a partly written file.
    std::ofstream(root_ / "src" / "ui" / "hello.txt") << "hello";
    std::ofstream(root_ / "src" / "ui" / "Panel.prefab.json")
        << R"({"name": "Panel", "children": [{"name": "Title"}]})";
    // Both bundles list the same hello.txt: the first under the name taken from the file, the
    // second as Hi. The dependency is there for the "needs ui.common.abd" text that the build test
    // looks for.
    std::ofstream(root_ / "src" / "bundles.json") << R"({"manifestBundle": "Android", "bundles": [
        {"name": "ui.common.abd", "assets": [{"file": "ui/hello.txt", "type": "TextAsset"},
                                             {"file": "ui/Panel.prefab.json", "type": "GameObject"}]},
        {"name": "ui.other.abd", "dependencies": ["ui.common.abd"],
         "assets": [{"file": "ui/hello.txt", "type": "TextAsset", "name": "Hi"}]}]})";
  }
  // Also removes what the tool wrote under the root, and runs even when an ASSERT leaves a test
  // early.
  ~Bundletool() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(Bundletool, HelpDescribesTheCommands) {
  ToolRun r = Tool("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("build"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("list"), std::string::npos) << r.output;
}

TEST_F(Bundletool, BuildsTheSetAndTheSameSourcesGiveTheSameBytes) {
  // The two builds go to different folders, so an output path that found its way into a bundle
  // would show up as a difference in the bytes.
  ToolRun first = Tool("build " + (root_ / "src").string() + " " + (root_ / "out1").string());
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_NE(first.output.find("ui.other.abd"), std::string::npos);
  EXPECT_NE(first.output.find("needs ui.common.abd"), std::string::npos) << first.output;
  // Android is the manifestBundle of the fixture's manifest: it is written as a file beside the
  // listed bundles and has to be reproducible too.
  for (const char* f : {"ui.common.abd", "ui.other.abd", "Android"}) EXPECT_TRUE(fs::exists(root_ / "out1" / f)) << f;
  ToolRun second = Tool("build " + (root_ / "src").string() + " " + (root_ / "out2").string());
  ASSERT_EQ(second.status, 0) << second.output;
  for (const char* f : {"ui.common.abd", "ui.other.abd", "Android"})
    EXPECT_EQ(Slurp(root_ / "out1" / f), Slurp(root_ / "out2" / f)) << f;

  ToolRun list = Tool("list " + (root_ / "out1" / "ui.common.abd").string());
  EXPECT_EQ(list.status, 0) << list.output;
  // Neither asset has a name in the manifest, so the name comes from the file name up to its first
  // dot: Panel.prefab.json gives Panel and hello.txt gives hello.
  EXPECT_NE(list.output.find("GameObject Panel"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("TextAsset hello"), std::string::npos) << list.output;
}

// `scripts` says which packs hold no script; `build` refuses a set where one script stands in two packs,
// naming the script and both packs, and writes nothing.
TEST_F(Bundletool, ScriptsSaysWhenAPackIsEmptyAndBuildRefusesAScriptInTwoPacks) {
  const fs::path scripts = root_ / "scripts";
  fs::create_directories(scripts / "sctexture_s");
  fs::create_directories(scripts / "sctexture_c" / "game");
  // This pack has folders but no script, while sctexture_u and sctexture_m get no folder at all.
  // The same message is expected for all three.
  fs::create_directories(scripts / "sctexture_d" / "game");
  std::ofstream(scripts / "sctexture_s" / "GameEntry.lua") << "function GameInit() end\n";
  std::ofstream(scripts / "sctexture_c" / "game" / "ver.lua") << "return 1\n";
  // The packs are written into src/scripts because the manifest below lists them as
  // scripts/NAME.bytes, relative to the source folder.
  const ToolRun packs = Tool("scripts " + scripts.string() + " " + (root_ / "src" / "scripts").string());
  ASSERT_EQ(packs.status, 0) << packs.output;
  for (const char* empty : {"sctexture_d", "sctexture_u", "sctexture_m"})
    EXPECT_NE(packs.output.find(std::string(empty) + " holds no script (no *.lua below "), std::string::npos)
        << empty << "\n"
        << packs.output;
  for (const char* full : {"sctexture_s", "sctexture_c"})
    EXPECT_EQ(packs.output.find(std::string(full) + " holds no script"), std::string::npos) << packs.output;

  // Rewrites bundles.json with three script bundles in which only the source file of the third
  // varies; its bundle and asset names stay sctexture_d. Truncating replaces the previous
  // manifest, so each call sets up the next build completely.
  auto manifest = [&](const std::string& d_pack) {
    std::ofstream(root_ / "src" / "bundles.json", std::ios::trunc)
        << R"({"manifestBundle": "Android", "bundles": [)"
        << R"({"name": "sctexture_s.ast", "assets": [{"file": "scripts/sctexture_s.bytes", "type": "TextAsset", "name": "sctexture_s"}]},)"
        << R"({"name": "sctexture_c.ast", "assets": [{"file": "scripts/sctexture_c.bytes", "type": "TextAsset", "name": "sctexture_c"}]},)"
        << R"({"name": "sctexture_d.ast", "assets": [{"file": "scripts/)" << d_pack
        << R"(", "type": "TextAsset", "name": "sctexture_d"}]}]})";
  };
  // Each bundle gets its own pack here. The build succeeds with the empty d pack as well, which
  // shows that the failure below comes from the repeated script and not from a pack without
  // scripts.
  manifest("sctexture_d.bytes");
  const ToolRun fine = Tool("build " + (root_ / "src").string() + " " + (root_ / "fine").string());
  EXPECT_EQ(fine.status, 0) << fine.output;
  manifest("sctexture_c.bytes");  // the d pack's bundle carries the c pack's scripts
  const ToolRun twice = Tool("build " + (root_ / "src").string() + " " + (root_ / "twice").string());
  EXPECT_EQ(twice.status, 1) << twice.output;
  EXPECT_NE(
      twice.output.find("bundletool: the script game/ver.lua stands in two script packs, sctexture_c.ast and "
                        "sctexture_d.ast"),
      std::string::npos)
      << twice.output;
  // The output folder is new for this build, so a d bundle in it could only come from the refused
  // run.
  EXPECT_FALSE(fs::exists(root_ / "twice" / "sctexture_d.ast"));
}

TEST_F(Bundletool, ABadManifestFailsWithTheReason) {
  // The asset has no name, so the message calls it nope, after nope.png. That file is not created,
  // which is what makes the read fail.
  std::ofstream(root_ / "src" / "bad.json") << R"({"bundles": [{"name": "x.abd", "assets": [{"file": "nope.png", "type": "Texture2D"}]}]})";
  ToolRun r = Tool("build " + (root_ / "src").string() + " " + (root_ / "out").string() + " --manifest " +
               (root_ / "src" / "bad.json").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("x.abd: asset \"nope\" (Texture2D) from nope.png: cannot read"), std::string::npos) << r.output;
  ToolRun missing = Tool("build " + (root_ / "nowhere").string() + " " + (root_ / "out").string());
  EXPECT_NE(missing.status, 0);
}

// The animation asset types come with the tool: a controller with a looping "walk" of 1.2 s and a "hit" of
// 0.6 s that does not loop, behind a mask, loads with both clips, their lengths and loop flags.
TEST_F(Bundletool, BuildsAnimatorControllersAndAvatarMasks) {
  // Makes a clip source with one curve from value 0 at time 0 to value 1 at the given length. No
  // length is written to the JSON, so the loaded clip takes it from the last key: for 1.2 the key
  // is written as 1.200000 and the clip reports 1.2.
  auto clip = [](const char* wrap, double length) {
    return std::string(R"({"wrapMode": ")") + wrap + R"(", "curves": [{"path": "", "type": "Transform",)" +
           R"( "property": "localPosition.x", "curve": {"keys": [[0, 0, 0, 0], [)" + std::to_string(length) +
           R"(, 1, 0, 0]]}}]})";
  };
  fs::create_directories(root_ / "src" / "unit");
  std::ofstream(root_ / "src" / "unit" / "walk.anim.json") << clip("Loop", 1.2);
  std::ofstream(root_ / "src" / "unit" / "hit.anim.json") << clip("Once", 0.6);
  std::ofstream(root_ / "src" / "unit" / "upper.mask.json") << R"({"transforms": ["Hips/Spine"]})";
  // The hit clip is used in both layers, yet two clips are expected from the controller further
  // down, so a shared clip counts once. The $asset names match the file names up to the first dot.
  std::ofstream(root_ / "src" / "unit" / "unit.controller.json") << R"({"layers": [
      {"name": "Base Layer", "defaultState": "walk", "states": [{"name": "walk", "clip": {"$asset": "walk"}},
                                                                {"name": "hit", "clip": {"$asset": "hit"}}]},
      {"name": "Upper", "weight": 1, "mask": {"$asset": "upper"}, "states": [{"name": "hit", "clip": {"$asset": "hit"}}]}]})";
  std::ofstream(root_ / "src" / "unit.json") << R"({"bundles": [{"name": "unit.abd", "assets": [
      {"file": "unit/walk.anim.json", "type": "AnimationClip"}, {"file": "unit/hit.anim.json", "type": "AnimationClip"},
      {"file": "unit/upper.mask.json", "type": "AvatarMask"},
      {"file": "unit/unit.controller.json", "type": "AnimatorController"}]}]})";
  ToolRun r = Tool("build " + (root_ / "src").string() + " " + (root_ / "out").string() + " --manifest " +
                   (root_ / "src" / "unit.json").string());
  ASSERT_EQ(r.status, 0) << r.output;
  ToolRun list = Tool("list " + (root_ / "out" / "unit.abd").string());
  EXPECT_NE(list.output.find("AnimatorController unit"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("AvatarMask upper"), std::string::npos) << list.output;

  // Declared before the bundle and the controller, so it is destroyed after them when the test
  // ends.
  engine::FrameLoop loop;
  // The tool ran in a process of its own, so its registrations do not reach this one. The types
  // are registered here before the bundle is loaded.
  registration::RegisterAllTypes();
  auto bundle = engine::AssetBundle::LoadFromFile((root_ / "out" / "unit.abd").string());
  ASSERT_TRUE(bundle);
  auto controller = bundle->LoadAsset<engine::AnimatorController>("unit");
  ASSERT_TRUE(controller);
  auto clips = controller->animationClips();
  // An ASSERT, because the lines below index both clips. Their order is part of the check: walk
  // comes first, as in the base layer.
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[0]->name(), "walk");
  EXPECT_FLOAT_EQ(clips[0]->length(), 1.2f);
  EXPECT_TRUE(clips[0]->isLooping());
  EXPECT_EQ(clips[1]->name(), "hit");
  EXPECT_FLOAT_EQ(clips[1]->length(), 0.6f);
  EXPECT_FALSE(clips[1]->isLooping());
  // Layer 1 is Upper, the only one with a mask. The check stops the test before a null mask would
  // be dereferenced.
  ASSERT_TRUE(controller->layers()[1].avatarMask);
  EXPECT_TRUE(controller->layers()[1].avatarMask->IsTransformActive("Hips/Spine"));
  // Comes last because the controller, clips and mask checked above were loaded from this bundle.
  bundle->Unload(true);
}

// What the client would only warn about at run time fails the build: exit 1, naming the source file, the
// JSON path in it and, for a misspelt name, the names that would do.
TEST_F(Bundletool, BuildRefusesContentTheClientWouldSkipNamingTheFileAndThePlace) {
  // One broken source and the pieces of text its message has to contain. Each case breaks either
  // the component or the clip reference and keeps the other valid, so the failure can only come
  // from the place under test.
  struct Case {
    const char* what;
    std::string component;  // the Panel's third component
    std::string controller_clip;  // the controller's clip reference
    std::vector<std::string> named;
  };
  const std::string good_clip = R"({"$asset": "Wave", "type": "AnimationClip"})";
  const Case cases[] = {
      {"an unknown component type", R"({"type": "Buton"})", good_clip,
       {"ui/Panel.prefab.json", "children[0].components[2].type", "unknown component type \"Buton\"",
        "did you mean Button?"}},
      {"an unknown field", R"({"type": "Text", "fields": {"fontSise": 20}})", good_clip,
       {"ui/Panel.prefab.json", "children[0].components[2].fields.fontSise", "Text has no field \"fontSise\"",
        "did you mean fontSize?"}},
      {"a field nothing is close to lists the known ones", R"({"type": "Text", "fields": {"zzzzzzzz": 1}})",
       good_clip, {"children[0].components[2].fields.zzzzzzzz", "known fields: ", "fontSize"}},
      {"a value of the wrong kind", R"({"type": "Text", "fields": {"fontSize": "big"}})", good_clip,
       {"ui/Panel.prefab.json", "children[0].components[2].fields.fontSize", "Text.fontSize",
        "the value is string"}},
      {"an $asset no bundle holds", R"({"type": "Text", "fields": {"font": {"$asset": "NoFont", "type": "Font"}}})",
       good_clip,
       {"ui/Panel.prefab.json", "children[0].components[2].fields.font", "$asset \"NoFont\" of type Font",
        "is not in bundle ui.common.abd"}},
      {"a $ref to no object of the template", R"({"type": "Button", "fields": {"targetGraphic": {"$ref": "Nope"}}})",
       good_clip,
       {"ui/Panel.prefab.json", "children[0].components[2].fields.targetGraphic", "$ref \"Nope\" names no object",
        "known paths: Title"}},
      {"a misspelt $ref", R"({"type": "Button", "fields": {"targetGraphic": {"$ref": "Titel", "component": "Image"}}})",
       good_clip, {"children[0].components[2].fields.targetGraphic", "$ref \"Titel\"", "did you mean Title?"}},
      {"a controller naming a clip that is not there", R"({"type": "Image"})",
       R"({"$asset": "Wavee", "type": "AnimationClip"})",
       {"anim/hero.controller.json", "layers[0].states[0].clip", "$asset \"Wavee\" of type AnimationClip",
        "is not in bundle anim.abd", "Wave (AnimationClip)"}},
  };
  // Each round writes all the sources again, so nothing broken by one case is left for the next.
  // The same output folder serves for every round.
  for (const auto& c : cases) {
    // Title is the first child and two Image components stand before the one under test, which is
    // therefore at children[0].components[2], the path the cases expect.
    std::ofstream(root_ / "src" / "ui" / "Panel.prefab.json")
        << R"({"name": "Panel", "children": [{"name": "Title", "rectTransform": {}, "components": [)"
        << R"({"type": "Image"}, {"type": "Image"}, )" << c.component << "]}]}";
    fs::create_directories(root_ / "src" / "anim");
    std::ofstream(root_ / "src" / "anim" / "wave.anim.json") << R"({"length": 1, "curves": []})";
    std::ofstream(root_ / "src" / "anim" / "hero.controller.json")
        << R"({"layers": [{"name": "Base", "states": [{"name": "Idle", "clip": )" << c.controller_clip << "}]}]}";
    // The clip's file is wave.anim.json but its name in the manifest is Wave. The controller's
    // reference has to match the manifest name, which is what good_clip uses.
    std::ofstream(root_ / "src" / "bundles.json") << R"({"bundles": [
        {"name": "ui.common.abd", "assets": [{"file": "ui/Panel.prefab.json", "type": "GameObject"}]},
        {"name": "anim.abd", "assets": [{"file": "anim/wave.anim.json", "type": "AnimationClip", "name": "Wave"},
                                        {"file": "anim/hero.controller.json", "type": "AnimatorController"}]}]})";
    const ToolRun r = Tool("build " + (root_ / "src").string() + " " + (root_ / "out").string());
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.output;
    for (const auto& part : c.named) EXPECT_NE(r.output.find(part), std::string::npos) << c.what << ": " << part << "\n" << r.output;
  }
  // Unchecked, a type the client would skip with a warning builds (fixtures of that warning need it).
  std::ofstream(root_ / "src" / "ui" / "Panel.prefab.json")
      << R"({"name": "Panel", "children": [{"name": "Title", "rectTransform": {}, "components": [{"type": "Buton"}]}]})";
  // The controller still holds the last case's reference to Wavee, so this run shows that the
  // option lets a missing asset through as well as an unknown component type.
  const ToolRun unchecked = Tool("build --unchecked " + (root_ / "src").string() + " " + (root_ / "out").string());
  EXPECT_EQ(unchecked.status, 0) << unchecked.output;
  // The same sources with every name right build.
  std::ofstream(root_ / "src" / "ui" / "Panel.prefab.json")
      << R"({"name": "Panel", "children": [{"name": "Title", "rectTransform": {}, "components": [)"
      << R"({"type": "Image"}, {"type": "Button", "fields": {"targetGraphic": {"$ref": "Title", "component": "Image"}}}]}]})";
  std::ofstream(root_ / "src" / "anim" / "hero.controller.json")
      << R"({"layers": [{"name": "Base", "states": [{"name": "Idle", "clip": )" << good_clip << "}]}]}";
  // Only the prefab and the controller were repaired; the manifest and the clip are those of the
  // last round. The $ref names the object the button itself stands on and picks its Image.
  const ToolRun ok = Tool("build " + (root_ / "src").string() + " " + (root_ / "out").string());
  EXPECT_EQ(ok.status, 0) << ok.output;
}

// A material that names its shader as text finds it at run time only among the shaders loaded by then:
// the build refuses a name that no shader of the set declares (nor the engine's own default interface
// shader), naming the material, the field, the shader and the close names.
TEST_F(Bundletool, BuildRefusesAMaterialNamingAShaderNoBundleDeclares) {
  fs::create_directories(root_ / "src" / "shaders");
  fs::create_directories(root_ / "src" / "materials");
  // A shader has two names here: the one it declares, My/Unlit, and its asset name in the
  // manifest, Unlit. A material that gives its shader as text is matched against the first, while
  // a $asset reference uses the second.
  std::ofstream(root_ / "src" / "shaders" / "unlit.shader.json") << R"({"name": "My/Unlit"})";
  std::ofstream(root_ / "src" / "shaders" / "lit.shader.json") << R"({"name": "My/Lit"})";
  std::ofstream(root_ / "src" / "bundles.json") << R"({"bundles": [
      {"name": "shader.my.abd", "assets": [{"file": "shaders/unlit.shader.json", "type": "Shader", "name": "Unlit"},
                                           {"file": "shaders/lit.shader.json", "type": "Shader", "name": "Lit"}]},
      {"name": "ui.materials.abd", "assets": [{"file": "materials/panel.mat.json", "type": "Material"}]}]})";
  struct Case {
    std::string shader;  // the material's "shader" value
    int status;
    std::vector<std::string> named;
  };
  // The start shared by all the refusals. Including it in the expected text checks that the
  // material, its file and the field are named together with the reason, not somewhere else in the
  // output.
  const std::string at = R"(ui.materials.abd: asset "panel" (Material) from materials/panel.mat.json: shader: )";
  const Case cases[] = {
      {R"("My/Unlitt")", 1, {at + R"(no Shader of the set is named "My/Unlitt"; did you mean My/Unlit?)"}},
      // A letter from both names of the set.
      {R"("My/Ulit")", 1, {at + R"(no Shader of the set is named "My/Ulit"; did you mean My/Unlit, My/Lit?)"}},
      // Nothing close: the names that would do, the engine's own among them.
      {R"("Other/Thing")", 1, {at + R"(no Shader of the set is named "Other/Thing"; known Shader names: UI/Default, My/Unlit, My/Lit)"}},
      {R"("My/Unlit")", 0, {}},
      {R"("UI/Default")", 0, {}},
      {R"({"$asset": "Unlit", "type": "Shader", "bundle": "shader.my.abd"})", 0, {}},
  };
  // Cases that build have an empty list of expected texts, so only their exit status is checked.
  for (const auto& c : cases) {
    std::ofstream(root_ / "src" / "materials" / "panel.mat.json") << R"({"shader": )" << c.shader << "}";
    const ToolRun r = Tool("build " + (root_ / "src").string() + " " + (root_ / "out").string());
    EXPECT_EQ(r.status, c.status) << c.shader << "\n" << r.output;
    for (const auto& part : c.named) EXPECT_NE(r.output.find(part), std::string::npos) << part << "\n" << r.output;
  }
  // Unchecked, the misspelt name builds (the client then warns when it loads the material).
  std::ofstream(root_ / "src" / "materials" / "panel.mat.json") << R"({"shader": "My/Unlitt"})";
  const ToolRun unchecked = Tool("build --unchecked " + (root_ / "src").string() + " " + (root_ / "out").string());
  EXPECT_EQ(unchecked.status, 0) << unchecked.output;
}

// A curve bound to a property that its type does not animate would load and play without moving anything:
// the build refuses it, naming the file, the clip, the curve, the binding and the names that would do.
TEST_F(Bundletool, BuildRefusesAClipBindingToAPropertyItsTypeDoesNotAnimate) {
  fs::create_directories(root_ / "src" / "unit");
  std::ofstream(root_ / "src" / "unit.json") << R"({"bundles": [{"name": "unit.abd", "assets": [
      {"file": "unit/walk.anim.json", "type": "AnimationClip"}]}]})";
  // The curve under test is the second in the clip, hence curves[1]. The first is a valid
  // localPosition.z, so the message has to point at the right curve and not merely at the clip.
  const std::string at = R"(asset "walk" (AnimationClip) from unit/walk.anim.json: curves[1]: )";
  struct Case {
    const char* type;
    const char* property;
    int status;
    std::string named;
  };
  // Accepted and refused bindings stand side by side to mark the limits: localRotation has a w
  // part but localScale has none, m_IsActive is accepted but m_isactive is not, and Image can be
  // switched on and off although its color.a is refused.
  const Case cases[] = {
      {"Transform", "localPositon.y", 1,
       at + R"(binding "localPositon.y" on Transform: not an animatable property; did you mean localPosition.x, )"
            R"(localPosition.y, localPosition.z?)"},
      {"Transform", "localScale.w", 1, "did you mean localScale.x, localScale.y, localScale.z?"},
      {"Transform", "localRotation.w", 0, ""},
      {"GameObject", "m_IsActive", 0, ""},
      {"GameObject", "m_isactive", 1, R"(binding "m_isactive" on GameObject: not an animatable property; did you mean m_IsActive?)"},
      {"CanvasGroup", "alpha", 0, ""},
      {"CanvasGroup", "m_Enabled", 0, ""},
      {"Image", "m_Enabled", 0, ""},
      {"Image", "color.a", 1, R"(binding "color.a" on Image: not an animatable property; known animatable properties: m_Enabled)"},
      {"GameLoopSpace", "m_offset.y", 0, ""},
      {"Transfrom", "localPosition.y", 1,
       R"(binding "localPosition.y" on Transfrom: unknown component type; did you mean Transform)"},
  };
  for (const auto& c : cases) {
    std::ofstream(root_ / "src" / "unit" / "walk.anim.json")
        << R"({"curves": [{"path": "Hips", "type": "Transform", "property": "localPosition.z",)"
        << R"( "curve": {"keys": [[0, 0, 0, 0], [1, 1, 0, 0]]}}, {"path": "Hips", "type": ")" << c.type
        << R"(", "property": ")" << c.property << R"(", "curve": {"keys": [[0, 0, 0, 0], [1, 1, 0, 0]]}}]})";
    // Kept apart from the command so that a refused clip can be built again from the same sources
    // with --unchecked.
    const std::string build = (root_ / "src").string() + " " + (root_ / "out").string() + " --manifest " +
                              (root_ / "src" / "unit.json").string();
    const ToolRun r = Tool("build " + build);
    EXPECT_EQ(r.status, c.status) << c.type << "." << c.property << "\n" << r.output;
    // For accepted bindings the expected text is empty. Searching for an empty string gives
    // position 0, not npos, so the check holds and only the status matters.
    EXPECT_NE(r.output.find(c.named), std::string::npos) << c.named << "\n" << r.output;
    // Unchecked, it builds (for fixtures of content an older tool let through).
    if (c.status != 0) EXPECT_EQ(Tool("build --unchecked " + build).status, 0) << c.property;
  }
}

// The page on clips lists what each type animates; the list is the registry's.
TEST(AnimationClipsPage, ListsTheAnimatablePropertiesOfTheRegistry) {
  // Fills the registry first, since the expected lines are made from it.
  registration::RegisterAllTypes();
  std::ifstream page(fs::path(FRAMEWORK_SOURCE_DIR) / "docs" / "formats" / "animation-clips.md");
  std::string line;
  // Skips everything up to and including the marker line; the list then runs to the next empty
  // line. If the page or the marker is missing, nothing is listed and the size check below fails.
  while (std::getline(page, line) && line != "<!-- animatable properties -->") {
  }
  std::vector<std::string> listed;
  while (std::getline(page, line) && !line.empty()) listed.push_back(line);
  // Makes one line of the page: the type in backticks, a colon, then its properties in backticks,
  // with a comma and a space before each one but the first.
  auto entry = [](const std::string& type, const std::vector<std::string>& properties) {
    std::string out = "- `" + type + "`: ";
    for (size_t i = 0; i < properties.size(); ++i) out += (i ? ", `" : "`") + properties[i] + "`";
    return out;
  };
  // The comparison keeps order, so the page has to list Transform, then GameObject, then the
  // declared types in the registry's order, and the properties within each line likewise.
  std::vector<std::string> expected = {entry("Transform", engine::AnimatedFields::Properties("Transform")),
                                       entry("GameObject", engine::AnimatedFields::Properties("GameObject"))};
  for (const auto& type : engine::AnimatedFields::DeclaredTypes()) {
    std::vector<std::string> fields;
    // Takes the declared fields alone. Properties can also return m_Enabled, which the page gives
    // once, in its last line, for all behaviours.
    for (const auto& f : engine::AnimatedFields::Find(type)->fields) fields.push_back(f.property);
    expected.push_back(entry(type, fields));
  }
  // The extra line is the one on behaviours. Stopping here on a mismatch also ensures that the
  // list is not empty before its last element is used.
  ASSERT_EQ(listed.size(), expected.size() + 1);
  EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.end() - 1), expected);
  // The last line: every behaviour's m_Enabled, with examples that are behaviours.
  const std::string& behaviours = listed.back();
  const std::string tail = "): `m_Enabled`";
  ASSERT_EQ(behaviours.rfind("- any behaviour (", 0), 0u) << behaviours;
  // Both sizes are unsigned, so a line shorter than the tail would make the subtraction below wrap
  // around.
  ASSERT_GT(behaviours.size(), tail.size());
  EXPECT_EQ(behaviours.substr(behaviours.size() - tail.size()), tail);
  const std::regex name("`([A-Za-z]+)`");
  // The search for names ends where the tail begins, so only the examples inside the parentheses
  // are looked up.
  const auto examples_end = behaviours.end() - static_cast<std::ptrdiff_t>(tail.size());
  int examples = 0;
  for (auto m = std::sregex_iterator(behaviours.begin(), examples_end, name); m != std::sregex_iterator(); ++m) {
    const auto properties = engine::AnimatedFields::Properties((*m)[1].str());
    EXPECT_NE(std::find(properties.begin(), properties.end(), "m_Enabled"), properties.end()) << (*m)[1];
    ++examples;
  }
  // With no example found, the loop would have checked nothing and still passed.
  EXPECT_GT(examples, 0);
  // What is not a behaviour has no m_Enabled.
  const auto transform = engine::AnimatedFields::Properties("Transform");
  EXPECT_EQ(std::find(transform.begin(), transform.end(), "m_Enabled"), transform.end());
}

// What the build accepts is what the client binds: each property the registry lists for a type, played on
// an object that has the component, moves it to the curve's value.
TEST(AnimatableProperties, EveryPropertyTheBuildAcceptsMovesWhatItNames) {
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  // These three are added by hand; the declared types follow. Image stands for a component whose
  // one animatable property is m_Enabled.
  std::vector<std::string> types = {"Transform", "GameObject", "Image"};
  for (const auto& t : engine::AnimatedFields::DeclaredTypes()) types.push_back(t);
  int bound = 0;
  for (const auto& type : types) {
    for (const auto& property : engine::AnimatedFields::Properties(type)) {
      SCOPED_TRACE(type + "." + property);
      // A new pair of objects for each property, so a value set in one round cannot make a later
      // one pass. The animator goes on the parent and the curve's path, Part, names the child.
      engine::GameObject* root = engine::GameObject::Create("Unit");
      engine::GameObject* part = engine::GameObject::Create("Part", root->transform());
      // A rest rotation of unit length whose every part is 0.5: one part set to -0.5 keeps the length 1.
      part->transform()->SetLocalRotation(engine::Quaternion(0.5f, 0.5f, 0.5f, 0.5f));
      // Transform and GameObject are reached through the object itself, so nothing is added for
      // them and c stays null. For the other types a null here means that the component could not
      // be added, and the ASSERT below stops the test.
      engine::Component* c = type == "Transform" || type == "GameObject" ? nullptr : part->AddComponent(type);
      const bool flag = property == "m_IsActive" || property == "m_Enabled";  // on at rest
      // The target has to differ from the rest value: 0 for flags that start on, -0.5 for a
      // rotation part that starts at 0.5, and 0.375 for the rest, which a float holds exactly.
      // With x at -0.5, the squares of the four rotation parts still add up to 1, so normalising
      // would not change them.
      const float value = flag ? 0.0f : property.rfind("localRotation.", 0) == 0 ? -0.5f : 0.375f;
      // Reads the property's current value, before and after the animation. Transform, GameObject
      // and m_Enabled are read through the objects' own getters, so a binding that writes to the
      // wrong place is noticed; declared fields use the getter the registry holds for them.
      auto read = [&]() -> float {
        engine::Transform* t = part->transform();
        const char k = property.back();
        if (type == "Transform") {
          // Cuts off the dot and the axis letter: localPosition.y gives the group localPosition,
          // with y kept in k.
          const std::string group = property.substr(0, property.size() - 2);
          if (group == "localRotation") {
            const engine::Quaternion q = t->localRotation();
            return k == 'x' ? q.x : k == 'y' ? q.y : k == 'z' ? q.z : q.w;
          }
          const engine::Vector3 v = group == "localPosition" ? t->localPosition() : t->localScale();
          return k == 'x' ? v.x : k == 'y' ? v.y : v.z;
        }
        if (type == "GameObject") return part->activeSelf() ? 1.0f : 0.0f;
        if (property == "m_Enabled") return dynamic_cast<engine::Behaviour&>(*c).enabled() ? 1.0f : 0.0f;
        for (const auto& f : engine::AnimatedFields::Find(type)->fields)
          if (f.property == property) return f.get(*c);
        // Reached when the property is none of the known ones. NaN differs from every value, so it
        // passes the check before the animation, but it is not near any value either, so the check
        // afterwards fails.
        return NAN;
      };
      ASSERT_TRUE(type == "Transform" || type == "GameObject" || c);
      // If the property already had the target value, the final check would pass without the
      // animation doing anything.
      ASSERT_NE(read(), value);
      auto clip = std::make_shared<engine::AnimationClip>();
      // The curve has the same value from time 0 to 1, so a single evaluation at the start is
      // enough to see the result.
      clip->SetCurve("Part", type, property, engine::AnimationCurve::Constant(0, 1, value));
      engine::PlayableGraph graph = engine::PlayableGraph::Create("Unit");
      engine::AnimationPlayableOutput::Create(graph, "anim", root->AddComponent<engine::Animator>())
          .SetSourcePlayable(engine::AnimationClipPlayable::Create(graph, clip));
      graph.Evaluate(0);
      EXPECT_NEAR(read(), value, 1e-6f);
      // The graph goes first, since its output refers to the animator on the object destroyed
      // next.
      graph.Destroy();
      engine::Object::DestroyImmediate(root);
      ++bound;
    }
  }
  // Transform's ten, GameObject's one, Image's m_Enabled, and at least one declared field.
  EXPECT_GT(bound, 12);
}

}  // namespace
