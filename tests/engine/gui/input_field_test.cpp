// Input fields: typed text per content type, the limit, the caret over surrogate pairs, the end of an
// edit by return, escape and a press elsewhere, and the notifications.
#include "engine/gui/input_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/utf16.h"
#include "engine/gui/text.h"
#include "tests/engine/gui/gui_test_support.h"

namespace engine {
namespace {

using gui_test::GuiFixture;

class FieldFixture : public GuiFixture {
 public:
  FieldFixture() {
    // Made with an image so that taps reach it; the two text children cover the same rectangle.
    GameObject* go = Hit("Field", 0, 0, 300, 40);
    label = Box("Text", 0, 0, 300, 40, go->transform())->AddComponent<Text>();
    hint = Box("Placeholder", 0, 0, 300, 40, go->transform())->AddComponent<Text>();
    field = go->AddComponent<InputField>();
    field->SetTextComponent(label);
    field->SetPlaceholder(hint);
    // Both handlers capture this fixture, which is why the destructor has to take them off again.
    field->onValueChanged.Add([this](const std::string& t) { changes.push_back(t); });
    field->onEndEdit.Add([this](const std::string& t) { ends.push_back(t); });
    loop.Step(1.0f / 30);
  }
  ~FieldFixture() {  // the loop outlives this fixture's members and ends a running edit
    // The vectors go before the base class and its loop. An edit that ended during the loop's
    // destruction would otherwise push into vectors that no longer exist.
    field->onValueChanged.Clear();
    field->onEndEdit.Clear();
  }
  // The whole string arrives in one frame, so the field handles it as one batch with one
  // notification.
  void Type(const std::string& s) {
    Input::InjectString(s);
    loop.Step(1.0f / 30);
  }
  void Key(KeyCode k) {
    // Press and release fall in separate frames, so each call is one complete key stroke and
    // leaves no key down.
    Input::InjectKey(k, true);
    loop.Step(1.0f / 30);
    Input::InjectKey(k, false);
    loop.Step(1.0f / 30);
  }
  void Tap(float x, float y) {
    Touch(0, x, y, TouchPhase::Began);
    Touch(0, x, y, TouchPhase::Ended);
  }
  // Reads the label and not the field, so for a password or pin this is the mask and not the text.
  std::string shown() const { return Utf16ToUtf8(label->text()); }

  InputField* field = nullptr;
  Text* label = nullptr;
  Text* hint = nullptr;
  std::vector<std::string> changes, ends;
};

struct TypedCase {
  InputField::ContentType type;
  const char* typed;
  const char* text;
  const char* shown;  // what the text component shows
};

using CT = InputField::ContentType;
// Rules apply character by character against what was accepted so far: "-12-3a4" keeps only the
// leading minus, and a repeated dot or at sign in an address is dropped. The mask counts
// characters, not units: the password of p, one surrogate pair, s and s shows four stars.
const TypedCase kTypedCases[] = {
    {CT::Standard, "Hello, World! \xF0\x9F\x98\x80", "Hello, World! \xF0\x9F\x98\x80", "Hello, World! \xF0\x9F\x98\x80"},
    {CT::Standard, "tab\tbell\x07", "tabbell", "tabbell"},
    {CT::IntegerNumber, "-12-3a4", "-1234", "-1234"},
    {CT::IntegerNumber, "7-", "7", "7"},
    {CT::DecimalNumber, "1.2.3", "1.23", "1.23"},
    {CT::Alphanumeric, "ab c_9Z\xC3\xA9", "abc9Z", "abc9Z"},
    {CT::Name, "jOHN  o'ne'il", "John O'neil", "John O'neil"},
    {CT::Name, " o'NEIL- \xC3\xA9mile", "O'Neil \xC3\x89mile", "O'Neil \xC3\x89mile"},
    {CT::EmailAddress, "a..b@@c.d e!", "a.b@c.de!", "a.b@c.de!"},
    {CT::Password, "p\xF0\x9F\x98\x80ss", "p\xF0\x9F\x98\x80ss", "****"},
    {CT::Pin, "12-3x", "123", "***"},
};

TEST(InputField, TypedTextPassesTheRulesOfItsContentType) {
  for (const auto& c : kTypedCases) {
    FieldFixture f;
    f.field->SetContentType(c.type);
    f.field->ActivateInputField();
    // A frame passes between activation and typing, so that the text is injected into a field that
    // already has the focus.
    f.loop.Step(1.0f / 30);
    f.Type(c.typed);
    EXPECT_EQ(f.field->textUtf8(), c.text) << c.typed;
    EXPECT_EQ(f.shown(), c.shown) << c.typed;
    EXPECT_EQ(f.changes, std::vector<std::string>{c.text}) << "one notification per frame of typing: " << c.typed;
  }
}

TEST(InputField, TextSetByCodePassesTheSameRulesAndNotifiesOncePerChange) {
  FieldFixture f;
  f.field->SetContentType(CT::IntegerNumber);
  f.field->SetTextUtf8("12ab3");
  EXPECT_EQ(f.field->textUtf8(), "123");
  // The same text again is no change, and SetTextWithoutNotify below stays silent as well, so only
  // the first "123" is recorded.
  f.field->SetTextUtf8("123");
  f.field->SetTextWithoutNotify(u"45");
  EXPECT_EQ(f.changes, std::vector<std::string>{"123"});
  EXPECT_EQ(f.shown(), "45");
  // The placeholder is switched off as a component while there is text, even when that text was
  // set without a notification.
  EXPECT_FALSE(f.hint->enabled());
  f.field->SetContentType(CT::Standard);
  f.field->SetTextUtf8("line\none");  // single line
  EXPECT_EQ(f.field->textUtf8(), "lineone");
  f.field->SetLineType(InputField::LineType::MultiLineNewline);
  f.field->SetTextUtf8("two\nlines");
  EXPECT_EQ(f.field->textUtf8(), "two\nlines");
  // Changing the type filters the text already there: the newline goes and "two\nlines" becomes
  // "twolines".
  f.field->SetContentType(CT::Alphanumeric);  // single line again, and the rules re-applied
  EXPECT_EQ(f.field->textUtf8(), "twolines");
  EXPECT_EQ(f.field->lineType(), InputField::LineType::SingleLine);
  f.field->SetText(u"");
  EXPECT_TRUE(f.hint->enabled()) << "the placeholder shows while the text is empty";
}

TEST(InputField, CharacterLimitCountsUtf16UnitsAndRefusesAPairThatDoesNotFit) {
  FieldFixture f;
  f.field->SetCharacterLimit(3);
  f.field->ActivateInputField();
  f.loop.Step(1.0f / 30);
  f.Type("ab\xF0\x9F\x98\x80" "cd");  // the pair needs two units, one is left: refused, "c" fits
  EXPECT_EQ(f.field->textUtf8(), "abc");
  f.field->SetCharacterLimit(-1);  // refused (logged)
  EXPECT_EQ(f.field->characterLimit(), 3);
  f.changes.clear();
  f.field->SetCharacterLimit(2);  // re-applied to the text
  EXPECT_EQ(f.field->textUtf8(), "ab");
  EXPECT_EQ(f.changes, std::vector<std::string>{"ab"});
  // Zero means no limit, so the two pairs set next, four units in all, are kept whole.
  f.field->SetCharacterLimit(0);
  f.field->SetTextUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
  // Three units would end in the middle of the second pair, so that pair is dropped whole and two
  // units remain.
  f.field->SetCharacterLimit(3);  // truncation never splits a pair
  EXPECT_EQ(f.field->text(), u"\U0001F600");
}

TEST(InputField, CaretCountsUtf16UnitsAndStepsOverSurrogatePairsWhole) {
  FieldFixture f;
  f.field->SetText(u"a\U0001F600b");  // a, high, low, b
  f.field->ActivateInputField();
  // Activation puts the caret at the end. The text has three characters but four units, and the
  // caret counts units.
  EXPECT_EQ(f.field->caretPosition(), 4);
  f.loop.Step(1.0f / 30);
  f.Key(KeyCode::LeftArrow);
  EXPECT_EQ(f.field->caretPosition(), 3);
  f.Key(KeyCode::LeftArrow);
  EXPECT_EQ(f.field->caretPosition(), 1) << "one step over the pair";
  f.Key(KeyCode::RightArrow);
  EXPECT_EQ(f.field->caretPosition(), 3);
  f.field->SetCaretPosition(2);
  EXPECT_EQ(f.field->caretPosition(), 3) << "a position inside a pair moves behind it";
  // The caret stands at 3, behind the pair, so units 1 and 2 both go and it ends at 1.
  f.Type("\b");
  EXPECT_EQ(f.field->text(), u"ab") << "backspace deletes the whole pair";
  EXPECT_EQ(f.field->caretPosition(), 1);
  f.Type("\xF0\x9F\x98\x81x");
  EXPECT_EQ(f.field->text(), u"a\U0001F601xb");
  // From 1, two units for the pair and one for the x lead to 4.
  EXPECT_EQ(f.field->caretPosition(), 4);
  f.Key(KeyCode::Home);
  f.Key(KeyCode::Delete);
  EXPECT_EQ(f.field->text(), u"\U0001F601xb");
  f.field->SetSelectionAnchorPosition(0);
  // Anchor 0 and focus 2 select exactly the leading pair, which the typed z then replaces.
  f.field->SetSelectionFocusPosition(2);
  f.Type("z");  // replaces the selection
  EXPECT_EQ(f.field->text(), u"zxb");
  // A position past the end is pulled back to the text's length, here 3.
  f.field->SetCaretPosition(99);
  EXPECT_EQ(f.field->caretPosition(), 3);
}

TEST(InputField, AClickFocusesAndReturnEndsTheEditWithItsText) {
  FieldFixture f;
  f.Touch(0, 50, 20, TouchPhase::Began);
  // Injected between the two Touch calls, so it is read in the frame that runs the release and
  // gives the field its focus.
  Input::InjectString("early");  // typed in the frame of the click: not the field's
  f.Touch(0, 50, 20, TouchPhase::Ended);
  ASSERT_TRUE(f.field->isFocused());
  EXPECT_EQ(f.field->text(), u"");
  // The newline ends the edit in the middle of the batch, and the characters after it in the same
  // frame are dropped.
  f.Type("hi\nignored");
  EXPECT_FALSE(f.field->isFocused());
  EXPECT_EQ(f.field->textUtf8(), "hi");
  EXPECT_EQ(f.changes, std::vector<std::string>{"hi"});
  EXPECT_EQ(f.ends, std::vector<std::string>{"hi"});
  EXPECT_FALSE(f.field->wasCanceled());
  f.Type("more");
  EXPECT_EQ(f.field->textUtf8(), "hi") << "no typing without focus";
}

TEST(InputField, APressElsewhereEndsTheEditAndEscapePutsTheTextBack) {
  FieldFixture f;
  f.Tap(50, 20);
  f.Type("abc");
  // Well outside the field's 300 x 40, where nothing can be hit.
  f.Tap(600, 600);  // on nothing: the selection goes, and with it the focus
  EXPECT_FALSE(f.field->isFocused());
  EXPECT_EQ(f.ends, std::vector<std::string>{"abc"});

  f.Tap(50, 20);
  f.Type("def");
  f.changes.clear();
  // Brings back the text the edit began with, "abc". That differs from the "abcdef" typed so far,
  // so a change is reported before the end of the edit.
  f.Key(KeyCode::Escape);
  EXPECT_FALSE(f.field->isFocused());
  EXPECT_TRUE(f.field->wasCanceled());
  EXPECT_EQ(f.field->textUtf8(), "abc");
  EXPECT_EQ(f.changes, std::vector<std::string>{"abc"});
  EXPECT_EQ(f.ends, (std::vector<std::string>{"abc", "abc"}));

  f.Tap(50, 20);
  f.field->gameObject()->SetActive(false);  // disabling ends it too
  EXPECT_EQ(f.ends.size(), 3u);
}

TEST(InputField, MultiLineFieldsTakeNewlinesOrSubmit) {
  FieldFixture f;
  f.field->SetLineType(InputField::LineType::MultiLineNewline);
  f.field->ActivateInputField();
  f.loop.Step(1.0f / 30);
  // A carriage return followed by a newline counts as one line break.
  f.Type("a\r\nb\nc");
  EXPECT_EQ(f.field->textUtf8(), "a\nb\nc");
  f.Key(KeyCode::Return);
  EXPECT_TRUE(f.field->isFocused()) << "return is a newline here";
  f.field->SetLineType(InputField::LineType::MultiLineSubmit);
  // The same key now submits. The reported text has no extra line, because the key alone adds
  // none: newlines come in as typed characters.
  f.Key(KeyCode::Return);
  EXPECT_FALSE(f.field->isFocused());
  EXPECT_EQ(f.ends, std::vector<std::string>{"a\nb\nc"});
}

TEST(InputField, ReadOnlyAndNonInteractableFieldsChangeNothing) {
  FieldFixture f;
  f.field->SetText(u"fixed");
  f.changes.clear();
  f.field->SetReadOnly(true);
  f.Tap(50, 20);
  ASSERT_TRUE(f.field->isFocused());
  // Neither new characters nor backspaces may alter the text or raise a notification.
  f.Type("x\b\b");
  f.Key(KeyCode::Delete);
  f.Key(KeyCode::Home);
  EXPECT_EQ(f.field->textUtf8(), "fixed");
  EXPECT_EQ(f.field->caretPosition(), 0) << "the caret still moves";
  EXPECT_TRUE(f.changes.empty());
  // Ends the focus by hand, so that the next tap tests only the field that is not interactable.
  f.field->DeactivateInputField();
  f.field->SetInteractable(false);
  f.Tap(50, 20);
  EXPECT_FALSE(f.field->isFocused());
}

}  // namespace
}  // namespace engine
