/*
 * Finds which link of a text was hit and reports its target. During the mesh build each
 * HyperlinkTag records the boxes of its lines, and the manager collects weak references to its
 * tags. The manager's next Update lays an invisible catcher over the text, whose left-button
 * events come back to OnClick, OnDown and OnUp. All three go through Find, which returns the link
 * at the pointer or sends the event on to the object beneath.
 */
#include "text/hyperlink_tag.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/application.h"
#include "engine/core/utf16.h"
#include "engine/gui/layout_element.h"
#include "engine/gui/rect_transform_utility.h"
#include "engine/gui/vertex_helper.h"
#include "text/rich_text.h"

namespace TextRich {

// Grows one box glyph by glyph and stores it when a new line starts. Outside play mode it returns
// before clearing, so rectList keeps what it had.
void HyperlinkTag::ModifyMesh(VertexHandle& vh) {
  if (!engine::Application::isPlaying()) return;
  rectList.clear();
  const float spacing = static_cast<float>(vh.lineSpacing());
  bool open = false;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Corners 1 and 3 are diagonal, so they span the whole glyph. Taking the minimum and maximum
  // keeps the box ordered whichever corner is larger.
  auto restart = [&](const QuadVertices& g) {
    const engine::Vector3 tr = g[1].position, bl = g[3].position;
    x0 = std::min(tr.x, bl.x), x1 = std::max(tr.x, bl.x);
    y0 = std::min(tr.y, bl.y), y1 = std::max(tr.y, bl.y);
    open = true;
  };
  vh.ForEachContentVertexSkipWhiteSpace([&](QuadVertices& g, int, int) {
    // A box without width is replaced by the next glyph instead of being extended, so it never
    // reaches the list.
    if (open && x1 - x0 > 0) {
      const engine::Vector3 tr = g[1].position, br = g[2].position;
      // With spacing 30 and a box bottom at -20, a glyph bottom at -52 is 32 lower and starts a
      // new box. One at -24 is only 4 lower and widens the present box.
      if (y0 - br.y >= spacing) {
        rectList.push_back(engine::Rect::MinMaxRect(x0, y0, x1, y1));
        restart(g);
      } else {
        x0 = std::min({x0, tr.x, br.x}), x1 = std::max({x1, tr.x, br.x});
        y0 = std::min({y0, tr.y, br.y}), y1 = std::max({y1, tr.y, br.y});
      }
    } else {
      restart(g);
    }
  });
  // The last line has no later glyph to close it, so it is stored here.
  if (open && x1 - x0 > 0) rectList.push_back(engine::Rect::MinMaxRect(x0, y0, x1, y1));
}

bool HyperlinkTag::Contains(engine::Vector2 p) const {
  for (const engine::Rect& r : rectList)
    if (r.Contains(p)) return true;
  return false;
}

// ---- the catcher ----

void HyperlinkMgrTag::Hyperlink::OnPopulateMesh(engine::VertexHelper& vh) { vh.Clear(); }
void HyperlinkMgrTag::Hyperlink::OnPointerClick(engine::PointerEventData& e) {
  if (e.button == engine::InputButton::Left) onClick.Invoke(e);
}
void HyperlinkMgrTag::Hyperlink::OnPointerDown(engine::PointerEventData& e) {
  if (e.button == engine::InputButton::Left) onDown.Invoke(e);
}
void HyperlinkMgrTag::Hyperlink::OnPointerUp(engine::PointerEventData& e) {
  if (e.button == engine::InputButton::Left) onUp.Invoke(e);
}

// Rebuilds the member list on every mesh build, but asks for a new catcher only in play mode.
void HyperlinkMgrTag::ModifyMesh(VertexHandle& vh) {
  text_ = vh.textCmp;
  members_.clear();
  for (int k = 0;; ++k) {
    const std::string key = std::to_string(k);
    const std::u16string* place = tagData.paramDict.Find(std::u16string(key.begin(), key.end()));
    if (!place) break;
    const int p = std::atoi(engine::Utf16ToUtf8(*place).c_str());
    // The member's own entry of the list (each handler is in it once), not a search for it.
    const ParseResult* r = vh.textCmp->parseResult();
    // The place is checked through GetTagHandle before it indexes the list. A handler of another
    // type would leave an empty reference, which Find skips.
    if (r && vh.GetTagHandle(p))
      members_.push_back(std::dynamic_pointer_cast<HyperlinkTag>(r->tagHandleList[static_cast<size_t>(p)]));
  }
  if (engine::Application::isPlaying()) isUpdate = true;
}

// Runs once per build: the flag is dropped first, then the old catcher is destroyed before a new
// one is made, so there is one at a time.
void HyperlinkMgrTag::Update() {
  RichText* text = text_.Get();
  if (!isUpdate || !text) return;
  isUpdate = false;
  Clear();
  engine::GameObject* catcher = engine::GameObject::Create("HyperlinkClickEvent (Auto Create)");
  auto* rt = catcher->AddComponent<engine::RectTransform>();
  auto* link = catcher->AddComponent<Hyperlink>();
  catcher->AddComponent<engine::LayoutElement>()->SetIgnoreLayout(true);
  // The callbacks hold the manager weakly, so an event that arrives after it is gone does nothing
  // and the catcher does not keep it alive. This needs the manager to be owned by a shared_ptr;
  // without one the reference would be empty.
  std::weak_ptr<HyperlinkMgrTag> self = weak_from_this();
  link->onClick.Add([self](engine::PointerEventData& e) { if (auto m = self.lock()) m->OnClick(e); });
  link->onDown.Add([self](engine::PointerEventData& e) { if (auto m = self.lock()) m->OnDown(e); });
  link->onUp.Add([self](engine::PointerEventData& e) { if (auto m = self.lock()) m->OnUp(e); });
  catcher->transform()->SetParent(text->transform(), false);
  catcher->SetLayer(text->gameObject()->layer());
  rt->SetLocalPosition(engine::Vector3());
  rt->SetLocalRotation(engine::Quaternion::identity);
  rt->SetLocalScale(engine::Vector3(1, 1, 1));
  // Anchors at opposite corners with zero offsets stretch the catcher over the text's whole
  // rectangle, also when that is resized.
  rt->SetAnchorMin(engine::Vector2(0, 0));
  rt->SetAnchorMax(engine::Vector2(1, 1));
  rt->SetOffsetMin(engine::Vector2(0, 0));
  rt->SetOffsetMax(engine::Vector2(0, 0));
  go = catcher;
}

void HyperlinkMgrTag::Clear() {
  if (engine::GameObject* old = go.Get()) engine::Object::Destroy(old);
  go = nullptr;
}

void HyperlinkMgrTag::PassOn(engine::PointerEventData& e, Kind kind) {
  static std::vector<engine::RaycastResult> hits;  // shared by every link manager
  engine::EventSystem* es = engine::EventSystem::current();
  if (!es) return;
  es->RaycastAll(e, hits);
  // The catcher is the top hit and the text (a graphic too) the next: the event goes to what lies
  // under both, else a tap between two links would only ever reach the text's own ancestors.
  const RichText* text = text_.Get();
  engine::GameObject* below = nullptr;
  // Starts at 1 because the top hit is taken to be the catcher. The comparison with go still skips
  // it if it turns up further down.
  for (size_t i = 1; i < hits.size() && !below; ++i) {
    engine::GameObject* hit = hits[i].gameObject.Get();
    if (hit && hit != go.Get() && (!text || hit != text->gameObject())) below = hit;
  }
  // Emptied before the event is sent: the target is already chosen, and a handler that leads back
  // into PassOn can then use the shared list.
  hits.clear();
  if (!below) return;
  switch (kind) {
    case Kind::Click:
      engine::ExecuteEvents::ExecuteHierarchy<engine::PointerClickHandler>(below, e, &engine::PointerClickHandler::OnPointerClick);
      break;
    case Kind::Down:
      engine::ExecuteEvents::ExecuteHierarchy<engine::PointerDownHandler>(below, e, &engine::PointerDownHandler::OnPointerDown);
      break;
    case Kind::Up:
      engine::ExecuteEvents::ExecuteHierarchy<engine::PointerUpHandler>(below, e, &engine::PointerUpHandler::OnPointerUp);
      break;
  }
}

// Returns the link under the pointer. When it returns null the event has already been given to
// PassOn, so callers must not forward it again.
std::shared_ptr<HyperlinkTag> HyperlinkMgrTag::Find(engine::PointerEventData& e, Kind kind) {
  RichText* text = text_.Get();
  if (!text || !text->raycastTarget()) {
    PassOn(e, kind);
    return nullptr;
  }
  engine::Vector2 p;
  engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(text->rectTransform(), e.position,
                                                                   e.pressEventCamera(), &p);
  // A tap held still sends press, release and click with the same point. The press searches the
  // members, and the other two reuse its result; after a miss they go straight to PassOn.
  const bool same = p.x == lastClickPoint.x && p.y == lastClickPoint.y;
  if (same) {
    if (auto h = lastClickHandle.lock()) return h;
  } else {
    lastClickPoint = p;
    // Reset before the search so that a miss does not leave the link of the earlier point behind.
    lastClickHandle.reset();
    for (const auto& weak : members_) {
      auto h = weak.lock();
      if (h && h->Contains(p)) {
        lastClickHandle = h;
        return h;
      }
    }
  }
  PassOn(e, kind);
  return nullptr;
}

// The target is converted to a string of its own before the call, so it does not depend on the
// tag's parameters while the click is handled.
void HyperlinkMgrTag::OnClick(engine::PointerEventData& e) {
  std::shared_ptr<HyperlinkTag> link = Find(e, Kind::Click);
  RichText* text = text_.Get();
  if (!link || !text) return;
  const std::u16string* href = link->tagData.paramDict.Find(u"href");
  text->ClickHyperlink(href ? engine::Utf16ToUtf8(*href) : std::string());
}

// The result is not needed: a press on a link stops here, and Find has passed on one that missed.
void HyperlinkMgrTag::OnDown(engine::PointerEventData& e) { Find(e, Kind::Down); }
void HyperlinkMgrTag::OnUp(engine::PointerEventData& e) { Find(e, Kind::Up); }

}  // namespace TextRich
