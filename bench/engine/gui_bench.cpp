// The interface toolkit's hot paths against plain loops doing the least of the same work:
// a vertical group of 1,000 children rebuilt, 10,000 mixed characters through the generator, 100,000
// units of nested markup against the same text without tags, and a ray cast over 2,000 graphics, on an
// overlay canvas and through a camera.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/core/screen.h"
#include "engine/gui/canvas.h"
#include "engine/gui/event_system.h"
#include "engine/gui/image.h"
#include "engine/gui/layout_element.h"
#include "engine/gui/layout_group.h"
#include "engine/gui/rect_transform_utility.h"
#include "engine/gui/text_generator.h"
#include "engine/render/camera.h"

namespace {

using namespace engine;

RectTransform* Rect(GameObject* go) { return dynamic_cast<RectTransform*>(go->transform()); }

GameObject* Child(Transform* parent, float x, float y, float w, float h) {
  GameObject* go = GameObject::Create("C", parent);
  auto* rt = go->AddComponent<RectTransform>();
  rt->SetAnchorMin(Vector2(0, 0));
  rt->SetAnchorMax(Vector2(0, 0));
  rt->SetPivot(Vector2(0, 0));
  rt->SetSizeDelta(Vector2(w, h));
  rt->SetAnchoredPosition(Vector2(x, y));
  return go;
}

constexpr int kChildren = 1000;

struct ListScene {
  FrameLoop loop;
  GameObject* list = nullptr;
  std::vector<RectTransform*> children;
  ListScene(bool group) {
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    list = Child(canvas->transform(), 0, 0, 300, 30000);
    if (group) {
      auto* g = list->AddComponent<VerticalLayoutGroup>();
      g->SetChildForceExpandHeight(false);
      g->SetSpacing(2);
    }
    for (int i = 0; i < kChildren; ++i) {
      GameObject* c = Child(list->transform(), 0, 0, 10, 10);
      c->AddComponent<LayoutElement>()->SetPreferredHeight(20 + static_cast<float>(i % 3));
      children.push_back(Rect(c));
    }
    loop.Step(0.0f);
  }
};

// The groups place their children again because the list's width changes each time.
// One untimed pass first on both sides, so that every timed pass is a steady one (anchors already set).
template <typename Scene>
void RebuildEachWidth(benchmark::State& state, float list_height) {
  Scene s(true);
  float width = 300;
  auto pass = [&] {
    width = width == 300 ? 301 : 300;
    Rect(s.list)->SetSizeDelta(Vector2(width, list_height));
    LayoutRebuilder::ForceRebuildLayoutImmediate(Rect(s.list));
  };
  pass();
  for (auto _ : state) pass();
  state.SetItemsProcessed(state.iterations() * kChildren);
}

void BM_VerticalGroupRebuild1000(benchmark::State& state) { RebuildEachWidth<ListScene>(state, 30000); }
BENCHMARK(BM_VerticalGroupRebuild1000);

// The same placement written by hand: top-left anchors, width and height, position down the list.
void BM_PlaceChildrenLoop1000(benchmark::State& state) {
  ListScene s(false);
  float width = 300;
  auto pass = [&] {
    width = width == 300 ? 301 : 300;
    Rect(s.list)->SetSizeDelta(Vector2(width, 30000));
    float y = 0;
    for (int i = 0; i < kChildren; ++i) {
      RectTransform* rt = s.children[static_cast<size_t>(i)];
      const float h = 20 + static_cast<float>(i % 3);
      if (rt->anchorMin().y != 1) rt->SetAnchorMin(Vector2(0, 1));
      if (rt->anchorMax().y != 1) rt->SetAnchorMax(Vector2(0, 1));
      rt->SetSizeDelta(Vector2(width, h));
      rt->SetAnchoredPosition(Vector2(0, -y - h));
      y += h + 2;
    }
    benchmark::ClobberMemory();
  };
  pass();
  for (auto _ : state) pass();
  state.SetItemsProcessed(state.iterations() * kChildren);
}
BENCHMARK(BM_PlaceChildrenLoop1000);

// The list a game builds: 1,000 rows, each a background image sized by a LayoutElement, holding a
// horizontal group of an icon and a label that takes the rest of the width (images with LayoutElements).
// Without groups the same objects are placed by a loop.
struct RowsScene {
  struct Row {
    RectTransform* row;
    RectTransform* icon;
    RectTransform* label;
    float height;
  };
  FrameLoop loop;
  GameObject* list = nullptr;
  std::vector<Row> rows;
  explicit RowsScene(bool groups) {
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    list = Child(canvas->transform(), 0, 0, 300, 60000);
    if (groups) {
      auto* g = list->AddComponent<VerticalLayoutGroup>();
      g->SetChildForceExpandHeight(false);
      g->SetSpacing(2);
    }
    for (int i = 0; i < kChildren; ++i) {
      const float h = 40 + static_cast<float>(i % 2) * 8;
      GameObject* row = Child(list->transform(), 0, 0, 10, 10);
      row->AddComponent<Image>();
      auto* row_element = row->AddComponent<LayoutElement>();
      row_element->SetPreferredHeight(h);
      row_element->SetFlexibleHeight(0);  // rows keep their height; the list's spare room stays below them
      if (groups) {
        auto* g = row->AddComponent<HorizontalLayoutGroup>();
        g->SetPadding({4, 4, 4, 4});
        g->SetSpacing(6);
        g->SetChildForceExpandWidth(false);
      }
      GameObject* icon = Child(row->transform(), 0, 0, 10, 10);
      icon->AddComponent<Image>();
      icon->AddComponent<LayoutElement>()->SetPreferredWidth(32);
      GameObject* label = Child(row->transform(), 0, 0, 10, 10);
      label->AddComponent<Image>();
      auto* le = label->AddComponent<LayoutElement>();
      le->SetPreferredWidth(100);
      le->SetFlexibleWidth(1);
      rows.push_back({Rect(row), Rect(icon), Rect(label), h});
    }
    loop.Step(0.0f);
  }
};

void BM_VerticalGroupOfRowsRebuild1000(benchmark::State& state) { RebuildEachWidth<RowsScene>(state, 60000); }
BENCHMARK(BM_VerticalGroupOfRowsRebuild1000);

void BM_PlaceRowsLoop1000(benchmark::State& state) {
  RowsScene s(false);
  float width = 300;
  auto place = [](RectTransform* rt, float x, float y, float w, float h) {
    if (rt->anchorMin().x != 0 || rt->anchorMin().y != 1) rt->SetAnchorMin(Vector2(0, 1));
    if (rt->anchorMax().x != 0 || rt->anchorMax().y != 1) rt->SetAnchorMax(Vector2(0, 1));
    rt->SetSizeDelta(Vector2(w, h));
    rt->SetAnchoredPosition(Vector2(x, -y - h));
  };
  auto pass = [&] {
    width = width == 300 ? 301 : 300;
    Rect(s.list)->SetSizeDelta(Vector2(width, 60000));
    float y = 0;
    for (const RowsScene::Row& r : s.rows) {
      place(r.row, 0, y, width, r.height);
      place(r.icon, 4, 4, 32, r.height - 8);
      place(r.label, 42, 4, width - 46, r.height - 8);
      y += r.height + 2;
    }
    benchmark::ClobberMemory();
  };
  pass();
  for (auto _ : state) pass();
  state.SetItemsProcessed(state.iterations() * kChildren);
}
BENCHMARK(BM_PlaceRowsLoop1000);

// 10,000 mixed units: Latin words, CJK, a surrogate pair, markup.
std::u16string MixedText(char16_t variant) {
  std::u16string t;
  while (t.size() < 10000) {
    t += u"Hello world, ";
    t.push_back(variant);
    t += u"日本語の文字 <b>bold</b> <color=#ff0000>red</color> \U0001F600 ";
  }
  t.resize(10000);
  return t;
}

struct TextScene {
  FrameLoop loop;
  TextGenerationSettings settings;
  std::u16string a = MixedText(u'x'), b = MixedText(u'y');
  TextScene() {
    settings.font = Font::CreateFixed("Fixed");
    settings.fontSize = 16;
    settings.generationExtents = Vector2(800, 100000);
    TextGenerator warm;
    warm.Populate(a, settings);
    warm.Populate(b, settings);
  }
};

// Every Populate lays the text out anew (two texts alternate), the glyphs already in the atlas.
void BM_GenerateMixedText10000(benchmark::State& state) {
  TextScene s;
  TextGenerator gen;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    gen.Populate(flip ? s.a : s.b, s.settings);
    benchmark::DoNotOptimize(gen.verts().data());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_GenerateMixedText10000);

// Copying the quads of the same text (what a mesh rebuild does with a finished layout).
void BM_CopyQuads10000(benchmark::State& state) {
  TextScene s;
  TextGenerator gen;
  gen.Populate(s.a, s.settings);
  std::vector<UIVertex> out;
  for (auto _ : state) {
    out.assign(gen.verts().begin(), gen.verts().end());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_CopyQuads10000);

// 100,000 units of one deep nest of tags, each followed by words: half the text opens tags (bold,
// colour, italic, size in turn), the rest closes them in reverse. `plain` gets the same text with every
// tag taken out. `variant` starts the text, so two variants defeat the generator's cache.
std::u16string NestedMarkup(char16_t variant, std::u16string* plain) {
  constexpr size_t kUnits = 100000;
  const std::u16string_view opens[] = {u"<b>", u"<color=#ff8000>", u"<i>", u"<size=18>"};
  const std::u16string_view closes[] = {u"</b>", u"</color>", u"</i>", u"</size>"};
  const std::u16string_view words = u"nested text ";
  std::u16string t(1, variant);
  plain->assign(1, variant);
  std::vector<int> open;
  auto add = [&](std::u16string_view tag) {
    t += tag;
    t += words;
    *plain += words;
  };
  while (t.size() < kUnits / 2) {
    const int k = static_cast<int>(open.size() % 4);
    open.push_back(k);
    add(opens[k]);
  }
  while (!open.empty() && t.size() + closes[open.back()].size() + words.size() <= kUnits) {
    add(closes[open.back()]);
    open.pop_back();
  }
  while (t.size() < kUnits) {
    t.push_back(u'x');
    plain->push_back(u'x');
  }
  return t;
}

struct NestedTextScene {
  FrameLoop loop;
  TextGenerationSettings settings;
  std::u16string plain_a, plain_b;
  std::u16string a = NestedMarkup(u'a', &plain_a), b = NestedMarkup(u'b', &plain_b);
  NestedTextScene() {
    settings.font = Font::CreateFixed("Fixed");
    settings.fontSize = 16;
    settings.generationExtents = Vector2(800, 0);
    settings.verticalOverflow = VerticalWrapMode::Overflow;
    TextGenerator warm;
    for (const auto* t : {&a, &b, &plain_a, &plain_b}) warm.Populate(*t, settings);
  }
};

void NestedBench(benchmark::State& state, bool markup) {
  NestedTextScene s;
  const std::u16string& a = markup ? s.a : s.plain_a;
  const std::u16string& b = markup ? s.b : s.plain_b;
  TextGenerator gen;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    gen.Populate(flip ? a : b, s.settings);
    benchmark::DoNotOptimize(gen.verts().data());
  }
  state.counters["units"] = static_cast<double>(a.size());
}

// Every Populate lays the nested markup out anew, against the same text without its tags.
void BM_GenerateNestedMarkup100000(benchmark::State& state) {
  NestedBench(state, true);
}
BENCHMARK(BM_GenerateNestedMarkup100000)->Unit(benchmark::kMillisecond);
void BM_GenerateNestedMarkupPlainText(benchmark::State& state) {
  NestedBench(state, false);
}
BENCHMARK(BM_GenerateNestedMarkupPlainText)->Unit(benchmark::kMillisecond);

constexpr int kGraphics = 2000;

struct RaycastScene {
  FrameLoop loop;
  std::vector<RectTransform*> rects;
  std::vector<Vector2> points;
  Camera* cam = nullptr;
  // Overlay, or a canvas on a turned camera (each point then goes through the camera's ray).
  explicit RaycastScene(bool through_camera = false) {
    if (through_camera) {
      Screen::SetResolution(1000, 800);
      GameObject* ui = GameObject::Create("Ui");
      ui->transform()->SetEulerAngles(Vector3(20, 30, 0));
      cam = ui->AddComponent<Camera>();
    }
    GameObject* canvas = GameObject::Create("Canvas");
    auto* c = canvas->AddComponent<Canvas>();
    if (cam) {
      c->SetRenderMode(RenderMode::ScreenSpaceCamera);
      c->SetWorldCamera(cam);
    }
    canvas->AddComponent<GraphicRaycaster>();
    GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    // 40 panels of 50 images: 20 x 20 px each on a 1000 x 800 area.
    for (int p = 0; p < 40; ++p) {
      GameObject* panel = Child(canvas->transform(), static_cast<float>(p % 5) * 200, static_cast<float>(p / 5) * 100, 200, 100);
      for (int i = 0; i < 50; ++i) {
        GameObject* g = Child(panel->transform(), static_cast<float>(i % 10) * 20, static_cast<float>(i / 10) * 20, 20, 20);
        g->AddComponent<Image>();
        rects.push_back(Rect(g));
      }
    }
    for (int i = 0; i < 64; ++i) points.emplace_back(static_cast<float>(i * 97 % 1000) + 0.5f, static_cast<float>(i * 53 % 800) + 0.5f);
    loop.Step(0.0f);
  }
};

void BM_RaycastAll2000(benchmark::State& state) {
  RaycastScene s;
  PointerEventData data;
  std::vector<RaycastResult> hits;
  size_t k = 0;
  for (auto _ : state) {
    data.position = s.points[k++ % s.points.size()];
    EventSystem::current()->RaycastAll(data, hits);
    benchmark::DoNotOptimize(hits.data());
  }
  state.SetItemsProcessed(state.iterations() * kGraphics);
}
BENCHMARK(BM_RaycastAll2000);

void BM_RectTestLoop2000(benchmark::State& state) {
  RaycastScene s;
  std::vector<RectTransform*> hits;
  size_t k = 0;
  for (auto _ : state) {
    const Vector2 p = s.points[k++ % s.points.size()];
    hits.clear();
    for (RectTransform* rt : s.rects) {
      if (RectTransformUtility::RectangleContainsScreenPoint(rt, p, nullptr)) hits.push_back(rt);
    }
    benchmark::DoNotOptimize(hits.data());
  }
  state.SetItemsProcessed(state.iterations() * kGraphics);
}
BENCHMARK(BM_RectTestLoop2000);

void BM_RaycastAll2000Camera(benchmark::State& state) {
  RaycastScene s(true);
  PointerEventData data;
  std::vector<RaycastResult> hits;
  size_t k = 0, found = 0;
  for (auto _ : state) {
    data.position = s.points[k++ % s.points.size()];
    EventSystem::current()->RaycastAll(data, hits);
    found += hits.size();
    benchmark::DoNotOptimize(hits.data());
  }
  state.SetItemsProcessed(state.iterations() * kGraphics);
  state.counters["hits"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RaycastAll2000Camera);

void BM_RectTestLoop2000Camera(benchmark::State& state) {
  RaycastScene s(true);
  std::vector<RectTransform*> hits;
  size_t k = 0;
  for (auto _ : state) {
    const Vector2 p = s.points[k++ % s.points.size()];
    hits.clear();
    for (RectTransform* rt : s.rects) {
      if (RectTransformUtility::RectangleContainsScreenPoint(rt, p, s.cam)) hits.push_back(rt);
    }
    benchmark::DoNotOptimize(hits.data());
  }
  state.SetItemsProcessed(state.iterations() * kGraphics);
}
BENCHMARK(BM_RectTestLoop2000Camera);

}  // namespace
