/*
 * Turns mouse and touch input into pointer events on interface objects. Each frame the current
 * system updates a record per pointer, casts it through the enabled raycasters and takes the
 * topmost hit as the object under it. Press and release are handled first, then hovering and
 * dragging, and all of them read that hit, so the cast must come before them. The records carry
 * the pressed, dragged and hovered objects from frame to frame. Handlers may disable the system in
 * the middle of an update, so the update holds its own reference to the record it works on.
 */
#include "engine/gui/event_system.h"

#include <algorithm>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/input.h"
#include "engine/core/time.h"
#include "engine/gui/graphic.h"
#include "engine/gui/rect_transform_utility.h"

namespace engine {
namespace {

// In seconds of unscaled time, measured from press to press.
constexpr float kClickInterval = 0.3f;

std::vector<GraphicRaycaster*>& Raycasters() {
  static std::vector<GraphicRaycaster*> v;
  return v;
}
std::vector<EventSystem*>& Systems() {
  static std::vector<EventSystem*> v;
  return v;
}

// Sibling-index path from the root: lexicographic order is drawing order (parents before children).
std::vector<int> DrawPath(const Transform* t) {
  std::vector<int> path;
  for (; t; t = t->parent()) path.push_back(t->GetSiblingIndex());
  std::reverse(path.begin(), path.end());
  return path;
}

// Climbs from a and returns the first object that also has b below it; null when the two share no
// root.
GameObject* CommonRoot(GameObject* a, GameObject* b) {
  if (!a || !b) return nullptr;
  for (Transform* t = a->transform(); t; t = t->parent()) {
    if (b->transform()->IsChildOf(t)) return t->gameObject();
  }
  return nullptr;
}

}  // namespace

// --- GraphicRaycaster ---

const std::vector<GraphicRaycaster*>& GraphicRaycaster::all() { return Raycasters(); }

void GraphicRaycaster::OnEnable() { Raycasters().push_back(this); }

void GraphicRaycaster::OnDisable() {
  auto& v = Raycasters();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

const Camera* GraphicRaycaster::eventCamera() const {
  Canvas* c = canvas();
  return c ? c->eventCamera() : nullptr;
}

void GraphicRaycaster::Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) const {
  Canvas* c = canvas();
  if (!c || !c->isActiveAndEnabled()) return;
  Camera* cam = c->eventCamera();
  const Vector2 p = data.position;
  Vector3 facing = Vector3::forward;
  if (cam) {
    const Rect pr = cam->pixelRect();
    // A pointer outside the camera's picture hits nothing; the edges count as inside.
    if (!(p.x >= pr.xMin() && p.x <= pr.xMax() && p.y >= pr.yMin() && p.y <= pr.yMax())) return;
    facing = cam->transform()->rotation() * Vector3::forward;
  }
  // One ray for every graphic of the canvas.
  Ray ray;
  if (!RectTransformUtility::ScreenPointToRay(cam, p, &ray)) return;
  struct Hit {
    Graphic* g;
    std::vector<int> path;
    Vector3 world;
    float distance;
  };
  std::vector<Hit> hits;
  for (Graphic* g : Graphic::enabledGraphics()) {
    // The cheap tests come first; the graphic's own Raycast runs last, for those that passed the
    // rest.
    if (!g->raycastTarget() || g->cachedCanvas() != c) continue;
    const RectTransform* rt = g->rectTransform();
    Vector2 local;
    Vector3 world;
    if (!rt || !RectTransformUtility::RayToLocalPointInRectangle(rt, ray, cam != nullptr, &local, &world)) continue;
    const Rect r = rt->rect();
    if (!(local.x >= r.xMin() && local.x <= r.xMax() && local.y >= r.yMin() && local.y <= r.yMax())) continue;
    // Zero or less means edge on or facing away: a graphic turned by 180 degrees about its y axis
    // gives -1 and is skipped.
    if (ignore_reversed_ && Vector3::Dot(facing, rt->rotation() * Vector3::forward) <= 0.0f) continue;
    if (auto* m = dynamic_cast<MaskableGraphic*>(g); m && m->canvasRenderCull()) continue;
    if (g->heldBack() || !g->Raycast(p, cam)) continue;
    // Measured along the ray; without a camera it is 0, so distance cannot order such hits.
    const float distance = cam ? Vector3::Dot(world - ray.origin, ray.direction) : 0.0f;
    hits.push_back({g, DrawPath(g->transform()), world, distance});
  }
  // Last drawn comes first: {0, 2, 1} sorts before its parent {0, 2}, which sorts before {0, 1}.
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.path > b.path; });
  const int order = c->effectiveSortingOrder();
  for (size_t i = 0; i < hits.size(); ++i) {
    RaycastResult r;
    r.graphic = hits[i].g;
    r.gameObject = hits[i].g->gameObject();
    r.eventCamera = cam;
    r.distance = hits[i].distance;
    // Three hits get depths 3, 2 and 1, the topmost the highest.
    r.depth = static_cast<int>(hits.size() - i);
    r.sortingOrder = order;
    r.screenPosition = p;
    r.worldPosition = hits[i].world;
    // Appended without clearing, since RaycastAll gathers several casters in one vector.
    results.push_back(r);
  }
}

// --- EventSystem ---

EventSystem* EventSystem::current() {
  auto& v = Systems();
  // The system enabled last is current; when it is disabled, the one enabled before it takes over
  // again.
  return v.empty() ? nullptr : v.back();
}

void EventSystem::OnEnable() { Systems().push_back(this); }

void EventSystem::OnDisable() {
  auto& v = Systems();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  // Pointers in progress end without their clicks; objects under them see their exit.
  for (auto& [id, data] : pointers_) HandlePointerExitAndEnter(*data, nullptr);
  pointers_.clear();
}

void EventSystem::SetPixelDragThreshold(int px) {
  if (px < 0) {
    Debug::LogError("EventSystem.pixelDragThreshold: " + std::to_string(px) + " refused; it must be >= 0");
    return;
  }
  drag_threshold_ = px;
}

void EventSystem::SetSelectedGameObject(GameObject* go) { selected_ = go; }

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
  for (const auto& [id, data] : pointers_) {
    // An id of -2 asks about any pointer; -1 is the mouse.
    if ((pointerId == -2 || id == pointerId) && data->pointerEnter) return true;
  }
  return false;
}

void EventSystem::RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) const {
  results.clear();
  // Each caster's hits stay together, topmost first; the casters are ordered as the header says.
  struct Group {
    const Camera* cam;
    int order;
    size_t begin, end;
  };
  std::vector<Group> groups;
  for (GraphicRaycaster* r : Raycasters()) {
    if (!r->isActiveAndEnabled()) continue;
    const size_t begin = results.size();
    r->Raycast(data, results);
    // Leaving out empty groups keeps results[begin] valid in the comparison below.
    if (results.size() == begin) continue;
    groups.push_back({r->eventCamera(), r->canvas() ? r->canvas()->effectiveSortingOrder() : 0, begin, results.size()});
  }
  if (groups.size() < 2) return;
  // Canvases without a camera come first, then higher camera depth, then higher sorting order,
  // then the nearer top hit. Ties stay in the order the casters were enabled, which is why the
  // sort is stable.
  std::stable_sort(groups.begin(), groups.end(), [&results](const Group& a, const Group& b) {
    if ((a.cam == nullptr) != (b.cam == nullptr)) return a.cam == nullptr;
    if (a.cam && b.cam && a.cam->depth() != b.cam->depth()) return a.cam->depth() > b.cam->depth();
    if (a.order != b.order) return a.order > b.order;
    if (a.cam && b.cam) return results[a.begin].distance < results[b.begin].distance;
    return false;
  });
  std::vector<RaycastResult> sorted;
  sorted.reserve(results.size());
  // The ranges index the unsorted results, so the new order is built in a second vector and
  // swapped in.
  for (const Group& g : groups) sorted.insert(sorted.end(), results.begin() + g.begin, results.begin() + g.end);
  results.swap(sorted);
}

// Finds or creates the record for a pointer. A touch's record is erased when the finger lifts, so
// a new one takes over the saved last press; without it a double tap would count as two single
// clicks.
PointerEventData& EventSystem::Pointer(int id, bool* created) {
  auto& slot = pointers_[id];
  *created = !slot;
  if (!slot) {
    slot = std::make_shared<PointerEventData>();
    slot->pointerId = id;
    if (auto it = last_press_.find(id); it != last_press_.end()) {
      slot->lastPress = it->second.go;
      slot->clickTime = it->second.time;
      slot->clickCount = it->second.count;
    }
  }
  return *slot;
}

void EventSystem::Update() {
  if (current() != this) return;
  std::vector<RaycastResult> hits;
  auto cast = [&](PointerEventData& data) {
    RaycastAll(data, hits);
    data.pointerCurrentRaycast = hits.empty() ? RaycastResult() : hits.front();
  };
  const auto& touches = Input::touches();
  if (!touches.empty()) {
    // A touch takes over from the mouse: the mouse pointer stops hovering.
    if (auto it = pointers_.find(-1); it != pointers_.end() && it->second->pointerEnter) {
      // Keeps the record alive if an exit handler disables the system and clears the map.
      auto keep = it->second;
      HandlePointerExitAndEnter(*keep, nullptr);
    }
    // Loops over a copy, so the list may change while handlers run.
    for (const Touch& t : std::vector<Touch>(touches)) {
      bool created = false;
      const bool pressed = t.phase == TouchPhase::Began;
      const bool released = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
      PointerEventData& data = Pointer(t.fingerId, &created);
      auto keep = pointers_[t.fingerId];  // a handler may disable this system, which clears the records
      // Needs the old position, so it comes before the next line: from x 100 to 104 gives 4. A new
      // touch has no earlier position and gets zero.
      data.delta = (pressed || created) ? Vector2() : t.position - data.position;
      data.position = t.position;
      data.button = InputButton::Left;
      cast(data);
      ProcessPointer(data, pressed, released, true);
      if (released) {
        // Saved after processing, so it holds the click count this press ended with.
        last_press_[t.fingerId] = {data.lastPress, data.clickTime, data.clickCount};
        pointers_.erase(t.fingerId);
      }
    }
    return;
  }
  const Vector3 m = Input::mousePosition();
  const Vector2 mouse(m.x, m.y);
  if (Input::mouseDrivenByTouches()) {
    // The mouse rests where the last touch lifted: no pointer is there, so nothing is hovered.
    last_mouse_ = mouse;
    mouse_seen_ = true;
    return;
  }
  bool created = false;
  PointerEventData& data = Pointer(-1, &created);
  auto keep = pointers_[-1];
  // Zero the first time, when there is no earlier position to compare with.
  data.delta = mouse_seen_ ? mouse - last_mouse_ : Vector2();
  data.position = mouse;
  last_mouse_ = mouse;
  mouse_seen_ = true;
  data.scrollDelta = Input::mouseScrollDelta();
  data.button = InputButton::Left;
  cast(data);
  ProcessPointer(data, Input::GetMouseButtonDown(0), Input::GetMouseButtonUp(0), false);
  if (data.IsScrolling()) {
    ExecuteEvents::ExecuteHierarchy(data.currentObject(), data, &ScrollHandler::OnScroll);
  }
}

void EventSystem::ProcessPointer(PointerEventData& data, bool pressed, bool released, bool touch) {
  ProcessPress(data, pressed, released, touch);
  // On release ProcessPress has already settled hovering and ended the drag, so neither is
  // processed again.
  if (!released) {
    ProcessMove(data);
    ProcessDrag(data);
  }
}

// Both flags can be set in one frame; the press is then handled in full before the release.
void EventSystem::ProcessPress(PointerEventData& data, bool pressed, bool released, bool touch) {
  GameObject* current = data.currentObject();
  if (pressed) {
    data.eligibleForClick = true;
    data.delta = Vector2();
    data.dragging = false;
    data.useDragThreshold = true;
    data.pressPosition = data.position;
    data.pointerPressRaycast = data.pointerCurrentRaycast;
    if (data.pointerEnter.Get() != current) HandlePointerExitAndEnter(data, current);
    GameObject* pressed_go = ExecuteEvents::ExecuteHierarchy(current, data, &PointerDownHandler::OnPointerDown);
    // When nothing takes the press itself, the nearest click handler becomes the pressed object,
    // so it can still be clicked.
    if (!pressed_go) pressed_go = ExecuteEvents::GetEventHandler<PointerClickHandler>(current);
    const float now = Time::unscaledTime();
    // Presses on one object at 10.0, 10.2 and 10.4 count 1, 2 and 3, because each press restarts
    // the interval. A press on another object starts again at 1.
    if (pressed_go && pressed_go == data.lastPress.Get() && now - data.clickTime < kClickInterval) {
      ++data.clickCount;
    } else {
      data.clickCount = 1;
    }
    data.clickTime = now;
    data.pointerPress = pressed_go;
    data.rawPointerPress = current;
    data.lastPress = pressed_go;
    SetSelectedGameObject(pressed_go);  // a press on nothing that takes it clears the selection
    // Looked up apart from the pressed object, so a press can land on a child while an object
    // above it takes the drag.
    data.pointerDrag = ExecuteEvents::GetEventHandler<DragHandler>(current);
    if (GameObject* drag = data.pointerDrag.Get()) {
      ExecuteEvents::Execute(drag, data, &InitializePotentialDragHandler::OnInitializePotentialDrag);
    }
  }
  if (released) {
    GameObject* press = data.pointerPress.Get();
    if (press) ExecuteEvents::Execute(press, data, &PointerUpHandler::OnPointerUp);
    GameObject* click_handler = ExecuteEvents::GetEventHandler<PointerClickHandler>(data.currentObject());
    // A click needs the release to be over the object that was pressed; the pointer-up event above
    // is sent either way.
    if (press && press == click_handler && data.eligibleForClick) {
      ExecuteEvents::Execute(press, data, &PointerClickHandler::OnPointerClick);
    }
    const bool was_dragging = data.dragging;
    data.eligibleForClick = false;
    data.pointerPress = nullptr;
    data.rawPointerPress = nullptr;
    if (GameObject* drag = data.pointerDrag.Get(); drag && was_dragging) {
      ExecuteEvents::Execute(drag, data, &EndDragHandler::OnEndDrag);
    }
    // The dragged object is checked again, as OnEndDrag may have destroyed it. It is cleared only
    // after the drop, so OnDrop can still read it.
    if (was_dragging && data.pointerDrag) {
      ExecuteEvents::ExecuteHierarchy(data.currentObject(), data, &DropHandler::OnDrop);
    }
    data.dragging = false;
    data.pointerDrag = nullptr;
    // A lifted finger leaves no pointer behind, so everything hovered is exited; the mouse stays
    // and hovers whatever is under it now.
    if (touch) {
      HandlePointerExitAndEnter(data, nullptr);
    } else if (data.currentObject() != data.pointerEnter.Get()) {
      HandlePointerExitAndEnter(data, data.currentObject());
    }
  }
}

void EventSystem::ProcessMove(PointerEventData& data) { HandlePointerExitAndEnter(data, data.currentObject()); }

void EventSystem::ProcessDrag(PointerEventData& data) {
  GameObject* drag = data.pointerDrag.Get();
  if (!drag || !data.IsPointerMoving()) return;
  if (!data.dragging) {
    const Vector2 d = data.pressPosition - data.position;
    const float threshold = static_cast<float>(drag_threshold_);
    // Compares squares to avoid a root: with a threshold of 10, a move of (6, 8) gives 100 against
    // 100 and starts the drag.
    if (data.useDragThreshold && d.x * d.x + d.y * d.y < threshold * threshold) return;
    ExecuteEvents::Execute(drag, data, &BeginDragHandler::OnBeginDrag);
    data.dragging = true;
  }
  // Read again because OnBeginDrag may have cleared or destroyed the object.
  drag = data.pointerDrag.Get();
  if (!drag) return;
  // Dragging one object ends the press on another, so that one gets no click. An object that is
  // both pressed and dragged keeps its press and can still be clicked on release.
  if (GameObject* press = data.pointerPress.Get(); press && press != drag) {
    ExecuteEvents::Execute(press, data, &PointerUpHandler::OnPointerUp);
    data.eligibleForClick = false;
    data.pointerPress = nullptr;
    data.rawPointerPress = nullptr;
  }
  ExecuteEvents::Execute(drag, data, &DragHandler::OnDrag);
}

void EventSystem::HandlePointerExitAndEnter(PointerEventData& data, GameObject* newEnter) {
  GameObject* old = data.pointerEnter.Get();
  // With either end missing there is no shared parent to keep, so every hovered object is exited.
  // This also covers an old object that was destroyed while its parents are still hovered. The
  // loop uses a copy because handlers may change the list.
  if (!newEnter || !old) {
    for (const Ref<GameObject>& h : std::vector<Ref<GameObject>>(data.hovered)) {
      ExecuteEvents::Execute(h.Get(), data, &PointerExitHandler::OnPointerExit);
    }
    data.hovered.clear();
    if (!newEnter) {
      data.pointerEnter = nullptr;
      return;
    }
  }
  if (old == newEnter) return;
  // Objects above both ends see no events: moving from Panel/A to Panel/B exits A and enters B,
  // while Panel stays hovered.
  GameObject* common = CommonRoot(old, newEnter);
  if (old) {
    for (Transform* t = old->transform(); t && t->gameObject() != common; t = t->parent()) {
      GameObject* go = t->gameObject();
      ExecuteEvents::Execute(go, data, &PointerExitHandler::OnPointerExit);
      auto& hv = data.hovered;
      hv.erase(std::remove_if(hv.begin(), hv.end(), [go](const Ref<GameObject>& r) { return r.Get() == go; }), hv.end());
    }
  }
  // Set before the enter events, so their handlers see the new object; exit handlers still see the
  // old one.
  data.pointerEnter = newEnter;
  // Enters from the object outward, child before parent, up to the shared parent or, without one,
  // the root.
  for (Transform* t = newEnter->transform(); t && t->gameObject() != common; t = t->parent()) {
    GameObject* go = t->gameObject();
    ExecuteEvents::Execute(go, data, &PointerEnterHandler::OnPointerEnter);
    data.hovered.emplace_back(go);
  }
}

}  // namespace engine
