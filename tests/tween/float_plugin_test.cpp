/*
 * Checks how a tweened float is rounded, started, made relative and reversed. The tests bind a
 * local float through TweenWorld, then either advance time with Pass or call Startup and SetFrom
 * directly to read the computed start, change and end.
 */
#include "tween/float_plugin.h"

#include <gtest/gtest.h>

#include "tests/tween/tween_world.h"
#include "tween/tween_plugin_manager.h"

namespace Tweening {
namespace {

using testing::TweenWorld;

TEST(FloatPlugin, SnappingRoundsHalvesToEven) {
  TweenWorld w;
  float v = 0;
  auto t = w.Float(&v, 5, 5);
  t->plug_options_.snapping = true;
  std::vector<float> seen;
  // The tween covers 0 to 5 in 5 seconds, so the samples fall on 0.5, 1.5, 2.5 and 3.5, all exact
  // halves.
  TweenWorld::Pass(0.5f);
  seen.push_back(v);
  for (int i = 0; i < 3; ++i) {
    TweenWorld::Pass(1.0f);
    seen.push_back(v);
  }
  EXPECT_EQ(seen, (std::vector<float>{0, 2, 2, 4}));
}

TEST(FloatPlugin, StartChangeAndFromValues) {
  TweenWorld w;
  float v = 4;
  auto t = w.Float(&v, 10, 1);
  auto* plugin = TweenPluginManager::GetDefaultPlugin<float, float, FloatOptions>();
  EXPECT_EQ(t->tween_plugin_, plugin);
  EXPECT_EQ(plugin->ConvertToStartValue(*t, 3.5f), 3.5f);
  t->Startup();
  EXPECT_EQ(t->start_value_, 4);
  EXPECT_EQ(t->change_value_, 6);
  auto rel = w.Float(&v, 10, 1);
  rel->is_relative_ = true;
  rel->Startup();
  EXPECT_EQ(rel->end_value_, 14);
  EXPECT_EQ(rel->change_value_, 10);
  auto from = w.Float(&v, 10, 1);
  from->plug_options_.snapping = true;
  from->end_value_ = 2.5f;
  // The current 4 becomes the end and 2.5 the start; only the value written to v is rounded.
  from->SetFrom(false);
  EXPECT_EQ(v, 2);  // the from value, snapped
  EXPECT_EQ(from->start_value_, 2.5f);
  EXPECT_EQ(from->end_value_, 4);
  EXPECT_TRUE(from->has_manually_set_value);
}

}  // namespace
}  // namespace Tweening
