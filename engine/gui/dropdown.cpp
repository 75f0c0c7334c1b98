/*
 * Keeps a chosen index in step with a caption, and builds a temporary list of toggles from a
 * template when opened. Show copies the template, finds the item in the copy by its path of
 * sibling indices, copies that item for each option and puts a blocker behind the list. An item's
 * toggle leads to ChooseItem, which sets the value and then hides the list. The references to the
 * list and the blocker are the open state: Hide clears both, and Show does nothing while the
 * list's is set.
 */
#include "engine/gui/dropdown.h"

#include <algorithm>

#include "engine/core/debug.h"
#include "engine/gui/canvas.h"
#include "engine/gui/image.h"
#include "engine/gui/text.h"
#include "engine/render/sprite.h"

namespace engine {
namespace {

// The blocker sorts one below its list, so a list with this order gets a blocker at 29999.
constexpr int kListSortingOrder = 30000;

// Sibling indices from `root` down to `t`; false when t is not at or below root.
bool PathBelow(const Transform* t, const Transform* root, std::vector<int>* path) {
  // Collected from the bottom up and then reversed: an item that is child 1 of the root's child 0
  // gives {0, 1}. The root itself gives an empty path.
  path->clear();
  for (; t && t != root; t = t->parent()) path->push_back(t->GetSiblingIndex());
  if (t != root) return false;
  std::reverse(path->begin(), path->end());
  return true;
}

// An empty path returns the root; an index past the children returns null.
Transform* Follow(Transform* root, const std::vector<int>& path) {
  for (int i : path) {
    if (!root || i >= root->childCount()) return nullptr;
    root = root->GetChild(i);
  }
  return root;
}

// Finds in a copy the component that matches one in the original. It relies on both having the
// same sibling order, and gives null for a reference outside the original.
template <class T>
T* Counterpart(const Component* original, const Transform* originalRoot, Transform* copyRoot) {
  std::vector<int> path;
  if (!original || !PathBelow(original->transform(), originalRoot, &path)) return nullptr;
  Transform* t = Follow(copyRoot, path);
  return t ? t->gameObject()->GetComponent<T>() : nullptr;
}

// Destroy takes effect later, so the object is deactivated first to stop it at once. Clearing the
// reference lets Show open a new list without waiting for the destruction.
void DropObject(Ref<GameObject>& ref) {
  if (GameObject* go = ref.Get()) {
    go->SetActive(false);
    Object::Destroy(go);
  }
  ref = nullptr;
}

}  // namespace

// The open list, the blocker and the choosing flag are left out, so a copy starts closed even when
// its source is open.
Dropdown::Dropdown(const Dropdown& o)
    : Selectable(o),
      PointerClickHandler(o),
      template_(o.template_),
      caption_text_(o.caption_text_),
      item_text_(o.item_text_),
      caption_image_(o.caption_image_),
      item_image_(o.item_image_),
      options_(o.options_),
      value_(o.value_) {}

void Dropdown::OnCloned(const CloneMap& map) {
  Selectable::OnCloned(map);
  template_ = map.Remap(template_);
  caption_text_ = map.Remap(caption_text_);
  item_text_ = map.Remap(item_text_);
  caption_image_ = map.Remap(caption_image_);
  item_image_ = map.Remap(item_image_);
}

void Dropdown::SetCaptionText(Text* t) {
  caption_text_ = t;
  RefreshShownValue();
}

void Dropdown::SetCaptionImage(Image* i) {
  caption_image_ = i;
  RefreshShownValue();
}

void Dropdown::SetOptions(std::vector<OptionData> options) {
  options_ = std::move(options);
  ClampValue();
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<OptionData>& options) {
  options_.insert(options_.end(), options.begin(), options.end());
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (const auto& t : texts) options_.push_back({t, nullptr});
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::shared_ptr<Sprite>>& images) {
  for (const auto& i : images) options_.push_back({std::string(), i});
  RefreshShownValue();
}

void Dropdown::ClearOptions() {
  options_.clear();
  value_ = 0;
  RefreshShownValue();
}

// With 3 options a value of 4 becomes 2. Negative values need no case here because both ways of
// setting one refuse them.
void Dropdown::ClampValue() {
  const int n = static_cast<int>(options_.size());
  if (value_ >= n) value_ = n > 0 ? n - 1 : 0;
}

bool Dropdown::Set(int v, bool notify) {
  const int n = static_cast<int>(options_.size());
  if (v < 0 || (n == 0 ? v != 0 : v >= n)) {
    Debug::LogError("Dropdown.value: " + std::to_string(v) + " is not an option's index (" +
                    (n == 0 ? std::string("no options: 0") : "0 to " + std::to_string(n - 1)) + ")");
    return false;
  }
  if (v == value_) return true;
  // Stored and shown before the event, so listeners already read the new value and caption.
  value_ = v;
  RefreshShownValue();
  if (notify) onValueChanged.Invoke(value_);
  return true;
}

// Has no upper check because the options may be filled in later; OnEnable clamps the value then.
void Dropdown::SetStoredValue(int v) {
  if (v < 0) {
    Debug::LogError("Dropdown.value: " + std::to_string(v) + " refused; an index is >= 0");
    return;
  }
  value_ = v;
  RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
  const OptionData* o = nullptr;
  // Limits the index for display only: a stored 5 with 3 options shows option 2, and value_ keeps
  // its 5.
  if (!options_.empty()) o = &options_[static_cast<size_t>(std::min(value_, static_cast<int>(options_.size()) - 1))];
  if (Text* t = caption_text_.Get()) t->SetTextUtf8(o ? o->text : std::string());
  if (Image* i = caption_image_.Get()) {
    i->SetSprite(o ? o->image : nullptr);
    i->SetEnabled(o && o->image);
  }
}

void Dropdown::HideTemplate() {
  if (RectTransform* t = template_.Get(); t && t->gameObject()->activeSelf()) t->gameObject()->SetActive(false);
}

void Dropdown::OnEnable() {
  ClampValue();
  RefreshShownValue();
}

void Dropdown::OnDisable() {
  Selectable::OnDisable();
  Hide();
}

void Dropdown::OnPointerClick(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  Show();
}

void Dropdown::Show() {
  if (IsExpanded() || !isActiveAndEnabled() || !IsInteractable()) return;
  RectTransform* tmpl = template_.Get();
  if (!tmpl) {
    Debug::LogError("Dropdown.Show: " + gameObject()->name() + " has no template");
    return;
  }
  Toggle* item = tmpl->gameObject()->GetComponentInChildren<Toggle>(true);
  // The toggle must sit below the template's root, because the items are placed under the toggle's
  // parent, which has to be part of the copied list.
  if (!item || item->gameObject() == tmpl->gameObject()) {
    Debug::LogError("Dropdown.Show: the template " + tmpl->gameObject()->name() + " holds no Toggle below it for the items");
    return;
  }
  // Taken in the template before copying, and followed again in the copy to find the same item.
  std::vector<int> item_path;
  PathBelow(item->transform(), tmpl, &item_path);
  HideTemplate();

  // The copy stays inactive while it is filled in.
  GameObject* list = Object::Instantiate(tmpl->gameObject(), tmpl->parent() ? tmpl->parent() : transform(), false);
  if (!list) return;
  list->SetActive(false);
  list->SetName("Dropdown List");
  // Set before the items are made, so the dropdown counts as expanded while the list is being
  // filled.
  list_ = list;
  Canvas* canvas = list->GetComponent<Canvas>();
  if (!canvas) {
    canvas = list->AddComponent<Canvas>();
    canvas->SetSortingOrder(kListSortingOrder);
  }
  canvas->SetOverrideSorting(true);
  if (!list->GetComponent<GraphicRaycaster>()) list->AddComponent<GraphicRaycaster>();

  Transform* item_t = Follow(list->transform(), item_path);
  GameObject* item_go = item_t->gameObject();
  Transform* holder = item_t->parent();
  auto* item_rt = dynamic_cast<RectTransform*>(item_t);
  const float step = item_rt ? item_rt->rect().height : 0.0f;
  const Ref<Dropdown> self(this);
  for (size_t i = 0; i < options_.size(); ++i) {
    const OptionData& o = options_[i];
    GameObject* g = Object::Instantiate(item_go, holder, false);
    if (!g) continue;
    g->SetName("Item " + std::to_string(i) + ": " + o.text);
    if (auto* rt = dynamic_cast<RectTransform*>(g->transform()); rt && item_rt) {
      // With items 20 high, option 0 stays in place and option 2 moves down by 40.
      rt->SetAnchoredPosition(item_rt->anchoredPosition() - Vector2(0, step * static_cast<float>(i)));
    }
    if (Text* t = Counterpart<Text>(item_text_.Get(), item->transform(), g->transform())) t->SetTextUtf8(o.text);
    if (Image* im = Counterpart<Image>(item_image_.Get(), item->transform(), g->transform())) {
      im->SetSprite(o.image);
      im->SetEnabled(static_cast<bool>(o.image));
    }
    auto* toggle = g->GetComponent<Toggle>();
    if (!toggle) {  // a Toggle type that copies leave out: no item can be chosen
      Object::DestroyImmediate(g);
      continue;
    }
    toggle->SetGroup(nullptr);
    // Set silently and before the listener is added, so building the list cannot choose an option.
    toggle->SetIsOnWithoutNotify(static_cast<int>(i) == value_);
    const int index = static_cast<int>(i);
    // The toggle's new state is ignored: clicking the chosen item switches it off, yet still
    // chooses it and closes the list. The reference is checked in case the dropdown is gone by
    // then.
    toggle->onValueChanged.Add([self, index](bool) {
      if (Dropdown* d = self.Get()) d->ChooseItem(index);
    });
    g->SetActive(true);
  }
  // The holder already has room for one item, so 3 options of height 20 add 40. The list's own
  // root is not resized.
  if (auto* holder_rt = dynamic_cast<RectTransform*>(holder); holder_rt && holder != list->transform() && options_.size() > 1) {
    holder_rt->SetSizeDelta(holder_rt->sizeDelta() + Vector2(0, step * static_cast<float>(options_.size() - 1)));
  }
  // Only now, since every item is copied from this one.
  item_go->SetActive(false);
  blocker_ = MakeBlocker(canvas->sortingOrder() - 1);
  list->SetActive(true);
}

GameObject* Dropdown::MakeBlocker(int sortingOrder) {
  Canvas* root = nullptr;
  for (Transform* t = transform(); t; t = t->parent()) {
    // Each match replaces the one before, so the outermost enabled canvas wins. With none, the
    // list opens without a blocker.
    if (auto* c = t->GetComponent<Canvas>(); c && c->isActiveAndEnabled()) root = c;
  }
  if (!root) return nullptr;
  GameObject* b = GameObject::Create("Blocker", root->transform());
  auto* rt = b->AddComponent<RectTransform>();
  rt->SetAnchorMin(Vector2(0, 0));
  rt->SetAnchorMax(Vector2(1, 1));
  rt->SetSizeDelta(Vector2(0, 0));
  auto* c = b->AddComponent<Canvas>();
  c->SetOverrideSorting(true);
  c->SetSortingOrder(sortingOrder);
  b->AddComponent<GraphicRaycaster>();
  // Invisible, but it gives the raycaster a graphic to hit and so the button its clicks.
  b->AddComponent<Image>()->SetColor(Color::clear);
  const Ref<Dropdown> self(this);
  b->AddComponent<Button>()->onClick.Add([self] {
    if (Dropdown* d = self.Get()) d->Hide();
  });
  return b;
}

// The flag ignores calls that come back in while listeners run or the list closes. The index is
// checked because the options may have shrunk since the list was built.
void Dropdown::ChooseItem(int index) {
  if (choosing_) return;
  choosing_ = true;
  if (index < static_cast<int>(options_.size())) SetValue(index);
  Hide();
  choosing_ = false;
}

void Dropdown::Hide() {
  DropObject(list_);
  DropObject(blocker_);
}

}  // namespace engine
