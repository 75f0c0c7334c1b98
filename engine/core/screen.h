// Screen: the (virtual) display. Headless: all values are settings that the client or tests give; the
// defaults describe a 1920x1080 landscape phone.
#pragma once

#include "engine/math/rect.h"

namespace engine {

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };

class SleepTimeout {
 public:
  static constexpr int NeverSleep = -1;
  static constexpr int SystemSetting = -2;
};

class Screen {
 public:
  static int width();
  static int height();
  // Sizes below 1 are refused and logged. The safe area is reset to the full screen.
  static void SetResolution(int width, int height);
  static float dpi();
  static void SetDpi(float dpi);
  // SleepTimeout::NeverSleep, SleepTimeout::SystemSetting or seconds.
  static int sleepTimeout();
  static void SetSleepTimeout(int value);
  // In pixels, origin bottom-left.
  static Rect safeArea();
  static void SetSafeArea(const Rect& area);
  static ScreenOrientation orientation();
  static void SetOrientation(ScreenOrientation o);
  static bool fullScreen();
  static void SetFullScreen(bool v);
};

}  // namespace engine
