// The tutorial mask on an overlay canvas placed in screen pixels: pointers through the holes and not
// elsewhere (shown or hidden), the hole event kinds, the painted picture read back by pixel, one hole per
// object, the refusals, and what disabling and removing leave.
#include "ui/ui_guide_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/application.h"
#include "engine/core/frame_loop.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/render_texture.h"
#include "engine/render/shader.h"
#include "host/game_event_mgr.h"
#include "tests/engine/gui/gui_test_support.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::TouchPhase;

TEST(UIGuideMask, MaskedTargetEventRaisesEvent130WithTheMaskObjectAsTag) {
  engine::FrameLoop loop;
  // The event manager is a singleton, so events left by earlier tests may still be queued. Reading
  // them here empties the queue, and the count of 1 below covers only what this mask raises.
  GameEventMgr::GetInstance()->GetAllEvents();
  auto* mask = engine::GameObject::Create("mask")->AddComponent<UIGuideMask>();
  auto* target = engine::GameObject::Create("button");
  mask->AddMaskGo(target, nullptr, 1);
  mask->OnTargetEvent(target, 2);  // another kind: nothing
  mask->OnTargetEvent(target, 1);
  auto e = GameEventMgr::GetInstance()->GetAllEvents();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].event_type_, GameEventMgr::ET_UIGuideMask);
  // The tag tells a listener which mask spoke, the first parameter which target, the second which
  // kind of gesture. The two objects are matched by instance id.
  EXPECT_EQ(std::get<int32_t>(e[0].event_tag_), mask->gameObject()->GetInstanceID());
  EXPECT_EQ(std::get<engine::Ref<engine::Object>>(e[0].params_[0]).instanceID(), target->GetInstanceID());
  EXPECT_EQ(std::get<int32_t>(e[0].params_[1]), 1);
}

// A button at (100, 100, 200, 100) and another beneath the mask at (400, 300, 200, 200), both recording
// their pointer events; the mask over the whole 1001 x 601 screen, on top of both.
class GuideMaskTest : public ::testing::Test, public engine::gui_test::GuiFixture {
 protected:
  // Order matters: the types are registered and the shader created before the mask component
  // exists, and the mask box is made after the two buttons, which puts it on top of them.
  GuideMaskTest() {
    registration::RegisterAllTypes();
    shader = engine::Shader::Create(UIGuideMask::kShaderName);
    button = Hit("Button", 100, 100, 200, 100);
    Record(button);
    beneath = Hit("Beneath", 400, 300, 200, 200);
    Record(beneath);
    mask = Box("Mask", 0, 0, 1001, 601)->AddComponent<UIGuideMask>();
    // The lambda captures the fixture, so the token must be kept and removed in the destructor; a
    // later log line would otherwise write into a destroyed vector.
    errors_token = engine::Application::logMessageReceived().Add(
        [this](const std::string& text, const std::string&, engine::LogType type) {
          if (type == engine::LogType::Error) errors.push_back(text);
        });
    GameEventMgr::GetInstance()->GetAllEvents();
  }
  ~GuideMaskTest() override { engine::Application::logMessageReceived().Remove(errors_token); }

  // Press and release at one point, so it counts as a click and not a drag.
  void Tap(float x, float y) {
    Touch(0, x, y, TouchPhase::Began);
    Touch(0, x, y, TouchPhase::Ended);
  }
  // The (target name, type) of each event 130 queued since the last call.
  std::vector<std::pair<std::string, int>> Reports() {
    std::vector<std::pair<std::string, int>> out;
    // Fetching empties the whole queue, so events of other types are lost here as well as skipped.
    // A second call without new input returns an empty list, which the tests use to show that
    // nothing was reported.
    for (const GameEvent& e : GameEventMgr::GetInstance()->GetAllEvents()) {
      if (e.event_type_ != GameEventMgr::ET_UIGuideMask) continue;
      EXPECT_EQ(std::get<int32_t>(e.event_tag_), mask->gameObject()->GetInstanceID());
      // The parameter is a reference that can outlive its object, so the name is read only if the
      // target still exists.
      const auto& target = std::get<engine::Ref<engine::Object>>(e.params_[0]);
      out.push_back({target.Get() ? target.Get()->name() : "(gone)", std::get<int32_t>(e.params_[1])});
    }
    return out;
  }
  // Counts pixels whose four channels are all zero; each comparison adds 0 or 1. A pixel with zero
  // alpha but some colour left would not count, so this shows that a hole is cut out and not just
  // faded.
  size_t Transparent(const engine::RenderTexture& t) const {
    size_t n = 0;
    for (int y = 0; y < t.height(); ++y)
      for (int x = 0; x < t.width(); ++x) n += t.GetPixel(x, y) == Color(0, 0, 0, 0);
    return n;
  }

  std::shared_ptr<engine::Shader> shader;
  GameObject* button = nullptr;
  GameObject* beneath = nullptr;
  UIGuideMask* mask = nullptr;
  std::vector<std::string> errors;
  int errors_token = 0;
};

using Reported = std::vector<std::pair<std::string, int>>;

TEST_F(GuideMaskTest, AClickInAHoleReachesTheTargetAndOutsideNothingBeneathShownOrHidden) {
  mask->AddMaskGo(button, nullptr, UIGuideMask::kClickEvent);
  // Hidden runs first, before this test has asked for a picture, so the pointer filter has to work
  // from the list of holes and not from painted pixels. Blocking and showing are thus separate:
  // hiding the graphic does not open the mask.
  for (const bool shown : {false, true}) {
    mask->SetIsShowGraphic(shown);
    log.clear();
    Tap(150, 150);
    EXPECT_EQ(log, (std::vector<std::string>{"Button:enter", "Button:down", "Button:init", "Button:up", "Button:click",
                                             "Button:exit"}))
        << shown;
    EXPECT_EQ(Reports(), (Reported{{"Button", 1}})) << shown;
    log.clear();
    Tap(500, 400);  // over the other button, outside every hole
    // Searching backwards from position 0 is a "starts with" test. Entries from other objects may
    // be in the log; only those of the covered button are refused.
    for (const std::string& l : log) EXPECT_EQ(l.rfind("Beneath", 0), std::string::npos) << l << " " << shown;
    EXPECT_TRUE(Reports().empty()) << shown;
    // The graphic itself: opaque white over the picture while shown, nothing while hidden.
    mask->Rebuild();
    // The quad is there in both states. Hiding turns its four vertices to transparent black and
    // does not drop the mesh.
    ASSERT_EQ(mask->vertices().size(), 4u);
    EXPECT_EQ(mask->vertices()[0].color,
              shown ? engine::Color32(255, 255, 255, 255) : engine::Color32(0, 0, 0, 0)) << shown;
  }
  // Unlike a hidden graphic, an inactive object no longer takes pointers, so the same tap now gets
  // through to the lower button.
  mask->gameObject()->SetActive(false);
  log.clear();
  Tap(500, 400);
  EXPECT_NE(std::find(log.begin(), log.end(), "Beneath:click"), log.end()) << "an inactive mask takes nothing";
}

TEST_F(GuideMaskTest, EachHoleTypeReportsItsOwnGesture) {
  struct Case {
    int type;
    bool drag;
    Reported expected;
  };
  // The cases share one mask, and each AddMaskGo replaces the kind set by the case before. The
  // second row holds still on a drag hole and must report nothing; the last goes back to a click,
  // so a drag trigger left behind would show.
  for (const Case& c : {Case{UIGuideMask::kPressEvent, false, {{"Button", 3}}},
                        Case{UIGuideMask::kDragEvent, false, {}},
                        Case{UIGuideMask::kDragEvent, true, {{"Button", 2}}},
                        Case{UIGuideMask::kClickEvent, false, {{"Button", 1}}}}) {
    mask->AddMaskGo(button, nullptr, c.type);
    Touch(0, 120, 150, TouchPhase::Began);
    if (c.drag) Touch(0, 180, 150, TouchPhase::Moved);  // well past the drag threshold, still inside
    // The release comes where the finger last was. Both 120 and 180 lie within the button's
    // 100..300, so the pointer stays inside the hole for the whole gesture.
    Touch(0, c.drag ? 180 : 120, 150, TouchPhase::Ended);
    EXPECT_EQ(Reports(), c.expected) << c.type << " " << c.drag;
  }
}

// The expected colours use channel values of 0 and 1, which the sRGB curve leaves unchanged, so
// pixels can be compared exactly. Alpha 0.5 is 127.5 in bytes and is stored as 128, hence 128 /
// 255.
TEST_F(GuideMaskTest, TheMaskPaintsAtHalfSizeInItsColourWithEachHoleTransparent) {
  mask->SetMaskColor(Color(0, 0, 1, 0.5f));
  mask->SetIsShowGraphic(true);
  const auto tex = mask->cur_image_tex();
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->width(), 500) << "floor(1001 / 2)";
  EXPECT_EQ(tex->height(), 300) << "floor(601 / 2)";
  EXPECT_EQ(tex->depth(), 0);
  EXPECT_TRUE(tex->sRGB());
  EXPECT_FALSE(tex->autoGenerateMips());
  EXPECT_EQ(tex->filterMode(), engine::FilterMode::Bilinear);
  EXPECT_EQ(mask->mainTexture(), tex);
  EXPECT_EQ(Transparent(*tex), 0u);
  EXPECT_EQ(tex->GetPixel(0, 0), Color(0, 0, 1, 128.0f / 255));

  // Painting leaves the drawing state as it found it.
  engine::RenderTexture::SetActive(nullptr);
  // Known values go in just before the paint that AddMaskGo sets off; the two checks after it then
  // show that the render target and the write mode were put back.
  engine::GL::SetSRGBWrite(false);
  mask->AddMaskGo(button, nullptr, UIGuideMask::kClickEvent);
  EXPECT_EQ(engine::RenderTexture::active(), nullptr);
  EXPECT_FALSE(engine::GL::sRGBWrite());
  // The button's 200 x 100 at (100, 100) in 500 / 1001 by 300 / 601 texels: x 49.95..149.85 and
  // y 49.92..99.83, so the pixels whose centres fall inside are columns 50..149 and rows 50..99.
  EXPECT_EQ(Transparent(*tex), 100u * 50u);
  // The first and last pixel of the hole and one in between: an error of one texel in either
  // direction would fail here or in the next loop.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{50, 50}, {149, 99}, {100, 75}})
    EXPECT_EQ(tex->GetPixel(x, y), Color(0, 0, 0, 0)) << x << "," << y;
  // One pixel beyond each of the four edges, then the far corner of the picture. These must keep
  // the mask colour.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{49, 75}, {150, 75}, {100, 49}, {100, 100}, {499, 299}})
    EXPECT_EQ(tex->GetPixel(x, y), Color(0, 0, 1, 128.0f / 255)) << x << "," << y;

  // A second hole, then a colour change: both holes stay cut.
  mask->AddMaskGo(beneath, nullptr, UIGuideMask::kClickEvent);
  // The new colour is painted into the texture already held: tex shows red without being fetched
  // again. The repaint covers everything, so it has to cut each listed hole anew.
  mask->SetMaskColor(Color(1, 0, 0, 1));
  EXPECT_EQ(tex->GetPixel(0, 0), Color(1, 0, 0, 1));
  // (400, 300, 200, 200): x 199.80..299.70, y 149.75..249.58, so columns 200..299 and rows 150..249.
  EXPECT_EQ(Transparent(*tex), 5000u + 100u * 100u);

  // Hiding drops the picture; showing again paints a new one.
  mask->SetIsShowGraphic(false);
  EXPECT_FALSE(mask->cur_image_tex());
  EXPECT_NE(mask->mainTexture(), tex);
  mask->SetIsShowGraphic(true);
  ASSERT_TRUE(mask->cur_image_tex());
  // The test still owns the old texture, so its address cannot have been reused and a different
  // pointer proves a new picture.
  EXPECT_NE(mask->cur_image_tex(), tex);
  // More than 5000 transparent pixels means more than the button's hole alone: the list of holes
  // outlived the hiding.
  EXPECT_GT(Transparent(*mask->cur_image_tex()), 5000u);
}

// Holes are keyed by target object. Adding the same object again overwrites its entry, and the
// trigger of the earlier kind must go too, or one tap would report both 1 and 3.
TEST_F(GuideMaskTest, AnObjectHasOneHoleWithTheLatestTypeAndCamera) {
  mask->AddMaskGo(button, nullptr, UIGuideMask::kClickEvent);
  mask->AddMaskGo(button, nullptr, UIGuideMask::kPressEvent);
  ASSERT_EQ(mask->mask_item_list().size(), 1u);
  EXPECT_EQ(mask->mask_item_list()[0].event_type, UIGuideMask::kPressEvent);
  Tap(150, 150);
  EXPECT_EQ(Reports(), (Reported{{"Button", 3}})) << "the click's trigger reports no more";
  // A frame passes before the count, so that a trigger removed by the second AddMaskGo is really
  // gone and not just marked for removal.
  loop.Step(0);
  int triggers = 0;
  for (engine::Component* c : button->GetAllComponents()) triggers += dynamic_cast<engine::EventTrigger*>(c) != nullptr;
  EXPECT_EQ(triggers, 1);
  mask->RemoveMaskGo(button);
  EXPECT_TRUE(mask->mask_item_list().empty());
  mask->RemoveMaskGo(button);  // none left: nothing
  log.clear();
  Tap(150, 150);
  EXPECT_TRUE(log.empty()) << "no hole: the mask takes the pointer";
  EXPECT_TRUE(Reports().empty());
}

TEST_F(GuideMaskTest, AnUnknownTypeAndARenderModeMismatchAreLogged) {
  // 7 is none of the three kinds. The hole is still listed and lets pointers through, but it has
  // no gesture to report.
  mask->AddMaskGo(button, nullptr, 7);
  EXPECT_EQ(errors, (std::vector<std::string>{"UIGuideMask Can't find event type-->7"}));
  ASSERT_EQ(mask->mask_item_list().size(), 1u) << "the hole stays";
  log.clear();
  Tap(150, 150);
  EXPECT_NE(std::find(log.begin(), log.end(), "Button:click"), log.end()) << "it still passes the pointer";
  EXPECT_TRUE(Reports().empty()) << "but reports nothing";
  // Empties the list so that the size checks below start from zero.
  mask->RemoveAllMaskGo();

  auto* cam = GameObject::Create("UICamera")->AddComponent<engine::Camera>();
  const std::string mismatch = "UIGo And MaskPanel Render Mode Different-->Can't Mask";
  errors.clear();
  // The camera argument has to fit the canvas mode: null for overlay, a camera for screen space
  // with a camera, either one for world space. A mismatch logs one error and adds no hole.
  mask->AddMaskGo(button, cam, UIGuideMask::kClickEvent);  // an overlay canvas takes no camera
  EXPECT_EQ(errors, (std::vector<std::string>{mismatch}));
  EXPECT_TRUE(mask->mask_item_list().empty());
  canvas->SetRenderMode(engine::RenderMode::ScreenSpaceCamera);
  canvas->SetWorldCamera(cam);
  errors.clear();
  mask->AddMaskGo(button, nullptr, UIGuideMask::kClickEvent);  // a camera canvas needs one
  EXPECT_EQ(errors, (std::vector<std::string>{mismatch}));
  EXPECT_TRUE(mask->mask_item_list().empty());
  mask->AddMaskGo(button, cam, UIGuideMask::kClickEvent);
  canvas->SetRenderMode(engine::RenderMode::WorldSpace);  // takes either
  mask->AddMaskGo(beneath, nullptr, UIGuideMask::kClickEvent);
  mask->AddMaskGo(button, cam, UIGuideMask::kClickEvent);
  // The one error is still the earlier refusal, so the last three calls were accepted. They leave
  // two holes, not three, because the button was added twice.
  EXPECT_EQ(errors, (std::vector<std::string>{mismatch}));
  EXPECT_EQ(mask->mask_item_list().size(), 2u);
}

TEST_F(GuideMaskTest, RemovingAllKeepsTheOldPictureAndDisablingDropsPictureAndHoles) {
  mask->SetIsShowGraphic(true);
  mask->AddMaskGo(button, nullptr, UIGuideMask::kClickEvent);
  const auto tex = mask->cur_image_tex();
  ASSERT_TRUE(tex);
  // Removing clears the list but does not repaint. Input follows the list at once, while the
  // picture waits for UpdateMaskImageTex.
  mask->RemoveAllMaskGo();
  EXPECT_EQ(Transparent(*tex), 5000u) << "the hole stays painted until the next repaint";
  log.clear();
  Tap(150, 150);
  EXPECT_TRUE(log.empty()) << "but the pointer is blocked at once";
  EXPECT_TRUE(Reports().empty());
  mask->UpdateMaskImageTex();
  EXPECT_EQ(Transparent(*tex), 0u);

  mask->AddMaskGo(button, nullptr, UIGuideMask::kClickEvent);
  mask->SetEnabled(false);
  EXPECT_FALSE(mask->cur_image_tex());
  EXPECT_TRUE(mask->mask_item_list().empty());
  // Destruction completes with the frame. The test's own pointer keeps the C++ object in memory,
  // so it can still be asked whether it was destroyed.
  loop.Step(0);
  EXPECT_TRUE(tex->IsDestroyed());
  mask->SetEnabled(true);
  EXPECT_FALSE(mask->cur_image_tex()) << "re-enabling makes no picture";
  EXPECT_TRUE(mask->isShowGraphic());
  // The flag is already true, so this call changes no value, yet it must still make the picture. A
  // setter that returned early on an equal value would leave a re-enabled mask without one.
  mask->SetIsShowGraphic(true);
  EXPECT_TRUE(mask->cur_image_tex());
}

TEST_F(GuideMaskTest, AHoleWhoseTargetDiedIsSkipped) {
  mask->SetIsShowGraphic(true);
  mask->AddMaskGo(button, nullptr, UIGuideMask::kClickEvent);
  // Destroy takes effect with the next step. The repaint after it then meets a hole whose target
  // is gone: it must cut nothing, and the old place must block the pointer.
  engine::Object::Destroy(button);
  loop.Step(0);
  mask->UpdateMaskImageTex();
  EXPECT_EQ(Transparent(*mask->cur_image_tex()), 0u);
  log.clear();
  Tap(150, 150);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
