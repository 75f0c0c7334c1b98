/*
 * Saves the screen as PNG files after chosen frames and reports the ones that were not saved. Each
 * frame, AfterFrame compares the engine's frame count with the wanted entries and has Save read
 * the screen and write the file. The wanted, saved and failed lists share one index, so they must
 * have equal lengths. Missed belongs after the last frame, since it quotes the last frame seen.
 */
#include "apps/gameclient/screenshot.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "engine/core/debug.h"
#include "engine/core/time.h"
#include "engine/render/graphics.h"
#include "engine/render/texture_2d.h"

namespace gameclient {

// Splits at the first colon, so "12:a:b.png" means frame 12 and file "a:b.png", while ":x.png" and
// "12:" are refused.
std::optional<std::pair<int, std::string>> ParseScreenshot(const std::string& spec) {
  const size_t colon = spec.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= spec.size()) return std::nullopt;
  int frame = 0;
  const char* end = spec.data() + colon;
  auto [ptr, ec] = std::from_chars(spec.data(), end, frame);
  // The number must fill everything before the colon: "12x:a.png" stops early at the x, a number
  // too large for int sets ec, and frame 0 is below the first frame.
  if (ec != std::errc() || ptr != end || frame < 1) return std::nullopt;
  return std::make_pair(frame, spec.substr(colon + 1));
}

namespace {

// Why `file` could not be opened or written, `error` being the system's error number: a missing folder
// is named, as it is the usual cause and the system's text does not say which part of the path is missing.
std::string WhyNotWritten(const std::string& file, int error) {
  namespace fs = std::filesystem;
  // A bare file name has an empty parent path, so both folder tests are skipped for it.
  const fs::path folder = fs::path(file).parent_path();
  std::error_code ec;
  if (!folder.empty() && !fs::exists(folder, ec)) return "the folder " + folder.string() + " does not exist";
  if (!folder.empty() && !fs::is_directory(folder, ec)) return folder.string() + " is not a folder";
  return error != 0 ? std::strerror(error) : "the file could not be written";
}

// Returns false so that Save can log, hand over the reason and fail in one statement; `why` may be
// null.
bool Refuse(const std::string& line, std::string* why, std::string reason) {
  engine::Debug::LogError(line);
  if (why) *why = std::move(reason);
  return false;
}

}  // namespace

bool Screenshots::Save(const std::string& file, std::string* why) {
  std::shared_ptr<engine::RenderTexture> screen = engine::Graphics::screenBuffer();
  if (!screen) return Refuse("gameclient: --screenshot: there is no screen to save to " + file, why, "there is no screen");
  const std::shared_ptr<engine::RenderTexture> was = engine::RenderTexture::active();
  engine::RenderTexture::SetActive(nullptr);
  engine::Texture2D shot(screen->width(), screen->height(), engine::TextureFormat::RGB24, false);
  shot.ReadPixels(engine::Rect(0, 0, float(screen->width()), float(screen->height())), 0, 0);
  // Puts back the render target that was active before the read, so a screenshot does not change
  // it for later code.
  engine::RenderTexture::SetActive(was);
  const std::vector<uint8_t> png = shot.EncodeToPNG();
  std::string reason;
  if (png.empty()) {
    reason = "the picture could not be encoded";
  } else {
    // Cleared so that a failure that sets no error number leaves 0, for which WhyNotWritten has
    // its general text.
    errno = 0;
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) {
      reason = WhyNotWritten(file, errno);
    } else {
      const bool written = std::fwrite(png.data(), 1, png.size(), out) == png.size();
      // Kept before fclose, which may overwrite errno. Buffered bytes may reach the disk only at
      // the close, so a full disk can show up there after a complete fwrite.
      const int write_error = errno;
      const bool closed = std::fclose(out) == 0;
      if (!written || !closed) reason = WhyNotWritten(file, written ? errno : write_error);
    }
  }
  if (!reason.empty()) return Refuse("gameclient: --screenshot: can't write " + file + ": " + reason, why, reason);
  engine::Debug::Log("gameclient: screenshot of frame " + std::to_string(engine::Time::frameCount()) + " saved to " + file);
  return true;
}

void Screenshots::AfterFrame() {
  const int frame = engine::Time::frameCount();
  last_frame_ = frame;
  // Only an exact match saves, so a failed entry is not tried again on later frames; several
  // entries may name the same frame.
  for (size_t i = 0; i < wanted_.size(); ++i)
    if (wanted_[i].first == frame) saved_[i] = Save(wanted_[i].second, &failed_[i]);
}

std::vector<std::string> Screenshots::Missed() const {
  std::vector<std::string> lines;
  for (size_t i = 0; i < wanted_.size(); ++i) {
    if (saved_[i]) continue;
    const std::string shot = "--screenshot " + std::to_string(wanted_[i].first) + ":" + wanted_[i].second;
    // Save gives a reason with each failure, so an unsaved entry without one was never tried:
    // frame 500 in a run that ended after frame 300.
    if (!failed_[i].empty()) lines.push_back(shot + " was not saved: " + failed_[i]);
    else lines.push_back(shot + " never happened: the run ended after frame " + std::to_string(last_frame_));
  }
  return lines;
}

}  // namespace gameclient
