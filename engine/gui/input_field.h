// InputField: a text the player edits, shown by a Text component, with a placeholder while it is empty.
//
//   field->SetTextComponent(label);  field->SetPlaceholder(hint);
//   field->SetContentType(engine::InputField::ContentType::IntegerNumber);
//   field->onEndEdit.Add([](const std::string& text) { ... });    // scripts: field.onEndEdit:Add(f)
//
// Focus: a click (left button) on an active, interactable field starts the edit (ActivateInputField does
// it from code and selects the field in the event system); the caret goes to the end. The edit ends
// (onEndEdit(text), also when cancelled) on return in a single-line or multi-line-submit field, on escape
// (which first puts back the text the edit began with), when the event system's selected object becomes
// another one or none (a press elsewhere), when the field is disabled, and by DeactivateInputField.
// Typing: while focused, each frame reads Input::inputString() (UTF-8): '\b' deletes the character before
// the caret (or the selection), '\n' / '\r' is a return (a newline in a multi-line-newline field), other
// control characters are dropped; then the keys: Escape, Return (submit as above), Delete (the character
// after the caret), Left/Right arrows (one character), Home, End. A read-only field takes focus and moves
// its caret but changes nothing. Typed characters replace the selection.
// Positions (caretPosition, selectionAnchorPosition, selectionFocusPosition) count UTF-16 units, from 0 to
// the text's length; a position between the two units of a surrogate pair moves behind the pair, so a
// pair is inserted, deleted and stepped over as one character.
// Rules a character must pass to be inserted, by characterValidation (set by contentType):
//   None          anything but control characters;
//   Integer       digits, and '-' at the start when there is none; nothing goes in front of a '-';
//   Decimal       as Integer, and one '.';
//   Alphanumeric  ASCII letters and digits;
//   Name          letters (ASCII and Latin-1), upper case at the start and after a space, lower case
//                 elsewhere (after an apostrophe as typed); one apostrophe; a space not at the start; no
//                 space or apostrophe next to another space or apostrophe;
//   EmailAddress  ASCII letters and digits, one '@', the characters !#$%&'*+-/=?^_`{|}~, and '.' not next
//                 to another '.'.
// characterLimit (0: none; negative refused, logged) counts UTF-16 units; a pair that does not fit is
// refused whole. contentType picks the validation, lineType and inputType as interface programmers know
// them (every type but Standard and Autocorrected is single-line; Password and Pin show one asteriskChar
// per character); setting lineType, inputType or characterValidation by hand makes it Custom.
// Text set by code (SetText, the designer's "text") passes the same rules (a single-line field drops
// '\r' and '\n'), so a field never holds what the player could not type; changing the limit, the content
// type or the line type re-applies them to the text.
// onValueChanged(text): once for each change of the text: per frame of typing (the text at the end of the
// frame's input), per SetText, per rule re-applied; SetTextWithoutNotify changes it silently. Events carry
// UTF-8. Events of copies start empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/event.h"
#include "engine/gui/selectable.h"
#include "engine/gui/text.h"

namespace engine {

class InputField : public Selectable, public PointerClickHandler {
 public:
  enum class ContentType : int32_t {
    Standard = 0, Autocorrected = 1, IntegerNumber = 2, DecimalNumber = 3, Alphanumeric = 4, Name = 5,
    EmailAddress = 6, Password = 7, Pin = 8, Custom = 9
  };
  enum class LineType : int32_t { SingleLine = 0, MultiLineSubmit = 1, MultiLineNewline = 2 };
  enum class InputType : int32_t { Standard = 0, AutoCorrect = 1, Password = 2 };
  enum class CharacterValidation : int32_t {
    None = 0, Integer = 1, Decimal = 2, Alphanumeric = 3, Name = 4, EmailAddress = 5
  };

  InputField() = default;
  InputField(const InputField& other);

  Text* textComponent() const { return text_component_.Get(); }
  void SetTextComponent(Text* t);
  Graphic* placeholder() const { return placeholder_.Get(); }
  void SetPlaceholder(Graphic* g);

  const std::u16string& text() const { return text_; }
  std::string textUtf8() const;
  void SetText(std::u16string_view t) { Set(t, true); }
  void SetTextUtf8(std::string_view t);
  void SetTextWithoutNotify(std::u16string_view t) { Set(t, false); }

  int characterLimit() const { return limit_; }
  void SetCharacterLimit(int v);
  ContentType contentType() const { return content_type_; }
  void SetContentType(ContentType t);
  LineType lineType() const { return line_type_; }
  void SetLineType(LineType t);
  InputType inputType() const { return input_type_; }
  void SetInputType(InputType t);
  CharacterValidation characterValidation() const { return validation_; }
  void SetCharacterValidation(CharacterValidation v);
  bool multiLine() const { return line_type_ != LineType::SingleLine; }
  bool readOnly() const { return read_only_; }
  void SetReadOnly(bool v) { read_only_ = v; }
  char16_t asteriskChar() const { return asterisk_; }
  void SetAsteriskChar(char16_t c);

  bool isFocused() const { return focused_; }
  // Whether the last edit ended by escape.
  bool wasCanceled() const { return was_canceled_; }
  int caretPosition() const { return focus_pos_; }
  // Moves the caret and clears the selection (clamped to the text; see the file comment on pairs).
  void SetCaretPosition(int pos);
  int selectionAnchorPosition() const { return anchor_pos_; }
  void SetSelectionAnchorPosition(int pos);
  int selectionFocusPosition() const { return focus_pos_; }
  void SetSelectionFocusPosition(int pos);

  void ActivateInputField();
  void DeactivateInputField();
  // Shows the current text (or its asterisks) in the text component and the placeholder when it is empty.
  void ForceLabelUpdate() { UpdateLabel(); }

  Event<std::string> onValueChanged;
  Event<std::string> onEndEdit;

  void OnPointerClick(PointerEventData& e) override;
  void Update() override;
  void OnEnable() override { UpdateLabel(); }
  void OnDisable() override;
  void OnCloned(const CloneMap& map) override;

 private:
  void Set(std::u16string_view t, bool notify);
  // The text after the line, validation and limit rules, built character by character.
  std::u16string Sanitize(std::u16string_view t) const;
  // The character as inserted at `pos` of `text` (0 when refused); `present`: text already holds ch.
  char16_t Validate(const std::u16string& text, size_t pos, char16_t ch, bool present) const;
  // Inserts one character (one unit, or a pair) at the caret, replacing the selection; false when refused.
  bool Insert(std::u16string_view ch);
  bool DeleteSelection();
  void Backspace();
  void ForwardDelete();
  void Reapply();
  int Snap(int pos) const;
  int PrevChar(int pos) const;
  int NextChar(int pos) const;
  void UpdateLabel();
  void SendValueChanged() { onValueChanged.Invoke(textUtf8()); }

  Ref<Text> text_component_;
  Ref<Graphic> placeholder_;
  std::u16string text_;
  int limit_ = 0;
  ContentType content_type_ = ContentType::Standard;
  LineType line_type_ = LineType::SingleLine;
  InputType input_type_ = InputType::Standard;
  CharacterValidation validation_ = CharacterValidation::None;
  bool read_only_ = false;
  char16_t asterisk_ = u'*';
  bool focused_ = false;
  bool was_canceled_ = false;
  int activated_frame_ = -1;
  std::u16string original_;  // the text when the edit began (escape puts it back)
  int anchor_pos_ = 0, focus_pos_ = 0;
};

}  // namespace engine
