/*
 * Exercises a scrolling list that binds pooled objects to the entries near its window, using the
 * engine's scroll view, touch input and frame loop. The fixture builds the list, its content and
 * an item template, and its callbacks write short text lines into one log. A test sets paddings or
 * callbacks, calls Init, adds a page of ids, then scrolls, drags, selects or edits, and compares
 * the log, the bound indices and the content size. Indices start at 0 while ids start wherever the
 * page does, so an expected number may be either.
 */
#include "ui/ui_dynamic_list.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/application.h"
#include "engine/gui/image.h"
#include "engine/gui/scroll_rect.h"
#include "engine/gui/selectable.h"
#include "host/game_event_mgr.h"
#include "tests/engine/gui/gui_test_support.h"
#include "tests/ui/ui_test_support.h"

namespace {

using ui_test::TopLeft;
using engine::GameObject;
using engine::RectTransform;
using engine::TouchPhase;
using engine::Vector2;

// A column (or row) list 100 x 500 (500 x 100) at the screen's origin, entries 100 x 100, no spacing.
class DynamicListFixture : public engine::gui_test::GuiFixture {
 public:
  // The scroll view gets its axes and content before the list component is added, because the list
  // reads the axes while it is being added, as the test with neither axis shows. The defaults give
  // a column; (false, true) gives a row.
  explicit DynamicListFixture(bool vertical = true, bool horizontal = false) {
    registration::RegisterAllTypes();
    // Drains events that earlier tests may have left in the shared manager, so a later read holds
    // just this test's events.
    GameEventMgr::GetInstance()->GetAllEvents();
    list_go = Hit("List", 0, 0, vertical ? 100 : 500, vertical ? 500 : 100);
    scroll = list_go->AddComponent<engine::ScrollRect>();
    scroll->SetVertical(vertical);
    scroll->SetHorizontal(horizontal);
    // Keeps the scroll view from pulling the content back inside its bounds. Content 2000 high in
    // a 500 window would normally stop at 1500, yet one case scrolls to 1600.
    scroll->SetMovementType(engine::ScrollRect::MovementType::Unrestricted);
    content = TopLeft(GameObject::Create("Content", list_go->transform()), Vector2(100, 0));
    scroll->SetContent(content);
    GameObject* tpl = GameObject::Create("Item", content->transform());
    TopLeft(tpl, Vector2(100, 100));
    // The highlight starts inactive, so finding it active later proves that a selection switched
    // it on.
    TopLeft(GameObject::Create("Select", tpl->transform()), Vector2(10, 10))->gameObject()->SetActive(false);
    anim = TopLeft(GameObject::Create("Loading", list_go->transform()), Vector2(100, 40));
    list = list_go->AddComponent<UIDynamicList>();
    list->refresh_anim_rect = anim;
    list->onItemUpdate = [this](GameObject* go, int id) { log.push_back("update " + std::to_string(id) + " " + go->name()); };
    list->onItemSelect = [this](int id, GameObject*, bool click) {
      log.push_back("select " + std::to_string(id) + (click ? " click" : ""));
    };
    list->onItemRequest = [this](int page) { log.push_back("request " + std::to_string(page)); };
  }
  // Adds consecutive ids as one page: Page(100, 20) gives index 0 the id 100 and index 19 the id
  // 119.
  void Page(int first, int count) {
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) ids.push_back(first + i);
    list->AddPageListItem(ids);
  }
  // Moves the content without any drag, so no page request is involved, then runs one frame in
  // which the list rebinds its entries.
  void ScrollTo(float y) {
    content->SetAnchoredPosition(Vector2(0, y));
    loop.Step(1.0f / 60);
  }
  // Indices, not ids, of the entries that hold an object now, in rising order.
  std::vector<int> Bound() const {
    std::vector<int> out;
    for (int i = 0; i < list->itemCount(); ++i)
      if (list->itemObjectAt(i)) out.push_back(i);
    return out;
  }
  // Both ends are included: Range(0, 6) holds seven indices.
  static std::vector<int> Range(int a, int b) {
    std::vector<int> out;
    for (int i = a; i <= b; ++i) out.push_back(i);
    return out;
  }

  GameObject* list_go = nullptr;
  engine::ScrollRect* scroll = nullptr;
  RectTransform* content = nullptr;
  RectTransform* anim = nullptr;
  UIDynamicList* list = nullptr;
  // Binding an entry logs an "update" line too, so tests clear this after adding a page when they
  // compare it whole.
  std::vector<std::string> log;
};

// The cases run in turn on one list, so each starts from the bindings the last one left, with
// moves both down and back up. At content y 350, entry 2 has its top at 150 and entry 9 at -550,
// both kept, while entry 1 at 250 and entry 10 at -650 are not.
TEST(UIDynamicList, KeepsObjectsForEntriesWhoseTopLiesInTheKeepWindow) {
  DynamicListFixture f;
  f.list->Init();
  f.Page(100, 20);
  // offset_count 2, view 500, entries 100: tops in [-(500 + 100), 2 * 100] keep objects. Entry i's top is
  // at content y - 100 i.
  EXPECT_FLOAT_EQ(f.list->minOffsetDist(), -600.0f);
  EXPECT_FLOAT_EQ(f.list->maxOffsetDist(), 200.0f);
  struct Case {
    float content_y;
    int first, last;
  };
  for (const Case& c : {Case{0, 0, 6}, Case{350, 2, 9}, Case{400, 2, 10}, Case{250, 1, 8}, Case{1600, 14, 19}}) {
    f.ScrollTo(c.content_y);
    EXPECT_EQ(f.Bound(), DynamicListFixture::Range(c.first, c.last)) << "content y " << c.content_y;
  }
  // Nine is the widest window in the table, entries 2 to 10 at content y 400.
  EXPECT_LE(f.list->poolSize(), 9u) << "objects come back from the pool";
  // Bound objects are named after their entry and placed at its anchored position.
  GameObject* go = f.list->itemObjectAt(15);
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->name(), "15");
  EXPECT_EQ(go->GetComponent<RectTransform>()->anchoredPosition(), Vector2(0, -1500));
  // Content height: 20 entries of 100 (the indicator is hidden).
  EXPECT_FLOAT_EQ(f.content->rect().height, 2000.0f);
}

// Three upward moves in one touch must yield one request. It asks for page 2 because one page has
// arrived.
TEST(UIDynamicList, AnUpwardDragWithTheEndInTheWindowRequestsOncePerDrag) {
  DynamicListFixture f;
  f.list->Init();
  f.Page(1, 3);  // the last entry's bottom at -300, inside the 500 window
  f.log.clear();
  f.Touch(0, 50, 100, TouchPhase::Began);
  f.Touch(0, 50, 140, TouchPhase::Moved);
  f.Touch(0, 50, 180, TouchPhase::Moved);
  f.Touch(0, 50, 220, TouchPhase::Moved);
  EXPECT_EQ(f.log, (std::vector<std::string>{"request 2"}));
  EXPECT_TRUE(f.list->isRequest());
  EXPECT_TRUE(f.anim->gameObject()->activeSelf()) << "the loading indicator shows";
  f.Touch(0, 50, 220, TouchPhase::Ended);
  EXPECT_FALSE(f.list->isRequest());
  // A downward drag asks nothing; the next upward one asks again.
  f.log.clear();
  // Undoes the scrolling done by the first drag, so the second starts from the same layout.
  f.ScrollTo(0);
  f.Touch(0, 50, 300, TouchPhase::Began);
  f.Touch(0, 50, 260, TouchPhase::Moved);
  f.Touch(0, 50, 220, TouchPhase::Moved);
  EXPECT_TRUE(f.log.empty());
  // The same touch turns upward. Page 2 has not arrived, so the page index is still 1 and the
  // request is again for page 2.
  f.Touch(0, 50, 260, TouchPhase::Moved);
  f.Touch(0, 50, 300, TouchPhase::Moved);
  EXPECT_EQ(f.log, (std::vector<std::string>{"request 2"}));
  // The page arriving ends the request: the next drag step may ask for the page after.
  f.Page(4, 1);
  EXPECT_EQ(f.list->curPageIndex(), 2);
  EXPECT_FALSE(f.list->isRequest());
  EXPECT_FALSE(f.anim->gameObject()->activeSelf());
}

TEST(UIDynamicList, NoRequestWhileTheLastEntryEndsBelowTheWindow) {
  DynamicListFixture f;
  f.list->Init();
  f.Page(1, 6);  // last entry's bottom at -600 with the content at 0
  f.log.clear();
  engine::PointerEventData up;
  // A positive y delta is an upward drag. Calling OnDrag directly leaves the content where it is,
  // so the scroll position is set by ScrollTo alone.
  up.delta = Vector2(0, 5);
  f.list->OnDrag(up);
  EXPECT_TRUE(f.log.empty());
  // The window's bottom is at -500. Moving the content by 101 brings the last bottom from -600 to
  // -499, just past that edge.
  f.ScrollTo(101);  // now at -499: inside
  f.list->OnDrag(up);
  EXPECT_EQ(f.log, (std::vector<std::string>{"request 2"}));
}

TEST(UIDynamicList, AnEmptyPageLeavesTheIndicatorShownForTwoAndAHalfSeconds) {
  DynamicListFixture f;
  f.list->Init();
  f.Page(1, 2);
  engine::PointerEventData up;
  up.delta = Vector2(0, 5);
  f.list->OnDrag(up);
  ASSERT_TRUE(f.anim->gameObject()->activeSelf());
  // Shown one entry past the last one; the content grows by its height.
  EXPECT_EQ(f.anim->anchoredPosition(), Vector2(0, -200));
  // Two entries of 100 plus the indicator's 40.
  EXPECT_FLOAT_EQ(f.content->rect().height, 240.0f);
  f.list->AddPageListItem({});
  EXPECT_TRUE(f.list->isRequest()) << "an empty page leaves the request outstanding";
  EXPECT_EQ(f.list->curPageIndex(), 1);
  // Stops just short of the limit at 2.4 s. The two steps that follow reach 2.6 s, so rounding in
  // the summed 0.1 s steps cannot decide the result.
  for (int i = 0; i < 24; ++i) f.loop.Step(0.1f);
  EXPECT_TRUE(f.anim->gameObject()->activeSelf()) << "2.4 s";
  f.loop.Step(0.1f);
  f.loop.Step(0.1f);
  EXPECT_FALSE(f.anim->gameObject()->activeSelf()) << "past 2.5 s";
  EXPECT_FLOAT_EQ(f.content->rect().height, 200.0f);
}

// The selection belongs to the entry, not to its pooled object, so it must survive the object's
// return to the pool and be shown again on the next binding.
TEST(UIDynamicList, ASelectedEntryScrolledOutAndBackReportsSelectThenUpdate) {
  DynamicListFixture f;
  auto* mgr = GameEventMgr::GetInstance();
  // Empties the fixture's logging callbacks before the manager registers on the same two fields;
  // this test reads the manager's queue instead.
  f.list->onItemSelect = nullptr;
  f.list->onItemUpdate = nullptr;
  mgr->RegisterUIEvent(f.list_go, GameEventMgr::ET_UIDynamicListItemSelect);
  mgr->RegisterUIEvent(f.list_go, GameEventMgr::ET_UIDynamicListItemUpdate);
  f.list->Init();
  f.Page(50, 20);
  f.list->SelectItem(1);
  f.list->SelectItem(99);  // out of range: ignored
  auto e = mgr->GetAllEvents();
  // Entries 0 to 6 are bound at content y 0. The selected index 1 carries id 51, since the page
  // starts at 50.
  ASSERT_EQ(e.size(), 8u);  // seven bindings, then the selection
  EXPECT_EQ(e[7].event_type_, GameEventMgr::ET_UIDynamicListItemSelect);
  EXPECT_EQ(std::get<int32_t>(e[7].params_[0]), 51);
  EXPECT_EQ(std::get<bool>(e[7].params_[2]), false);
  GameObject* first = f.list->itemObjectAt(1);
  EXPECT_TRUE(first->transform()->Find("Select")->gameObject()->activeSelf());
  f.ScrollTo(1000);  // entry 1 at 900: pooled
  EXPECT_EQ(f.list->itemObjectAt(1), nullptr);
  // Throws away the events of scrolling out, so the next read covers the way back alone.
  mgr->GetAllEvents();
  f.ScrollTo(0);
  e = mgr->GetAllEvents();
  std::vector<std::pair<int, int>> seen;  // (code, entry id)
  // The entry id is the first parameter of a select event but the second of an update event, where
  // the object comes first.
  for (const auto& ev : e)
    seen.emplace_back(ev.event_type_, std::get<int32_t>(ev.params_[ev.event_type_ == GameEventMgr::ET_UIDynamicListItemSelect ? 0 : 1]));
  // Code 120 is the select event and 121 the update event. Entry 51 reports its selection before
  // its update, and the check below shows that it is not marked as a click.
  const std::vector<std::pair<int, int>> want = {{121, 50}, {120, 51}, {121, 51}, {121, 52}, {121, 53},
                                                 {121, 54}, {121, 55}, {121, 56}};
  EXPECT_EQ(seen, want);
  ASSERT_EQ(e.size(), 8u);
  EXPECT_EQ(std::get<bool>(e[1].params_[2]), false);
  EXPECT_EQ(f.list->selectedIndex(), 1);
  GameObject* again = f.list->itemObjectAt(1);
  EXPECT_TRUE(again->transform()->Find("Select")->gameObject()->activeSelf());
  // Another selection un-highlights the first without reporting it.
  f.list->SelectItem(2);
  EXPECT_FALSE(again->transform()->Find("Select")->gameObject()->activeSelf());
  e = mgr->GetAllEvents();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(std::get<int32_t>(e[0].params_[0]), 52);
  // The manager outlives this test, so the registrations are taken back here.
  mgr->UnRegisterUIEvent(f.list_go, GameEventMgr::ET_UIDynamicListItemSelect);
  mgr->UnRegisterUIEvent(f.list_go, GameEventMgr::ET_UIDynamicListItemUpdate);
}

// Binding the objects twice guards against a click handler being added on each binding, which
// would log the tap twice.
TEST(UIDynamicList, ATapOnAnItemsButtonSelectsItsEntryByClickOnce) {
  DynamicListFixture f;
  GameObject* tpl = f.content->GetChild(0)->gameObject();
  // The image gives the button something for the touch to hit. Both go on the template before Init
  // and the first page, so the objects bound later carry them.
  tpl->AddComponent<engine::Image>();
  tpl->AddComponent<engine::Button>();
  f.list->Init();
  f.Page(1, 10);
  f.ScrollTo(1000);  // out and back: the objects are bound a second time
  f.ScrollTo(0);
  f.log.clear();
  // Entry 1 covers screen y 300..400 (the list's top at 500).
  f.Touch(0, 50, 350, TouchPhase::Began);
  f.Touch(0, 50, 350, TouchPhase::Ended);
  EXPECT_EQ(f.log, (std::vector<std::string>{"select 2 click"}));
  EXPECT_EQ(f.list->selectedIndex(), 1);
  EXPECT_TRUE(f.list->itemObjectAt(1)->transform()->Find("Select")->gameObject()->activeSelf());
}

TEST(UIDynamicList, AListThatScrollsNeitherWayLogsAndBindsNothing) {
  DynamicListFixture f(false, false);
  // The fixture's list was set up before the log was watched: set up a fresh one.
  engine::Object::DestroyImmediate(f.list);
  std::vector<std::string> errors;
  const int token = engine::Application::logMessageReceived().Add(
      [&](const std::string& text, const std::string&, engine::LogType type) {
        if (type == engine::LogType::Error) errors.push_back(text);
      });
  f.list = f.list_go->AddComponent<UIDynamicList>();
  // The handler refers to the local errors vector, so it is removed as soon as the list has been
  // set up.
  engine::Application::logMessageReceived().Remove(token);
  EXPECT_EQ(errors, (std::vector<std::string>{"UIDynamicList don't have slide type"}));
  EXPECT_EQ(f.list->curSlideType(), 0);
  f.list->Init();
  f.Page(1, 5);
  EXPECT_TRUE(f.Bound().empty());
}

// Positions along x fall as the content moves left, so the kept range has its wide side on the
// right. Each entry takes 110: its width of 100 plus the gap of 10.
TEST(UIDynamicList, ARowBindsAlongXAndMovesTheViewToAnEntry) {
  DynamicListFixture f(false, true);
  f.list->padding_left = 20;
  f.list->padding_top = 20;
  f.list->padding_space = 10;
  f.list->SetOffsetCount(1);  // keeps [-(10 + 100), 500 + 10 + 0]
  f.list->Init();
  EXPECT_EQ(f.list->curSlideType(), UIDynamicList::slide_type_hor);
  f.Page(1, 30);
  // Entry i at x = 20 + 110 i: kept while <= 510, so 0..4.
  EXPECT_EQ(f.Bound(), DynamicListFixture::Range(0, 4));
  f.list->MoveViewToItem(10);  // content x = -(20 + 1100)
  // No frame runs between the move and the checks, so MoveViewToItem must rebind the entries
  // itself.
  EXPECT_EQ(f.content->anchoredPosition(), Vector2(-1120, 0));
  // Entry i's view x = 110 (i - 10): kept in [-110, 510], so 9..14.
  EXPECT_EQ(f.Bound(), DynamicListFixture::Range(9, 14));
  EXPECT_TRUE(f.list->IsItemWithInView(10));
  EXPECT_TRUE(f.list->IsItemWithInView(13));  // 330 <= 500 - 100
  EXPECT_FALSE(f.list->IsItemWithInView(14));  // 440: its end is outside
  EXPECT_FALSE(f.list->IsItemWithInView(9));
  EXPECT_FALSE(f.list->IsItemWithInView(30));
  // Content width: 20 + 30 entries + 29 gaps.
  EXPECT_FLOAT_EQ(f.content->rect().width, 20 + 3000 + 290.0f);
}

TEST(UIDynamicList, MoveViewToTheFirstEntryPutsItsTopAtTheWindowTop) {
  DynamicListFixture f;
  f.list->padding_top = 30;
  f.list->Init();
  f.Page(1, 10);
  f.list->MoveViewToItem(0);
  // Entry 0 lies 30 below the content's top because of the padding, so the content moves up by 30.
  // Entry i's top is then at -100 i.
  EXPECT_EQ(f.content->anchoredPosition(), Vector2(0, 30));
  EXPECT_TRUE(f.list->IsItemWithInView(0));
  EXPECT_TRUE(f.list->IsItemWithInView(4));  // top at -400 = -(500 - 100)
  EXPECT_FALSE(f.list->IsItemWithInView(5));
}

// An insert index may equal the count, which appends, while a removal index must be below it. Each
// call is checked for its exact message and for an unchanged count of 3.
TEST(UIDynamicList, InsertAndRemoveOutsideTheListThrowAndLeaveItUnchanged) {
  DynamicListFixture f;
  f.list->Init();
  f.Page(10, 3);
  struct Case {
    bool insert;
    int index;
    const char* message;
  };
  for (const Case& c : {Case{true, -1, "UIDynamicList.InsertItem: index -1 is outside 0..3"},
                        Case{true, 4, "UIDynamicList.InsertItem: index 4 is outside 0..3"},
                        Case{false, 3, "UIDynamicList.RemoveItem: index 3 is outside 0..2"},
                        Case{false, -1, "UIDynamicList.RemoveItem: index -1 is outside 0..2"}}) {
    try {
      if (c.insert) f.list->InsertItem(c.index, 99, true);
      else f.list->RemoveItem(c.index, true);
      ADD_FAILURE() << c.message;
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(f.list->itemCount(), 3);
  }
  // In range: at the end, at the front; removal pools the entry's object and shifts the rest.
  f.list->InsertItem(3, 13, true);
  f.list->InsertItem(0, 9, true);
  std::vector<int> ids;
  for (int i = 0; i < f.list->itemCount(); ++i) ids.push_back(f.list->infoIdAt(i));
  EXPECT_EQ(ids, (std::vector<int>{9, 10, 11, 12, 13}));
  // Index 1 holds id 10 at this point. Removing it moves id 11 up into index 1, and its object
  // must move to -100 with it.
  f.list->SelectItem(1);
  f.list->RemoveItem(1, true);
  EXPECT_EQ(f.list->selectedIndex(), -1) << "a removed selection is dropped";
  EXPECT_EQ(f.list->infoIdAt(1), 11);
  EXPECT_EQ(f.list->itemObjectAt(1)->GetComponent<RectTransform>()->anchoredPosition(), Vector2(0, -100));
  EXPECT_EQ(f.Bound(), DynamicListFixture::Range(0, 3));
}

// After ClearList the bound objects must sit under the pool's parent, so its child count has to
// match the pool size.
TEST(UIDynamicList, ClearAndDestroyReturnEverything) {
  DynamicListFixture f;
  f.list->Init();
  f.Page(1, 10);
  f.list->SelectItem(0);
  f.list->ClearList();
  EXPECT_EQ(f.list->itemCount(), 0);
  EXPECT_EQ(f.list->curPageIndex(), 0);
  EXPECT_EQ(f.list->selectedIndex(), -1);
  GameObject* pool = f.list->poolParent();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->name(), "DynamicListObjPool");
  EXPECT_EQ(pool->transform()->childCount(), static_cast<int>(f.list->poolSize()));
  f.list->DoDestroy();
  // Runs a frame before looking for the pool's parent, so a removal put off to the frame's end has
  // taken place.
  f.loop.Step(1.0f / 60);
  EXPECT_EQ(f.list->poolParent(), nullptr);
  EXPECT_EQ(f.list_go->transform()->Find("DynamicListObjPool"), nullptr);
  // The fixture's callback captures the fixture itself, so the list must let go of it on
  // destruction.
  EXPECT_FALSE(f.list->onItemUpdate);
}

}  // namespace
