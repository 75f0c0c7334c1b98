/*
 * Gives GameEventMgr one binder per UI event code, each built from a component type name, a
 * pointer to the widget's event member and a lambda. No widget is touched here; a handler is added
 * only when a registration uses the binder. The lambda's signature must accept what the event
 * passes, and the list it returns carries the event's parameters, empty when there are none.
 */
#include "host/gui_event_binders.h"

#include <string>
#include <vector>

#include "engine/gui/dropdown.h"
#include "engine/gui/input_field.h"
#include "engine/gui/scroll_rect.h"
#include "engine/gui/selectable.h"
#include "engine/gui/slider.h"
#include "engine/video/video_player.h"
#include "host/game_event_mgr.h"

void RegisterGuiEventBinders() {
  using M = GameEventMgr;
  using P = std::vector<GameEventValue>;
  using engine::VideoPlayer;
  using ui_event_binding::ClearingListener;
  using ui_event_binding::Listener;
  // Shared by both InputField events; the by-value string lets the text be moved into the
  // one-element list.
  auto text = [](std::string t) { return P{std::move(t)}; };
  M::SetUIEventBinder(M::ET_UIOnClicked, ClearingListener("Button", &engine::Button::onClick, [] { return P{}; }));
  M::SetUIEventBinder(M::ET_UIToggle,
                      ClearingListener("Toggle", &engine::Toggle::onValueChanged, [](bool on) { return P{on}; }));
  M::SetUIEventBinder(M::ET_UISliderValueChange,
                      ClearingListener("Slider", &engine::Slider::onValueChanged, [](float v) { return P{v}; }));
  M::SetUIEventBinder(M::ET_UIInputFieldValueChange,
                      ClearingListener("InputField", &engine::InputField::onValueChanged, text));
  M::SetUIEventBinder(M::ET_UIScrollRectValueChange,
                      ClearingListener("ScrollRect", &engine::ScrollRect::onValueChanged,
                                       [](engine::Vector2 p) { return P{p}; }));
  // Braces make a one-element list: index 3 gives one value 3, whereas P(3) would give three
  // default values.
  M::SetUIEventBinder(M::ET_UIDropdownValueChange,
                      ClearingListener("Dropdown", &engine::Dropdown::onValueChanged,
                                       [](int index) { return P{int32_t(index)}; }));
  M::SetUIEventBinder(M::ET_UIInputFieldEndEdit,
                      ClearingListener("InputField", &engine::InputField::onEndEdit, text));
  // The tag is the registered object's id, read when the event fires (Listener's Raise), not the player's.
  M::SetUIEventBinder(M::VideoPlayer_PrepareCompleted,
                      Listener("VideoPlayer", &VideoPlayer::prepareCompleted, [](VideoPlayer*) { return P{}; }));
  M::SetUIEventBinder(M::VideoPlayer_LoopPointReached,
                      Listener("VideoPlayer", &VideoPlayer::loopPointReached, [](VideoPlayer*) { return P{}; }));
  // Unlike the other two player events, this one carries a parameter: the message is kept and the
  // player pointer dropped.
  M::SetUIEventBinder(M::VideoPlayer_ErrorReceived,
                      Listener("VideoPlayer", &VideoPlayer::errorReceived,
                               [](VideoPlayer*, std::string message) { return P{std::move(message)}; }));
}
