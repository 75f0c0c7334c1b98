// Screen points against interface rects, with no camera (overlay) and through cameras; the placement of
// camera canvases and the event camera of each canvas mode.
#include "engine/gui/rect_transform_utility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/screen.h"
#include "engine/gui/canvas.h"
#include "engine/render/camera.h"

namespace engine {
namespace {

bool Finite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// A camera at the origin looking along +Z (fov 60) on an 800 x 600 screen, and a 4 x 2 rect 10 ahead.
struct Scene {
  // Declared first, so the loop exists before the constructor body creates any object. The two
  // pointers below only refer to what that body creates; Scene never deletes them.
  FrameLoop loop;
  Camera* cam = nullptr;
  RectTransform* rect = nullptr;
  Scene() {
    Screen::SetResolution(800, 600);
    cam = GameObject::Create("Cam")->AddComponent<Camera>();
    rect = GameObject::Create("Rect")->AddComponent<RectTransform>();
    // Local points are measured from the pivot, here the middle, so the rect spans -2 to 2 in x
    // and -1 to 1 in y.
    rect->SetSizeDelta(Vector2(4, 2));
    rect->SetPosition(Vector3(0, 0, 10));
  }
};

struct PointCase {
  const char* name;
  std::function<void(Scene&)> setup;
  bool through_camera;
  // The screen point; with `from_local` it is where the camera sees that local point of the rect.
  Vector2 screen;
  bool from_local;
  bool hit;
  Vector2 local;  // expected when hit
  // Held apart from hit because the plane has no edges: overlay point (110, 100) against a rect at
  // (100, 100) hits at local (10, 0), yet lies past the half width of 2.
  bool contains;
};

// Edges count as inside: local (2, 1) is a corner of the 4 x 2 rect and is contained, while (3, 0)
// is not. In the orthographic row 60 pixels right of the centre make 1 unit, since 600 pixels show
// 10 units of height.
const PointCase kPointCases[] = {
    {"overlay: the rect's x, y are screen pixels",
     [](Scene& s) { s.rect->SetPosition(Vector3(100, 100, 0)); }, false, {101, 100.5f}, false, true, {1, 0.5f}, true},
    {"overlay: a point outside still has its local point",
     [](Scene& s) { s.rect->SetPosition(Vector3(100, 100, 0)); }, false, {110, 100}, false, true, {10, 0}, false},
    {"overlay: a rect at any depth", [](Scene& s) { s.rect->SetPosition(Vector3(100, 100, -500)); }, false,
     {99, 99}, false, true, {-1, -1}, true},
    {"camera: the screen centre is the rect's centre", [](Scene&) {}, true, {400, 300}, false, true, {0, 0}, true},
    {"camera: a corner of the rect", [](Scene&) {}, true, {2, 1}, true, true, {2, 1}, true},
    {"camera: beside the rect", [](Scene&) {}, true, {3, 0}, true, true, {3, 0}, false},
    {"camera moved and turned", [](Scene& s) {
       // Yaw 90 turns the camera's forward from +Z to +X, so from x = -10 it again has the rect 10
       // ahead. The rect turns by the same angle, so the two stay aligned as in the default scene.
       s.cam->transform()->SetPosition(Vector3(-10, 0, 10));
       s.cam->transform()->SetEulerAngles(Vector3(0, 90, 0));
       s.rect->SetEulerAngles(Vector3(0, 90, 0));
     }, true, {-1.5f, 0.5f}, true, true, {-1.5f, 0.5f}, true},
    {"world rect rotated 40 degrees", [](Scene& s) { s.rect->SetEulerAngles(Vector3(0, 40, 0)); }, true,
     {1.5f, -0.75f}, true, true, {1.5f, -0.75f}, true},
    {"world rect rotated and tilted, seen from above", [](Scene& s) {
       // From here the rect's centre is at offset (0, -8, 6), 10 away and about 53 degrees down.
       // The camera pitches down 60, so the rect is also some 7 degrees off the view axis.
       s.cam->transform()->SetPosition(Vector3(0, 8, 4));
       s.cam->transform()->SetEulerAngles(Vector3(60, 0, 0));
       s.rect->SetEulerAngles(Vector3(30, -20, 0));
     }, true, {-1.9f, 0.9f}, true, true, {-1.9f, 0.9f}, true},
    {"orthographic camera", [](Scene& s) { s.cam->SetOrthographic(true); }, true, {400 + 60, 300}, false, true,
     {1, 0}, true},
    {"camera: the rect behind the camera", [](Scene& s) { s.rect->SetPosition(Vector3(0, 0, -10)); }, true,
     {400, 300}, false, false, {}, false},
    {"camera: the rect edge-on", [](Scene& s) { s.rect->SetEulerAngles(Vector3(0, 90, 0)); }, true, {400, 300},
     false, false, {}, false},
    {"camera with near = far", [](Scene& s) {
       // The depth terms of a projection divide by far minus near, here 0, so even the screen
       // centre, which hits in the default scene, is expected to miss.
       s.cam->SetNearClipPlane(5);
       s.cam->SetFarClipPlane(5);
     }, true, {400, 300}, false, false, {}, false},
    {"orthographic camera of size 0", [](Scene& s) {
       s.cam->SetOrthographic(true);
       s.cam->SetOrthographicSize(0);
     }, true, {400, 300}, false, false, {}, false},
    {"a rect scaled to zero", [](Scene& s) { s.rect->SetLocalScale(Vector3(0, 0, 0)); }, true, {400, 300}, false,
     false, {}, false},
    {"zero-size rect: only its pivot", [](Scene& s) { s.rect->SetSizeDelta(Vector2(0, 0)); }, true, {400, 300},
     false, true, {0, 0}, true},
    {"NaN point, overlay", [](Scene&) {}, false, {std::nanf(""), 1}, false, false, {}, false},
    {"NaN point, camera", [](Scene&) {}, true, {1, std::nanf("")}, false, false, {}, false},
};

TEST(RectTransformUtility, ScreenPointsMeetTheRectsPlaneThroughTheCameraOrAlongZWithout) {
  for (const auto& c : kPointCases) {
    // A new Scene for each row, so that a camera, scale or clip plane changed by one setup cannot
    // reach the next.
    Scene s;
    c.setup(s);
    // A null camera selects the overlay reading, in which screen pixels are world x and y.
    const Camera* cam = c.through_camera ? s.cam : nullptr;
    Vector2 screen = c.screen;
    // Here c.screen holds local x, y. Projecting that point to a pixel first makes the query a
    // round trip: local (1.5, -0.75) goes to world, then to the screen, and has to come back as
    // (1.5, -0.75).
    if (c.from_local) {
      const Vector3 w = s.rect->TransformPoint(Vector3(c.screen.x, c.screen.y, 0));
      screen = RectTransformUtility::WorldToScreenPoint(cam, w);
    }
    Vector2 local(-99, -99);
    const bool hit = RectTransformUtility::ScreenPointToLocalPointInRectangle(s.rect, screen, cam, &local);
    EXPECT_EQ(hit, c.hit) << c.name;
    if (c.hit) {
      EXPECT_NEAR(local.x, c.local.x, 2e-3f) << c.name;
      EXPECT_NEAR(local.y, c.local.y, 2e-3f) << c.name;
    } else {
      EXPECT_EQ(local, Vector2(-99, -99)) << c.name << ": a miss leaves the point alone";
    }
    // A rect scaled to zero still has its plane, but no local space.
    const bool on_plane = c.hit || std::string(c.name) == "a rect scaled to zero";
    Vector3 world(-99, -99, -99);
    // Compared with on_plane and not with hit, since the zero-scale row succeeds here although its
    // local query fails. That row is recognised by its name, so renaming it in the table alone
    // breaks this check.
    EXPECT_EQ(RectTransformUtility::ScreenPointToWorldPointInRectangle(s.rect, screen, cam, &world), on_plane) << c.name;
    // Guarded by hit rather than on_plane: going back to local space needs a scale that can be
    // inverted, which the zero-scale rect lacks.
    if (c.hit) {
      const Vector3 back = s.rect->InverseTransformPoint(world);
      EXPECT_NEAR(back.z, 0.0f, 1e-3f) << c.name << ": the world point lies on the rect's plane";
    }
    EXPECT_EQ(RectTransformUtility::RectangleContainsScreenPoint(s.rect, screen, cam), c.contains) << c.name;
  }
}

// Rows for the opposite direction, world to screen. The top-edge row puts its point 10 * tan(30) =
// 5.77 up at depth 10; half of the 60 degree view is 30 degrees, so it lands on y = 600.
struct WorldCase {
  const char* name;
  std::function<void(Scene&)> setup;
  bool through_camera;
  Vector3 world;
  Vector2 screen;
};

const WorldCase kWorldCases[] = {
    {"overlay: x, y of the point", [](Scene&) {}, false, {12.5f, -3, 40}, {12.5f, -3}},
    {"overlay: a NaN point is the origin", [](Scene&) {}, false, {std::nanf(""), 1, 1}, {0, 0}},
    {"camera: ahead is the screen centre", [](Scene&) {}, true, {0, 0, 7}, {400, 300}},
    {"camera: half the view up is the top edge", [](Scene&) {}, true,
     {0, 10 * std::tan(30.0f * Mathf::Deg2Rad), 10}, {400, 600}},
    {"camera with a viewport on the right half", [](Scene& s) { s.cam->SetRect(Rect(0.5f, 0, 0.5f, 1)); }, true,
     {0, 0, 3}, {600, 300}},
    {"camera with near = far gives a finite point", [](Scene& s) {
       s.cam->SetNearClipPlane(1);
       s.cam->SetFarClipPlane(1);
     }, true, {0, 1, 7}, {}},
};

TEST(RectTransformUtility, WorldToScreenPointGoesThroughTheCamera) {
  for (const auto& c : kWorldCases) {
    Scene s;
    c.setup(s);
    const Vector2 p = RectTransformUtility::WorldToScreenPoint(c.through_camera ? s.cam : nullptr, c.world);
    ASSERT_TRUE(Finite(p)) << c.name;
    // Rows are picked by this text in their name, so a new row containing it would lose its pixel
    // comparison and its screen value would go unread.
    if (std::string(c.name).find("near = far") != std::string::npos) continue;  // only finiteness is asked
    EXPECT_NEAR(p.x, c.screen.x, 1e-2f) << c.name;
    EXPECT_NEAR(p.y, c.screen.y, 1e-2f) << c.name;
  }
}

// Root canvases: where each mode puts them, and what their screen points go through.
struct CanvasCase {
  const char* name;
  RenderMode mode;
  bool world_camera;  // the canvas's worldCamera is set to "Ui"
  bool main_camera;   // a camera tagged MainCamera exists
  const char* event_camera;  // the expected event camera's object, or "" for none
};

// The overlay row has a worldCamera set and still expects none. Camera mode without its camera
// expects none even though a main camera exists; only world mode falls back to that one.
const CanvasCase kCanvasCases[] = {
    {"overlay", RenderMode::ScreenSpaceOverlay, true, true, ""},
    {"camera mode with its camera", RenderMode::ScreenSpaceCamera, true, true, "Ui"},
    {"camera mode without a camera", RenderMode::ScreenSpaceCamera, false, true, ""},
    {"world mode with an event camera", RenderMode::WorldSpace, true, true, "Ui"},
    {"world mode falls back to the main camera", RenderMode::WorldSpace, false, true, "Main"},
    {"world mode with neither", RenderMode::WorldSpace, false, false, ""},
};

TEST(Canvas, EventCameraFollowsTheRenderMode) {
  for (const auto& c : kCanvasCases) {
    FrameLoop loop;
    Screen::SetResolution(800, 600);
    // Present in each row and never tagged, so in the last row a camera exists but must not be
    // taken for the main one.
    Camera* ui = GameObject::Create("Ui")->AddComponent<Camera>();
    if (c.main_camera) {
      GameObject* m = GameObject::Create("Main");
      m->SetTag("MainCamera");
      m->AddComponent<Camera>();
    }
    GameObject* root = GameObject::Create("Canvas");
    auto* canvas = root->AddComponent<Canvas>();
    canvas->SetRenderMode(c.mode);
    if (c.world_camera) canvas->SetWorldCamera(ui);
    // Gets no mode or camera of its own, so in the rows that expect a camera a matching answer has
    // to come from the root.
    auto* nested = GameObject::Create("Nested", root->transform())->AddComponent<Canvas>();
    loop.Step(0.0f);
    Camera* got = canvas->eventCamera();
    EXPECT_EQ(got ? got->gameObject()->name() : "", c.event_camera) << c.name;
    EXPECT_EQ(nested->eventCamera(), got) << c.name << ": a nested canvas answers its root's";
    if (c.mode == RenderMode::ScreenSpaceCamera && !c.world_camera) {
      EXPECT_EQ(root->transform()->position(), Vector3(400, 300, 0)) << c.name << ": placed as an overlay";
    }
  }
}

struct CameraCanvasCase {
  const char* name;
  bool ortho;
  Vector3 position, euler;
  Rect viewport;
  float scale_factor, plane_distance;
};

const CameraCanvasCase kCameraCanvasCases[] = {
    {"perspective at the origin", false, {0, 0, 0}, {0, 0, 0}, {0, 0, 1, 1}, 1, 100},
    {"moved, turned, scaled by 2", false, {5, -2, 7}, {30, 45, 10}, {0, 0, 1, 1}, 2, 10},
    {"orthographic looking down", true, {0, 20, 0}, {90, 0, 0}, {0, 0, 1, 1}, 1, 5},
    {"a viewport on the right half", false, {0, 0, 0}, {0, 10, 0}, {0.5f, 0, 0.5f, 1}, 0.5f, 50},
};

TEST(Canvas, CameraModeFacesItsCameraAtThePlaneDistanceAndScreenPixelsMatchCanvasPoints) {
  for (const auto& c : kCameraCanvasCases) {
    FrameLoop loop;
    Screen::SetResolution(800, 600);
    GameObject* cam_go = GameObject::Create("Ui");
    cam_go->transform()->SetPosition(c.position);
    cam_go->transform()->SetEulerAngles(c.euler);
    auto* cam = cam_go->AddComponent<Camera>();
    cam->SetOrthographic(c.ortho);
    cam->SetRect(c.viewport);
    GameObject* root = GameObject::Create("Canvas");
    auto* canvas = root->AddComponent<Canvas>();
    canvas->SetRenderMode(RenderMode::ScreenSpaceCamera);
    canvas->SetWorldCamera(cam);
    canvas->SetScaleFactor(c.scale_factor);
    canvas->SetPlaneDistance(c.plane_distance);
    loop.Step(0.0f);
    auto* rt = canvas->rectTransform();
    // In pixels. The canvas size is this divided by the scale factor: the right-half viewport is
    // 400 x 600, so at factor 0.5 the canvas is 800 x 1200 units.
    const Rect pr = cam->pixelRect();
    EXPECT_NEAR(rt->rect().width, pr.width / c.scale_factor, 1e-3f) << c.name;
    EXPECT_NEAR(rt->rect().height, pr.height / c.scale_factor, 1e-3f) << c.name;
    // A dot of 1 asks for the same rotation with the same sign; the negated quaternion turns
    // things alike but would give -1 and fail.
    EXPECT_NEAR(Quaternion::Dot(rt->rotation(), cam_go->transform()->rotation()), 1.0f, 1e-4f) << c.name;
    const Vector3 ahead = c.position + cam_go->transform()->forward() * c.plane_distance;
    EXPECT_NEAR((rt->position() - ahead).magnitude(), 0.0f, 1e-2f) << c.name;
    // Each screen pixel of the camera's rect lands on the canvas point scaleFactor times closer to the middle.
    for (const Vector2 f : {Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(1, 1), Vector2(0.25f, 0.9f)}) {
      // f runs from the viewport's lower left (0, 0) to its upper right (1, 1). In the right-half
      // row f = (0.25, 0.9) is pixel (500, 540), which is local (-200, 480) at factor 0.5.
      const Vector2 screen(pr.x + f.x * pr.width, pr.y + f.y * pr.height);
      Vector2 local;
      ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, screen, canvas->eventCamera(), &local))
          << c.name;
      EXPECT_NEAR(local.x, (f.x - 0.5f) * pr.width / c.scale_factor, 2e-2f) << c.name;
      EXPECT_NEAR(local.y, (f.y - 0.5f) * pr.height / c.scale_factor, 2e-2f) << c.name;
      const Vector2 back = RectTransformUtility::WorldToScreenPoint(cam, rt->TransformPoint(Vector3(local.x, local.y, 0)));
      EXPECT_NEAR(back.x, screen.x, 2e-2f) << c.name;
      EXPECT_NEAR(back.y, screen.y, 2e-2f) << c.name;
    }
  }
}

TEST(Canvas, ADegenerateCameraLeavesTheCanvasWhereItWasAndBadPlaneDistancesAreRefused) {
  FrameLoop loop;
  Screen::SetResolution(800, 600);
  auto* cam = GameObject::Create("Ui")->AddComponent<Camera>();
  GameObject* root = GameObject::Create("Canvas");
  auto* canvas = root->AddComponent<Canvas>();
  canvas->SetRenderMode(RenderMode::ScreenSpaceCamera);
  canvas->SetWorldCamera(cam);
  loop.Step(0.0f);
  // Kept from a frame with a working camera. Each degenerate setting after this must leave these
  // very values, hence the exact comparisons.
  const Vector3 placed = root->transform()->position();
  const Vector3 scale = root->transform()->localScale();
  EXPECT_NEAR(placed.z, 100.0f, 1e-3f);
  for (const Rect viewport : {Rect(0, 0, 0, 1), Rect(0, 0, 1, 0)}) {
    cam->SetRect(viewport);
    loop.Step(0.0f);
    EXPECT_EQ(root->transform()->position(), placed);
    EXPECT_EQ(root->transform()->localScale(), scale);
  }
  // The viewport is made whole again first, so the equal clip planes are the only thing wrong in
  // the next frame.
  cam->SetRect(Rect(0, 0, 1, 1));
  cam->SetNearClipPlane(3);
  cam->SetFarClipPlane(3);
  loop.Step(0.0f);
  EXPECT_EQ(root->transform()->position(), placed);
  EXPECT_EQ(root->transform()->localScale(), scale);
  canvas->SetPlaneDistance(std::nanf(""));
  canvas->SetPlaneDistance(INFINITY);
  EXPECT_EQ(canvas->planeDistance(), 100.0f);
}

TEST(RectTransformUtility, PixelAdjustmentRoundsToScreenPixelsThroughTheCanvasCamera) {
  FrameLoop loop;
  Screen::SetResolution(800, 600);
  auto* cam = GameObject::Create("Ui")->AddComponent<Camera>();
  GameObject* root = GameObject::Create("Canvas");
  auto* canvas = root->AddComponent<Canvas>();
  canvas->SetPixelPerfect(true);
  GameObject* child = GameObject::Create("Child", root->transform());
  auto* rt = child->AddComponent<RectTransform>();
  rt->SetAnchoredPosition(Vector2(0.3f, 0));
  loop.Step(0.0f);
  // Overlay: the canvas centre sits on pixel (400, 300); 0.3 px off it rounds back onto it.
  Vector2 p = RectTransformUtility::PixelAdjustPoint(Vector2(0.1f, 0.6f), rt, canvas);
  // Local (0.1, 0.6) is pixel (400.4, 300.6), which rounds to (400, 301). Measured from the child
  // at (400.3, 300) that is (-0.3, 1).
  EXPECT_NEAR(p.x, -0.3f, 1e-4f);
  EXPECT_NEAR(p.y, 1.0f, 1e-4f);
  canvas->SetRenderMode(RenderMode::ScreenSpaceCamera);
  canvas->SetWorldCamera(cam);
  canvas->SetScaleFactor(2);
  loop.Step(0.0f);
  // One canvas unit is two screen pixels: 0.3 + 0.1 units = 0.8 px rounds to 1 px = 0.5 units.
  p = RectTransformUtility::PixelAdjustPoint(Vector2(0.1f, 0.6f), rt, canvas);
  EXPECT_NEAR(p.x, 0.5f - 0.3f, 1e-3f);
  // 0.6 units are 1.2 pixels, rounded to 1, which is 0.5 units.
  EXPECT_NEAR(p.y, 0.5f, 1e-3f);
  canvas->SetPixelPerfect(false);
  EXPECT_EQ(RectTransformUtility::PixelAdjustPoint(Vector2(0.1f, 0.6f), rt, canvas), Vector2(0.1f, 0.6f));
  canvas->SetPixelPerfect(true);
  // Pixel-perfect is on again by now, so an unchanged point can only be due to the camera. No
  // frame runs after this, so the canvas itself has not moved.
  cam->SetNearClipPlane(3);
  cam->SetFarClipPlane(3);
  EXPECT_EQ(RectTransformUtility::PixelAdjustPoint(Vector2(0.1f, 0.6f), rt, canvas), Vector2(0.1f, 0.6f))
      << "a camera that gives no finite point leaves it as given";
}

}  // namespace
}  // namespace engine
