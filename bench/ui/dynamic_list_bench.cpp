// The paged list scrolled end to end: a column of 10,000 entries 100 high in a 500 window, moved 50 units a
// frame through the frame loop (the list rebinds its pooled objects as entries come and go), against the
// same frame with the content and the same number of objects moved alone. Once the pool has grown the
// list allocates nothing a frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/allocation_counter.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/canvas.h"
#include "engine/gui/scroll_rect.h"
#include "tests/ui/ui_test_support.h"
#include "ui/ui_dynamic_list.h"

namespace {

using namespace engine;
using ui_test::TopLeft;

constexpr int kEntries = 10000;
constexpr float kEntryHeight = 100, kView = 500, kStep = 50;
constexpr float kEnd = kEntries * kEntryHeight - kView;

struct ListScene {
  FrameLoop loop;
  RectTransform* content = nullptr;
  UIDynamicList* list = nullptr;
  float y = 0;
  int updates = 0;
  explicit ListScene(bool with_list) {
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* view = GameObject::Create("List", canvas->transform());
    TopLeft(view, Vector2(100, kView));
    auto* scroll = view->AddComponent<ScrollRect>();
    scroll->SetHorizontal(false);
    scroll->SetMovementType(ScrollRect::MovementType::Unrestricted);
    content = TopLeft(GameObject::Create("Content", view->transform()), Vector2(100, kEntries * kEntryHeight));
    scroll->SetContent(content);
    GameObject* item = GameObject::Create("Item", content->transform());
    TopLeft(item, Vector2(100, kEntryHeight));
    TopLeft(GameObject::Create("Select", item->transform()), Vector2(10, 10));
    if (with_list) {
      list = view->AddComponent<UIDynamicList>();
      list->onItemUpdate = [this](GameObject*, int) { ++updates; };
      list->Init();
      std::vector<int> ids(kEntries);
      for (int i = 0; i < kEntries; ++i) ids[static_cast<size_t>(i)] = i;
      list->AddPageListItem(ids);
    } else {
      // As many objects as the list keeps bound (offset_count 2 around a 500 window: 9), moved with it.
      item->SetActive(true);
      for (int i = 1; i < 9; ++i) Object::Instantiate(item, content->transform());
    }
    loop.Step(1.0f / 60);
  }
  void Frame() {
    y += kStep;
    if (y > kEnd) y = 0;
    content->SetAnchoredPosition(Vector2(0, y));
    loop.Step(1.0f / 60);
  }
};

template <bool kWithList>
void Scroll(benchmark::State& state) {
  ListScene scene(kWithList);
  // One pass end to end first, so that the pool has grown to its size.
  for (float d = 0; d <= kEnd + kStep; d += kStep) scene.Frame();
  long allocations = 0;
  for (auto _ : state) {
    const long before = bench::Allocations();
    scene.Frame();
    allocations += bench::Allocations() - before;
    benchmark::ClobberMemory();
  }
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  if (scene.list) state.counters["pool"] = static_cast<double>(scene.list->poolSize());
}

void BM_ScrollDynamicList10k(benchmark::State& state) { Scroll<true>(state); }
void BM_ScrollContentAlone(benchmark::State& state) { Scroll<false>(state); }
BENCHMARK(BM_ScrollDynamicList10k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollContentAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
