// Camera: projections and conversions, Camera.main, and the Render phase's order and targets.
#include "engine/render/camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/screen.h"
#include "engine/core/transform.h"
#include "engine/render/renderer.h"
#include "tests/engine/content/content_test_support.h"

namespace engine {
namespace {

// Drives cameras through a FrameLoop and compares what they report, call back and draw with values
// worked out by hand. Each test builds its own loop before it creates any object. The conversion
// tests then call the camera directly and compare points within a tolerance, looser for pixels
// than for viewport fractions. The rendering tests first register handlers or components that
// append to a local log, then step the loop, so the log holds the order of the callbacks, and the
// pixels and Camera::current are read during or after the step.
void ExpectNear(const Vector3& a, const Vector3& b, float tol, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

struct CameraCase {
  const char* name;
  bool ortho;
  Vector3 position;
  Vector3 euler;
};

// Each projection appears both unrotated and rotated, so a conversion that mixes up world and
// camera axes cannot pass on the plain cases alone. The last one looks along the world's y axis.
const CameraCase kCameras[] = {
    {"fov 60 at the origin", false, {0, 0, 0}, {0, 0, 0}},
    {"orthographic size 5", true, {1, 2, 3}, {0, 0, 0}},
    {"rotated and moved", false, {5, -2, 7}, {30, 45, 10}},
    {"rotated orthographic", true, {0, 10, 0}, {90, 0, 0}},
};

TEST(Camera, PointAheadMapsToTheScreenCentreAtItsDistanceAndConversionsRoundTrip) {
  FrameLoop loop;
  Screen::SetResolution(1920, 1080);
  for (const auto& c : kCameras) {
    auto* go = GameObject::Create("Cam");
    go->transform()->SetPosition(c.position);
    go->transform()->SetEulerAngles(c.euler);
    auto* cam = go->AddComponent<Camera>();
    cam->SetOrthographic(c.ortho);
    const float d = 12.5f;
    // 12.5 lies between the default clip planes (0.3 and 1000). The point sits on the view axis,
    // so both projections must put it at the centre, 1920 / 2 = 960 and 1080 / 2 = 540, with z as
    // its distance ahead.
    const Vector3 ahead = c.position + go->transform()->forward() * d;
    ExpectNear(cam->WorldToScreenPoint(ahead), Vector3(960, 540, d), 1e-2f, c.name);
    ExpectNear(cam->WorldToViewportPoint(ahead), Vector3(0.5f, 0.5f, d), 1e-5f, c.name);
    // The z of a screen point is a depth in world units, not pixels. It has to be above 0 here:
    // under perspective all pixels meet at depth 0 and no way back exists.
    for (const Vector3 s : {Vector3(0, 0, 1), Vector3(1919, 1079, 50), Vector3(300, 800, 0.5f)}) {
      const Vector3 w = cam->ScreenToWorldPoint(s);
      ExpectNear(cam->WorldToScreenPoint(w), s, 2e-2f, c.name);
      // Viewport x and y are fractions of the camera's pixels: (300, 800) becomes about (0.156,
      // 0.741).
      const Vector3 v = cam->ScreenToViewportPoint(s);
      ExpectNear(cam->ViewportToScreenPoint(v), s, 1e-3f, c.name);
      ExpectNear(cam->WorldToViewportPoint(cam->ViewportToWorldPoint(v)), v, 1e-4f, c.name);
    }
    // A ray through a screen point passes through the world points of that screen point.
    const Ray ray = cam->ScreenPointToRay(Vector3(300, 800, 0));
    const Vector3 far = cam->ScreenToWorldPoint(Vector3(300, 800, 40));
    // With a unit direction this is the distance along the ray to the point nearest to far, so
    // GetPoint(t) equals far only if the ray passes through it. Off the centre of a perspective
    // view t exceeds 40, because 40 is measured along the view axis.
    const float t = Vector3::Dot(far - ray.origin, ray.direction);
    ExpectNear(ray.GetPoint(t), far, 1e-2f, c.name);
    Object::DestroyImmediate(go);
  }
}

TEST(Camera, ViewportOriginIsBottomLeftAndPixelRectFollowsTheTarget) {
  FrameLoop loop;
  Screen::SetResolution(1920, 1080);
  auto* cam = GameObject::Create("Cam")->AddComponent<Camera>();
  // The rect is in fractions of the target: the right half starts at 0.5 * 1920 = 960 and the
  // lower half is 0.5 * 1080 = 540 high.
  cam->SetRect(Rect(0.5f, 0, 0.5f, 0.5f));
  EXPECT_EQ(cam->pixelRect().x, 960);
  EXPECT_EQ(cam->pixelWidth(), 960);
  EXPECT_EQ(cam->pixelHeight(), 540);
  EXPECT_FLOAT_EQ(cam->aspect(), 960.0f / 540.0f);
  ExpectNear(cam->ViewportToScreenPoint(Vector3(0, 0, 1)), Vector3(960, 0, 1), 1e-4f, "bottom-left");
  // The same fractions now apply to the texture instead of the screen: half of 256 x 128 is 128 x
  // 64.
  cam->SetTargetTexture(std::make_shared<RenderTexture>(256, 128, 0));
  EXPECT_EQ(cam->pixelWidth(), 128);
  EXPECT_EQ(cam->pixelHeight(), 64);
  cam->SetRect(Rect(-1, -1, 5, 5));  // clamped into the target
  EXPECT_EQ(cam->rect().x, 0);
  EXPECT_EQ(cam->rect().width, 1);
}

TEST(Camera, MainIsTheFirstEnabledCameraTaggedMainCamera) {
  FrameLoop loop;
  EXPECT_EQ(Camera::main(), nullptr);
  auto* other = GameObject::Create("Other")->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), nullptr);
  auto* go = GameObject::Create("Main");
  go->SetTag("MainCamera");
  auto* main = go->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), main);
  main->SetEnabled(false);
  // A disabled camera is passed over even with the tag, and the enabled but untagged one does not
  // stand in for it.
  EXPECT_EQ(Camera::main(), nullptr);
  other->gameObject()->SetTag("MainCamera");
  EXPECT_EQ(Camera::main(), other);
}

// Writes "object name:callback" into a log shared by several objects, so one vector shows their
// relative order. The log pointer must be set before the first step, and the vector must outlive
// the steps.
struct Logger : Behaviour, RenderCallbacks {
  std::vector<std::string>* log = nullptr;
  void OnPreCull() override { log->push_back(gameObject()->name() + ":cull"); }
  void OnPreRender() override { log->push_back(gameObject()->name() + ":pre"); }
  void OnPostRender() override { log->push_back(gameObject()->name() + ":post"); }
  void OnWillRenderObject() override { log->push_back(gameObject()->name() + ":will"); }
};

TEST(Camera, RenderPhaseRunsEachCameraByDepthInCallbackOrder) {
  FrameLoop loop;
  std::vector<std::string> log;
  auto make = [&](const char* name, float depth) {
    auto* go = GameObject::Create(name);
    auto* cam = go->AddComponent<Camera>();
    cam->SetDepth(depth);
    go->AddComponent<Logger>()->log = &log;
    return cam;
  };
  // Created in the reverse of depth order, so creation order alone would give the wrong log.
  make("B", 5);
  make("A", -1);
  Camera::onPreCull.Add([&](Camera* c) { log.push_back("static:cull " + c->gameObject()->name()); });
  Camera::onPostRender.Add([&](Camera* c) {
    EXPECT_EQ(Camera::current(), c);
    log.push_back("static:post " + c->gameObject()->name());
  });
  loop.Step(0.02f);
  // Cameras carry no renderer here, so no will-render; static handlers come before the object's.
  EXPECT_EQ(log, (std::vector<std::string>{"static:cull A", "A:cull", "A:pre", "static:post A", "A:post",
                                           "static:cull B", "B:cull", "B:pre", "static:post B", "B:post"}));
  EXPECT_EQ(Camera::current(), nullptr);
}

TEST(Camera, ACameraSwitchedOffByAnEarlierCamerasCallbackDoesNotRenderThatPass) {
  FrameLoop loop;
  std::vector<std::string> rendered;
  auto make = [&](const char* name, float depth) {
    auto* cam = GameObject::Create(name)->AddComponent<Camera>();
    cam->SetDepth(depth);
    return cam;
  };
  Camera* first = make("First", 0);
  Camera* second = make("Second", 1);
  Camera* third = make("Third", 2);
  (void)first;
  // Pre-cull is the first callback of a camera's rendering, so this lists the cameras that really
  // started in the pass.
  Camera::onPreCull.Add([&](Camera* c) { rendered.push_back(c->gameObject()->name()); });
  // Destruction comes last because it is the one case that cannot be undone for the next round.
  const struct {
    const char* name;
    std::function<void()> off;  // run from First's post-render
  } cases[] = {{"disabled", [&] { second->SetEnabled(false); }},
               {"its object deactivated", [&] { second->gameObject()->SetActive(false); }},
               {"destroyed", [&] { Object::DestroyImmediate(second->gameObject()); }}};
  // A Ref tests false once its object is destroyed, which the raw pointer cannot tell; it decides
  // below whether second may still be touched.
  const Ref<Camera> kept(second);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(kept);
    rendered.clear();
    // The token lets the handler be removed before the next round; left in place, it would switch
    // Second off again in the later cases. Depth 0 puts First ahead, so its post-render runs while
    // Second is still waiting.
    const int token = Camera::onPostRender.Add([&](Camera* cam) {
      if (cam->gameObject()->name() == "First") c.off();
    });
    loop.Step(0.02f);
    EXPECT_EQ(rendered, (std::vector<std::string>{"First", "Third"}));
    Camera::onPostRender.Remove(token);
    if (kept) {
      second->SetEnabled(true);
      second->gameObject()->SetActive(true);
    }
  }
  EXPECT_FALSE(kept);
  EXPECT_EQ(third->depth(), 2.0f);
}

TEST(Camera, DepthAndTheScriptSetRangesRefuseWhatBreaksTheProjection) {
  FrameLoop loop;
  auto* cam = GameObject::Create("Cam")->AddComponent<Camera>();
  // SetDepth returns nothing, so its lambdas return false themselves; for them the log line and
  // the unchanged depth are the real checks.
  const struct {
    const char* name;
    std::function<bool()> set;
    const char* log;
  } cases[] = {
      {"depth NaN", [&] { cam->SetDepth(NAN); return false; }, "Camera.depth: nan refused"},
      {"depth infinite", [&] { cam->SetDepth(-INFINITY); return false; }, "Camera.depth: -inf refused"},
      {"near 0", [&] { return cam->SetNearClipPlaneChecked(0); }, "Camera.nearClipPlane: 0 refused"},
      {"near NaN", [&] { return cam->SetNearClipPlaneChecked(NAN); }, "Camera.nearClipPlane: nan refused"},
      {"near negative", [&] { return cam->SetNearClipPlaneChecked(-1); }, "Camera.nearClipPlane: -1 refused"},
      {"near at far", [&] { return cam->SetNearClipPlaneChecked(1000); }, "other than farClipPlane (1000)"},
      {"far infinite", [&] { return cam->SetFarClipPlaneChecked(INFINITY); }, "Camera.farClipPlane: inf refused"},
      {"far at near", [&] { return cam->SetFarClipPlaneChecked(0.3f); }, "other than nearClipPlane (0.3)"},
      {"orthographic size 0", [&] { return cam->SetOrthographicSizeChecked(0); }, "Camera.orthographicSize: 0 refused"},
      {"orthographic size NaN", [&] { return cam->SetOrthographicSizeChecked(NAN); }, "Camera.orthographicSize: nan refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture for each case, so a message from an earlier refusal cannot satisfy this one.
    testing::LogCapture logs;
    EXPECT_FALSE(c.set());
    EXPECT_TRUE(logs.Contains(c.log)) << logs.All();
    // A refusal leaves all four values at their defaults, which also keeps the cases independent:
    // "near at far" relies on far still being 1000.
    EXPECT_EQ(cam->depth(), 0.0f);
    EXPECT_EQ(cam->nearClipPlane(), 0.3f);
    EXPECT_EQ(cam->farClipPlane(), 1000.0f);
    EXPECT_EQ(cam->orthographicSize(), 5.0f);
  }
  EXPECT_TRUE(cam->SetNearClipPlaneChecked(2000));  // beyond far is a range, if a strange one
  // Near is 2000 by now: only equal planes are refused, since their difference of 0 is a divisor
  // in the projection. Likewise a negative orthographic size passes and 0 does not.
  EXPECT_TRUE(cam->SetFarClipPlaneChecked(0.1f));
  EXPECT_TRUE(cam->SetOrthographicSizeChecked(-2));
  cam->SetDepth(-3);
  EXPECT_EQ(cam->depth(), -3.0f);
}

TEST(Camera, WillRenderReachesTheRenderersInTheCullingMaskAndSurvivesADestroyedOne) {
  FrameLoop loop;
  std::vector<std::string> log;
  auto* cam = GameObject::Create("Cam")->AddComponent<Camera>();
  // Only bit 3 is set, so layer 3 is seen and layer 4 is not.
  cam->SetCullingMask(1 << 3);
  auto renderer_on = [&](const char* name, int layer) {
    auto* go = GameObject::Create(name);
    go->SetLayer(layer);
    go->AddComponent<MeshRenderer>();
    go->AddComponent<Logger>()->log = &log;
    return go;
  };
  renderer_on("Seen", 3);
  renderer_on("Hidden", 4);
  GameObject* victim = renderer_on("Victim", 3);
  // Destroys another visible renderer while the camera is still notifying them. Whether Victim was
  // told first is left open; what matters is that the step completes and Seen is still notified.
  struct Killer : Behaviour, RenderCallbacks {
    GameObject* target = nullptr;
    void OnWillRenderObject() override { Object::DestroyImmediate(target); }
  };
  auto* killer_go = GameObject::Create("Killer");
  killer_go->SetLayer(3);
  killer_go->AddComponent<MeshRenderer>();
  killer_go->AddComponent<Killer>()->target = victim;
  loop.Step(0.02f);
  auto has = [&](const std::string& s) { return std::find(log.begin(), log.end(), s) != log.end(); };
  EXPECT_TRUE(has("Seen:will"));
  EXPECT_FALSE(has("Hidden:will"));
  EXPECT_FALSE(has("Cam:will"));  // the camera's object carries no renderer
}

TEST(Camera, IntermediateTextureIsActiveFromTheNextFrameAndClearedToTheBackground) {
  FrameLoop loop;
  Screen::SetResolution(64, 32);
  auto* cam = GameObject::Create("Cam")->AddComponent<Camera>();
  cam->SetClearFlags(CameraClearFlags::SolidColor);
  cam->SetBackgroundColor(Color(1, 0, 0, 1));
  std::vector<bool> had_texture;
  // Notes the state before asking for the texture, so the first frame records false and the
  // request shows up in the second.
  Camera::onPostRender.Add([&](Camera* c) {
    had_texture.push_back(c->activeTexture() != nullptr);
    c->SetForceIntoRenderTexture(true);
  });
  loop.Step(0.02f);
  loop.Step(0.02f);
  ASSERT_EQ(had_texture, (std::vector<bool>{false, true}));
  auto tex = cam->activeTexture();
  EXPECT_EQ(tex->width(), 64);
  EXPECT_EQ(tex->GetPixel(10, 10), Color(1, 0, 0, 1));
  // The intermediate picture reaches the screen.
  EXPECT_EQ(Graphics::screenBuffer()->GetPixel(3, 3), Color(1, 0, 0, 1));
}

TEST(Camera, CommandBuffersRunBetweenPreAndPostRenderIntoTheCameraTarget) {
  FrameLoop loop;
  auto rt = std::make_shared<RenderTexture>(8, 8, 0);
  auto* cam = GameObject::Create("Cam")->AddComponent<Camera>();
  cam->SetTargetTexture(rt);
  // Without a clear by the camera, the pixel keeps its initial (0, 0, 0, 0) until the command
  // buffer runs, so green can come only from the buffer.
  cam->SetClearFlags(CameraClearFlags::Nothing);
  auto cb = std::make_shared<CommandBuffer>();
  cb->SetName("tint");
  cb->ClearRenderTarget(false, true, Color(0, 1, 0, 1));
  cam->AddCommandBuffer(CameraEvent::AfterEverything, cb);
  std::vector<Color> seen;
  Camera::onPreRender.Add([&](Camera*) { seen.push_back(rt->GetPixel(0, 0)); });
  Camera::onPostRender.Add([&](Camera*) { seen.push_back(rt->GetPixel(0, 0)); });
  loop.Step(0.02f);
  EXPECT_EQ(seen, (std::vector<Color>{Color(0, 0, 0, 0), Color(0, 1, 0, 1)}));
  EXPECT_EQ(cam->commandBufferCount(), 1);
  cam->RemoveCommandBuffer(CameraEvent::AfterEverything, cb);
  EXPECT_EQ(cam->commandBufferCount(), 0);
}

TEST(Camera, ANestedRenderFromItsOwnCallbackIsRefusedAndADestroyingCallbackEndsTheRendering) {
  FrameLoop loop;
  auto* cam = GameObject::Create("Cam")->AddComponent<Camera>();
  int post = 0;
  Camera::onPreRender.Add([&](Camera* c) { c->Render(); });  // would recurse without end
  Camera::onPostRender.Add([&](Camera*) { ++post; });
  loop.Step(0.02f);
  // The refused inner Render raises no post-render of its own; only the outer one counts.
  EXPECT_EQ(post, 1);
  EXPECT_EQ(Camera::current(), nullptr);
  Camera::onPreRender.Clear();
  // The post-render handler is still registered, so a count that stays at 1 shows that the
  // rendering stopped after pre-cull. Camera::current must be reset on this early exit too.
  Camera::onPreCull.Add([&](Camera* c) { Object::DestroyImmediate(c->gameObject()); });
  loop.Step(0.02f);
  EXPECT_EQ(post, 1);
  EXPECT_EQ(Camera::current(), nullptr);
  (void)cam;
}

}  // namespace
}  // namespace engine
