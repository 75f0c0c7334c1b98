// Dropdowns: the list built from the template, choosing and closing by injected touches, and the value.
#include "engine/gui/dropdown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/utf16.h"
#include "engine/gui/gui_types.h"
#include "engine/gui/text.h"
#include "engine/render/sprite.h"
#include "engine/render/texture_2d.h"
#include "tests/engine/gui/gui_test_support.h"

namespace engine {
namespace {

using gui_test::GuiFixture;

// The dropdown covers (0, 400, 200, 40); its open list (0, 250, 200, 150) holds items 30 high from the
// top: item i covers y 370 - 30 i to 400 - 30 i.
class DropdownFixture : public GuiFixture {
 public:
  // Each part is placed from the lower-left corner of its parent. The template at -150 therefore
  // hangs below the dropdown, from y 250 to 400, and the item at 120 inside it covers y 370 to
  // 400.
  DropdownFixture() {
    RegisterGuiComponentTypes();  // the list is made of copies
    GameObject* go = Hit("Dropdown", 0, 400, 200, 40);
    caption = Box("Label", 0, 0, 200, 40, go->transform())->AddComponent<Text>();
    GameObject* tmpl = Hit("Template", 0, -150, 200, 150, go->transform());
    GameObject* content = Box("Content", 0, 0, 200, 150, tmpl->transform());
    GameObject* item = Hit("Item", 0, 120, 200, 30, content->transform());
    item->AddComponent<Toggle>();
    item_label = Box("Item Label", 0, 0, 200, 30, item->transform())->AddComponent<Text>();
    item_icon = Box("Item Icon", 0, 0, 30, 30, item->transform())->AddComponent<Image>();
    tmpl->SetActive(false);
    dd = go->AddComponent<Dropdown>();
    dd->SetTemplate(dynamic_cast<RectTransform*>(tmpl->transform()));
    dd->SetCaptionText(caption);
    dd->SetItemText(item_label);
    dd->SetItemImage(item_icon);
    dd->onValueChanged.Add([this](int v) { seen.push_back(v); });
    loop.Step(1.0f / 30);
  }
  // The callback writes to seen, and members are destroyed before the GuiFixture base, so it is
  // removed here while seen still exists.
  ~DropdownFixture() { dd->onValueChanged.Clear(); }
  // Press and release share one point, so no travel can turn the tap into a drag.
  void Tap(float x, float y) {
    Touch(0, x, y, TouchPhase::Began);
    Touch(0, x, y, TouchPhase::Ended);
  }
  std::string Caption() const { return Utf16ToUtf8(caption->text()); }

  Dropdown* dd = nullptr;
  Text* caption = nullptr;
  Text* item_label = nullptr;
  Image* item_icon = nullptr;
  std::vector<int> seen;
};

TEST(Dropdown, AClickOpensOneItemPerOptionBuiltFromTheTemplate) {
  DropdownFixture f;
  auto sprite = Sprite::Create(std::make_shared<Texture2D>(4, 4), Rect(0, 0, 4, 4), Vector2(0.5f, 0.5f));
  f.dd->AddOptions(std::vector<std::string>{"Low", "Medium"});
  f.dd->AddOptions(std::vector<Dropdown::OptionData>{{"High", sprite}});
  // Moves the caption to "Medium" but reports nothing, which the check on seen at the end of the
  // test relies on.
  f.dd->SetValueWithoutNotify(1);
  EXPECT_EQ(f.Caption(), "Medium");
  f.dd->templateRect()->gameObject()->SetActive(true);  // left active by mistake: hidden when the list opens
  f.Tap(100, 420);
  ASSERT_TRUE(f.dd->IsExpanded());
  GameObject* list = f.dd->list();
  EXPECT_EQ(list->name(), "Dropdown List");
  EXPECT_TRUE(list->activeInHierarchy());
  EXPECT_FALSE(f.dd->templateRect()->gameObject()->activeSelf()) << "the template stays as designed";
  Transform* content = list->transform()->Find("Content");
  ASSERT_TRUE(content);
  // The list's own copy of the item stays hidden; the visible items sit beside it under the same
  // content, named by index and text.
  EXPECT_FALSE(content->Find("Item")->gameObject()->activeSelf());
  const char* names[] = {"Item 0: Low", "Item 1: Medium", "Item 2: High"};
  for (int i = 0; i < 3; ++i) {
    Transform* item = content->Find(names[i]);
    ASSERT_TRUE(item) << names[i];
    EXPECT_EQ(item->gameObject()->GetComponent<Toggle>()->isOn(), i == 1) << names[i];
    auto* label = item->Find("Item Label")->gameObject()->GetComponent<Text>();
    // The prefix "Item 2: " is 8 characters long, so the rest of the name is the option's text,
    // here "High".
    EXPECT_EQ(Utf16ToUtf8(label->text()), std::string(names[i]).substr(8));
    auto* icon = item->Find("Item Icon")->gameObject()->GetComponent<Image>();
    // Low and Medium were added without a sprite, so their icons are disabled and hold null; High
    // shows the sprite it was given.
    EXPECT_EQ(icon->enabled(), i == 2);
    EXPECT_EQ(icon->sprite(), i == 2 ? sprite : nullptr);
  }
  EXPECT_TRUE(f.dd->blocker());
  EXPECT_TRUE(f.seen.empty());
}

TEST(Dropdown, ClickingAnItemChoosesItAndClickingOutsideCloses) {
  DropdownFixture f;
  f.dd->AddOptions(std::vector<std::string>{"A", "B", "C"});
  struct Case {
    const char* what;
    // With items 30 high, y 320 falls in item 2 (310 to 340) and y 390 in item 0 (370 to 400).
    float x, y;  // the tap after opening
    int value;
    // What this one tap reports; it stays empty when the value does not change, even if an item
    // was tapped.
    std::vector<int> seen;
  };
  const Case cases[] = {
      {"the third item", 100, 320, 2, {2}},
      {"outside the list", 600, 600, 2, {}},
      {"the dropdown itself, under the blocker", 100, 420, 2, {}},
      {"the chosen item again", 100, 320, 2, {}},
      {"the first item", 100, 390, 0, {0}},
  };
  // The cases share one dropdown, so their order matters: the value starts at 0, becomes 2, stays
  // 2 through the next three taps and returns to 0 with the last.
  for (const auto& c : cases) {
    f.seen.clear();
    f.Tap(100, 420);
    ASSERT_TRUE(f.dd->IsExpanded()) << c.what;
    // Both are taken while the list is open. A Ref gives null from Get once its object is
    // destroyed, where a raw pointer would dangle by the last check.
    const Ref<GameObject> list = f.dd->list();
    const Ref<GameObject> blocker = f.dd->blocker();
    f.Tap(c.x, c.y);
    EXPECT_FALSE(f.dd->IsExpanded()) << c.what;
    EXPECT_EQ(f.dd->value(), c.value) << c.what;
    EXPECT_EQ(f.seen, c.seen) << c.what;
    EXPECT_EQ(f.Caption(), std::string(1, static_cast<char>('A' + c.value))) << c.what;
    f.loop.Step(1.0f / 30);
    EXPECT_TRUE(!list.Get() && !blocker.Get()) << c.what << ": the list and the blocker are gone";
  }
}

// The setters return whether the index is acceptable, not whether it changed anything: setting 2
// twice gives true both times but one notification. With no options, 0 is still accepted and 1 is
// refused.
TEST(Dropdown, ValueSetByCodeIsRangeCheckedAndNotifiesOnce) {
  DropdownFixture f;
  EXPECT_TRUE(f.dd->SetValue(0)) << "0 with no options";
  EXPECT_FALSE(f.dd->SetValue(1));
  f.dd->AddOptions(std::vector<std::string>{"A", "B", "C"});
  struct Case {
    const char* what;
    int set;
    bool notify;
    bool ok;
    int value;
    std::vector<int> seen;
  };
  const Case cases[] = {
      {"a change", 2, true, true, 2, {2}},
      {"the same again", 2, true, true, 2, {}},
      {"without notify", 1, false, true, 1, {}},
      {"past the end", 3, true, false, 1, {}},
      {"negative", -1, true, false, 1, {}},
  };
  // The value carries over between cases: the refused 3 and -1 leave the 1 that was set silently
  // before them.
  for (const auto& c : cases) {
    f.seen.clear();
    EXPECT_EQ(c.notify ? f.dd->SetValue(c.set) : f.dd->SetValueWithoutNotify(c.set), c.ok) << c.what;
    EXPECT_EQ(f.dd->value(), c.value) << c.what;
    EXPECT_EQ(f.seen, c.seen) << c.what;
  }
  EXPECT_EQ(f.Caption(), "B");
  f.dd->SetOptions({{"only", nullptr}});  // the value comes back into range silently
  EXPECT_EQ(f.dd->value(), 0);
  EXPECT_EQ(f.Caption(), "only");
  f.dd->ClearOptions();
  EXPECT_EQ(f.dd->value(), 0);
  EXPECT_EQ(f.Caption(), "");
  // The last case cleared seen, so this covers both the drop from 1 to 0 in SetOptions and the
  // later ClearOptions.
  EXPECT_TRUE(f.seen.empty());
}

TEST(Dropdown, ATemplateWithoutAToggleOpensNothing) {
  DropdownFixture f;
  f.dd->AddOptions(std::vector<std::string>{"A"});
  // The true argument includes inactive objects; the template is hidden, so the search would
  // otherwise miss its toggle.
  Object::DestroyImmediate(f.dd->templateRect()->gameObject()->GetComponentInChildren<Toggle>(true));
  f.dd->Show();
  EXPECT_FALSE(f.dd->IsExpanded());
  // Without a template at all, a tap on the dropdown must leave it closed as well.
  f.dd->SetTemplate(nullptr);
  f.Tap(100, 420);
  EXPECT_FALSE(f.dd->IsExpanded());
}

}  // namespace
}  // namespace engine
