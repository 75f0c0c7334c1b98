#include "apps/gameclient/screenshot.h"

#include <charconv>
#include <fstream>
#include <memory>

#include "engine/core/debug.h"
#include "engine/core/time.h"
#include "engine/render/graphics.h"
#include "engine/render/texture_2d.h"

namespace gameclient {

std::optional<std::pair<int, std::string>> ParseScreenshot(const std::string& spec) {
  const size_t colon = spec.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= spec.size()) return std::nullopt;
  int frame = 0;
  const char* end = spec.data() + colon;
  auto [ptr, ec] = std::from_chars(spec.data(), end, frame);
  if (ec != std::errc() || ptr != end || frame < 1) return std::nullopt;
  return std::make_pair(frame, spec.substr(colon + 1));
}

bool Screenshots::Save(const std::string& file) {
  std::shared_ptr<engine::RenderTexture> screen = engine::Graphics::screenBuffer();
  if (!screen) {
    engine::Debug::LogError("gameclient: --screenshot: there is no screen to save to " + file);
    return false;
  }
  const std::shared_ptr<engine::RenderTexture> was = engine::RenderTexture::active();
  engine::RenderTexture::SetActive(nullptr);
  engine::Texture2D shot(screen->width(), screen->height(), engine::TextureFormat::RGB24, false);
  shot.ReadPixels(engine::Rect(0, 0, float(screen->width()), float(screen->height())), 0, 0);
  engine::RenderTexture::SetActive(was);
  const std::vector<uint8_t> png = shot.EncodeToPNG();
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  if (png.empty() || !out) {
    engine::Debug::LogError("gameclient: --screenshot: can't write " + file);
    return false;
  }
  engine::Debug::Log("gameclient: screenshot of frame " + std::to_string(engine::Time::frameCount()) + " saved to " + file);
  return true;
}

void Screenshots::AfterFrame() {
  const int frame = engine::Time::frameCount();
  for (const auto& [when, file] : wanted_)
    if (when == frame) Save(file);
}

}  // namespace gameclient
