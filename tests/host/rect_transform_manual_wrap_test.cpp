// The scripts' interface-rectangle helpers: preferred size and fitting one rectangle over another on
// screen, across canvases seen by different cameras.
#include "host/rect_transform_manual_wrap.h"

#include <gtest/gtest.h>

#include <string>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/core/screen.h"
#include "engine/gui/canvas.h"
#include "engine/gui/layout_element.h"
#include "engine/gui/layout_group.h"
#include "engine/gui/rect_transform_utility.h"
#include "engine/lua/lua_binding.h"
#include "engine/render/camera.h"
#include "lua_api/host_api.h"
#include "lua_api/lua_api.h"
#include "tests/engine/lua/lua_eval.h"

using namespace engine;
using lua_test::Eval;

namespace {

// Each test builds camera canvases and rectangles in C++, gives them to the Lua state as globals,
// calls a helper from a script through Eval and reads the outcome back from the same C++ objects.
// Positions and sizes are checked in canvas units, and where two cameras are involved, also in
// screen pixels through ExpectScreenCorners.
class RectTransformManualWrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The resolution is set before a canvas is placed, because the expected pixels count from the
    // centre of an 800 x 600 screen, (400, 300).
    Screen::SetResolution(800, 600);
    registration::RegisterAllTypes();
    lua_api::RegisterEngine(state_);
    RegisterHostApi(state_);
  }
  void Global(const char* name, Object* obj) {
    // PushValue leaves one value on the Lua stack and lua_setglobal pops it, so the stack stays
    // level.
    lua::PushValue(state_.handle(), obj);
    lua_setglobal(state_.handle(), name);
  }
  // A full-screen camera canvas (scale 1): canvas point (x, y) is screen pixel (400 + x, 300 + y).
  Canvas* CameraCanvas(const char* name, Vector3 cam_pos, Vector3 cam_euler, bool ortho, float plane) {
    GameObject* cam_go = GameObject::Create(std::string(name) + "Cam");
    cam_go->transform()->SetPosition(cam_pos);
    cam_go->transform()->SetEulerAngles(cam_euler);
    auto* cam = cam_go->AddComponent<Camera>();
    cam->SetOrthographic(ortho);
    auto* canvas = GameObject::Create(name)->AddComponent<Canvas>();
    canvas->SetRenderMode(RenderMode::ScreenSpaceCamera);
    canvas->SetWorldCamera(cam);
    canvas->SetPlaneDistance(plane);
    // No frame is run between building and checking, so the canvas is placed by hand here, after
    // its camera and plane distance are set.
    canvas->UpdatePlacement();
    return canvas;
  }
  // A centre-anchored rectangle under `parent`.
  static RectTransform* Rect(const char* name, Transform* parent, Vector2 pos, Vector2 size, Vector2 pivot) {
    auto* rt = GameObject::Create(name, parent)->AddComponent<RectTransform>();
    // With both anchors on one point the size delta is the size itself, and the anchored position
    // is the pivot's offset from the parent's centre.
    rt->SetAnchorMin(Vector2(0.5f, 0.5f));
    rt->SetAnchorMax(Vector2(0.5f, 0.5f));
    rt->SetPivot(pivot);
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(pos);
    return rt;
  }
  static void ExpectScreenCorners(const RectTransform* rt, const Canvas* canvas, float x0, float y0, float x1, float y1,
                                  const char* what) {
    // Corners 0 and 2 are opposite, which is enough to pin an upright rectangle. Each canvas is
    // projected with its own camera, so rectangles of different canvases meet in the same pixels.
    const auto corners = rt->GetWorldCorners();
    const Camera* cam = canvas->worldCamera();
    const Vector2 bl = RectTransformUtility::WorldToScreenPoint(cam, corners[0]);
    const Vector2 tr = RectTransformUtility::WorldToScreenPoint(cam, corners[2]);
    EXPECT_NEAR(bl.x, x0, 0.05f) << what;
    EXPECT_NEAR(bl.y, y0, 0.05f) << what;
    EXPECT_NEAR(tr.x, x1, 0.05f) << what;
    EXPECT_NEAR(tr.y, y1, 0.05f) << what;
  }

  // Members are destroyed in reverse order, so the Lua state goes before the frame loop does.
  FrameLoop loop_;
  lua::LuaState state_;
};

}  // namespace

TEST_F(RectTransformManualWrapTest, FitCoversTheOtherRectangleAcrossCanvasesBothWays) {
  Canvas* near = CameraCanvas("Near", Vector3(0, 0, 0), Vector3(0, 0, 0), false, 100);
  // This camera differs from the first in position, heading, projection and plane distance, so
  // copying world positions or canvas numbers would not line up on screen.
  Canvas* far = CameraCanvas("Far", Vector3(300, 50, -20), Vector3(0, 30, 0), true, 40);
  // Canvas points 0..100 x -50..-10: screen pixels 400..500 x 250..290.
  RectTransform* target = Rect("Target", near->transform(), Vector2(50, -30), Vector2(100, 40), Vector2(0.5f, 0.5f));
  // The follower starts with a wrong place and size and an off-centre pivot, so all three have to
  // be dealt with to pass.
  RectTransform* follower = Rect("Follower", far->transform(), Vector2(-200, 100), Vector2(10, 10), Vector2(0, 1));
  Global("target", target);
  Global("follower", follower);
  ASSERT_EQ(Eval(state_, "follower:FitToOtherRectTransform(target, false) return 'ok'"), "ok");
  // Pivot (0, 1): the top-left corner of the bounds.
  EXPECT_NEAR(follower->anchoredPosition().x, 0.0f, 0.05f);
  // The top edge is -30 + 40 / 2 = -10, and the left edge is 50 - 100 / 2 = 0.
  EXPECT_NEAR(follower->anchoredPosition().y, -10.0f, 0.05f);
  EXPECT_NEAR(follower->rect().width, 100.0f, 0.05f);
  EXPECT_NEAR(follower->rect().height, 40.0f, 0.05f);
  ExpectScreenCorners(follower, far, 400, 250, 500, 290, "far over near");

  // The other way: a rectangle of the near canvas over one of the far canvas (-150..-50 x 20..80).
  RectTransform* mark = Rect("Mark", far->transform(), Vector2(-100, 50), Vector2(100, 60), Vector2(0.5f, 0.5f));
  // With a centred pivot the expected position is the centre of the mark, (-100, 50), not a
  // corner.
  RectTransform* cover = Rect("Cover", near->transform(), Vector2(0, 0), Vector2(1, 1), Vector2(0.5f, 0.5f));
  Global("mark", mark);
  Global("cover", cover);
  ASSERT_EQ(Eval(state_, "cover:FitToOtherRectTransform(mark, false) return 'ok'"), "ok");
  EXPECT_NEAR(cover->anchoredPosition().x, -100.0f, 0.05f);
  EXPECT_NEAR(cover->anchoredPosition().y, 50.0f, 0.05f);
  // Pixels are 400 - 150 = 250 to 400 - 50 = 350 across, and 300 + 20 = 320 to 300 + 80 = 380 up.
  ExpectScreenCorners(cover, near, 250, 320, 350, 380, "near over far");
}

TEST_F(RectTransformManualWrapTest, KeepRotationTakesTheQuadrilateralAndTheRelativeAngle) {
  Canvas* near = CameraCanvas("Near", Vector3(0, 0, 0), Vector3(0, 0, 0), false, 100);
  // Neither camera is turned, so the whole relative angle comes from the rectangle's own quarter
  // turn.
  Canvas* far = CameraCanvas("Far", Vector3(0, 0, 500), Vector3(0, 0, 0), true, 60);
  // 100 x 40 turned a quarter about z: it covers -20..20 x -50..50 of its canvas.
  RectTransform* turned = Rect("Turned", near->transform(), Vector2(0, 0), Vector2(100, 40), Vector2(0.5f, 0.5f));
  turned->SetLocalRotation(Quaternion::Euler(0, 0, 90));
  RectTransform* a = Rect("A", far->transform(), Vector2(7, 7), Vector2(1, 1), Vector2(0.5f, 0.5f));
  // Both followers start alike and fit the same rectangle; only the flag differs.
  RectTransform* b = Rect("B", far->transform(), Vector2(7, 7), Vector2(1, 1), Vector2(0.5f, 0.5f));
  Global("turned", turned);
  Global("a", a);
  Global("b", b);
  ASSERT_EQ(Eval(state_, "a:FitToOtherRectTransform(turned, true) b:FitToOtherRectTransform(turned, false) return 'ok'"),
            "ok");
  EXPECT_NEAR(a->anchoredPosition().magnitude(), 0.0f, 0.05f);
  // With the flag true the sides keep their own lengths, 100 and 40, and the turn goes into the
  // rotation.
  EXPECT_NEAR(a->rect().width, 100.0f, 0.05f);
  EXPECT_NEAR(a->rect().height, 40.0f, 0.05f);
  EXPECT_NEAR(a->localEulerAngles().z, 90.0f, 0.01f);
  // With the flag false the follower stays upright and takes the bounds, so width and height swap
  // to 40 and 100.
  EXPECT_NEAR(b->rect().width, 40.0f, 0.05f);
  EXPECT_NEAR(b->rect().height, 100.0f, 0.05f);
  EXPECT_NEAR(b->localEulerAngles().z, 0.0f, 0.01f);
}

TEST_F(RectTransformManualWrapTest, FitOutsideACanvasIsAScriptError) {
  Canvas* near = CameraCanvas("Near", Vector3(0, 0, 0), Vector3(0, 0, 0), false, 100);
  RectTransform* inside = Rect("Inside", near->transform(), Vector2(0, 0), Vector2(10, 10), Vector2(0.5f, 0.5f));
  // Created without a parent, so there is no canvas above it.
  auto* loose = GameObject::Create("Loose")->AddComponent<RectTransform>();
  Global("inside", inside);
  Global("loose", loose);
  // Eval hands a script error back as text, so each failure is found by searching the result: a
  // missing canvas, a missing argument, then a wrong type.
  EXPECT_NE(Eval(state_, "inside:FitToOtherRectTransform(loose, false)").find("the other rectangle is not under a canvas"),
            std::string::npos);
  EXPECT_NE(Eval(state_, "inside:FitToOtherRectTransform(loose)").find("No matched override"), std::string::npos);
  EXPECT_NE(Eval(state_, "inside:FitToOtherRectTransform(5, false)").find("error:"), std::string::npos);
}

TEST_F(RectTransformManualWrapTest, PreferredSizeRebuildsTheLayoutFirst) {
  Canvas* near = CameraCanvas("Near", Vector3(0, 0, 0), Vector3(0, 0, 0), false, 100);
  RectTransform* row = Rect("Row", near->transform(), Vector2(0, 0), Vector2(200, 100), Vector2(0.5f, 0.5f));
  auto* group = row->gameObject()->AddComponent<HorizontalLayoutGroup>();
  group->SetSpacing(10);
  group->SetChildControlWidth(true);
  group->SetChildControlHeight(true);
  // Without forced expansion the children keep their preferred widths instead of sharing out the
  // row's 200.
  group->SetChildForceExpandWidth(false);
  const float sizes[2][2] = {{30, 20}, {50, 60}};
  for (const auto& s : sizes) {
    auto* item = Rect("Item", row, Vector2(0, 0), Vector2(1, 1), Vector2(0.5f, 0.5f));
    auto* e = item->gameObject()->AddComponent<LayoutElement>();
    e->SetPreferredWidth(s[0]);
    e->SetPreferredHeight(s[1]);
  }
  Global("row", row);
  // 30 + 10 + 50 wide, the taller child high, without a frame in between.
  EXPECT_EQ(Eval(state_, "local s = row:GetPreferredSize() return string.format('%g %g', s.x, s.y)"), "90 60");
  // The item was made 1 wide, so 50 shows that the layout was applied to the children and not only
  // measured.
  EXPECT_NEAR(row->GetChild(1)->GetComponent<RectTransform>()->rect().width, 50.0f, 1e-3f);
}
