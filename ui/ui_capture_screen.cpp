/*
 * Takes a screen capture in a coroutine that spans two frames and encodes it on request.
 * StartScreenShoot clears the old result, ScreenShoot publishes the new texture and sets
 * is_shoot_, and SaveScreenShoot works only once both are there.
 */
#include "ui/ui_capture_screen.h"

#include <fstream>
#include <stdexcept>

#include "engine/core/application.h"
#include "engine/core/date_time.h"
#include "engine/core/debug.h"
#include "engine/core/screen.h"
#include "engine/math/rect.h"
#include "engine/render/render_texture.h"

void UICaptureScreen::StartScreenShoot() {
  if (cur_co_.IsRunning()) return;
  texture_2d_.reset();
  is_shoot_ = false;
  cur_co_ = StartCoroutine(ScreenShoot());
}

engine::Routine UICaptureScreen::ScreenShoot() {
  // Waits until the frame is drawn; an earlier read would miss what is still to be rendered.
  co_yield engine::WaitForEndOfFrame{};
  const int w = engine::Screen::width(), h = engine::Screen::height();
  auto tex = std::make_shared<engine::Texture2D>(w, h, engine::TextureFormat::RGB24, false);
  // The screen, whatever target the frame left active.
  const auto previous = engine::RenderTexture::active();
  // ReadPixels takes its pixels from the active render target, and null stands for the screen.
  engine::RenderTexture::SetActive(nullptr);
  tex->ReadPixels(engine::Rect(0, 0, float(w), float(h)), 0, 0, false);
  engine::RenderTexture::SetActive(previous);
  co_yield nullptr;
  texture_2d_ = std::move(tex);
  is_shoot_ = true;
}

std::string UICaptureScreen::SaveScreenShoot() {
  if (!is_shoot_ || !texture_2d_) return "";
  const std::string path =
      engine::Application::persistentDataPath() + "/shoot" + std::to_string(engine::DateTime::NowTicks()) + ".png";
  engine::Debug::Log("sava path:" + path);
  const std::vector<uint8_t> png = texture_2d_->EncodeToPNG();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  // Closing flushes the buffer, so a write that fails only then still shows in the stream state
  // tested next.
  if (out) out.close();
  if (!out || png.empty()) throw std::runtime_error("UICaptureScreen.SaveScreenShoot: cannot write " + path);
  return path;
}
