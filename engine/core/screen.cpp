/*
 * Keeps the display settings in the engine state that State() returns, so a value set here is what
 * the next getter call reads. The setters store what they are given, except that SetResolution
 * checks its sizes first and also rewrites the safe area.
 */
#include "engine/core/screen.h"

#include <string>

#include "engine/core/debug.h"
#include "engine/core/detail/engine_state.h"

namespace engine {

using detail::State;

int Screen::width() {
  return State().screen_w;
}
int Screen::height() {
  return State().screen_h;
}
void Screen::SetResolution(int width, int height) {
  // Tested before the first write, so a refused call leaves the old size and safe area in place.
  if (width < 1 || height < 1) {
    Debug::LogError("Screen.SetResolution: invalid size " + std::to_string(width) + "x" +
                    std::to_string(height));
    return;
  }
  State().screen_w = width;
  State().screen_h = height;
  // Replaces a safe area set earlier, so a custom one has to be set after the resolution.
  State().safe_area = Rect(0, 0, static_cast<float>(width), static_cast<float>(height));
}
float Screen::dpi() {
  return State().dpi;
}
void Screen::SetDpi(float dpi) {
  State().dpi = dpi;
}
int Screen::sleepTimeout() {
  return State().sleep_timeout;
}
void Screen::SetSleepTimeout(int value) {
  State().sleep_timeout = value;
}
Rect Screen::safeArea() {
  return State().safe_area;
}
void Screen::SetSafeArea(const Rect& area) {
  State().safe_area = area;
}
ScreenOrientation Screen::orientation() {
  return State().orientation;
}
void Screen::SetOrientation(ScreenOrientation o) {
  State().orientation = o;
}
bool Screen::fullScreen() {
  return State().full_screen;
}
void Screen::SetFullScreen(bool v) {
  State().full_screen = v;
}

}  // namespace engine
