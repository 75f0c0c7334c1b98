// Dropdown: a choice among options, shown in a caption; a click opens the list of options built from a
// template, a click on one chooses it.
//
//   dd->SetTemplate(list_rt);  dd->SetCaptionText(caption);  dd->SetItemText(item_label);
//   dd->AddOptions({"Low", "Medium", "High"});
//   dd->onValueChanged.Add([](int index) { ... });   // scripts: dd.onValueChanged:Add(f)
//   dd->SetValue(2);                                  // notifies once; SetValueWithoutNotify does not
//
// value is the chosen option's index (0 with no options). Setting an index outside the options is refused
// (logged; scripts get an error); setting the same value again notifies nothing. Options replaced or
// cleared bring the value back into range (ClearOptions: 0) silently. The caption shows the chosen
// option: captionText its text, captionImage its sprite (disabled without one); RefreshShownValue shows
// it again after options were changed in place.
// The list (Show, or a left click on an active, interactable dropdown): the template (it holds a Toggle,
// the item, whose object is copied for each option; the dropdown deactivates it when it wakes) is copied as "Dropdown
// List" beside the template and activated; it gets a Canvas that sorts over the rest (its own sorting
// order when the template has a canvas, else 30000) and a GraphicRaycaster. For option i the item's
// object is copied beside the item as "Item i: <text>", moved down by i item heights (the item's parent
// grows by as much), its itemText and itemImage (references into the template, found at the same place
// in the copy) show the option, its toggle is on for the chosen one; the item itself is deactivated.
// Behind the list a full-screen "Blocker" (an invisible image with a button, in a canvas sorted just
// below the list's, under the root canvas) takes every press outside the list. A click on an item
// chooses it (notifying when that changes the value) and closes the list; a click on the blocker
// closes it. Hide (also on disable) destroys the list and the blocker at the end of the frame; they take
// no input from the moment they are hidden. A template that is missing or holds no Toggle opens nothing
// (logged). Events of copies start empty.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/gui/image.h"
#include "engine/gui/selectable.h"
#include "engine/gui/text.h"
#include "engine/render/sprite.h"

namespace engine {

class Dropdown : public Selectable, public PointerClickHandler {
 public:
  struct OptionData {
    std::string text;  // UTF-8
    std::shared_ptr<Sprite> image;
  };

  Dropdown() = default;
  Dropdown(const Dropdown& other);

  RectTransform* templateRect() const { return template_.Get(); }
  void SetTemplate(RectTransform* t) { template_ = t; }
  Text* captionText() const { return caption_text_.Get(); }
  void SetCaptionText(Text* t);
  Image* captionImage() const { return caption_image_.Get(); }
  void SetCaptionImage(Image* i);
  Text* itemText() const { return item_text_.Get(); }
  void SetItemText(Text* t) { item_text_ = t; }
  Image* itemImage() const { return item_image_.Get(); }
  void SetItemImage(Image* i) { item_image_ = i; }

  const std::vector<OptionData>& options() const { return options_; }
  void SetOptions(std::vector<OptionData> options);
  void AddOptions(const std::vector<OptionData>& options);
  void AddOptions(const std::vector<std::string>& texts);
  void AddOptions(const std::vector<std::shared_ptr<Sprite>>& images);
  void ClearOptions();

  int value() const { return value_; }
  // False (logged) when the index is outside the options (0 is always accepted with no options).
  bool SetValue(int v) { return Set(v, true); }
  bool SetValueWithoutNotify(int v) { return Set(v, false); }
  // The designer's value: any index >= 0, brought into range once the dropdown wakes.
  void SetStoredValue(int v);
  void RefreshShownValue();

  bool IsExpanded() const { return static_cast<bool>(list_); }
  void Show();
  void Hide();
  // The open list and blocker (null when closed).
  GameObject* list() const { return list_.Get(); }
  GameObject* blocker() const { return blocker_.Get(); }

  Event<int> onValueChanged;

  void OnPointerClick(PointerEventData& e) override;
  void Awake() override { HideTemplate(); }
  void OnEnable() override;
  void OnDisable() override;
  void OnCloned(const CloneMap& map) override;

 private:
  bool Set(int v, bool notify);
  void HideTemplate();
  void ClampValue();
  void ChooseItem(int index);
  GameObject* MakeBlocker(int sortingOrder);

  Ref<RectTransform> template_;
  Ref<Text> caption_text_, item_text_;
  Ref<Image> caption_image_, item_image_;
  std::vector<OptionData> options_;
  int value_ = 0;
  Ref<GameObject> list_, blocker_;
  bool choosing_ = false;
};

}  // namespace engine
