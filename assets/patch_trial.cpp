/*
 * Converts the trial record between its lines of text and the fields of PatchTrial. Read is
 * strict: one line that does not parse empties the whole record and fails the call, so a caller
 * does not act on half of it. Text emits the lines that Read understands, with line breaks in
 * reasons flattened, and Write stores that text by replacing the file. The list of versions given
 * up runs from oldest to newest.
 */
#include "assets/patch_trial.h"

#include <charconv>
#include <sstream>
#include <string_view>

#include "assets/asset_bundle_set.h"
#include "assets/catalogue_io.h"

namespace AssetBundles {
namespace {

// One line of text: a reason may come from a script error of several lines.
std::string OneLine(std::string text) {
  // A line break inside a reason would start a new line in the record, whose first word Read would
  // take for a key.
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

bool ParseVersion(std::string_view number, std::string_view md5, PatchTrial::Version* out) {
  std::int32_t v = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
  // from_chars stops at the first character that is not part of the number, so "12x" gives 12 with
  // end before the x; comparing end with the end of the text rejects it.
  if (ec != std::errc() || end != number.data() + number.size() || !IsMD5Text(md5)) return false;
  *out = {v, std::string(md5)};
  return true;
}

}  // namespace

bool PatchTrial::Read(const std::string& dir, std::string* error) {
  *this = PatchTrial();
  const std::string path = dir + file_name;
  // A file that does not open here counts as no record; once it has opened, a failed read is an
  // error.
  std::FILE* probe = std::fopen(path.c_str(), "rb");
  if (!probe) return true;
  std::fclose(probe);
  auto bytes = AssetBundleSet::_ReadFile(path);
  if (!bytes) {
    *error = "cannot be read";
    return false;
  }
  std::istringstream in(*bytes);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    // Splits off up to two words: "given_up 7 M some text" gives the key "given_up", first_word
    // "7" and after "M some text". Both views point into rest, so rest must outlive them.
    const auto space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    const auto second = rest.find(' ');
    const std::string_view first_word = std::string_view(rest).substr(0, second);
    const std::string_view after =
        second == std::string::npos ? std::string_view() : std::string_view(rest).substr(second + 1);
    bool ok = true;
    if (key == "trial") {
      Version v;
      ok = ParseVersion(first_word, after, &v);
      trial = v;
    } else if (key == "starts") {
      auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), starts);
      ok = ec == std::errc() && end == rest.data() + rest.size() && starts >= 0;
    } else if (key == "failed") {
      // An empty failed field means that no failure is recorded, so a line without text gets a
      // stand-by reason.
      failed = rest.empty() ? "a script error" : rest;
    } else if (key == "restore") {
      restore = true;
    } else if (key == "given_up") {
      const auto third = after.find(' ');
      Version v;
      ok = ParseVersion(first_word, after.substr(0, third), &v);
      // The entry is added even when the version did not parse; the reset below then discards it.
      given_up.push_back(
          {v, third == std::string_view::npos ? std::string() : std::string(after.substr(third + 1))});
    } else {
      ok = false;
    }
    if (!ok) {
      *this = PatchTrial();
      *error = "line " + std::to_string(number) + " does not read: " + OneLine(line);
      return false;
    }
  }
  return true;
}

std::string PatchTrial::Text() const {
  std::string out;
  if (trial) out += "trial " + std::to_string(trial->version) + " " + trial->md5 + "\n";
  // The count belongs to a trial, so without one it is not written and reads back as 0.
  if (trial) out += "starts " + std::to_string(starts) + "\n";
  if (!failed.empty()) out += "failed " + OneLine(failed) + "\n";
  if (restore) out += "restore\n";
  for (const GivenUp& g : given_up)
    out +=
        "given_up " + std::to_string(g.version.version) + " " + g.version.md5 + " " + OneLine(g.why) + "\n";
  return out;
}

void PatchTrial::Write(const std::string& dir) const {
  AssetBundleSet::WriteFileReplacing(dir + file_name, Text(), "WriteTrial");
}

std::string PatchTrial::GivenUpWhy(const Version& v) const {
  // An empty answer means "not given up", so an entry without a reason must answer with some text.
  for (const GivenUp& g : given_up)
    if (g.version.version == v.version && g.version.md5 == v.md5) return g.why.empty() ? "it failed" : g.why;
  return {};
}

void PatchTrial::AddGivenUp(const Version& v, std::string why) {
  // Removing an older entry for the same version keeps one per version and moves it to the newest
  // place. A 17th version then pushes out the first, which is the oldest.
  std::erase_if(given_up, [&](const GivenUp& g) { return g.version == v; });
  given_up.push_back({v, OneLine(std::move(why))});
  if (given_up.size() > kGivenUpKept) given_up.erase(given_up.begin());
}

}  // namespace AssetBundles
