#include "apps/gameclient/scripted_tap.h"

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

void ScriptedTap::AfterFrame() {
  if (state_ == State::Done) return;
  last_frame_ = engine::Time::frameCount();
  engine::Touch t;
  t.fingerId = 0;
  if (state_ == State::Down) {
    // The event system took the press in the frame that just ran: whether it found a handler is known.
    Unreached(WhyNothingPressed());
    t.position = engine::Vector2(x_, y_);
    t.phase = engine::TouchPhase::Ended;
    engine::Input::InjectTouch(t);
    state_ = State::Done;
    return;
  }
  engine::GameObject* go = engine::GameObject::Find(path_);
  found_ = go && go->activeInHierarchy();
  if (!found_) return;
  auto* rt = dynamic_cast<engine::RectTransform*>(go->transform());
  auto* canvas = go->GetComponentInParent<engine::Canvas>();
  if (!rt || !canvas) return;
  engine::Vector3 centre;
  for (const auto& corner : rt->GetWorldCorners()) centre = centre + corner * 0.25f;
  const engine::Canvas* root = canvas->rootCanvas() ? canvas->rootCanvas() : canvas;
  const engine::Camera* cam = root->renderMode() == engine::RenderMode::ScreenSpaceOverlay ? nullptr : root->worldCamera();
  const engine::Vector2 screen = engine::RectTransformUtility::WorldToScreenPoint(cam, centre);
  x_ = screen.x;
  y_ = screen.y;
  // No finger reaches a point off the screen: the tap is made, and reaches nothing.
  const int w = engine::Screen::width(), h = engine::Screen::height();
  if (!(screen.x >= 0 && screen.x < float(w) && screen.y >= 0 && screen.y < float(h))) {
    Unreached("the point is off the screen (" + std::to_string(w) + "x" + std::to_string(h) + ")");
    state_ = State::Done;
    return;
  }
  t.position = screen;
  t.phase = engine::TouchPhase::Began;
  engine::Input::InjectTouch(t);
  state_ = State::Down;
  pressed_frame_ = last_frame_;
  engine::Debug::Log("gameclient: tapped " + path_ + " at (" + engine::FormatFloat(x_) + ", " +
                     engine::FormatFloat(y_) + ")");
}

void ScriptedTap::Unreached(std::string why) {
  unreached_ = std::move(why);
  if (!unreached_.empty())
    engine::Debug::LogError("gameclient: --tap " + path_ + " at (" + engine::FormatFloat(x_) + ", " +
                            engine::FormatFloat(y_) + ") reached no handler: " + unreached_);
}

namespace {

// Whether a component of `go` takes a press or a click: an enabled handler, a control only while
// interactable (a button that is not does nothing with the click it gets).
bool TakesPress(engine::GameObject* go) {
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

std::string ScriptedTap::WhyNothingPressed() const {
  const engine::EventSystem* events = engine::EventSystem::current();
  if (!events) return "no EventSystem in the scene (input needs one)";
  const auto it = events->pointers().find(0);
  const engine::PointerEventData* pointer = it == events->pointers().end() ? nullptr : it->second.get();
  if (engine::GameObject* pressed = pointer ? pointer->pressObject() : nullptr) {
    if (TakesPress(pressed)) return "";
    return "the element it pressed (" + pressed->name() + ") is not interactable";
  }
  const engine::GameObject* hit = pointer ? pointer->rawPointerPress.Get() : nullptr;
  if (!hit) return "no graphic of a canvas with a GraphicRaycaster is under the point";
  return "nothing under the point handles a press or a click (the topmost graphic there is " + hit->name() + ")";
}

std::string ScriptedTap::Missed() const {
  const std::string tap = "--tap " + path_;
  switch (state_) {
    case State::Done:
      return unreached_.empty() ? "" : tap + " reached no handler at (" + engine::FormatFloat(x_) + ", " +
                                           engine::FormatFloat(y_) + "): " + unreached_;
    case State::Down:
      return tap + " was pressed after frame " + std::to_string(pressed_frame_) +
             " but the run ended before its release";
    case State::Waiting: break;
  }
  if (last_frame_ < 0) return tap + " never happened: the run ended before its first frame";
  return tap + " never happened: up to the last frame (" + std::to_string(last_frame_) + ") " +
         (found_ ? "the object at that path was no interface element (a RectTransform under a Canvas)"
                 : "no active object was at that path");
}

}  // namespace gameclient
