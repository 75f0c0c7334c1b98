#include "apps/gameclient/scripted_tap.h"

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/number_format.h"
#include "engine/core/rect_transform.h"
#include "engine/core/time.h"
#include "engine/gui/canvas.h"
#include "engine/gui/event_system.h"
#include "engine/gui/rect_transform_utility.h"

namespace gameclient {

void ScriptedTap::AfterFrame() {
  if (state_ == State::Done) return;
  last_frame_ = engine::Time::frameCount();
  engine::Touch t;
  t.fingerId = 0;
  if (state_ == State::Down) {
    // The event system took the press in the frame that just ran: whether it found a handler is known.
    unreached_ = WhyNothingPressed();
    if (!unreached_.empty())
      engine::Debug::LogError("gameclient: --tap " + path_ + " at (" + engine::FormatFloat(x_) + ", " +
                              engine::FormatFloat(y_) + ") reached no handler: " + unreached_);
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
  t.position = screen;
  t.phase = engine::TouchPhase::Began;
  engine::Input::InjectTouch(t);
  state_ = State::Down;
  pressed_frame_ = last_frame_;
  engine::Debug::Log("gameclient: tapped " + path_ + " at (" + engine::FormatFloat(x_) + ", " +
                     engine::FormatFloat(y_) + ")");
}

std::string ScriptedTap::WhyNothingPressed() const {
  const engine::EventSystem* events = engine::EventSystem::current();
  if (!events) return "no EventSystem in the scene (input needs one)";
  const auto it = events->pointers().find(0);
  const engine::PointerEventData* pointer = it == events->pointers().end() ? nullptr : it->second.get();
  if (pointer && pointer->pressObject()) return "";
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
