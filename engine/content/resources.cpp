#include "engine/content/resources.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "engine/core/application.h"

namespace engine {
namespace {

std::map<std::string, std::vector<uint8_t>>& Texts() {
  static std::map<std::string, std::vector<uint8_t>> texts;
  return texts;
}

bool SafeName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return false;
  for (const auto& part : std::filesystem::path(name)) {
    if (part == "..") return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> Resources::LoadText(const std::string& name) {
  if (!SafeName(name)) return std::nullopt;
  if (auto it = Texts().find(name); it != Texts().end()) return it->second;
  const std::filesystem::path base = std::filesystem::path(Application::dataPath()) / "Resources";
  for (const char* ext : {".bytes", ".txt"}) {
    const std::filesystem::path file = base / (name + ext);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) continue;
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;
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
