/*
 * Tests the colour layers and the picker that joins four of them. A layer turns its slider's value
 * into a colour along its gradient and draws that gradient as quads. The picker combines the hue,
 * saturation, brightness and alpha sliders into one colour, recolours layers when a slider moves,
 * and queues a custom event for a change. The event manager is a shared instance, so the event
 * tests drain its queue before they begin and unregister their object afterwards.
 */
#include "ui/ui_color_picker.h"

#include <gtest/gtest.h>

#include <vector>

#include "apps/registration/registration.h"
#include "host/game_event_mgr.h"
#include "tests/engine/gui/gui_test_support.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::Slider;

// Compares with a small tolerance per channel, since interpolation and the conversions between RGB
// and HSV round.
void ExpectColor(Color got, Color want) {
  EXPECT_NEAR(got.r, want.r, 1e-5f);
  EXPECT_NEAR(got.g, want.g, 1e-5f);
  EXPECT_NEAR(got.b, want.b, 1e-5f);
  EXPECT_NEAR(got.a, want.a, 1e-5f);
}

class UIColorPickerTest : public ::testing::Test, public engine::gui_test::GuiFixture {
 protected:
  // A layer of w x h centred on its origin, with its own slider child.
  UIColorLayer* Layer(const char* name, float w, float h, bool vertical = false) {
    GameObject* go = Box(name, 300, 300, w, h);
    auto* rt = go->GetComponent<engine::RectTransform>();
    rt->SetPivot(engine::Vector2(0.5f, 0.5f));
    auto* layer = go->AddComponent<UIColorLayer>();
    layer->is_vertical = vertical;
    // The slider is assigned directly, so a layer can be tested without a picker.
    layer->slider_ = Box("Slider", 0, 0, w, h, go->transform())->AddComponent<Slider>();
    return layer;
  }
};

struct PickCase {
  float value;
  Color want;
};

TEST_F(UIColorPickerTest, GetColorPicksAlongTheHueGradientOnBothOrientations) {
  // Seven stops: band width 1/6 of the slider. 0.25 is 1.5 bands in: halfway from yellow to green.
  const PickCase cases[] = {
      {0.0f, Color(1, 0, 0, 1)},
      {1.0f / 6, Color(1, 0.92156863f, 0.015686275f, 1)},
      {0.25f, Color(0.5f, 0.960784315f, 0.0078431375f, 1)},
      {0.5f, Color(0, 1, 1, 1)},
      {0.75f, Color(0.5f, 0, 1, 1)},
      {1.0f, Color(1, 0, 0, 1)},
  };
  // The value alone decides the colour, so both orientations share one table. For example, 0.75 *
  // 6 = 4.5 lands halfway between stops 4 and 5, which gives (0.5, 0, 1).
  for (bool vertical : {false, true}) {
    UIColorLayer* layer = Layer("Hue", vertical ? 20 : 600, vertical ? 600 : 20, vertical);
    layer->SetColor({UIColorPicker::HUE_COLOR.begin(), UIColorPicker::HUE_COLOR.end()});
    for (const PickCase& c : cases) {
      SCOPED_TRACE(testing::Message() << "vertical " << vertical << ", value " << c.value);
      layer->slider_->SetValue(c.value);
      ExpectColor(layer->GetColor(), c.want);
    }
  }
}

TEST_F(UIColorPickerTest, GetColorNeverReadsPastItsColours) {
  UIColorLayer* layer = Layer("Layer", 100, 10);
  Slider* slider = layer->slider_.Get();
  // The range is widened so that -1 and 2 reach GetColor; with a range of 0 to 1 the slider would
  // clamp them itself and the layer's own limit would go untested.
  slider->SetMinValue(-1);
  slider->SetMaxValue(2);
  const Color a(0.2f, 0.4f, 0.6f, 0.8f), b(1, 1, 1, 0);
  struct Case {
    std::vector<Color> colors;
    float value;
    Color want;
  } cases[] = {
      {{}, 0.5f, Color(0, 0, 0, 0)},
      {{a}, 0.5f, a},
      {{a}, 2.0f, a},
      {{a, b}, 2.0f, b},   // clamped to 1: exactly the last
      {{a, b}, -1.0f, a},  // clamped to 0
      {{a, b}, 0.5f, Color(0.6f, 0.7f, 0.8f, 0.4f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colors.size() << " colours, value " << c.value);
    layer->SetColor(c.colors);
    slider->SetValue(c.value);
    ExpectColor(layer->GetColor(), c.want);
  }
  // Without a slider the layer falls back to its first colour.
  layer->slider_ = nullptr;
  layer->SetColor({a, b});
  ExpectColor(layer->GetColor(), a);
}

// An expected corner; colour is an index into the test's colours array.
struct Vert {
  float x, y;
  int colour;
};

// Three colours make two bands, so a length of 200 is cut into steps of 100 centred on the pivot:
// -100, 0 and 100. Vertices on the shared edge appear twice, once per quad, and carry the same
// colour.
TEST_F(UIColorPickerTest, TheGradientIsCutIntoEqualBandsFromTheLeftOrTheTop) {
  const Color c0(1, 0, 0, 1), c1(0, 1, 0, 1), c2(0, 0, 1, 1);
  const Color colours[] = {c0, c1, c2};
  struct Case {
    bool vertical;
    float w, h;
    std::vector<Vert> want;  // quads: top-left, top-right, bottom-right, bottom-left
  } cases[] = {
      {false, 200, 20, {{-100, 10, 0}, {0, 10, 1}, {0, -10, 1}, {-100, -10, 0},
                        {0, 10, 1}, {100, 10, 2}, {100, -10, 2}, {0, -10, 1}}},
      {true, 20, 200, {{-10, 100, 0}, {10, 100, 0}, {10, 0, 1}, {-10, 0, 1},
                       {-10, 0, 1}, {10, 0, 1}, {10, -100, 2}, {-10, -100, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vertical ? "vertical" : "horizontal");
    UIColorLayer* layer = Layer("Layer", c.w, c.h, c.vertical);
    layer->SetColor({c0, c1, c2});
    layer->Rebuild();
    EXPECT_FLOAT_EQ(layer->rect_size_.x, c.w);
    EXPECT_FLOAT_EQ(layer->rect_size_.y, c.h);
    const auto& v = layer->vertices();
    ASSERT_EQ(v.size(), c.want.size());
    for (size_t i = 0; i < v.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_FLOAT_EQ(v[i].position.x, c.want[i].x);
      EXPECT_FLOAT_EQ(v[i].position.y, c.want[i].y);
      // Vertices store 8-bit channels, so the expected colour is converted the same way before
      // comparing.
      const engine::Color32 want(colours[c.want[i].colour]);
      EXPECT_EQ(v[i].color.r, want.r);
      EXPECT_EQ(v[i].color.g, want.g);
      EXPECT_EQ(v[i].color.b, want.b);
    }
    // Two triangles per quad; the second quad repeats the pattern shifted by its 4 vertices.
    EXPECT_EQ(layer->indices(), (std::vector<int>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
    // One colour leaves 1 - 1 = 0 bands, and the rebuild must also drop the quads of the previous
    // gradient.
    layer->SetColor({c0});
    layer->Rebuild();
    EXPECT_TRUE(layer->vertices().empty()) << "one colour draws nothing";
  }
}

class UIColorPickerEventsTest : public UIColorPickerTest {
 protected:
  void SetUp() override {
    registration::RegisterAllTypes();
    // Called for its side effect: it empties the queue, so events left by earlier tests are not
    // counted.
    GameEventMgr::GetInstance()->GetAllEvents();
    go = Box("Picker", 0, 0, 10, 10);
    go->AddComponent<CustomEventTrigger>();
    picker = go->AddComponent<UIColorPicker>();
    picker->SetHueLayer(hue = Layer("Hue", 600, 20));
    picker->SetSaturationLayer(sat = Layer("Saturation", 600, 20));
    picker->SetBrighnessLayer(bri = Layer("Brightness", 600, 20));
    picker->SetAlphaLayer(alpha = Layer("Alpha", 600, 20));
    GameEventMgr::GetInstance()->RegisterCustomEvent(go);
  }
  void TearDown() override { GameEventMgr::GetInstance()->UnRegisterCustomEvent(go); }
  // Counts the queued events and removes them, so a second call reports only what came after the
  // first. It also checks that they carry the instance id of this picker's object.
  size_t TakeCustomEvents() {
    size_t n = 0;
    for (const GameEvent& e : GameEventMgr::GetInstance()->GetAllEvents()) {
      EXPECT_EQ(e.event_type_, GameEventMgr::ET_CustomEvent);
      EXPECT_EQ(std::get<int32_t>(e.event_tag_), go->GetInstanceID());
      EXPECT_EQ(std::get<std::string>(e.params_.at(0)), "");
      ++n;
    }
    return n;
  }
  GameObject* go;
  UIColorPicker* picker;
  UIColorLayer *hue, *sat, *bri, *alpha;
};

TEST_F(UIColorPickerEventsTest, LayersGetTheirDefaultGradients) {
  EXPECT_EQ(hue->colors_, (std::vector<Color>{UIColorPicker::HUE_COLOR.begin(), UIColorPicker::HUE_COLOR.end()}));
  EXPECT_EQ(sat->colors_, (std::vector<Color>{Color(1, 1, 1, 1), Color(1, 0, 0, 1)}));
  EXPECT_EQ(bri->colors_, (std::vector<Color>{Color(0, 0, 0, 1), Color(1, 1, 1, 1)}));
  EXPECT_EQ(alpha->colors_, (std::vector<Color>{Color(0, 0, 0, 1), Color(1, 1, 1, 1)}));
}

TEST_F(UIColorPickerEventsTest, HsvFromScriptsRunsSaturationAndBrightnessOnHalfTheirSliders) {
  // Script values for saturation and brightness run from 0 to 2, so 2 puts the slider at 1, and
  // the getter doubles it again.
  picker->SetHSVColor(Color(0, 2, 2, 1));
  EXPECT_FLOAT_EQ(sat->slider_->value(), 1);
  EXPECT_FLOAT_EQ(bri->slider_->value(), 1);
  ExpectColor(picker->GetHSVColor(), Color(0, 2, 2, 1));
  ExpectColor(picker->GetRGBColor(), Color(1, 0, 0, 1));
  // h 0, v 1: saturation white to red; s 1: brightness black to red.
  ASSERT_EQ(sat->colors_.size(), 2u);
  ExpectColor(sat->colors_[0], Color(1, 1, 1, 1));
  ExpectColor(sat->colors_[1], Color(1, 0, 0, 1));
  ASSERT_EQ(bri->colors_.size(), 2u);
  ExpectColor(bri->colors_[0], Color(0, 0, 0, 1));
  ExpectColor(bri->colors_[1], Color(1, 0, 0, 1));
  EXPECT_EQ(TakeCustomEvents(), 3u) << "saturation, brightness and alpha changed; hue stayed 0";

  picker->SetHSVColor(Color(0.5f, 1, 0.5f, 0.5f));
  ExpectColor(picker->GetHSVColor(), Color(0.5f, 1, 0.5f, 0.5f));
  // h 0.5 (cyan), s 0.5, v 0.25: max 0.25, min 0.125.
  ExpectColor(picker->GetRGBColor(), Color(0.125f, 0.25f, 0.25f, 0.5f));
  // The saturation gradient ends at full saturation but keeps the current brightness 0.25; the
  // brightness gradient ends at full brightness but keeps saturation 0.5, which lifts red to 1 -
  // 0.5 = 0.5.
  ExpectColor(sat->colors_[1], Color(0, 0.25f, 0.25f, 1));
  ExpectColor(bri->colors_[1], Color(0.5f, 1, 1, 1));
}

TEST_F(UIColorPickerEventsTest, RgbFromScriptsSetsTheSlidersUnhalved) {
  // (0, 0.5, 1): v = 1, s = 1, blue is largest: h = (4 + (0 - 0.5)) / 6.
  picker->SetRGBColor(Color(0, 0.5f, 1, 0.25f));
  EXPECT_NEAR(hue->slider_->value(), 3.5f / 6, 1e-6f);
  EXPECT_FLOAT_EQ(sat->slider_->value(), 1);
  EXPECT_FLOAT_EQ(bri->slider_->value(), 1);
  EXPECT_FLOAT_EQ(alpha->slider_->value(), 0.25f);
  ExpectColor(picker->GetRGBColor(), Color(0, 0.5f, 1, 0.25f));
  // The same sliders read back through the HSV getter give 2 and 2, because only that path doubles
  // saturation and brightness.
  ExpectColor(picker->GetHSVColor(), Color(3.5f / 6, 2, 2, 0.25f));
}

TEST_F(UIColorPickerEventsTest, EachSliderChangeQueuesOneCustomEvent) {
  struct Case {
    UIColorLayer* layer;
    float value;
    size_t events;
  } cases[] = {
      {hue, 0.5f, 1},
      {hue, 0.5f, 0},  // unchanged: no notification
      {alpha, 0.3f, 1},
      {bri, 0.2f, 1},
  };
  // The rows build on each other: the second repeats the value set by the first, and draining the
  // queue after every row keeps the counts separate.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    c.layer->slider_->SetValue(c.value);
    EXPECT_EQ(TakeCustomEvents(), c.events);
  }
  // The last hue change recoloured saturation for h 0.5 at v 0.2: grey to (0, 0.2, 0.2).
  ExpectColor(sat->colors_[0], Color(0.2f, 0.2f, 0.2f, 1));
  // Both ends carry brightness 0.2: white scales to grey, and the full cyan (0, 1, 1) to (0, 0.2,
  // 0.2).
  ExpectColor(sat->colors_[1], Color(0, 0.2f, 0.2f, 1));
}

TEST_F(UIColorPickerEventsTest, ADestroyedPickerLeavesItsSlidersQuiet) {
  // Only the component is destroyed. The object and its sliders live on, so the hue slider still
  // changes value below, but nothing may be queued for it.
  engine::Object::DestroyImmediate(picker);
  hue->slider_->SetValue(0.7f);
  EXPECT_EQ(TakeCustomEvents(), 0u);
}

}  // namespace
