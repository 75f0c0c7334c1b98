// PatchTrial: the data folder's record of a version that a switch took and that has not run yet.
//
// A switch makes the new version the one in use "on trial". Each start on it counts; a start that
// reaches the end of GameInit without a script error keeps it (the record is cleared). A start that
// fails records why, and the next start gives the version up: the last version that ran comes back
// (its version and set files, copied into "kept/" by the switch), or the shipped set when the switch
// left the shipped set. A start ended from outside (a kill, a crash) records nothing; the version
// gets one more start, and is given up at the third. A version given up is remembered, so the same
// version is not switched to again while a server offers it.
//
// The record is the text file "_AssetBundleTrial.txt" in the data folder, written whole through a
// temporary file and a rename (so its write is the switch's one commit):
//   trial <data version> <set MD5>   the version on trial (absent: none)
//   starts <n>                       starts begun on it
//   failed <text>                    why a start on it failed (absent: none yet)
//   restore                          a give-up whose catalogue files are still to be put back
//   given_up <data version> <set MD5> <text>   one line per version given up (the last 16)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace AssetBundles {

class PatchTrial {
 public:
  static constexpr const char* file_name = "_AssetBundleTrial.txt";
  static constexpr const char* kept_folder = "kept/";
  static constexpr std::size_t kGivenUpKept = 16;
  static constexpr int kStartsAllowed = 2;

  struct Version {
    std::int32_t version = 0;
    std::string md5;
    bool operator==(const Version&) const = default;
  };
  struct GivenUp {
    Version version;
    std::string why;
  };

  std::optional<Version> trial;
  int starts = 0;
  std::string failed;
  bool restore = false;
  std::vector<GivenUp> given_up;

  // Reads `dir`'s record. No file: an empty record, true. A file that does not read: an empty record,
  // false and `error` says why (a record cut by a crash is not possible: it is written by a rename).
  bool Read(const std::string& dir, std::string* error);
  // Throws std::runtime_error naming the file when it cannot be written.
  void Write(const std::string& dir) const;
  std::string Text() const;
  // Why `v` was given up; empty when it was not.
  std::string GivenUpWhy(const Version& v) const;
  void AddGivenUp(const Version& v, std::string why);
};

}  // namespace AssetBundles
