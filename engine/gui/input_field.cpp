/*
 * Holds an editable UTF-16 text with caret and selection, filters what enters it and shows it
 * through a text component and a placeholder. Whole texts pass through Set and Sanitize; typed
 * characters pass from Update to Insert; both ask Validate about single characters. Insert,
 * Backspace and ForwardDelete change just the text and positions, and Update refreshes the label
 * and notifies once afterwards. Positions count UTF-16 units and are kept off the middle of
 * surrogate pairs. Listeners may destroy or unfocus the field, so state is settled before they are
 * called.
 */
#include "engine/gui/input_field.h"

#include <algorithm>

#include "engine/core/debug.h"
#include "engine/core/input.h"
#include "engine/core/time.h"
#include "engine/core/utf16.h"
#include "engine/gui/text.h"

namespace engine {
namespace {

// A character outside the basic plane is stored as a high unit followed by a low one: U+1F600 is
// D83D DE00.
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsControl(char16_t c) { return c < 0x20 || c == 0x7F; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
// Letters of ASCII and Latin-1 (the multiplication and division signs are not).
bool IsUpper(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }
bool IsLower(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7); }
bool IsLetter(char16_t c) { return IsUpper(c) || IsLower(c); }
// Maps within ASCII and Latin-1, where capitals lie 32 below: e with acute, 0xE9, becomes 0xC9.
char16_t ToUpper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  return c;  // sharp s and y with diaeresis have no Latin-1 capital
}
char16_t ToLower(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 0x20);
  return c;
}
bool Has(const std::u16string& s, char16_t c) { return s.find(c) != std::u16string::npos; }
bool SpaceOrApostrophe(char16_t c) { return c == u' ' || c == u'\''; }

// The dot and the at sign are missing here because Validate gives each a rule of its own.
constexpr std::u16string_view kEmailSpecials = u"!#$%&'*+-/=?^_`{|}~";

}  // namespace

// Focus, caret, selection and the text saved for Escape are not taken from the source, as they
// belong to its running edit.
InputField::InputField(const InputField& o)
    : Selectable(o),
      PointerClickHandler(o),
      text_component_(o.text_component_),
      placeholder_(o.placeholder_),
      text_(o.text_),
      limit_(o.limit_),
      content_type_(o.content_type_),
      line_type_(o.line_type_),
      input_type_(o.input_type_),
      validation_(o.validation_),
      read_only_(o.read_only_),
      asterisk_(o.asterisk_) {}

void InputField::OnCloned(const CloneMap& map) {
  Selectable::OnCloned(map);
  // The copy still refers to the source's label and placeholder; without the remap, typing in the
  // clone would write to the original's label.
  text_component_ = map.Remap(text_component_);
  placeholder_ = map.Remap(placeholder_);
}

void InputField::SetTextComponent(Text* t) {
  text_component_ = t;
  UpdateLabel();
}

void InputField::SetPlaceholder(Graphic* g) {
  placeholder_ = g;
  UpdateLabel();
}

// Offsets in this string do not match caret positions: e with acute is two bytes here but one unit
// in text_.
std::string InputField::textUtf8() const { return Utf16ToUtf8(text_); }
void InputField::SetTextUtf8(std::string_view t) { SetText(Utf8ToUtf16(t)); }

void InputField::SetCharacterLimit(int v) {
  if (v < 0) {
    Debug::LogError("InputField.characterLimit: " + std::to_string(v) + " refused; it must be >= 0 (0: no limit)");
    return;
  }
  if (v == limit_) return;
  // Lowering the limit cuts a text that is now too long and notifies through Reapply.
  limit_ = v;
  Reapply();
}

void InputField::SetContentType(ContentType t) {
  // Writes the fields directly, because the setters for input type and validation would turn the
  // content type into Custom.
  content_type_ = t;
  switch (t) {
    case ContentType::Standard: input_type_ = InputType::Standard; validation_ = CharacterValidation::None; break;
    case ContentType::Autocorrected: input_type_ = InputType::AutoCorrect; validation_ = CharacterValidation::None; break;
    case ContentType::IntegerNumber: validation_ = CharacterValidation::Integer; break;
    case ContentType::DecimalNumber: validation_ = CharacterValidation::Decimal; break;
    case ContentType::Alphanumeric: validation_ = CharacterValidation::Alphanumeric; break;
    case ContentType::Name: validation_ = CharacterValidation::Name; break;
    case ContentType::EmailAddress: validation_ = CharacterValidation::EmailAddress; break;
    case ContentType::Password: input_type_ = InputType::Password; validation_ = CharacterValidation::None; break;
    case ContentType::Pin: input_type_ = InputType::Password; validation_ = CharacterValidation::Integer; break;
    case ContentType::Custom: break;
  }
  if (t != ContentType::Standard && t != ContentType::Autocorrected && t != ContentType::Custom) {
    line_type_ = LineType::SingleLine;
    // Clears the masking left by an earlier Password or Pin, for example when changing to
    // IntegerNumber.
    if (t != ContentType::Password && t != ContentType::Pin) input_type_ = InputType::Standard;
  }
  Reapply();
  // Needed besides Reapply, which does nothing when the text passes unchanged, although the
  // masking may have switched.
  UpdateLabel();
}

void InputField::SetLineType(LineType t) {
  line_type_ = t;
  // Standard and Autocorrected leave the line type free; the other types fix it, so a change by
  // hand makes them Custom.
  if (content_type_ != ContentType::Standard && content_type_ != ContentType::Autocorrected) {
    content_type_ = ContentType::Custom;
  }
  Reapply();
}

void InputField::SetInputType(InputType t) {
  input_type_ = t;
  content_type_ = ContentType::Custom;
  UpdateLabel();
}

void InputField::SetCharacterValidation(CharacterValidation v) {
  validation_ = v;
  content_type_ = ContentType::Custom;
  Reapply();
}

void InputField::SetAsteriskChar(char16_t c) {
  // The character is repeated once per hidden character, and repeated halves of a pair would not
  // be valid UTF-16.
  if (IsControl(c) || IsHigh(c) || IsLow(c)) {
    Debug::LogError("InputField.asteriskChar: a control character or half of a surrogate pair is refused");
    return;
  }
  asterisk_ = c;
  UpdateLabel();
}

// --- positions ---

int InputField::Snap(int pos) const {
  // Clamps to the text, then moves a position inside a pair to behind it. With a letter, a pair
  // and a letter (4 units), 2 becomes 3 and 9 becomes 4.
  const int n = static_cast<int>(text_.size());
  pos = pos < 0 ? 0 : pos > n ? n : pos;
  if (pos > 0 && pos < n && IsHigh(text_[pos - 1]) && IsLow(text_[pos])) ++pos;
  return pos;
}

int InputField::PrevChar(int pos) const {
  if (pos <= 0) return 0;
  --pos;
  if (pos > 0 && IsLow(text_[pos]) && IsHigh(text_[pos - 1])) --pos;
  return pos;
}

int InputField::NextChar(int pos) const {
  const int n = static_cast<int>(text_.size());
  if (pos >= n) return n;
  ++pos;
  if (pos < n && IsLow(text_[pos]) && IsHigh(text_[pos - 1])) ++pos;
  return pos;
}

// Equal anchor and focus mean that nothing is selected.
void InputField::SetCaretPosition(int pos) { anchor_pos_ = focus_pos_ = Snap(pos); }
void InputField::SetSelectionAnchorPosition(int pos) { anchor_pos_ = Snap(pos); }
void InputField::SetSelectionFocusPosition(int pos) { focus_pos_ = Snap(pos); }

// --- rules ---

char16_t InputField::Validate(const std::u16string& text, size_t pos, char16_t ch, bool present) const {
  // Judges ch as if inserted at pos into text, which does not hold it yet; present says whether
  // text already has the same character. A result of 0 refuses it, and another result is what to
  // insert, possibly in changed case. prev and next are the neighbours it would get, 0 at either
  // end.
  const char16_t prev = pos > 0 ? text[pos - 1] : 0;
  const char16_t next = pos < text.size() ? text[pos] : 0;
  switch (validation_) {
    case CharacterValidation::None:
      return ch;
    case CharacterValidation::Integer:
    case CharacterValidation::Decimal:
      if (pos == 0 && !text.empty() && text[0] == u'-') return 0;  // nothing in front of the sign
      if (IsDigit(ch)) return ch;
      if (ch == u'-' && pos == 0) return ch;  // a sign can only be at the start, which holds none
      // Each character is judged alone, so unfinished input such as "-" or "." is accepted while
      // typing.
      if (ch == u'.' && validation_ == CharacterValidation::Decimal && !present) return ch;
      return 0;
    case CharacterValidation::Alphanumeric:
      return IsAsciiLetter(ch) || IsDigit(ch) ? ch : 0;
    case CharacterValidation::Name:
      if (IsLetter(ch)) {
        // Capitalises word starts and lowers capitals inside words, but keeps either case after an
        // apostrophe: typing o'NEIL gives O'Neil.
        if (IsLower(ch) && (pos == 0 || prev == u' ')) return ToUpper(ch);
        if (IsUpper(ch) && pos > 0 && prev != u' ' && prev != u'\'') return ToLower(ch);
        return ch;
      }
      if (SpaceOrApostrophe(ch)) {
        // Spaces and apostrophes may not touch each other. A text holds one apostrophe at most and
        // does not start with a space, while a trailing space passes because the next word may
        // follow.
        if (SpaceOrApostrophe(prev) || SpaceOrApostrophe(next)) return 0;
        if (ch == u'\'') return present ? 0 : ch;
        return pos == 0 ? 0 : ch;
      }
      return 0;
    case CharacterValidation::EmailAddress:
      if (IsAsciiLetter(ch) || IsDigit(ch)) return ch;
      if (ch == u'@') return present ? 0 : ch;
      if (kEmailSpecials.find(ch) != std::u16string_view::npos) return ch;
      if (ch == u'.') return prev != u'.' && next != u'.' ? ch : 0;
      return 0;
  }
  return 0;
}

std::u16string InputField::Sanitize(std::u16string_view t) const {
  // Each character is checked against what was kept so far, not against the input: Integer turns
  // "12a-3" into "123", Decimal turns "1.2.3" into "1.23".
  std::u16string out;
  out.reserve(t.size());
  // Spares a search of out for each character; the rules that use present ask about these three
  // alone.
  bool seen[3] = {};  // '.', '@', '\'' already in `out` (each may appear once under some rules)
  auto slot = [](char16_t c) { return c == u'.' ? 0 : c == u'@' ? 1 : c == u'\'' ? 2 : -1; };
  for (size_t i = 0; i < t.size();) {
    const size_t n = IsHigh(t[i]) && i + 1 < t.size() && IsLow(t[i + 1]) ? 2 : 1;
    char16_t c = t[i];
    const size_t at = i;
    i += n;
    if (c == u'\n' || c == u'\r') {
      if (!multiLine()) continue;
    } else if (IsControl(c)) {
      continue;
    }
    // Line breaks kept above are tested here too, and each rule other than None refuses them.
    if (validation_ != CharacterValidation::None) {
      if (n == 2) continue;
      const int k = slot(c);
      c = Validate(out, out.size(), c, k >= 0 && seen[k]);
      if (!c) continue;
    }
    // The limit counts UTF-16 units, and a pair goes in whole or not at all: with limit 3, two
    // letters and a pair give the two letters. Stopping here keeps later, shorter characters from
    // moving up.
    if (limit_ > 0 && out.size() + n > static_cast<size_t>(limit_)) break;
    if (n == 2) {
      out.append(t.substr(at, 2));
    } else {
      if (const int k = slot(c); k >= 0) seen[k] = true;
      out.push_back(c);
    }
  }
  return out;
}

void InputField::Set(std::u16string_view t, bool notify) {
  std::u16string s = Sanitize(t);
  // Compared after filtering, so a text that differs only in refused characters causes no
  // notification.
  if (s == text_) return;
  text_ = std::move(s);
  // The new text may be shorter or have pairs elsewhere, so old positions must be fitted to it
  // before a listener sees them.
  anchor_pos_ = Snap(anchor_pos_);
  focus_pos_ = Snap(focus_pos_);
  UpdateLabel();
  if (notify) SendValueChanged();
}

void InputField::Reapply() { Set(std::u16string(text_), true); }

// --- editing ---

bool InputField::DeleteSelection() {
  // False tells Backspace and ForwardDelete to remove a single character instead.
  if (anchor_pos_ == focus_pos_) return false;
  const int lo = std::min(anchor_pos_, focus_pos_), hi = std::max(anchor_pos_, focus_pos_);
  text_.erase(static_cast<size_t>(lo), static_cast<size_t>(hi - lo));
  anchor_pos_ = focus_pos_ = lo;
  return true;
}

bool InputField::Insert(std::u16string_view ch) {
  if (read_only_ || ch.empty()) return false;
  const int lo = std::min(anchor_pos_, focus_pos_), hi = std::max(anchor_pos_, focus_pos_);
  // Works on a copy without the selection, so a refused character leaves both text and selection
  // as they were. Limit and rules see the text after replacement: with limit 5, typing over three
  // selected letters of "hello" passes, as 2 + 1 fits.
  std::u16string rest = text_;
  rest.erase(static_cast<size_t>(lo), static_cast<size_t>(hi - lo));
  char16_t c = ch[0];
  if (ch.size() == 1) {
    const bool newline = c == u'\n' && line_type_ == LineType::MultiLineNewline;
    // Only the multi-line newline mode lets a line break in; other control characters and lone
    // surrogates are refused.
    if (!newline && (IsControl(c) || IsHigh(c) || IsLow(c))) return false;
    if (validation_ != CharacterValidation::None && !(c = Validate(rest, static_cast<size_t>(lo), c, Has(rest, c)))) return false;
  } else if (validation_ != CharacterValidation::None) {
    return false;  // the rules other than None take no character outside the basic plane
  }
  if (limit_ > 0 && rest.size() + ch.size() > static_cast<size_t>(limit_)) return false;
  if (ch.size() == 1) {
    rest.insert(rest.begin() + lo, c);
  } else {
    rest.insert(static_cast<size_t>(lo), ch);
  }
  text_ = std::move(rest);
  anchor_pos_ = focus_pos_ = lo + static_cast<int>(ch.size());
  return true;
}

void InputField::Backspace() {
  if (DeleteSelection()) return;
  // PrevChar steps over a whole pair, so one press removes both units; at the start it returns the
  // same position and nothing happens.
  const int from = PrevChar(focus_pos_);
  if (from == focus_pos_) return;
  text_.erase(static_cast<size_t>(from), static_cast<size_t>(focus_pos_ - from));
  anchor_pos_ = focus_pos_ = from;
}

void InputField::ForwardDelete() {
  if (DeleteSelection()) return;
  const int to = NextChar(focus_pos_);
  // The caret stays where it is. At the end of the text the count is 0 and nothing is erased.
  text_.erase(static_cast<size_t>(focus_pos_), static_cast<size_t>(to - focus_pos_));
}

void InputField::ActivateInputField() {
  if (focused_ || !isActiveAndEnabled() || !IsInteractable()) return;
  // Set before the selection changes below, so a call that comes back here from it returns at
  // once.
  focused_ = true;
  was_canceled_ = false;
  original_ = text_;
  anchor_pos_ = focus_pos_ = static_cast<int>(text_.size());
  activated_frame_ = Time::frameCount();
  // Update ends the edit when another object is selected, so the field has to be the selected one.
  if (EventSystem* es = EventSystem::current(); es && es->currentSelectedGameObject() != gameObject()) {
    es->SetSelectedGameObject(gameObject());
  }
  UpdateLabel();
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  // Cleared first, so a listener of onEndEdit that calls this again returns at once and the event
  // fires once per edit.
  focused_ = false;
  anchor_pos_ = focus_pos_;
  UpdateLabel();
  onEndEdit.Invoke(textUtf8());
}

void InputField::OnPointerClick(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  ActivateInputField();
}

void InputField::OnDisable() {
  Selectable::OnDisable();
  // Disabling a focused field ends its edit and still reports it through onEndEdit; the text is
  // kept.
  DeactivateInputField();
}

void InputField::Update() {
  if (!focused_) return;
  if (EventSystem* es = EventSystem::current(); es && es->currentSelectedGameObject() != gameObject()) {
    DeactivateInputField();
    return;
  }
  // What was typed before the click that focused the field is not the field's.
  if (activated_frame_ == Time::frameCount() || !IsInteractable()) return;
  // Tells after a notification whether the field still exists; members must not be touched if it
  // does not.
  const Ref<InputField> self(this);
  const std::u16string before = text_;
  // Compares with the text at the start of the frame, so several keys give one notification, and a
  // letter typed and erased in the same frame gives none.
  auto flush = [&] {
    if (text_ != before) {
      UpdateLabel();
      SendValueChanged();
    }
  };
  const std::u16string typed = Utf8ToUtf16(Input::inputString());
  for (size_t i = 0; i < typed.size();) {
    const size_t n = IsHigh(typed[i]) && i + 1 < typed.size() && IsLow(typed[i + 1]) ? 2 : 1;
    const std::u16string_view ch(typed.data() + i, n);
    i += n;
    if (ch[0] == u'\b') {
      if (!read_only_) Backspace();
    } else if (ch[0] == u'\n' || ch[0] == u'\r') {
      if (ch[0] == u'\r' && i < typed.size() && typed[i] == u'\n') ++i;  // one return
      if (line_type_ == LineType::MultiLineNewline) {
        Insert(u"\n");
      } else {
        // The value change is reported before the end of the edit. Whatever was typed after the
        // return is dropped.
        flush();
        if (self) DeactivateInputField();
        return;
      }
    } else {
      Insert(ch);
    }
  }
  if (Input::GetKeyDown(KeyCode::Delete) && !read_only_) ForwardDelete();
  flush();
  // A listener called by flush may have destroyed the field or ended the edit.
  if (!self || !focused_) return;
  if (Input::GetKeyDown(KeyCode::Escape)) {
    // Set before the notifications, so listeners of the restored text and of onEndEdit can already
    // tell a cancel from a submit.
    was_canceled_ = true;
    if (text_ != original_) {
      text_ = original_;
      anchor_pos_ = focus_pos_ = Snap(focus_pos_);
      UpdateLabel();
      SendValueChanged();
    }
    if (self) DeactivateInputField();
    return;
  }
  // A typed line break has already left the method above, so this catches a Return key that came
  // without a character.
  if (Input::GetKeyDown(KeyCode::Return) && line_type_ != LineType::MultiLineNewline) {
    DeactivateInputField();
    return;
  }
  // With a selection, the arrows go to its edge instead of moving by a character: for 2..5, left
  // gives 2 and right gives 5.
  if (Input::GetKeyDown(KeyCode::LeftArrow)) SetCaretPosition(anchor_pos_ != focus_pos_ ? std::min(anchor_pos_, focus_pos_) : PrevChar(focus_pos_));
  if (Input::GetKeyDown(KeyCode::RightArrow)) SetCaretPosition(anchor_pos_ != focus_pos_ ? std::max(anchor_pos_, focus_pos_) : NextChar(focus_pos_));
  if (Input::GetKeyDown(KeyCode::Home)) SetCaretPosition(0);
  if (Input::GetKeyDown(KeyCode::End)) SetCaretPosition(static_cast<int>(text_.size()));
}

void InputField::UpdateLabel() {
  if (Text* t = text_component_.Get()) {
    if (input_type_ == InputType::Password) {
      // Counts characters, not units, so a pair shows as one asterisk: a letter and a pair are 3
      // units but 2 asterisks.
      size_t chars = 0;
      for (size_t i = 0; i < text_.size(); ++i) {
        if (!(IsLow(text_[i]) && i > 0 && IsHigh(text_[i - 1]))) ++chars;
      }
      t->SetText(std::u16string(chars, asterisk_));
    } else {
      t->SetText(text_);
    }
  }
  // Depends on the text alone, so the placeholder stays visible in a focused field until something
  // is entered.
  if (Graphic* p = placeholder_.Get()) p->SetEnabled(text_.empty());
}

}  // namespace engine
