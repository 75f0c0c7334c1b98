/*
 * Checks EaseManager::Evaluate, which turns a time and a duration into a progress factor for a
 * chosen ease. A table of reference values covers the built-in eases at five points and is used
 * twice, with durations 1 and 2. The other tests change overshoot, amplitude and period, then try
 * what lies outside the formulas: durations of zero or less, unknown ease values and a caller's
 * own function.
 */
#include "tween/ease_manager.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>


namespace Tweening {
namespace {

// Reference values at t = 0, 0.25, 0.5, 0.75, 1 of a 1 s tween, computed in double precision from the
// standard ease formulas (Back s = 1.70158, Bounce 7.5625 with thresholds 1/2.75, 2/2.75, 2.5/2.75,
// Elastic amplitude 1.70158 and period 0.3, 0.45 for InOut) by a short independent script.
struct EaseRow {
  Ease ease;
  std::array<double, 5> at;
};

// The columns are quarters of the duration. InOutCubic at 0.25 is 4 * 0.25^3 = 0.0625, and InExpo
// at 0.5 is 2^(10 * (0.5 - 1)) = 0.03125. At 0 the InExpo formula alone would give 2^-10, about
// 0.00098, so the exact 0 there needs a case of its own.
const std::vector<EaseRow> kReference = {
      {Ease::Linear, {0, 0.25, 0.5, 0.75, 1}},
      {Ease::InSine, {0, 0.0761204675, 0.292893219, 0.617316568, 1}},
      {Ease::OutSine, {0, 0.382683432, 0.707106781, 0.923879533, 1}},
      {Ease::InOutSine, {0, 0.146446609, 0.5, 0.853553391, 1}},
      {Ease::InQuad, {0, 0.0625, 0.25, 0.5625, 1}},
      {Ease::OutQuad, {0, 0.4375, 0.75, 0.9375, 1}},
      {Ease::InOutQuad, {0, 0.125, 0.5, 0.875, 1}},
      {Ease::InCubic, {0, 0.015625, 0.125, 0.421875, 1}},
      {Ease::OutCubic, {0, 0.578125, 0.875, 0.984375, 1}},
      {Ease::InOutCubic, {0, 0.0625, 0.5, 0.9375, 1}},
      {Ease::InQuart, {0, 0.00390625, 0.0625, 0.31640625, 1}},
      {Ease::OutQuart, {0, 0.68359375, 0.9375, 0.99609375, 1}},
      {Ease::InOutQuart, {0, 0.03125, 0.5, 0.96875, 1}},
      {Ease::InQuint, {0, 0.0009765625, 0.03125, 0.237304688, 1}},
      {Ease::OutQuint, {0, 0.762695312, 0.96875, 0.999023438, 1}},
      {Ease::InOutQuint, {0, 0.015625, 0.5, 0.984375, 1}},
      {Ease::InExpo, {0, 0.00552427173, 0.03125, 0.176776695, 1}},
      {Ease::OutExpo, {0, 0.823223305, 0.96875, 0.994475728, 1}},
      {Ease::InOutExpo, {0, 0.015625, 0.5, 0.984375, 1}},
      {Ease::InCirc, {0, 0.0317541634, 0.133974596, 0.338562172, 1}},
      {Ease::OutCirc, {0, 0.661437828, 0.866025404, 0.968245837, 1}},
      {Ease::InOutCirc, {0, 0.0669872981, 0.5, 0.933012702, 1}},
      {Ease::InElastic, {0, -0.00552427173, -0.0528837405, -0.122378917, 1}},
      {Ease::OutElastic, {0, 0.700844388, 0.97836626, 1.00552427, 1}},
      {Ease::InOutElastic, {0, 0.0257966697, 0.5, 1.00185778, 1}},
      {Ease::InBack, {0, -0.0641365625, -0.0876975, 0.182590312, 1}},
      {Ease::OutBack, {0, 0.817409688, 1.0876975, 1.06413656, 1}},
      {Ease::InOutBack, {0, -0.0996818437, 0.5, 1.09968184, 1}},
      {Ease::InBounce, {0, 0.02734375, 0.234375, 0.52734375, 1}},
      {Ease::OutBounce, {0, 0.47265625, 0.765625, 0.97265625, 1}},
      {Ease::InOutBounce, {0, 0.1171875, 0.5, 0.8828125, 1}},
};

constexpr float kOvershoot = 1.70158f;

TEST(EaseManager, MatchesReferenceValuesOfAllEases) {
  // Guards against a lost row; an ease without a row would go untested without notice.
  ASSERT_EQ(kReference.size(), 31u);
  for (const EaseRow& row : kReference) {
    for (int i = 0; i < 5; ++i) {
      const float t = 0.25f * static_cast<float>(i);
      // The one overshoot argument also serves as the elastic amplitude, and period 0 asks for the
      // default period.
      EXPECT_NEAR(EaseManager::Evaluate(row.ease, t, 1.0f, kOvershoot, 0.0f, {}), row.at[i], 2e-6)
          << "ease " << static_cast<int>(row.ease) << " at t=" << t;
    }
  }
}

TEST(EaseManager, ScalesTimeByDuration) {
  for (const EaseRow& row : kReference) {
    for (int i = 0; i < 5; ++i) {
      // Time 0.5 * i of 2 is the same fraction as 0.25 * i of 1, so the same row must come out.
      // For the elastic eases this holds only if the default period grows with the duration.
      EXPECT_NEAR(EaseManager::Evaluate(row.ease, 0.5f * static_cast<float>(i), 2.0f, kOvershoot, 0.0f, {}),
                  row.at[i], 2e-6)
          << "ease " << static_cast<int>(row.ease);
    }
  }
}

struct OptionRow {
  const char* what;
  Ease ease;
  float duration;
  float overshoot;
  float period;
  std::array<double, 5> at;
};

TEST(EaseManager, HonoursOvershootAmplitudeAndPeriod) {
  // For OutBack with s = 3 at 0.5, u = 0.5 - 1 = -0.5 and u^2 * ((s + 1) * u + s) + 1 = 0.25 * 1 +
  // 1 = 1.25. With s = 0, InBack loses its pull back and leaves t^3.
  const std::vector<OptionRow> rows = {
      {"OutBack s=3", Ease::OutBack, 1, 3, 0, {0, 1, 1.25, 1.125, 1}},
      {"InBack s=0 is cubic", Ease::InBack, 1, 0, 0, {0, 0.015625, 0.125, 0.421875, 1}},
      {"InElastic amplitude 0.5 acts as 1", Ease::InElastic, 1, 0.5f, 0, {0, -0.00552427173, -0.015625, 0.0883883476, 1}},
      {"OutElastic amplitude 2 period 0.5", Ease::OutElastic, 1, 2, 0.5f, {0, 1.1767767, 0.96875, 1.00552427, 1}},
      {"InOutElastic period 0.2", Ease::InOutElastic, 1, kOvershoot, 0.2f, {0, -0.015625, 0.5, 1.015625, 1}},
      {"InOutElastic duration 2 default period", Ease::InOutElastic, 2, kOvershoot, 0, {0, 0.0257966697, 0.5, 1.00185778, 1}},
  };
  for (const OptionRow& r : rows) {
    for (int i = 0; i < 5; ++i) {
      const float t = r.duration * 0.25f * static_cast<float>(i);
      EXPECT_NEAR(EaseManager::Evaluate(r.ease, t, r.duration, r.overshoot, r.period, {}), r.at[i], 2e-6)
          << r.what << " at t=" << t;
    }
  }
}

// The standard elastic formula takes asin(1 / amplitude), which has no real value below amplitude
// 1, so smaller ones must act as 1 to avoid NaN.
TEST(EaseManager, ElasticAmplitudeBelowOneEqualsAmplitudeOne) {
  for (float t : {0.1f, 0.35f, 0.6f, 0.9f}) {
    EXPECT_FLOAT_EQ(EaseManager::Evaluate(Ease::InElastic, t, 1, 0.5f, 0, {}),
                    EaseManager::Evaluate(Ease::InElastic, t, 1, 1.0f, 0, {}));
  }
}

// With duration 2 the default is 2 * 0.45 = 0.9, which tells a scaled period from a fixed 0.45.
TEST(EaseManager, InOutElasticDefaultPeriodIsDurationTimes045) {
  for (float t : {0.3f, 0.7f, 1.3f, 1.8f}) {
    EXPECT_FLOAT_EQ(EaseManager::Evaluate(Ease::InOutElastic, t, 2, kOvershoot, 0, {}),
                    EaseManager::Evaluate(Ease::InOutElastic, t, 2, kOvershoot, 0.90000004f, {}));
  }
}

TEST(EaseManager, BounceHitsItsEnds) {
  // Compared exactly, so that a tween lands on its end: the last arc gives 7.5625 * (1 - 2.625 /
  // 2.75)^2 + 0.984375 = 0.015625 + 0.984375 = 1.
  EXPECT_EQ(EaseManager::OutBounce(1, 1), 1.0f);
  EXPECT_EQ(EaseManager::InBounce(0, 1), 0.0f);
  EXPECT_FLOAT_EQ(EaseManager::InOutBounce(0.5f, 1), 0.5f);
}

TEST(EaseManager, ZeroDurationGivesTheEndNeverNaN) {
  for (int e = 0; e <= 30; ++e) {
    for (float d : {0.0f, -1.0f}) {
      // Time 0 would normally give the start, and 0 / 0 would give NaN; a tween without length
      // counts as finished instead.
      const float f = EaseManager::Evaluate(static_cast<Ease>(e), 0, d, kOvershoot, 0, {});
      EXPECT_EQ(f, 1.0f) << "ease " << e << " duration " << d;
    }
  }
}

TEST(EaseManager, UnknownEaseIsLinear) {
  EXPECT_FLOAT_EQ(EaseManager::Evaluate(static_cast<Ease>(77), 0.3f, 1, kOvershoot, 0, {}), 0.3f);
  EXPECT_FLOAT_EQ(EaseManager::Evaluate(static_cast<Ease>(-2), 0.3f, 1, kOvershoot, 0, {}), 0.3f);
  // 257 would turn into 1 if it were cut to eight bits, so this also shows that the value is
  // compared in full.
  EXPECT_FLOAT_EQ(EaseManager::Evaluate(static_cast<Ease>(257), 0.3f, 1, kOvershoot, 0, {}), 0.3f);
}

TEST(EaseManager, CustomEaseGetsAllArgumentsAndDefaultsToLinear) {
  float seen[4] = {};
  EaseFunction f = [&](float t, float d, float s, float p) {
    seen[0] = t, seen[1] = d, seen[2] = s, seen[3] = p;
    return 0.125f;
  };
  // The four arguments differ, so a swapped pair would show. The function gets the raw time 0.5,
  // not the fraction 0.25, and its result comes back unchanged.
  EXPECT_EQ(EaseManager::Evaluate(Ease::CustomEase, 0.5f, 2, 3, 4, f), 0.125f);
  EXPECT_EQ(seen[0], 0.5f);
  EXPECT_EQ(seen[1], 2.0f);
  EXPECT_EQ(seen[2], 3.0f);
  EXPECT_EQ(seen[3], 4.0f);
  EXPECT_FLOAT_EQ(EaseManager::Evaluate(Ease::CustomEase, 0.5f, 2, 3, 4, {}), 0.25f);
  // No length: the end, without asking the function.
  seen[1] = -7;
  EXPECT_EQ(EaseManager::Evaluate(Ease::CustomEase, 0, 0, 3, 4, f), 1.0f);
  EXPECT_EQ(EaseManager::Evaluate(Ease::CustomEase, 0, -1, 3, 4, f), 1.0f);
  // A call would have overwritten the -7 with the duration, 0 or -1.
  EXPECT_EQ(seen[1], -7.0f);
}

}  // namespace
}  // namespace Tweening
