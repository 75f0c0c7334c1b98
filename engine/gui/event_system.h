// The event system: turns the injected touches and mouse (engine/core/input.h) into pointer events on
// interface objects, through ray casts against the graphics of every canvas with a GraphicRaycaster.
//
//   root->AddComponent<engine::Canvas>();  root->AddComponent<engine::GraphicRaycaster>();
//   GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
//   class Hit : public engine::Behaviour, public engine::PointerClickHandler {
//     void OnPointerClick(engine::PointerEventData& e) override { ... e.clickCount ... }
//   };
//
// Each frame (the EventSystem's Update) every touch is one pointer (its fingerId); without touches the
// mouse's left button is pointer -1. A touch ends the mouse pointer's hover (exit), and a mouse that
// only the touches moved (Input::mouseDrivenByTouches) is no pointer: it hovers nothing at the lift
// point. Per pointer, in this order (as interface programmers know it):
//   - enter: objects newly under the pointer get enter (from the hit up to the first common ancestor
//     with the old ones, which get exit first);
//   - down: on press, to the nearest object at or above the hit with a down handler (else the nearest
//     with a click handler: that becomes the pressed object); the nearest drag handler gets
//     initialize-potential-drag; the pressed object becomes the selected one (none when the press
//     found no handler, which ends an input field's edit);
//   - drag: once the pointer travelled pixelDragThreshold (10) pixels from the press position,
//     begin-drag goes to the drag object carrying that frame's move (delta), then drag in the same frame
//     and every frame it moves; when the drag object is not the pressed object, the pressed object gets
//     its up at once and can no longer be clicked;
//   - release: up to the pressed object; click when the nearest click handler over the release point is
//     the pressed object (and no other object took the drag); end-drag to the drag object; then drop at
//     or above the object under the release point; a lifted touch leaves (exit) everything it was over;
//   - clickCount counts presses on the same object within 0.3 s of the one before (else 1).
// Ray casts (RaycastAll) answer every hit, topmost first. A GraphicRaycaster casts through its canvas's
// event camera (canvas.h: none for overlay); with a camera, a point outside the camera's pixel rect hits
// nothing there, and each hit carries the camera and its distance along the camera's ray (0 for
// overlay). With ignoreReversedGraphics (on by default) a graphic turned away from the viewer (its
// forward against the camera's, or against +Z for overlay) is not hit. Order between canvases: overlay
// canvases first, then canvases seen through cameras by camera depth (higher first); then higher
// sorting order first; then, among camera canvases, the one whose topmost hit is nearer; within a canvas
// later in drawing order first (children over parents, later siblings over earlier ones).
// Pointer records carry the camera of their current hit (enterEventCamera) and of their press
// (pressEventCamera): widgets turn the pointer's screen points into their own space through them.
//
// ExecuteEvents runs one handler kind on one object: every enabled component of it that implements the
// kind gets the call (in component order); GetEventHandler finds the nearest object at or above with one.
// Changes made by a handler (destroying or disabling objects and components, adding handlers) are safe:
// a component destroyed or disabled before its turn is skipped, one added joins from the next event.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/gui/canvas.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/render/camera.h"

namespace engine {

class Graphic;
class GraphicRaycaster;

struct RaycastResult {
  Ref<GameObject> gameObject;
  Ref<Graphic> graphic;
  Ref<Camera> eventCamera;  // the camera the hit was cast through; null for overlay
  float distance = 0;       // along the camera's ray; 0 for overlay
  int depth = 0;          // rank in drawing order among the hits of one ray cast (higher: on top)
  int sortingOrder = 0;   // of the hit's canvas
  Vector2 screenPosition;
  Vector3 worldPosition;
  bool isValid() const { return static_cast<bool>(gameObject); }
};

enum class InputButton : int32_t { Left = 0, Right = 1, Middle = 2 };

// The record of one pointer, kept across frames while the pointer exists.
class PointerEventData {
 public:
  int pointerId = 0;
  InputButton button = InputButton::Left;
  Vector2 position;
  Vector2 delta;
  Vector2 pressPosition;
  Vector2 scrollDelta;
  float clickTime = 0;
  int clickCount = 0;
  bool eligibleForClick = false;
  bool dragging = false;
  bool useDragThreshold = true;
  bool used = false;
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;
  Ref<GameObject> pointerEnter;     // the object the pointer is over
  Ref<GameObject> pointerPress;     // the pressed object (down or click handler)
  Ref<GameObject> rawPointerPress;  // the object hit at press
  Ref<GameObject> lastPress;        // the pressed object of the previous press (click counting)
  Ref<GameObject> pointerDrag;      // the object that takes the drag
  std::vector<Ref<GameObject>> hovered;
  const Camera* enterEventCamera() const { return pointerCurrentRaycast.eventCamera.Get(); }
  const Camera* pressEventCamera() const { return pointerPressRaycast.eventCamera.Get(); }

  GameObject* enterObject() const { return pointerEnter.Get(); }
  GameObject* pressObject() const { return pointerPress.Get(); }
  GameObject* dragObject() const { return pointerDrag.Get(); }
  GameObject* currentObject() const { return pointerCurrentRaycast.gameObject.Get(); }
  bool IsPointerMoving() const { return delta.x * delta.x + delta.y * delta.y > 0.0f; }
  bool IsScrolling() const { return scrollDelta.x * scrollDelta.x + scrollDelta.y * scrollDelta.y > 0.0f; }
  void Use() { used = true; }
};

// Handler kinds.
class PointerEnterHandler { public: virtual ~PointerEnterHandler() = default; virtual void OnPointerEnter(PointerEventData& e) = 0; };
class PointerExitHandler { public: virtual ~PointerExitHandler() = default; virtual void OnPointerExit(PointerEventData& e) = 0; };
class PointerDownHandler { public: virtual ~PointerDownHandler() = default; virtual void OnPointerDown(PointerEventData& e) = 0; };
class PointerUpHandler { public: virtual ~PointerUpHandler() = default; virtual void OnPointerUp(PointerEventData& e) = 0; };
class PointerClickHandler { public: virtual ~PointerClickHandler() = default; virtual void OnPointerClick(PointerEventData& e) = 0; };
class InitializePotentialDragHandler { public: virtual ~InitializePotentialDragHandler() = default; virtual void OnInitializePotentialDrag(PointerEventData& e) = 0; };
class BeginDragHandler { public: virtual ~BeginDragHandler() = default; virtual void OnBeginDrag(PointerEventData& e) = 0; };
class DragHandler { public: virtual ~DragHandler() = default; virtual void OnDrag(PointerEventData& e) = 0; };
class EndDragHandler { public: virtual ~EndDragHandler() = default; virtual void OnEndDrag(PointerEventData& e) = 0; };
class DropHandler { public: virtual ~DropHandler() = default; virtual void OnDrop(PointerEventData& e) = 0; };
class ScrollHandler { public: virtual ~ScrollHandler() = default; virtual void OnScroll(PointerEventData& e) = 0; };

class ExecuteEvents {
 public:
  // Calls `fn` on every enabled component of `target` implementing H; true when at least one was called.
  template <class H>
  static bool Execute(GameObject* target, PointerEventData& data, void (H::*fn)(PointerEventData&)) {
    if (!target || target->IsDestroyed()) return false;
    std::vector<Ref<Component>> found;
    for (Component* c : target->GetAllComponents()) {
      if (Usable<H>(c)) found.emplace_back(c);
    }
    bool any = false;
    for (const Ref<Component>& ref : found) {
      Component* c = ref.Get();
      if (!Usable<H>(c)) continue;  // destroyed or disabled by an earlier handler
      (dynamic_cast<H*>(c)->*fn)(data);
      any = true;
    }
    return any;
  }
  // The nearest object at or above `root` with an enabled H; null when none.
  template <class H>
  static GameObject* GetEventHandler(GameObject* root) {
    for (Transform* t = root ? root->transform() : nullptr; t; t = t->parent()) {
      if (CanHandle<H>(t->gameObject())) return t->gameObject();
    }
    return nullptr;
  }
  template <class H>
  static bool CanHandle(const GameObject* go) {
    if (!go) return false;
    for (Component* c : go->GetAllComponents()) {
      if (Usable<H>(c)) return true;
    }
    return false;
  }
  // Execute on the nearest handler at or above `root`; the object handled, or null.
  template <class H>
  static GameObject* ExecuteHierarchy(GameObject* root, PointerEventData& data, void (H::*fn)(PointerEventData&)) {
    GameObject* target = GetEventHandler<H>(root);
    if (target) Execute(target, data, fn);
    return target;
  }

 private:
  template <class H>
  static bool Usable(Component* c) {
    if (!c || c->IsDestroyed() || !dynamic_cast<H*>(c)) return false;
    auto* b = dynamic_cast<Behaviour*>(c);
    return !b || b->isActiveAndEnabled();
  }
};

// Finds the graphics of its canvas under a screen point. Put one on every canvas that takes input.
class GraphicRaycaster : public Behaviour {
 public:
  GraphicRaycaster() = default;
  GraphicRaycaster(const GraphicRaycaster& other) = default;
  // Whether graphics turned away from the viewer are skipped (see the file comment); true by default.
  bool ignoreReversedGraphics() const { return ignore_reversed_; }
  void SetIgnoreReversedGraphics(bool v) { ignore_reversed_ = v; }
  // Appends the hits at the pointer's position, topmost first.
  void Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) const;
  Canvas* canvas() const { return GetComponent<Canvas>(); }
  const Camera* eventCamera() const;

  void OnEnable() override;
  void OnDisable() override;
  static const std::vector<GraphicRaycaster*>& all();

 private:
  bool ignore_reversed_ = true;
};

class EventSystem : public Behaviour {
 public:
  EventSystem() = default;
  EventSystem(const EventSystem& other) : Behaviour(other), drag_threshold_(other.drag_threshold_) {}

  // The last enabled event system; null when none.
  static EventSystem* current();
  int pixelDragThreshold() const { return drag_threshold_; }
  // At least 0 (smaller refused, logged).
  void SetPixelDragThreshold(int px);
  // The selected object (set by selectables when pressed; null when none).
  GameObject* currentSelectedGameObject() const { return selected_.Get(); }
  void SetSelectedGameObject(GameObject* go);
  // Whether a pointer (id, or any when -2) is over an interface object.
  bool IsPointerOverGameObject(int pointerId = -2) const;

  // Every hit at the record's position over all ray casters, topmost first; `results` is cleared.
  void RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) const;
  // The pointer records alive now (by pointer id).
  const std::map<int, std::shared_ptr<PointerEventData>>& pointers() const { return pointers_; }

  void Update() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  PointerEventData& Pointer(int id, bool* created);
  void ProcessPointer(PointerEventData& data, bool pressed, bool released, bool touch);
  void ProcessPress(PointerEventData& data, bool pressed, bool released, bool touch);
  void ProcessMove(PointerEventData& data);
  void ProcessDrag(PointerEventData& data);
  void HandlePointerExitAndEnter(PointerEventData& data, GameObject* newEnter);

  int drag_threshold_ = 10;
  Ref<GameObject> selected_;
  std::map<int, std::shared_ptr<PointerEventData>> pointers_;
  // A lifted touch's record goes, but its last press stays for counting the next press's clicks.
  struct LastPress {
    Ref<GameObject> go;
    float time = 0;
    int count = 0;
  };
  std::map<int, LastPress> last_press_;
  Vector2 last_mouse_;
  bool mouse_seen_ = false;
};

}  // namespace engine
