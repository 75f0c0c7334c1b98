// PlayerPrefs: small persistent settings (strings, integers, floats) by key.
//
// Stored as one JSON object in "<persistentDataPath>/playerprefs.json" (keys in insertion order, each value
// tagged with its type). The file is read on first use after the data path is set, written by Save(), and
// saved when the application quits. A key holds one type: Set* replaces the value and its type; Get* of a
// missing key or of another type gives the default. A file that can't be parsed is logged, kept aside as
// "playerprefs.json.bad" (nothing is lost) and treated as empty. Save writes to a temporary file and renames
// it, so a failed write leaves the old file intact. Main thread only.
#pragma once

#include <string>
#include <string_view>

namespace engine {

class PlayerPrefs {
 public:
  static void SetString(std::string_view key, std::string_view value);
  static std::string GetString(std::string_view key, std::string_view defaultValue = "");
  static void SetInt(std::string_view key, int value);
  static int GetInt(std::string_view key, int defaultValue = 0);
  static void SetFloat(std::string_view key, float value);
  static float GetFloat(std::string_view key, float defaultValue = 0.0f);
  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();
  // Writes the file when something changed since the last save; returns false (logged) on failure.
  static bool Save();

  // The file in use ("" when no data path is set: then nothing is persisted).
  static std::string FilePath();
  // Forgets the loaded values without saving; the next access reads the file again.
  static void Reload();
};

}  // namespace engine
