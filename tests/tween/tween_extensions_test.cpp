/*
 * Checks the shortcuts that start tweens on transforms, rect transforms, canvas groups and images.
 * Two tables run each listed shortcut for half of its one-second length and compare the property
 * with the midpoint between start and end. The other tests cover when the start value is read,
 * writing a single axis, and targets that are missing or destroyed. Time advances through
 * TweenWorld::Pass or, in the interface tests, through frames of w.loop.
 */
#include "tween/tween_extensions.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/tween/tween_world.h"

namespace Tweening {
namespace {

using engine::Quaternion;
using engine::RectTransform;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;
using testing::TweenWorld;

// Rotations are read back as Euler angles and carry float rounding, so each axis is compared
// within 1e-3. The text in what names the row that failed.
void ExpectNear(Vector3 a, Vector3 b, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, 1e-3) << what;
  EXPECT_NEAR(a.y, b.y, 1e-3) << what;
  EXPECT_NEAR(a.z, b.z, 1e-3) << what;
}

TEST(TweenExtensions, TransformShortcutsTweenTheirProperty) {
  // For each row, start puts the property at a known value, make starts a one-second tween, read
  // returns the property, and half is what it must be after 0.5 s.
  struct Row {
    const char* name;
    std::function<void(Transform*)> start;
    std::function<void(Transform*)> make;
    std::function<Vector3(Transform*)> read;
    Vector3 half;
  };
  // For example, (2, 2, 2) to (4, 6, 8) passes (3, 4, 5) halfway, and a scale starting at 1
  // reaches (2, 1, 3) on its way to (3, 1, 5). The single-axis rows expect the other axes to stay
  // at 1. With FastBeyond360, a turn to 350 degrees stands at 175 halfway, so it goes the long way
  // round and not back by 10.
  const std::vector<Row> rows = {
      {"MoveTween", [](Transform* t) { t->SetPosition({2, 2, 2}); },
       [](Transform* t) { TweenExtensions::MoveTween(t, {4, 6, 8}, 1); }, [](Transform* t) { return t->position(); },
       {3, 4, 5}},
      {"LocalMoveTween", [](Transform* t) { t->SetLocalPosition({0, 0, 0}); },
       [](Transform* t) { TweenExtensions::LocalMoveTween(t, {2, 0, -2}, 1); },
       [](Transform* t) { return t->localPosition(); }, {1, 0, -1}},
      {"MoveYTween", [](Transform* t) { t->SetPosition({1, 1, 1}); },
       [](Transform* t) { TweenExtensions::MoveYTween(t, 5, 1); }, [](Transform* t) { return t->position(); },
       {1, 3, 1}},
      {"MoveZTween", [](Transform* t) { t->SetPosition({1, 1, 1}); },
       [](Transform* t) { TweenExtensions::MoveZTween(t, -3, 1); }, [](Transform* t) { return t->position(); },
       {1, 1, -1}},
      {"ScaleTween vector", [](Transform*) {}, [](Transform* t) { TweenExtensions::ScaleTween(t, {3, 1, 5}, 1); },
       [](Transform* t) { return t->localScale(); }, {2, 1, 3}},
      {"ScaleTween float", [](Transform*) {}, [](Transform* t) { TweenExtensions::ScaleTween(t, 2.0f, 1); },
       [](Transform* t) { return t->localScale(); }, {1.5f, 1.5f, 1.5f}},
      {"RotateTween", [](Transform*) {}, [](Transform* t) { TweenExtensions::RotateTween(t, {0, 90, 0}, 1); },
       [](Transform* t) { return t->eulerAngles(); }, {0, 45, 0}},
      {"LocalRotateTween", [](Transform*) {},
       [](Transform* t) { TweenExtensions::LocalRotateTween(t, {0, 0, 350}, 1, RotateMode::FastBeyond360); },
       [](Transform* t) { return t->localEulerAngles(); }, {0, 0, 175}},
  };
  for (const Row& r : rows) {
    // A fresh world for each row keeps the tween and transform of one row from affecting the next.
    TweenWorld w;
    Transform* tr = w.go->transform();
    r.start(tr);
    r.make(tr);
    TweenWorld::Pass(0.5f);
    ExpectNear(r.read(tr), r.half, r.name);
  }
}

TEST(TweenExtensions, RectShortcutsTweenTheirProperty) {
  struct Row {
    const char* name;
    std::function<void(RectTransform*)> make;
    std::function<Vector3(RectTransform*)> read;
    Vector3 half;
  };
  // Pads two-dimensional values with z = 0 so that all rows share one comparison. The rows hold it
  // by reference, so it must stay in scope while they run.
  const auto v2 = [](Vector2 v) { return Vector3(v.x, v.y, 0); };
  const std::vector<Row> rows = {
      {"AnchorPosTween", [](RectTransform* t) { TweenExtensions::AnchorPosTween(t, {10, 20}, 1); },
       [&](RectTransform* t) { return v2(t->anchoredPosition()); }, {5, 10, 0}},
      {"AnchorPosXTween", [](RectTransform* t) { TweenExtensions::AnchorPosXTween(t, 10, 1); },
       [&](RectTransform* t) { return v2(t->anchoredPosition()); }, {5, 0, 0}},
      {"AnchorPosYTween", [](RectTransform* t) { TweenExtensions::AnchorPosYTween(t, 10, 1); },
       [&](RectTransform* t) { return v2(t->anchoredPosition()); }, {0, 5, 0}},
      {"AnchorPos3DTween", [](RectTransform* t) { TweenExtensions::AnchorPos3DTween(t, {2, 4, 6}, 1); },
       [](RectTransform* t) { return t->anchoredPosition3D(); }, {1, 2, 3}},
      {"RotationTween", [](RectTransform* t) { TweenExtensions::RotationTween(t, {0, 0, 90}, 1); },
       [](RectTransform* t) { return t->localEulerAngles(); }, {0, 0, 45}},
      {"SizeDeltaTween", [](RectTransform* t) { TweenExtensions::SizeDeltaTween(t, {100, 50}, 1); },
       [&](RectTransform* t) { return v2(t->sizeDelta()); }, {50, 25, 0}},
  };
  for (const Row& r : rows) {
    TweenWorld w;
    engine::GameObject* ui = engine::GameObject::Create("Panel");
    auto* rt = ui->AddComponent<RectTransform>();
    ASSERT_NE(rt, nullptr) << r.name;
    // The expected half of (50, 25) assumes a start at zero, so the size is set explicitly before
    // the tween is made.
    rt->SetSizeDelta({0, 0});
    r.make(rt);
    TweenWorld::Pass(0.5f);
    ExpectNear(r.read(rt), r.half, r.name);
  }
}

TEST(TweenExtensions, MoveXTweenMovesOnlyXWhileOthersMoveYAndZ) {
  TweenWorld w;
  Transform* tr = w.go->transform();
  auto t = TweenExtensions::MoveXTween(tr, 5, 1);
  EXPECT_EQ(t->target_.Get(), tr);
  for (int i = 1; i <= 4; ++i) {
    // Something else moves y and z before every pass. The tween must write x over the current
    // position, not over one remembered from its start, or the four moves would be lost; they add
    // up to y = 4 and z = -4.
    Vector3 p = tr->position();
    tr->SetPosition({p.x, p.y + 1, p.z - 1});
    TweenWorld::Pass(0.25f);
  }
  ExpectNear(tr->position(), {5, 4, -4}, "end");
}

TEST(TweenExtensions, NothingIsReadBeforeTheTweenStarts) {
  TweenWorld w;
  Transform* tr = w.go->transform();
  auto t = TweenExtensions::LocalMoveTween(tr, {10, 0, 0}, 1);
  TweenSettingExtensions::SetDelay(t.get(), 0.5f);
  tr->SetLocalPosition({4, 0, 0});  // moved after the tween was made
  // The first pass uses up the delay and the second covers half of the tween. Starting from 4, the
  // halfway point to 10 is 7; a start value read when the tween was made would give 5.
  TweenWorld::Pass(0.5f);
  TweenWorld::Pass(0.5f);
  ExpectNear(tr->localPosition(), {7, 0, 0}, "starts from where it was at start-up");
}

TEST(TweenExtensions, MissingTargetCreatesATweenThatDiesOnItsFirstApplication) {
  TweenWorld w;
  auto t = TweenExtensions::MoveTween(nullptr, {1, 1, 1}, 1);
  ASSERT_TRUE(t);
  // A null target still yields a live tween, so callers can chain settings on the result; the kill
  // comes with the first pass.
  EXPECT_TRUE(t->is_active_);
  TweenWorld::Pass(0.1f);
  EXPECT_FALSE(t->is_active_);
}

TEST(TweenExtensions, DestroyedTargetIsNeitherReadNorWritten) {
  TweenWorld w;
  engine::GameObject* other = engine::GameObject::Create("Other");
  auto t = TweenExtensions::MoveTween(other->transform(), {1, 1, 1}, 1);
  TweenSettingExtensions::SetTarget(t.get(), w.go);  // the tween watches another object than the closure
  engine::Object::DestroyImmediate(other);
  // With its transform gone, the getter falls back to a zero vector.
  EXPECT_EQ(t->Getter(), Vector3());
  t->Setter({5, 5, 5});  // no object: nothing happens
  TweenWorld::Pass(0.5f);
  // The watched target is w.go, which still exists, so the tween stays alive although its own
  // transform is gone.
  EXPECT_TRUE(t->is_active_);
}

TEST(TweenExtensions, InterfaceShortcutsTweenAlphaAndFillAmountFrameByFrame) {
  TweenWorld w;
  auto* group = w.go->AddComponent<engine::CanvasGroup>();
  auto* image = w.go->AddComponent<engine::Image>();
  // A new image is full at 1, so without this the fill to 1 would show no change.
  image->SetFillAmount(0.0f);
  auto fade = TweenExtensions::FadeTween(group, 0.0f, 1.0f);
  auto fill = TweenExtensions::FillAmountTween(image, 1.0f, 1.0f);
  EXPECT_EQ(fade->target_.Get(), group);
  EXPECT_EQ(fill->target_.Get(), image);
  std::vector<float> alphas, fills;
  for (int i = 0; i < 4; ++i) {
    w.loop.Step(0.25f);
    alphas.push_back(group->alpha());
    fills.push_back(image->fillAmount());
  }
  // Steps of 0.25 over one second give values that floats hold exactly, so the lists can be
  // compared without a tolerance.
  EXPECT_EQ(alphas, (std::vector<float>{0.75f, 0.5f, 0.25f, 0.0f}));
  EXPECT_EQ(fills, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
  EXPECT_FALSE(fade->is_active_);  // completed and auto-killed
  EXPECT_FALSE(fill->is_active_);
}

TEST(TweenExtensions, MissingOrDestroyedInterfaceTargetKillsTheTween) {
  TweenWorld w;
  auto* group = w.go->AddComponent<engine::CanvasGroup>();
  auto* image = w.go->AddComponent<engine::Image>();
  auto fade = TweenExtensions::FadeTween(group, 0.0f, 1.0f);
  auto fill = TweenExtensions::FillAmountTween(image, 0.0f, 1.0f);
  auto no_group = TweenExtensions::FadeTween(nullptr, 0.0f, 1.0f);
  auto no_image = TweenExtensions::FillAmountTween(nullptr, 0.0f, 1.0f);
  ASSERT_TRUE(no_group && no_image);
  // The first frame kills the two tweens made without a target, while the fade with a live group
  // moves on to 0.75.
  w.loop.Step(0.25f);
  EXPECT_FALSE(no_group->is_active_);
  EXPECT_FALSE(no_image->is_active_);
  EXPECT_FLOAT_EQ(group->alpha(), 0.75f);
  // Destroying the components alone is enough to end the tweens, even though their game object
  // lives on, because the target is the component itself.
  engine::Object::DestroyImmediate(group);
  engine::Object::DestroyImmediate(image);
  w.loop.Step(0.25f);
  EXPECT_FALSE(fade->is_active_);
  EXPECT_FALSE(fill->is_active_);
}

}  // namespace
}  // namespace Tweening
