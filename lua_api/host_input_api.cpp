// What the scripts can call of host/'s input: GameEventInput's static ray-cast tests and the four
// synthetic pointer calls of "GameEventMgr".
//
// GameEventMgr.PointerClick(go [, position]) (and PointerDown, PointerUp, Drag): a pointer record at
// the origin, or at the given Vector2, goes to the click (down, up, drag) handlers of go itself (not
// of its parents). The record is the one a touch at that point over go would make: the point is also
// the press position, go is the object under the pointer, entered and pressed (and dragged, for Drag),
// through the camera of go's canvas (none for an overlay), and a click counts once. Any other argument
// count: "No matched override function to call"; no object: an error naming the call. A handler may
// destroy go.
#include "lua_api/host_input_api.h"

#include <memory>
#include <string>
#include <type_traits>

#include "engine/core/time.h"
#include "engine/gui/canvas.h"
#include "engine/gui/event_system.h"
#include "engine/lua/lua_binding.h"
#include "engine/render/camera.h"
#include "host/game_event_input.h"
#include "host/game_event_mgr.h"

namespace lua = engine::lua;

namespace {

template <class H, void (H::*Fn)(engine::PointerEventData&)>
int SendPointer(lua_State* L, const char* name) {
  const int n = lua_gettop(L);
  if (n != 1 && n != 2) return lua::PushFailure(L, "No matched override function to call");
  // Held for the call: a handler may destroy the object.
  std::shared_ptr<engine::GameObject> go = lua::Stack<std::shared_ptr<engine::GameObject>>::Get(L, 1);
  if (!go) throw lua::ScriptError(std::string("GameEventMgr.") + name + ": no object");
  engine::PointerEventData data;
  if (n == 2) data.position = lua::StackOf<engine::Vector2>::Get(L, 2);
  data.pressPosition = data.position;
  engine::RaycastResult hit;
  hit.gameObject = go.get();
  hit.screenPosition = data.position;
  if (auto* canvas = go->GetComponentInParent<engine::Canvas>()) {
    const engine::Canvas* root = canvas->rootCanvas() ? canvas->rootCanvas() : canvas;
    if (root->renderMode() != engine::RenderMode::ScreenSpaceOverlay) hit.eventCamera = root->worldCamera();
  }
  data.pointerCurrentRaycast = data.pointerPressRaycast = hit;
  data.pointerEnter = data.pointerPress = data.rawPointerPress = data.lastPress = go.get();
  data.eligibleForClick = true;
  data.clickCount = 1;
  data.clickTime = engine::Time::unscaledTime();
  if constexpr (std::is_same_v<H, engine::DragHandler>) {
    data.pointerDrag = go.get();
    data.dragging = true;
  }
  engine::ExecuteEvents::Execute(go.get(), data, Fn);
  lua::PushSuccess(L);
  return 1;
}

int PointerClick(lua_State* L) {
  return SendPointer<engine::PointerClickHandler, &engine::PointerClickHandler::OnPointerClick>(L, "PointerClick");
}
int PointerDown(lua_State* L) {
  return SendPointer<engine::PointerDownHandler, &engine::PointerDownHandler::OnPointerDown>(L, "PointerDown");
}
int PointerUp(lua_State* L) {
  return SendPointer<engine::PointerUpHandler, &engine::PointerUpHandler::OnPointerUp>(L, "PointerUp");
}
int Drag(lua_State* L) { return SendPointer<engine::DragHandler, &engine::DragHandler::OnDrag>(L, "Drag"); }

}  // namespace

void RegisterHostInputApi(lua_State* L) {
  lua::Class<GameEventMgr>(L, "GameEventMgr")
      .Manual("PointerClick_s", &PointerClick, true)
      .Args("go, position", "runs go's click handlers with a pointer at position (2D, screen pixels; the origin when left out)")
      .Manual("PointerDown_s", &PointerDown, true)
      .Args("go, position", "runs go's pointer-down handlers, as PointerClick")
      .Manual("PointerUp_s", &PointerUp, true)
      .Args("go, position", "runs go's pointer-up handlers, as PointerClick")
      .Manual("Drag_s", &Drag, true)
      .Args("go, position", "runs go's drag handlers, as PointerClick");

  // Positions are Vector3 (Input.mousePosition) or Vector2 (a touch's position), as the engine turns one
  // into the other.
  using engine::Vector2;
  using engine::Vector3;
  lua::Class<GameEventInput, engine::Behaviour>(L, "GameEventInput")
      .Static("IsPositionOnUI", &GameEventInput::IsPositionOnUI)
      .Args("pos", "whether the interface ray cast at the screen point hits anything")
      .Static("IsPositionOnUI", [](Vector2 p) { return GameEventInput::IsPositionOnUI(Vector3(p.x, p.y, 0)); })
      .Args("pos", "whether the interface ray cast at the screen point hits anything")
      .Static("IsPositionOnGo", &GameEventInput::IsPositionOnGo)
      .Args("go, pos", "whether the front-most interface hit at the screen point is go or below it")
      .Static("IsPositionOnGo",
              [](engine::GameObject* go, Vector2 p) { return GameEventInput::IsPositionOnGo(go, Vector3(p.x, p.y, 0)); })
      .Args("go, pos", "whether the front-most interface hit at the screen point is go or below it")
      .Static("RayCastUI", &GameEventInput::RayCastUI)
      .Args("pos", "every interface ray-cast result at the screen point, front first")
      .Static("RayCastUI", [](Vector2 p) { return GameEventInput::RayCastUI(Vector3(p.x, p.y, 0)); })
      .Args("pos", "every interface ray-cast result at the screen point, front first")
      .Static("IsContainTransform", &GameEventInput::IsContainTransform)
      .Args("target, t", "whether t is target or below it")
      .Static("IsTouchOnUI", &GameEventInput::IsTouchOnUI)
      .Args("touch", "whether the touch's finger is over an interface object");
}
