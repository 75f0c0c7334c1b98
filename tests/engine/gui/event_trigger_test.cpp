// The event trigger: entries by kind, in list order, and changes to the list while it runs.
#include "engine/gui/event_trigger.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/gui/gui_types.h"
#include "tests/engine/gui/gui_test_support.h"

namespace engine {
namespace {

using gui_test::GuiFixture;

TEST(EventTrigger, EntriesOfTheEventsKindRunInListOrderAndChangesCountFromTheNextEvent) {
  GuiFixture f;
  // The count of a press is known after its down: the down of a first press sees 0.
  auto* trigger = f.Hit("A", 0, 0, 100, 100)->AddComponent<EventTrigger>();
  std::vector<std::string> log;
  auto entry = [&](EventTriggerType id, const std::string& name) {
    auto e = std::make_shared<EventTrigger::Entry>();
    e->eventID = id;
    e->callback.Add([&log, name](PointerEventData& d) { log.push_back(name + ":" + std::to_string(d.clickCount)); });
    trigger->triggers().Add(e);
    return e;
  };
  entry(EventTriggerType::PointerClick, "first");
  auto down = entry(EventTriggerType::PointerDown, "down");
  entry(EventTriggerType::PointerClick, "second");
  // Listeners gives the first entry of a kind, and makes one for a kind without.
  trigger->Listeners(EventTriggerType::PointerClick).Add([&](PointerEventData&) {
    log.push_back("added");
    trigger->triggers().Remove(down);
    entry(EventTriggerType::PointerClick, "late");
  });
  trigger->Listeners(EventTriggerType::PointerUp).Add([&](PointerEventData&) { log.push_back("up"); });
  EXPECT_EQ(trigger->triggers().Count(), 4);
  f.Touch(0, 50, 50, TouchPhase::Began);
  f.Touch(0, 50, 50, TouchPhase::Ended);
  EXPECT_EQ(log, (std::vector<std::string>{"down:0", "up", "first:1", "added", "second:1"}));
  log.clear();
  trigger->triggers().Remove(trigger->triggers().Get(0));  // the first click entry, with its two callbacks
  f.Touch(0, 50, 50, TouchPhase::Began);
  f.Touch(0, 50, 50, TouchPhase::Ended);
  EXPECT_EQ(log, (std::vector<std::string>{"up", "second:2", "late:2"}));
  // Kinds outside the enumeration have a list that is never raised.
  int never = 0;
  trigger->Listeners(static_cast<EventTriggerType>(9)).Add([&](PointerEventData&) { ++never; });
  EXPECT_EQ(trigger->triggers().Count(), 3);
  EXPECT_EQ(trigger->triggers().Get(3), nullptr);
  EXPECT_EQ(trigger->triggers().Get(-1), nullptr);
  // Copies start with an empty list of their own.
  RegisterGuiComponentTypes();
  auto* copy = Object::Instantiate(trigger->gameObject())->GetComponent<EventTrigger>();
  EXPECT_EQ(copy->triggers().Count(), 0);
  EXPECT_NE(copy->triggerList(), trigger->triggerList());
}

}  // namespace
}  // namespace engine
