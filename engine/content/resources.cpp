/*
 * Looks up named byte blobs, first in an in-memory table and then as files under the data path,
 * and hands out operations that complete on a later frame. The table, the pending operation and
 * the completion count are function-local statics without locks. A request registers a frame-loop
 * hook and parks one operation; the hook completes it once the frame number has moved on.
 */
#include "engine/content/resources.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "engine/core/application.h"
#include "engine/core/async_operation.h"
#include "engine/core/frame_loop.h"
#include "engine/core/time.h"

namespace engine {
namespace {

std::map<std::string, std::vector<uint8_t>>& Texts() {
  static std::map<std::string, std::vector<uint8_t>> texts;
  return texts;
}

// Compares whole path parts, so "a/../b" is refused while "a..b" passes.
bool SafeName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return false;
  for (const auto& part : std::filesystem::path(name)) {
    if (part == "..") return false;
  }
  return true;
}

class UnloadOperation final : public AsyncOperation {
 public:
  void Finish() { Complete(); }
};

struct Sweep {
  std::shared_ptr<UnloadOperation> op;
  int frame = 0;
  const FrameLoop* loop = nullptr;
};
Sweep& Pending() {
  static Sweep s;
  return s;
}
int& SweepCount() {
  static int n = 0;
  return n;
}

void RunSweep() {
  Sweep& s = Pending();
  // A request made in frame 10 is left alone until frameCount() is at least 11.
  if (!s.op || s.frame >= Time::frameCount()) return;
  // The slot is emptied before Finish, so a request made during completion starts a new operation
  // instead of joining the finished one.
  std::shared_ptr<UnloadOperation> op = std::move(s.op);
  s.op.reset();
  ++SweepCount();
  op->Finish();
}

}  // namespace

std::shared_ptr<AsyncOperation> Resources::UnloadUnusedAssets() {
  Sweep& s = Pending();
  FrameLoop::AddHookOnce(LoopPhase::EarlyUpdate, &RunSweep);
  if (!s.op || s.loop != FrameLoop::Current()) {  // a sweep of an ended loop never comes
    s.op = std::make_shared<UnloadOperation>();
    s.frame = Time::frameCount();
    s.loop = FrameLoop::Current();
  }
  return s.op;
}

int Resources::unloadUnusedAssetsCount() {
  return SweepCount();
}

std::optional<std::vector<uint8_t>> Resources::LoadText(const std::string& name) {
  if (!SafeName(name)) return std::nullopt;
  if (auto it = Texts().find(name); it != Texts().end()) return it->second;
  const std::filesystem::path base = std::filesystem::path(Application::dataPath()) / "Resources";
  for (const char* ext : {".bytes", ".txt"}) {
    const std::filesystem::path file = base / (name + ext);
    // With an error_code, a failing file query counts as "no such file" instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) continue;
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;
    // An empty file gives an empty vector, which callers can tell apart from nullopt.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return std::nullopt;
}

void Resources::SetText(const std::string& name, std::optional<std::vector<uint8_t>> bytes) {
  if (bytes) {
    Texts()[name] = std::move(*bytes);
  } else {
    Texts().erase(name);
  }
}

void Resources::ClearTexts() { Texts().clear(); }

}  // namespace engine
