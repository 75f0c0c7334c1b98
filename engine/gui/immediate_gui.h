// ImmediateGui: the immediate-mode interface that behaviours draw from OnGUI, each pass anew.
//
//   void SpeedToggle::OnGUI() {            // an override of Behaviour::OnGUI
//     const float w = float(Screen::width()), h = float(Screen::height());
//     ImmediateGui::BeginArea(Rect(0.95f * w, 0.95f * h, 0.2f * w, h));
//     ImmediateGui::BeginVertical();
//     if (ImmediateGui::Button("加速", 0.05f * w, 0.05f * h)) fast = !fast;
//     ImmediateGui::EndVertical();
//     ImmediateGui::EndArea();
//   }
//
// Passes: in every frame in which some behaviour overrides OnGUI, after the Render phase (after the
// canvases were rebuilt, before WaitForEndOfFrame routines), the frame loop runs, for each pointer press or
// release of this frame in the order they happened, a Layout pass and then that MouseDown or MouseUp pass,
// and finally a Layout pass and a Repaint pass. A quiet frame has 2 passes, a frame with a press 4, a
// press and its release in the same frame 6. Each pass calls OnGUI of every enabled behaviour that
// overrides it; GuiEvent::current() tells which pass runs.
//
// Pointer: presses and releases of mouse buttons 0..2 from Input at the mouse position; touches arrive
// through Input's mouse simulation (on by default); with the simulation off, the first touch's Began
// and Ended phases are a press and a release of button 0 at the touch. A Canceled first touch ends the
// press without a release pass, so nothing is clicked.
//
// Coordinates: screen pixels with the origin at the top-left and y growing downward, so a pointer at
// Input y (from the bottom) is at Screen::height() - y here. Rect(x, y, w, h) spans x..x+w to the right
// and y..y+h downward; containment is half-open, as Rect::Contains.
//
// Layout: each OnGUI call starts in the whole screen. BeginArea(rect) opens an area at rect, relative to
// the enclosing area's top-left; controls and groups inside it stack from its top-left downward. Nothing
// outside the intersection of the open areas can be hit. BeginVertical opens a group at the current
// position with the width of its parent; controls in it stack downward, without margins or spacing, and
// EndVertical moves the parent on by the group's height. A control of width <= 0 takes its group's width;
// of height <= 0, kLineHeight. Every pass places the same calls at the same rects (the sizes are given),
// so the Layout pass only measures.
//
// Button(label, width, height) is a click: it is true in the MouseUp pass of a release of button 0 over the
// button after a press of button 0 landed on the same button (its id: the owner behaviour and the order of
// the control in that behaviour's OnGUI call). The press makes it the hot control and returns false; a
// release anywhere clears the hot control; a press or release that a control took is used (the event's
// type becomes Used), so no control drawn later in the pass takes it too.
//
// Balance: an EndArea or EndVertical with nothing of its kind open is logged and ignored; EndArea closes
// the vertical groups left open inside the area (logged); EndVertical does not close an area (logged,
// ignored); groups left open when an OnGUI call returns (or throws) are logged and closed. Calls outside an
// OnGUI pass are logged and do nothing (Button false).
//
// Records: lastFrame() keeps the passes of the latest frame that ran any, each with its event type (as the
// pass began) and the areas, groups and controls met, in order, with their screen rects; for tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/rect.h"
#include "engine/math/vector2.h"

namespace engine {

enum class GuiEventType { MouseDown = 0, MouseUp = 1, Repaint = 7, Layout = 8, Used = 12 };

struct GuiEvent {
  GuiEventType type = GuiEventType::Layout;
  Vector2 mousePosition;  // immediate-mode coordinates (top-left origin)
  int button = 0;         // pointer events: the mouse button

  // Marks the event as taken: its type becomes Used.
  void Use() { type = GuiEventType::Used; }
  // The event of the running pass; null outside OnGUI passes.
  static GuiEvent* current();
};

struct GuiControlRecord {
  enum class Kind { Area, Vertical, Button, Label };
  Kind kind = Kind::Label;
  Rect rect;                // screen rect, top-left origin (a group's height is what it stacked)
  std::string text;         // label of a button or label
  int owner = 0;            // instance id of the behaviour whose OnGUI drew it
  bool hot = false;         // a button: it held the press when met
  bool result = false;      // a button: it returned true
};

struct GuiPassRecord {
  GuiEventType type = GuiEventType::Layout;
  int frame = 0;
  std::vector<GuiControlRecord> controls;
};

class ImmediateGui {
 public:
  static constexpr float kLineHeight = 20.0f;

  static void BeginArea(const Rect& rect);
  static void EndArea();
  static void BeginVertical();
  static void EndVertical();
  static bool Button(std::string_view label, float width = 0, float height = 0);
  static void Label(std::string_view text, float width = 0, float height = 0);

  // The passes of the latest frame that had any.
  static const std::vector<GuiPassRecord>& lastFrame();
  // Passes run since the process started.
  static int64_t passCount();
  // Whether a press holds a button now.
  static bool hasHotControl();

  // Installs the pass driver into the frame loop (engine/gui's registration calls it).
  static void Install();
};

}  // namespace engine
