#include "apps/gameclient/scripted_tap.h"

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/number_format.h"
#include "engine/core/rect_transform.h"
#include "engine/core/time.h"
#include "engine/gui/canvas.h"
#include "engine/gui/rect_transform_utility.h"

namespace gameclient {

void ScriptedTap::AfterFrame() {
  if (state_ == State::Done) return;
  last_frame_ = engine::Time::frameCount();
  engine::Touch t;
  t.fingerId = 0;
  if (state_ == State::Down) {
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

std::string ScriptedTap::Missed() const {
  const std::string tap = "--tap " + path_;
  switch (state_) {
    case State::Done: return "";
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
