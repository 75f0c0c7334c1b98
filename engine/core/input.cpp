#include "engine/core/input.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/core/debug.h"
#include "engine/core/detail/engine_state.h"

namespace engine {

namespace {
constexpr int kButtons = 7;

struct InputState {
  // what the current frame sees
  std::vector<Touch> touches;
  std::set<KeyCode> held, down, up;
  bool button_held[kButtons] = {}, button_down[kButtons] = {}, button_up[kButtons] = {};
  Vector3 mouse_position;
  Vector2 scroll;
  std::map<std::string, float, std::less<>> axes;
  std::string typed;
  bool multi_touch = true;
  bool simulate_mouse = true;
  bool mouse_from_touches = false;
  // queued for the next frame
  struct KeyEvent {
    KeyCode key;
    bool down;
  };
  struct ButtonEvent {
    int button;
    bool down;
  };
  std::vector<Touch> pending_touches;
  std::vector<KeyEvent> pending_keys;
  std::vector<ButtonEvent> pending_buttons;
  bool has_pending_mouse = false;
  Vector3 pending_mouse;
  Vector2 pending_scroll;
  std::vector<std::pair<std::string, float>> pending_axes;
  std::string pending_typed;
};

InputState& S() {
  static InputState s;
  return s;
}

bool ValidButton(int b) {
  return b >= 0 && b < kButtons;
}
}  // namespace

int Input::touchCount() {
  return static_cast<int>(S().touches.size());
}
const std::vector<Touch>& Input::touches() {
  return S().touches;
}
Touch Input::GetTouch(int index) {
  if (index < 0 || index >= touchCount()) {
    Debug::LogError("Input.GetTouch: index " + std::to_string(index) + " is out of range (" +
                    std::to_string(touchCount()) + " touches)");
    return Touch();
  }
  return S().touches[static_cast<size_t>(index)];
}
bool Input::multiTouchEnabled() {
  return S().multi_touch;
}
void Input::SetMultiTouchEnabled(bool v) {
  S().multi_touch = v;
}
bool Input::simulateMouseWithTouches() {
  return S().simulate_mouse;
}
void Input::SetSimulateMouseWithTouches(bool v) {
  S().simulate_mouse = v;
}
bool Input::mouseDrivenByTouches() {
  return S().mouse_from_touches;
}

Vector3 Input::mousePosition() {
  return S().mouse_position;
}
Vector2 Input::mouseScrollDelta() {
  return S().scroll;
}
bool Input::GetMouseButton(int button) {
  return ValidButton(button) && S().button_held[button];
}
bool Input::GetMouseButtonDown(int button) {
  return ValidButton(button) && S().button_down[button];
}
bool Input::GetMouseButtonUp(int button) {
  return ValidButton(button) && S().button_up[button];
}

bool Input::GetKey(KeyCode key) {
  return S().held.count(key) > 0;
}
bool Input::GetKeyDown(KeyCode key) {
  return S().down.count(key) > 0;
}
bool Input::GetKeyUp(KeyCode key) {
  return S().up.count(key) > 0;
}
bool Input::anyKey() {
  if (!S().held.empty()) return true;
  for (bool b : S().button_held) {
    if (b) return true;
  }
  return false;
}
bool Input::anyKeyDown() {
  if (!S().down.empty()) return true;
  for (bool b : S().button_down) {
    if (b) return true;
  }
  return false;
}

float Input::GetAxis(std::string_view name) {
  return GetAxisRaw(name);
}
float Input::GetAxisRaw(std::string_view name) {
  auto it = S().axes.find(name);
  return it == S().axes.end() ? 0.0f : it->second;
}
const std::string& Input::inputString() {
  return S().typed;
}
void Input::ResetInputAxes() {
  for (auto& [k, v] : S().axes) v = 0;
}

void Input::InjectTouch(const Touch& touch) {
  S().pending_touches.push_back(touch);
}
void Input::InjectKey(KeyCode key, bool down) {
  S().pending_keys.push_back({key, down});
}
void Input::InjectMouseButton(int button, bool down) {
  if (!ValidButton(button)) {
    Debug::LogError("Input.InjectMouseButton: button " + std::to_string(button) + " is outside 0..6");
    return;
  }
  S().pending_buttons.push_back({button, down});
}
void Input::InjectMousePosition(const Vector3& position) {
  S().has_pending_mouse = true;
  S().pending_mouse = position;
}
void Input::InjectMouseScroll(const Vector2& delta) {
  S().pending_scroll = S().pending_scroll + delta;
}
void Input::InjectAxis(std::string name, float value) {
  S().pending_axes.emplace_back(std::move(name), value);
}

void Input::InjectString(std::string_view typed) {
  S().pending_typed.append(typed);
}

void Input::Clear() {
  const bool multi = S().multi_touch, sim = S().simulate_mouse;
  S() = InputState();
  S().multi_touch = multi;
  S().simulate_mouse = sim;
}

void Input::BeginFrame() {
  auto& s = S();
  s.down.clear();
  s.up.clear();
  for (int i = 0; i < kButtons; ++i) s.button_down[i] = s.button_up[i] = false;
  s.scroll = s.pending_scroll;
  s.pending_scroll = Vector2();
  s.typed = std::move(s.pending_typed);
  s.pending_typed.clear();

  // Touches carried over: ended ones leave, moving ones rest unless moved again.
  s.touches.erase(std::remove_if(s.touches.begin(), s.touches.end(),
                                 [](const Touch& t) {
                                   return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
                                 }),
                  s.touches.end());
  for (auto& t : s.touches) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = Vector2();
  }
  for (const auto& t : s.pending_touches) {
    auto it = std::find_if(s.touches.begin(), s.touches.end(),
                           [&](const Touch& o) { return o.fingerId == t.fingerId; });
    if (it != s.touches.end()) {
      *it = t;
    } else if (s.multi_touch || s.touches.empty()) {
      s.touches.push_back(t);
    }
  }
  const bool touched = !s.pending_touches.empty();
  s.pending_touches.clear();

  for (const auto& e : s.pending_keys) {
    if (e.down) {
      if (s.held.insert(e.key).second) s.down.insert(e.key);
    } else if (s.held.erase(e.key)) {
      s.up.insert(e.key);
    }
  }
  s.pending_keys.clear();
  for (const auto& e : s.pending_buttons) {
    if (e.down && !s.button_held[e.button]) {
      s.button_held[e.button] = true;
      s.button_down[e.button] = true;
    } else if (!e.down && s.button_held[e.button]) {
      s.button_held[e.button] = false;
      s.button_up[e.button] = true;
    }
  }
  const bool scrolled = s.scroll.x != 0 || s.scroll.y != 0;
  if (s.has_pending_mouse || !s.pending_buttons.empty() || scrolled) s.mouse_from_touches = false;
  s.pending_buttons.clear();
  if (s.has_pending_mouse) s.mouse_position = s.pending_mouse;
  s.has_pending_mouse = false;
  for (auto& [name, value] : s.pending_axes) s.axes[name] = value;
  s.pending_axes.clear();

  if (s.simulate_mouse && touched && !s.touches.empty()) {
    const Touch& t = s.touches.front();
    s.mouse_position = Vector3(t.position.x, t.position.y, 0);
    s.mouse_from_touches = true;
    if (t.phase == TouchPhase::Began && !s.button_held[0]) {
      s.button_held[0] = s.button_down[0] = true;
    } else if ((t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) && s.button_held[0]) {
      s.button_held[0] = false;
      s.button_up[0] = true;
    }
  }
}

namespace detail {
void ResetInput() {
  S() = InputState();
}
}  // namespace detail

}  // namespace engine
