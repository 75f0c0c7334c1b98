// A screen-overlay canvas whose children are placed in screen pixels, for the interface toolkit's tests.
#pragma once

#include <string>
#include <vector>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/canvas.h"
#include "engine/gui/event_system.h"
#include "engine/gui/image.h"

namespace engine::gui_test {

// Logs every pointer event it gets as "name:kind".
class Recorder : public Behaviour,
                 public PointerEnterHandler,
                 public PointerExitHandler,
                 public PointerDownHandler,
                 public PointerUpHandler,
                 public PointerClickHandler,
                 public InitializePotentialDragHandler,
                 public BeginDragHandler,
                 public DragHandler,
                 public EndDragHandler,
                 public DropHandler {
 public:
  // Points to a list the recorder does not own. While it is null, events are dropped, but
  // last_click_count and begin_delta are still written.
  std::vector<std::string>* log = nullptr;
  int last_click_count = 0;
  Vector2 begin_delta;
  void Add(const char* kind) {
    // The object's name comes first so that several recorders can share one log: a click on an
    // object named "A" is written as "A:click".
    if (log) log->push_back(gameObject()->name() + ":" + kind);
  }
  void OnPointerEnter(PointerEventData&) override { Add("enter"); }
  void OnPointerExit(PointerEventData&) override { Add("exit"); }
  void OnPointerDown(PointerEventData&) override { Add("down"); }
  void OnPointerUp(PointerEventData&) override { Add("up"); }
  void OnPointerClick(PointerEventData& e) override {
    last_click_count = e.clickCount;
    Add("click");
  }
  void OnInitializePotentialDrag(PointerEventData&) override { Add("init"); }
  void OnBeginDrag(PointerEventData& e) override {
    // The log holds only names and kinds, so the movement that came with the begin event is kept
    // apart for tests that check it.
    begin_delta = e.delta;
    Add("begin");
  }
  void OnDrag(PointerEventData&) override { Add("drag"); }
  void OnEndDrag(PointerEventData&) override { Add("end"); }
  void OnDrop(PointerEventData&) override { Add("drop"); }
};

// A bitmap-only font in the glyph bitmap text format, written by hand: one 8 x 8 strike of 'A'.
inline std::string TinyBitmapFont() {
  // The numbers must agree with one another: ascent 7 plus descent 1 gives the 8 rows of the box,
  // the offset -1 puts the lowest row under the baseline, and encoding 65 is the letter 'A'. The
  // count after CHARS must follow the number of glyphs.
  return
      "STARTFONT 2.1\n"
      "FONT -test-tiny-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
      "SIZE 8 75 75\n"
      "FONTBOUNDINGBOX 8 8 0 -1\n"
      "STARTPROPERTIES 2\n"
      "FONT_ASCENT 7\n"
      "FONT_DESCENT 1\n"
      "ENDPROPERTIES\n"
      "CHARS 1\n"
      "STARTCHAR A\n"
      "ENCODING 65\n"
      "SWIDTH 1000 0\n"
      "DWIDTH 8 0\n"
      "BBX 8 8 0 -1\n"
      "BITMAP\n"
      "18\n24\n42\n42\n7E\n42\n42\n00\n"
      "ENDCHAR\n"
      "ENDFONT\n";
}

class GuiFixture {
 public:
  GuiFixture() {
    canvas_go = GameObject::Create("Canvas");
    canvas = canvas_go->AddComponent<Canvas>();
    canvas_go->AddComponent<GraphicRaycaster>();
    GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    // A frame of zero length runs with the canvas, raycaster and event system in place before a
    // test adds boxes or sends touches.
    loop.Step(0.0f);
  }
  // A child of `parent` (the canvas by default) covering screen pixels (x, y, w, h) when the parent sits
  // at the screen origin; anchored and pivoted bottom-left.
  GameObject* Box(const std::string& name, float x, float y, float w, float h, Transform* parent = nullptr) {
    GameObject* go = GameObject::Create(name, parent ? parent : canvas_go->transform());
    auto* rt = go->AddComponent<RectTransform>();
    // With both anchors on one point the size delta is the plain size and the anchored position is
    // the offset from the parent's bottom-left corner. Spread anchors would add the parent's size
    // to it.
    rt->SetAnchorMin(Vector2(0, 0));
    rt->SetAnchorMax(Vector2(0, 0));
    rt->SetPivot(Vector2(0, 0));
    rt->SetSizeDelta(Vector2(w, h));
    rt->SetAnchoredPosition(Vector2(x, y));
    return go;
  }
  GameObject* Hit(const std::string& name, float x, float y, float w, float h, Transform* parent = nullptr) {
    GameObject* go = Box(name, x, y, w, h, parent);
    // The image gives the raycaster a graphic to hit; a plain Box has none.
    go->AddComponent<Image>();
    return go;
  }
  Recorder* Record(GameObject* go) {
    auto* r = go->AddComponent<Recorder>();
    // Recorders made here share the fixture's log, so the order of events across objects can be
    // checked in one list.
    r->log = &log;
    return r;
  }
  // One call is one whole frame, so a tap needs two calls: Began in one frame and Ended in the
  // next.
  void Touch(int finger, float x, float y, TouchPhase phase, float dt = 1.0f / 30) {
    engine::Touch t;
    t.fingerId = finger;
    t.position = Vector2(x, y);
    t.phase = phase;
    Input::InjectTouch(t);
    loop.Step(dt);
  }

  // Members are built before the constructor body runs, so the loop exists when the body creates
  // its objects. As the first member it is also destroyed after the others.
  FrameLoop loop;
  GameObject* canvas_go = nullptr;
  Canvas* canvas = nullptr;
  std::vector<std::string> log;
};

}  // namespace engine::gui_test
