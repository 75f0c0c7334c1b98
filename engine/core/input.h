// Input: touches, mouse and keys as the frame sees them; headless, so tests and the client inject them.
//
//   Input::InjectKey(KeyCode::Escape, true);      // seen as pressed from the next frame on
//   loop.Step(dt);                                // GetKeyDown(Escape) is true during this frame only
//
// Injected changes are queued and applied at the start of the next frame, so a frame sees a consistent
// state; GetKeyDown/Up and GetMouseButtonDown/Up hold for exactly that frame. Touches are kept by finger id
// across frames: a Began or Moved touch turns Stationary at the next frame unless injected again, and an
// Ended or Canceled touch is removed after the frame in which it was seen. With simulateMouseWithTouches
// (on by default) the first touch also drives mouse button 0 and mousePosition; mouseDrivenByTouches
// then holds until a mouse position, button or scroll is injected, so the event system can tell that a
// mouse resting at a lift point is no hovering pointer.
// Typed text (inputString) is the UTF-8 text the keyboard produced during the frame, as an input field
// reads it: '\b' is a backspace and '\n' (or '\r') a return; strings injected before one frame are joined.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vector2 position;
  Vector2 deltaPosition;
  float deltaTime = 0;
  int tapCount = 1;
  TouchPhase phase = TouchPhase::Began;
};

// Printable keys use their lower-case ASCII code.
// clang-format off
enum class KeyCode : int {
  None = 0, Backspace = 8, Tab = 9, Return = 13, Escape = 27, Space = 32,
  Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Delete = 127,
  Keypad0 = 256, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
  UpArrow = 273, DownArrow, RightArrow, LeftArrow, Insert, Home, End, PageUp, PageDown,
  F1 = 282, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  RightShift = 303, LeftShift, RightControl, LeftControl, RightAlt, LeftAlt,
  Menu = 319,
  Mouse0 = 323, Mouse1, Mouse2, Mouse3, Mouse4, Mouse5, Mouse6
};
// clang-format on

class Input {
 public:
  // --- reading ---
  static int touchCount();
  static const std::vector<Touch>& touches();
  // The touch at index; a default Touch (logged) when out of range.
  static Touch GetTouch(int index);
  static bool touchSupported() { return true; }
  static bool multiTouchEnabled();
  static void SetMultiTouchEnabled(bool v);
  static bool simulateMouseWithTouches();
  static void SetSimulateMouseWithTouches(bool v);
  // True when touches set mousePosition and button 0 last (no mouse position, button or scroll since).
  static bool mouseDrivenByTouches();

  static Vector3 mousePosition();
  static Vector2 mouseScrollDelta();
  static bool mousePresent() { return true; }
  // Buttons 0..6 (0 left, 1 right, 2 middle); others read false.
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);

  static bool GetKey(KeyCode key);
  static bool GetKeyDown(KeyCode key);
  static bool GetKeyUp(KeyCode key);
  static bool anyKey();
  static bool anyKeyDown();

  // Injected axis values ("Horizontal", "Vertical", ...); unknown axes read 0. No smoothing: GetAxis and
  // GetAxisRaw read the same value.
  static float GetAxis(std::string_view name);
  static float GetAxisRaw(std::string_view name);
  static void ResetInputAxes();
  // The text typed during this frame (UTF-8; empty when nothing was typed).
  static const std::string& inputString();

  // --- injecting (applied at the start of the next frame) ---
  static void InjectTouch(const Touch& touch);
  static void InjectKey(KeyCode key, bool down);
  static void InjectMouseButton(int button, bool down);
  static void InjectMousePosition(const Vector3& position);
  static void InjectMouseScroll(const Vector2& delta);
  static void InjectAxis(std::string name, float value);
  static void InjectString(std::string_view typed);
  // Drops every pressed key, button, touch, axis value and typed text now.
  static void Clear();

  // The frame loop calls this at the start of each frame.
  static void BeginFrame();
};

}  // namespace engine
