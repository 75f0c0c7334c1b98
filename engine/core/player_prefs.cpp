/*
 * Keeps the preferences as one JSON object in memory, where each key maps to an entry with a type
 * and a value. The accessors call Load first, which reads the file once and then returns at once
 * until the state is reset. Changes touch memory only and set the dirty flag; Save writes the
 * whole object out when that flag is set. State is a single unlocked static, so calls must not
 * overlap.
 */
#include "engine/core/player_prefs.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/application.h"
#include "engine/core/debug.h"

namespace engine {

namespace {
constexpr const char* kFileName = "playerprefs.json";

struct PrefsState {
  bool loaded = false;
  bool dirty = false;
  nlohmann::ordered_json values = nlohmann::ordered_json::object();
};

PrefsState& S() {
  static PrefsState s;
  return s;
}

void Load() {
  auto& s = S();
  if (s.loaded) return;
  // Set before the file is read, so a missing or rejected file is not tried again on each access.
  s.loaded = true;
  s.dirty = false;
  s.values = nlohmann::ordered_json::object();
  const std::string path = PlayerPrefs::FilePath();
  if (path.empty()) return;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off, bad JSON yields a discarded value; is_object() is false for it, so
  // it takes the same path as a file whose top level is not an object.
  auto parsed = nlohmann::ordered_json::parse(text.str(), nullptr, false);
  bool ok = parsed.is_object();
  if (ok) {
    // One malformed entry rejects the whole file. Get relies on this: it reads "type" and "value"
    // without checking that they are there.
    for (auto& [key, v] : parsed.items()) {
      if (!v.is_object() || !v.contains("type") || !v.contains("value")) {
        ok = false;
        break;
      }
      const auto& type = v["type"];
      const auto& value = v["value"];
      // A float entry may hold a whole number, so 2 is accepted as well as 2.0, but an int entry
      // holding 2.5 is not.
      const bool good = (type == "string" && value.is_string()) ||
                        (type == "int" && value.is_number_integer()) ||
                        (type == "float" && value.is_number());
      if (!good) {
        ok = false;
        break;
      }
    }
  }
  if (!ok) {
    Debug::LogError("PlayerPrefs Load: '" + path + "' is not a valid preferences file; kept as " + kFileName +
                    ".bad, starting empty");
    std::filesystem::rename(path, path + ".bad", ec);
    return;
  }
  s.values = std::move(parsed);
}

void Set(std::string_view key, const char* type, nlohmann::ordered_json value) {
  Load();
  auto& s = S();
  nlohmann::ordered_json entry = nlohmann::ordered_json::object();
  entry["type"] = type;
  entry["value"] = std::move(value);
  // An existing key keeps its place in the order and gets the new type; a new key goes to the end.
  // SetInt("volume", 5) stores {"type": "int", "value": 5} under "volume".
  s.values[std::string(key)] = std::move(entry);
  s.dirty = true;
}

// The result points into the stored values, so a later change or reload can leave it dangling; the
// getters copy the value out at once. Null means a missing key or another type.
const nlohmann::ordered_json* Get(std::string_view key, const char* type) {
  Load();
  auto& v = S().values;
  auto it = v.find(std::string(key));
  if (it == v.end() || (*it)["type"] != type) return nullptr;
  return &(*it)["value"];
}
}  // namespace

std::string PlayerPrefs::FilePath() {
  const std::string& dir = Application::persistentDataPath();
  return dir.empty() ? std::string() : dir + "/" + kFileName;
}

void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
  Set(key, "string", std::string(value));
}
std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
  const auto* v = Get(key, "string");
  return v ? v->get<std::string>() : std::string(defaultValue);
}
void PlayerPrefs::SetInt(std::string_view key, int value) {
  Set(key, "int", value);
}
int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
  const auto* v = Get(key, "int");
  return v ? v->get<int>() : defaultValue;
}
void PlayerPrefs::SetFloat(std::string_view key, float value) {
  // JSON numbers are held as double, which represents each finite float exactly, so GetFloat
  // narrows back to the same value.
  Set(key, "float", value);
}
float PlayerPrefs::GetFloat(std::string_view key, float defaultValue) {
  const auto* v = Get(key, "float");
  return v ? v->get<float>() : defaultValue;
}
bool PlayerPrefs::HasKey(std::string_view key) {
  Load();
  return S().values.contains(std::string(key));
}
void PlayerPrefs::DeleteKey(std::string_view key) {
  Load();
  // Removing a key that isn't there changes nothing, so it causes no write at the next Save.
  if (S().values.erase(std::string(key))) S().dirty = true;
}
void PlayerPrefs::DeleteAll() {
  Load();
  if (!S().values.empty()) S().dirty = true;
  S().values = nlohmann::ordered_json::object();
}

bool PlayerPrefs::Save() {
  Load();
  auto& s = S();
  // With nothing to write this counts as success, even when no data path is set.
  if (!s.dirty) return true;
  const std::string path = FilePath();
  if (path.empty()) {
    Debug::LogWarning("PlayerPrefs Save: no persistent data path is set; preferences are not stored");
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(Application::persistentDataPath(), ec);
  const std::string tmp = path + ".tmp";
  {
    // The stream lives in its own block so that the file is closed before the rename. The flush
    // pushes buffered text out first, so that a write error shows in the check of the stream.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << s.values.dump(2);
    out.flush();
    if (!out) {
      Debug::LogError("PlayerPrefs Save: could not write '" + tmp + "'");
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    Debug::LogError("PlayerPrefs Save: could not replace '" + path + "': " + ec.message());
    std::filesystem::remove(tmp, ec);
    return false;
  }
  // Cleared only after the rename worked; after a failure the next Save tries again.
  s.dirty = false;
  return true;
}

void PlayerPrefs::Reload() {
  S() = PrefsState();
}

namespace detail {
void ResetPlayerPrefs() {
  S() = PrefsState();
}
}  // namespace detail

}  // namespace engine
