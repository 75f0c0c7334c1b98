/*
 * Turns tap options into touches of finger 0, each a press after one frame and a release after the
 * next. A tap goes from Waiting to Down to Done; a point off the screen skips Down. Between press
 * and release the event system runs once, and its pointer data for finger 0 then tells whether a
 * path's tap found a handler. The list passes frames to its current tap alone, so later taps keep
 * their initial state until their turn. A reason kept on failure is logged at once and used again
 * in the end-of-run lines.
 */
#include "apps/gameclient/scripted_tap.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/number_format.h"
#include "engine/core/rect_transform.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/gui/canvas.h"
#include "engine/gui/event_system.h"
#include "engine/gui/rect_transform_utility.h"
#include "engine/gui/selectable.h"

namespace gameclient {

namespace {

// A whole number from 1, all of `s`.
std::optional<int> FrameNumber(std::string_view s) {
  int n = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // from_chars stops at the first character that is no digit, so the pointer test turns away
  // "12a"; a number too large for int comes back as an error code.
  if (s.empty() || ec != std::errc() || ptr != s.data() + s.size() || n < 1) return std::nullopt;
  return n;
}

// A finite number, all of `s`.
std::optional<float> Number(const std::string& s) {
  // strtof skips leading white space by itself, so " 5" would pass the end test below without this
  // check.
  if (s.empty() || std::isspace(static_cast<unsigned char>(s.front()))) return std::nullopt;
  char* end = nullptr;
  const float v = std::strtof(s.c_str(), &end);
  // strtof also reads "inf" and "nan", and gives infinity for a number too large for float; none
  // of these can be a screen point.
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The scripted finger's touch (finger 0).
void InjectTouch(float x, float y, engine::TouchPhase phase) {
  engine::Touch t;
  t.fingerId = 0;
  t.position = engine::Vector2(x, y);
  t.phase = phase;
  engine::Input::InjectTouch(t);
}

}  // namespace

std::optional<TapSpec> ParseTap(const std::string& spec) {
  TapSpec t;
  t.text = spec;
  std::string target = spec;
  const size_t colon = spec.find(':');
  // The colon ends a frame number only when nothing but digits stands before it: "30:Hud/Play"
  // waits for frame 30, while "Hud:1/Play" stays a path as a whole. ":Hud" gets in here with an
  // empty number and is refused.
  if (colon != std::string::npos && spec.find_first_not_of("0123456789") == colon) {
    t.frame = FrameNumber(std::string_view(spec).substr(0, colon));
    if (!t.frame) return std::nullopt;
    target = spec.substr(colon + 1);
  }
  if (target.empty()) return std::nullopt;
  const size_t comma = target.find(',');
  if (comma != std::string::npos) {
    const auto x = Number(target.substr(0, comma)), y = Number(target.substr(comma + 1));
    // Both halves must be numbers, else the text is a path, comma included: "1,2,3" splits into
    // "1" and "2,3" and ends up as a path. A point leaves path empty, which is how the other
    // methods tell the two kinds apart.
    if (x && y) {
      t.x = *x;
      t.y = *y;
      return t;
    }
  }
  t.path = target;
  return t;
}

// Returns whether a touch was begun. The point is stored before the bounds test because Unreached
// prints it and the later release reuses it.
bool ScriptedTap::Press(float x, float y) {
  x_ = x;
  y_ = y;
  // No finger reaches a point off the screen: the tap is made, and reaches nothing.
  const int w = engine::Screen::width(), h = engine::Screen::height();
  // The upper edges are outside: at width 800 an x of 799.5 passes and 800 does not. Negating the
  // whole test also refuses NaN, for which each comparison is false.
  if (!(x >= 0 && x < float(w) && y >= 0 && y < float(h))) {
    Unreached("the point is off the screen (" + std::to_string(w) + "x" + std::to_string(h) + ")");
    state_ = State::Done;
    return false;
  }
  InjectTouch(x, y, engine::TouchPhase::Began);
  state_ = State::Down;
  pressed_frame_ = last_frame_;
  return true;
}

void ScriptedTap::AfterFrame() {
  if (state_ == State::Done) return;
  // Updated while waiting too, since Press copies it and Missed names it as the last frame seen.
  last_frame_ = engine::Time::frameCount();
  if (state_ == State::Down) {
    // The event system took the press in the frame that just ran: whether it found a handler is known.
    if (!spec_.path.empty()) Unreached(WhyNothingPressed());
    InjectTouch(x_, y_, engine::TouchPhase::Ended);
    state_ = State::Done;
    return;
  }
  // With frame 30, calls up to frame 29 return here and the press is injected after frame 30.
  if (spec_.frame && last_frame_ < *spec_.frame) return;
  if (spec_.path.empty()) {
    if (Press(spec_.x, spec_.y))
      engine::Debug::Log("gameclient: tapped (" + engine::FormatFloat(x_) + ", " + engine::FormatFloat(y_) + ")");
    return;
  }
  engine::GameObject* go = engine::GameObject::Find(spec_.path);
  found_ = go && go->activeInHierarchy();
  if (!found_) return;
  auto* rt = dynamic_cast<engine::RectTransform*>(go->transform());
  auto* canvas = go->GetComponentInParent<engine::Canvas>();
  // The state stays Waiting, so the next frame looks again; found_ is already true, which lets
  // Missed tell this case from a missing object.
  if (!rt || !canvas) return;
  engine::Vector3 centre;
  // The mean of the four corners is the rectangle's centre whatever its pivot or rotation: corner
  // x values 100, 100, 300 and 300 add 25 + 25 + 75 + 75 = 200.
  for (const auto& corner : rt->GetWorldCorners()) centre = centre + corner * 0.25f;
  // Render mode and camera are read from the root canvas, so an element under a nested canvas is
  // projected as the root is.
  const engine::Canvas* root = canvas->rootCanvas() ? canvas->rootCanvas() : canvas;
  const engine::Camera* cam = root->renderMode() == engine::RenderMode::ScreenSpaceOverlay ? nullptr : root->worldCamera();
  const engine::Vector2 screen = engine::RectTransformUtility::WorldToScreenPoint(cam, centre);
  if (Press(screen.x, screen.y))
    engine::Debug::Log("gameclient: tapped " + spec_.path + " at (" + engine::FormatFloat(x_) + ", " +
                       engine::FormatFloat(y_) + ")");
}

void ScriptedTap::Unreached(std::string why) {
  unreached_ = std::move(why);
  if (!unreached_.empty())
    engine::Debug::LogError("gameclient: --tap " + spec_.text + " at (" + engine::FormatFloat(x_) + ", " +
                            engine::FormatFloat(y_) + ") reached no handler: " + unreached_);
}

namespace {

// Whether a component of `go` takes a press or a click: an enabled handler, a control only while
// interactable (a button that is not does nothing with the click it gets).
bool TakesPress(engine::GameObject* go) {
  // One fitting component is enough; a disabled or non-interactable one is passed over and the
  // search goes on. A handler that is no Behaviour has no enabled state to test.
  for (engine::Component* c : go->GetAllComponents()) {
    if (!c || c->IsDestroyed()) continue;
    if (!dynamic_cast<engine::PointerDownHandler*>(c) && !dynamic_cast<engine::PointerClickHandler*>(c))
      continue;
    if (auto* b = dynamic_cast<engine::Behaviour*>(c); b && !b->isActiveAndEnabled()) continue;
    if (auto* sel = dynamic_cast<engine::Selectable*>(c); sel && !sel->IsInteractable()) continue;
    return true;
  }
  return false;
}

}  // namespace

// Goes from the widest cause to the narrowest: no event system, then a pressed object that takes
// nothing, then no graphic hit, then a graphic without a handler. An empty result means the press
// was taken.
std::string ScriptedTap::WhyNothingPressed() const {
  const engine::EventSystem* events = engine::EventSystem::current();
  if (!events) return "no EventSystem in the scene (input needs one)";
  const auto it = events->pointers().find(0);
  const engine::PointerEventData* pointer = it == events->pointers().end() ? nullptr : it->second.get();
  if (engine::GameObject* pressed = pointer ? pointer->pressObject() : nullptr) {
    if (TakesPress(pressed)) return "";
    return "the element it pressed (" + pressed->name() + ") is not interactable";
  }
  // The raw press target is the graphic hit, whether or not it has a handler. A missing pointer
  // entry is reported like a miss.
  const engine::GameObject* hit = pointer ? pointer->rawPointerPress.Get() : nullptr;
  if (!hit) return "no graphic of a canvas with a GraphicRaycaster is under the point";
  return "nothing under the point handles a press or a click (the topmost graphic there is " + hit->name() + ")";
}

std::string ScriptedTap::Missed(const std::string& before) const {
  const std::string tap = "--tap " + spec_.text;
  switch (state_) {
    case State::Done:
      return unreached_.empty() ? "" : tap + " reached no handler at (" + engine::FormatFloat(x_) + ", " +
                                           engine::FormatFloat(y_) + "): " + unreached_;
    case State::Down:
      return tap + " was pressed after frame " + std::to_string(pressed_frame_) +
             " but the run ended before its release";
    case State::Waiting: break;
  }
  // Only a Waiting tap gets here. The checks run from the earliest obstacle to the latest, so the
  // line names the first thing that held the tap back.
  if (!before.empty()) return tap + " never happened: the run ended while " + before;
  if (last_frame_ < 0) return tap + " never happened: the run ended before its first frame";
  if (spec_.frame && last_frame_ < *spec_.frame)
    return tap + " never happened: the run ended after frame " + std::to_string(last_frame_) + ", before frame " +
           std::to_string(*spec_.frame);
  // Only a path's tap comes this far: a point whose frame has come leaves Waiting in that same
  // AfterFrame call.
  return tap + " never happened: up to the last frame (" + std::to_string(last_frame_) + ") " +
         (found_ ? "the object at that path was no interface element (a RectTransform under a Canvas)"
                 : "no active object was at that path");
}

ScriptedTaps::ScriptedTaps(const std::vector<TapSpec>& specs) {
  for (const TapSpec& s : specs) taps_.emplace_back(s);
}

void ScriptedTaps::AfterFrame() {
  if (current_ >= taps_.size()) return;
  taps_[current_].AfterFrame();
  // Tests finished(), not done(), so a tap that failed doesn't hold up the rest. With two points
  // and no frames, the first is pressed after frame 1 and released after frame 2, and the second
  // is pressed after frame 3.
  if (taps_[current_].finished()) ++current_;  // the next one goes after the next frame
}

std::vector<std::string> ScriptedTaps::Missed() const {
  std::vector<std::string> lines;
  for (size_t i = 0; i < taps_.size(); ++i) {
    if (taps_[i].done()) continue;
    const std::string before =
        i > current_ ? "an earlier tap (--tap " + taps_[current_].spec().text + ") was still to be made" : "";
    lines.push_back(taps_[i].Missed(before));
  }
  return lines;
}

}  // namespace gameclient
