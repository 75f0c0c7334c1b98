// The interface toolkit's components: defaults, clamping, and carrying them in object templates.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "engine/content/bundle_builder.h"
#include "engine/content/component_fields.h"
#include "engine/core/game_object.h"
#include "engine/engine_registration.h"
#include "engine/gui/canvas_group.h"
#include "engine/gui/font.h"
#include "engine/gui/gui_types.h"
#include "engine/gui/image.h"
#include "engine/gui/text.h"
#include "engine/render/camera.h"
#include "tests/engine/content/content_test_support.h"
#include "tests/engine/gui/gui_test_support.h"

namespace engine {
namespace {

using testing::J;

// One step of a clamping check: the value handed to a setter and the value its getter must return
// right after. The alpha and fill amount tests both walk the same table of these.
struct ClampCase {
  float given;
  float stored;
};
// Covers below, on and above both ends of 0 to 1, plus the infinities, which clamp like other
// out-of-range values: 1.5 is stored as 1, minus infinity as 0. NaN has no row, since it would
// never compare equal to a stored value; alpha's NaN has its own test.
const ClampCase kUnitClamp[] = {{-0.5f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}, {1.5f, 1.0f},
                                {-std::numeric_limits<float>::infinity(), 0.0f},
                                {std::numeric_limits<float>::infinity(), 1.0f}};

TEST(CanvasGroup, NewGroupIsOpaqueAndTakesInputAndAlphaClampsToUnitRange) {
  FrameLoop loop;
  auto* g = GameObject::Create("Panel")->AddComponent<CanvasGroup>();
  EXPECT_EQ(g->alpha(), 1.0f);
  EXPECT_TRUE(g->interactable());
  EXPECT_TRUE(g->blocksRaycasts());
  EXPECT_FALSE(g->ignoreParentGroups());
  EXPECT_TRUE(g->enabled());
  for (const auto& c : kUnitClamp) {
    // One group takes all the values in turn, and the loop is never stepped, so the getter must
    // show the clamped value at once.
    g->SetAlpha(c.given);
    EXPECT_EQ(g->alpha(), c.stored) << c.given;
  }
}

TEST(CanvasGroup, ANaNAlphaIsRefusedAndTheOldOneStays) {
  FrameLoop loop;
  testing::LogCapture logs;
  auto* g = GameObject::Create("Panel")->AddComponent<CanvasGroup>();
  // 0.25 is not the default of 1, so a refused NaN that reset alpha would be told apart from one
  // that left it alone.
  g->SetAlpha(0.25f);
  g->SetAlpha(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(g->alpha(), 0.25f);
  EXPECT_TRUE(logs.Contains("CanvasGroup.alpha: NaN refused")) << logs.All();
}

TEST(Text, ReplacingTheFontItAloneHeldUnhooksFromTheOldOneFirst) {
  gui_test::GuiFixture gui;
  auto* text = gui.Box("Label", 0, 0, 100, 20)->AddComponent<Text>();
  // The pointer returned here is a temporary that dies with the statement, which leaves the text
  // as sole owner.
  text->SetFont(Font::CreateFixed("First"));  // the text holds the only reference
  auto second = Font::CreateFixed("Second");
  text->SetFont(second);  // the first font goes here; its rebuilt notice must be gone before
  EXPECT_EQ(text->font(), second);
  // Exactly one handler: the text has hooked itself to the new font, and only once.
  EXPECT_EQ(second->textureRebuilt.size(), 1u);
}

TEST(Image, NewImageIsWhiteSimpleAndFullAndFillAmountClampsToUnitRange) {
  FrameLoop loop;
  auto* img = GameObject::Create("Bar")->AddComponent<Image>();
  EXPECT_EQ(img->color(), Color::white);
  EXPECT_TRUE(img->raycastTarget());
  EXPECT_EQ(img->type(), Image::Type::Simple);
  EXPECT_EQ(img->fillMethod(), Image::FillMethod::Radial360);
  EXPECT_EQ(img->fillOrigin(), 0);
  EXPECT_TRUE(img->fillClockwise());
  EXPECT_EQ(img->fillAmount(), 1.0f);
  for (const auto& c : kUnitClamp) {
    img->SetFillAmount(c.given);
    EXPECT_EQ(img->fillAmount(), c.stored) << c.given;
  }
  // As a Graphic, found by the base type and by its name.
  EXPECT_EQ(img->gameObject()->GetComponent<Graphic>(), img);
  // Registration comes before the lookups by name. "Graphic" is the base type's name, yet it must
  // find the same Image.
  RegisterGuiComponentTypes();
  EXPECT_EQ(img->gameObject()->GetComponent("Graphic"), img);
  EXPECT_EQ(img->gameObject()->GetComponent("Image"), img);
}

class GuiComponentTypes : public testing::ContentTest {};

// Follows a template from JSON through a built bundle to a loaded object and an instance of it.
// Most fields are given values unlike the defaults, so a field that was skipped on the way would
// show.
TEST_F(GuiComponentTypes, TemplatesCarryBothComponentsThroughTheirSettersAndCopiesKeepThem) {
  dir.WriteJson("Hud.prefab.json", J::parse(R"({"name": "Hud", "rectTransform": {},
    "components": [
      {"type": "CanvasGroup", "fields": {"alpha": 3, "interactable": false, "blocksRaycasts": false,
                                          "ignoreParentGroups": true}},
      {"type": "Image", "fields": {"color": {"$color": "#FF000080"}, "raycastTarget": false, "type": 3,
                                    "fillMethod": 9, "fillOrigin": 2, "fillClockwise": false, "fillAmount": -1}}]})"));
  // The bundle name picks the built bytes out of the set, and the asset loads under its file name
  // without ".prefab.json", here "Hud".
  auto set = BuildSet(J{{"bundles", J::array({J{{"name", "ui.abd"},
                                                 {"assets", J::array({J{{"file", "Hud.prefab.json"},
                                                                        {"type", "GameObject"}}})}}})}});
  auto tmpl = Load(set["ui.abd"])->LoadAsset<GameObject>("Hud");
  ASSERT_TRUE(tmpl) << logs.All();
  GameObject* copy = Object::Instantiate(tmpl.get());
  // The same checks run on the template and on its copy, so a failure in loading and one in
  // copying both surface.
  for (GameObject* go : {tmpl.get(), copy}) {
    auto* g = go->GetComponent<CanvasGroup>();
    auto* img = go->GetComponent<Image>();
    ASSERT_TRUE(g && img) << logs.All();
    EXPECT_EQ(g->alpha(), 1.0f);  // clamped like a set from code
    EXPECT_FALSE(g->interactable());
    EXPECT_FALSE(g->blocksRaycasts());
    EXPECT_TRUE(g->ignoreParentGroups());
    EXPECT_NEAR(img->color().r, 1.0f, 1e-6);
    // Alpha is the last byte pair of the color string: hex 80 is 128, so 128/255, about 0.502.
    EXPECT_NEAR(img->color().a, 128.0f / 255.0f, 1e-6);
    EXPECT_FALSE(img->raycastTarget());
    EXPECT_EQ(img->type(), Image::Type::Filled);
    EXPECT_EQ(img->fillMethod(), Image::FillMethod::Radial360);  // 9 is no method: refused, default kept
    EXPECT_EQ(img->fillOrigin(), 2);
    EXPECT_FALSE(img->fillClockwise());
    // Given as -1 and clamped to 0 by the same rule as the setter.
    EXPECT_EQ(img->fillAmount(), 0.0f);
  }
  EXPECT_TRUE(logs.Contains("Image.fillMethod 9 is not a value of the enumeration")) << logs.All();
}

TEST_F(GuiComponentTypes, ACanvasWorldCameraInATemplateIsTheCopysOwnCamera) {
  RegisterEngineTypes();  // the camera's type too
  // The camera is named by a reference to the child "Cam" inside the same template.
  dir.WriteJson("Hud.prefab.json", J::parse(R"({"name": "Hud", "rectTransform": {},
    "components": [{"type": "Canvas", "fields": {"renderMode": 1, "planeDistance": 12,
                                                  "worldCamera": {"$ref": "Cam"}}}],
    "children": [{"name": "Cam", "components": [{"type": "Camera"}]}]})"));
  auto set = BuildSet(J{{"bundles", J::array({J{{"name", "ui.abd"},
                                                 {"assets", J::array({J{{"file", "Hud.prefab.json"},
                                                                        {"type", "GameObject"}}})}}})}});
  auto tmpl = Load(set["ui.abd"])->LoadAsset<GameObject>("Hud");
  ASSERT_TRUE(tmpl) << logs.All();
  GameObject* copy = Object::Instantiate(tmpl.get());
  auto* canvas = copy->GetComponent<Canvas>();
  ASSERT_TRUE(canvas) << logs.All();
  EXPECT_EQ(canvas->planeDistance(), 12.0f);
  ASSERT_TRUE(canvas->worldCamera()) << logs.All();
  // Compared with the child found under the copy, because a reference still pointing into the
  // template would also be non-null.
  EXPECT_EQ(canvas->worldCamera()->gameObject(), copy->transform()->Find("Cam")->gameObject());
  EXPECT_EQ(canvas->eventCamera(), canvas->worldCamera());
}

// A Font asset is its font file, checked when the set is built as when the bundle loads: a bitmap-only
// or unreadable file fails the build, naming the asset.
TEST_F(GuiComponentTypes, AFontAssetBuildsOnlyFromAScalableFontFile) {
  const char* dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // Skipping leaves the whole test, so the two refused files are not tried either on a machine
  // without this font.
  if (!std::filesystem::exists(dejavu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  std::ifstream in(dejavu, std::ios::binary);
  dir.Write("Sans.ttf", std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  dir.Write("Tiny.bdf", gui_test::TinyBitmapFont());
  dir.Write("Notes.ttf", std::string("not a font at all"));
  const struct {
    const char* file;
    bool builds;
  } cases[] = {{"Sans.ttf", true}, {"Tiny.bdf", false}, {"Notes.ttf", false}};
  for (const auto& c : cases) {
    const J manifest{{"bundles", J::array({J{{"name", "fonts.abd"},
                                             {"assets", J::array({J{{"file", c.file}, {"type", "Font"}}})}}})}};
    // Declared inside the loop so that each case starts with an empty set and no error text from
    // the case before.
    std::vector<BuiltBundle> set;
    std::string error;
    EXPECT_EQ(BundleBuilder::Build(manifest, dir.path(), &set, &error), c.builds) << c.file << ": " << error;
    if (c.builds) {
      // The asset name is the file's stem, "Sans" for "Sans.ttf". The build check above does not
      // stop the test, so at() matters: it throws on an empty set where indexing would be
      // undefined.
      auto font = Load(set.at(0).bytes)->LoadAsset<Font>(std::filesystem::path(c.file).stem().string());
      ASSERT_TRUE(font) << logs.All();
      EXPECT_GT(font->LineHeight(16), 0.0f);
    } else {
      // Both bad files must give this same message, whether the font is bitmap-only or the bytes
      // are no font, and the next check wants the stem, such as "Tiny", in it.
      EXPECT_NE(error.find("not a scalable font file FreeType can read"), std::string::npos) << error;
      EXPECT_NE(error.find(std::filesystem::path(c.file).stem().string()), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace engine
