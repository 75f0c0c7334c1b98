// The JSON examples of the game makers' pages (docs/, the generated references aside) build with bundletool.
//
// Every ```json block carries a marker on the line before it:
//   <!-- example: TYPE -->         the source of one asset of that type (TYPE as in bundles.json)
//   <!-- example: scene -->        a scene source
//   <!-- example: manifest -->     a whole bundles.json
//   <!-- example: bundle -->       one entry of its "bundles"
//   <!-- example: asset entry -->  one entry of a bundle's "assets"
//   <!-- fragment: REASON -->      not built, for the reason given (a file the client reads, ...)
// An example is built alone in a folder of its own. What it refers to and does not hold itself is made
// there first: each {"$asset": ..., "type": ...} becomes a small asset of that type and name (in the named
// bundle, else in the example's), and each file a manifest, bundle or entry lists becomes a small
// source of its type. So a block builds when its own form is right.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/command_run.h"
#include "tests/test_dir.h"

namespace {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;

struct Block {
  std::string where;   // docs/formats/x.md:12
  std::string marker;  // "example: AnimationClip", "fragment: ..." or "" when there is none
  std::string text;
};

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every ```json block of the pages under docs/ (docs/reference is generated from the code).
std::vector<Block> JsonBlocks() {
  const fs::path docs = fs::path(FRAMEWORK_SOURCE_DIR) / "docs";
  std::vector<fs::path> pages;
  for (const auto& e : fs::recursive_directory_iterator(docs))
    if (e.path().extension() == ".md" && e.path().parent_path().filename() != "reference") pages.push_back(e.path());
  std::sort(pages.begin(), pages.end());
  std::vector<Block> out;
  const std::regex marker(R"(^\s*<!--\s*(.*?)\s*-->\s*$)");
  for (const auto& page : pages) {
    std::ifstream in(page);
    std::string line, previous;
    int number = 0;
    Block* open = nullptr;
    while (std::getline(in, line)) {
      ++number;
      if (open) {
        if (line.rfind("```", 0) == 0) open = nullptr;
        else open->text += line + "\n";
        continue;
      }
      if (line.rfind("```json", 0) == 0) {
        std::smatch m;
        const std::string mark = std::regex_match(previous, m, marker) ? m[1].str() : std::string();
        out.push_back({fs::relative(page, docs.parent_path()).generic_string() + ":" + std::to_string(number), mark, ""});
        open = &out.back();
      }
      previous = line;
    }
  }
  return out;
}

std::string Kind(const Block& b) { return b.marker.rfind("example:", 0) == 0 ? b.marker.substr(8) : std::string(); }
std::string Trim(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// A small source of each type an example may refer to or list.
class Stubs {
 public:
  explicit Stubs(fs::path root) : root_(std::move(root)) {}

  // Writes a source of `type` at `file` (relative to the root) unless something is there; false when the
  // type has no small source here.
  bool Write(const std::string& file, const std::string& type, std::string* why) {
    const fs::path p = root_ / file;
    if (fs::exists(p)) return true;
    fs::create_directories(p.parent_path());
    const fs::path sample = fs::path(FRAMEWORK_SOURCE_DIR) / "examples/sample_game/bundles";
    static const std::map<std::string, std::string> kJson = {
        {"GameObject", "{}"},
        {"scene", R"({"roots": []})"},
        {"Material", R"({"shader": {"$asset": "StubShader", "type": "Shader"}})"},
        {"Shader", R"({"name": "Stub/Shader"})"},
        {"Mesh", R"({"vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "triangles": [0, 1, 2]})"},
        {"AnimationClip", "{}"},
        {"AvatarMask", "{}"},
        {"AnimatorController", R"({"layers": [{"states": []}]})"},
        {"EmojiData", "{}"},
        {"TL.Timeline", "{}"},
        {"Tile", "{}"},
        {"FaceAsset", "{}"},
        {"SkeletonAsset", "{}"},
        {"AssetPlayableAnimator", "{}"},
    };
    std::error_code ec;
    if (type == "TextAsset") {
      std::ofstream(p) << "stub";
    } else if (type == "Texture2D" || type == "Sprite") {
      fs::copy_file(sample / "textures/crate.png", p, ec);
    } else if (type == "TerrainData") {
      if (p.extension() == ".png") fs::copy_file(sample / "terrain/land_height.png", p, ec);
      else std::ofstream(p) << R"({"size": [1, 1, 1], "heightmapResolution": 2})";
    } else if (type == "Font") {
      fs::copy_file(DOCS_FONT_FILE, p, ec);
    } else if (auto it = kJson.find(type); it != kJson.end()) {
      std::ofstream(p) << it->second;
    } else {
      *why = "no small source of type \"" + type + "\" to stand in for " + file;
      return false;
    }
    if (ec) *why = "cannot write " + file + ": " + ec.message();
    return !ec;
  }

  fs::path root_;
};

// Adds, for each {"$asset": ...} in `j`, a small asset to `manifest` (in its bundle, else in `own`).
bool StubReferences(const J& j, const std::string& own, J* manifest, Stubs* stubs, std::string* why) {
  if (j.is_array()) {
    for (const auto& e : j)
      if (!StubReferences(e, own, manifest, stubs, why)) return false;
    return true;
  }
  if (!j.is_object()) return true;
  if (!j.empty() && j.begin().key() == "$asset" && j.begin()->is_string()) {
    if (!j.contains("type") || !j["type"].is_string()) {
      *why = "{\"$asset\": " + j["$asset"].dump() + "} names no type, so nothing can stand in for it";
      return false;
    }
    const std::string name = j["$asset"], type = j["type"];
    const std::string bundle = j.contains("bundle") && j["bundle"].is_string() ? j["bundle"].get<std::string>() : own;
    J* target = nullptr;
    for (auto& b : (*manifest)["bundles"])
      if (b["name"] == bundle) target = &b;
    if (!target) {
      (*manifest)["bundles"].push_back(J{{"name", bundle}, {"assets", J::array()}});
      target = &(*manifest)["bundles"].back();
    }
    if (!target->contains("assets")) return true;  // a bundle of scenes: the reference is the example's fault
    for (const auto& a : (*target)["assets"])
      if (a.value("name", "") == name && a.value("type", "") == type) return true;
    const std::string file = "stubs/" + bundle + "/" + name + (type == "Texture2D" || type == "Sprite" ? ".png" : ".json");
    if (!stubs->Write(file, type, why)) return false;
    J entry{{"file", file}, {"type", type}, {"name", name}};
    if (j.contains("sub") && j["sub"].is_string())
      entry["sprites"] = J::array({J{{"name", j["sub"]}, {"rect", {0, 0, 1, 1}}}});
    (*target)["assets"].push_back(entry);
    // A stand-in may refer to others in turn (a material to its shader).
    const J stub = J::parse(std::ifstream(stubs->root_ / file), nullptr, false);
    return stub.is_discarded() || StubReferences(stub, bundle, manifest, stubs, why);
  }
  for (const auto& [key, value] : j.items())
    if (!StubReferences(value, own, manifest, stubs, why)) return false;
  return true;
}

// Writes the sources a manifest lists and does not find in the folder.
bool StubListedFiles(const J& manifest, Stubs* stubs, std::string* why) {
  if (!manifest.contains("bundles") || !manifest["bundles"].is_array()) return true;
  for (const auto& b : manifest["bundles"]) {
    for (const auto& a : b.value("assets", J::array()))
      if (a.contains("file") && a["file"].is_string() && a.contains("type") && a["type"].is_string() &&
          !stubs->Write(a["file"], a["type"], why))
        return false;
    for (const auto& s : b.value("scenes", J::array()))
      if (s.contains("file") && s["file"].is_string() && !stubs->Write(s["file"], "scene", why)) return false;
  }
  return true;
}

// "" when the block builds with `bundletool build`, else why not (bundletool's output).
std::string BuildExample(const Block& block, const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir / "src");
  J source = J::parse(block.text, nullptr, false);
  if (source.is_discarded()) return "the block is not JSON";
  const std::string kind = Trim(Kind(block));
  const std::string own = "example.abd";
  J manifest;
  Stubs stubs(dir / "src");
  std::string why;
  if (kind == "manifest") {
    manifest = source;
  } else if (kind == "bundle") {
    manifest = J{{"bundles", J::array({source})}};
  } else if (kind == "asset entry") {
    manifest = J{{"bundles", J::array({J{{"name", own}, {"assets", J::array({source})}}})}};
  } else if (kind == "scene") {
    std::ofstream(dir / "src" / "example.scene.json") << block.text;
    manifest = J{{"bundles", J::array({J{{"name", "_map.example.abd"},
                                         {"scenes", J::array({J{{"file", "example.scene.json"}, {"path", "Example"}}})}}})}};
  } else {
    std::ofstream(dir / "src" / "example.source") << block.text;
    manifest = J{{"bundles", J::array({J{{"name", own},
                                         {"assets", J::array({J{{"file", "example.source"}, {"type", kind}, {"name", "Example"}}})}}})}};
  }
  if (!manifest.contains("bundles") || !manifest["bundles"].is_array()) return "no list of bundles";
  // An asset entry's options are its source: the references in it are stubbed as well.
  if (!StubReferences(source, own, &manifest, &stubs, &why) || !StubListedFiles(manifest, &stubs, &why)) return why;
  std::ofstream(dir / "src" / "bundles.json") << manifest.dump(1);
  const test_support::CommandRun r = test_support::RunCommand(
      std::string(FRAMEWORK_BINARY_DIR) + "/apps/bundletool/bundletool build " + (dir / "src").string() + " " +
      (dir / "out").string());
  return r.status == 0 ? std::string() : "bundletool build exits " + std::to_string(r.status) + ":\n" + r.output;
}

class DocExamples : public ::testing::Test {
 protected:
  DocExamples() : root_(test_support::FreshTestDir("doc_examples_")) {}
  ~DocExamples() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(DocExamples, EveryJsonBlockIsAnExampleOfAKindOrAFragmentWithItsReason) {
  const std::vector<Block> blocks = JsonBlocks();
  ASSERT_GT(blocks.size(), 20u);  // the pages are there
  for (const Block& b : blocks) {
    const bool example = !Trim(Kind(b)).empty();
    const bool fragment = b.marker.rfind("fragment:", 0) == 0 && !Trim(b.marker.substr(9)).empty();
    EXPECT_TRUE(example || fragment) << b.where << ": a ```json block needs \"<!-- example: KIND -->\" or "
                                     << "\"<!-- fragment: REASON -->\" on the line before it; it has \"" << b.marker << "\"";
  }
}

TEST_F(DocExamples, EveryExampleBuildsWithBundletool) {
  int built = 0;
  std::set<std::string> kinds;
  for (const Block& b : JsonBlocks()) {
    const std::string kind = Trim(Kind(b));
    if (kind.empty()) continue;
    const std::string why = BuildExample(b, root_ / std::to_string(built));
    EXPECT_EQ(why, "") << b.where << " (" << kind << ") does not build:\n" << b.text;
    kinds.insert(kind);
    ++built;
  }
  // The guides show every kind of source a game folder has, and the asset types only the headers told of.
  for (const char* k : {"manifest", "bundle", "asset entry", "scene", "GameObject", "AnimationClip",
                        "AnimatorController", "Shader", "EmojiData", "TerrainData", "TL.Timeline", "Tile", "FaceAsset",
                        "SkeletonAsset", "AssetPlayableAnimator"})
    EXPECT_TRUE(kinds.count(k)) << "no page shows an example of kind " << k;
}

// The check itself: a block of the wrong form fails, naming the reason; its references are stood in for.
TEST_F(DocExamples, ABlockOfTheWrongFormDoesNotBuild) {
  struct Case {
    Block block;
    std::string named;  // "" when it builds
  };
  const Case cases[] = {
      {{"x.md:1", "example: AnimationClip", R"({"events": [{"time": 0.5, "function": "F", "int": "seven"}]})"},
       "events[0].int must be a whole number"},
      {{"x.md:2", "example: GameObject", R"({"components": [{"type": "Text", "fields": {"fontSise": 2}}]})"},
       "did you mean fontSize?"},
      {{"x.md:3", "example: GameObject",
        R"({"components": [{"type": "Text", "fields": {"font": {"$asset": "F", "type": "Font", "bundle": "fonts.abd"}}}]})"},
       ""},
      {{"x.md:4", "example: GameObject", R"({"components": [{"type": "Text", "fields": {"font": {"$asset": "F"}}}]})"},
       "names no type"},
      {{"x.md:5", "example: bundle", R"({"name": "a.abd", "assets": [{"file": "a/b.png", "type": "Texture2D", "wrapMode": "Sideways"}]})"},
       "wrapMode"},
      {{"x.md:6", "example: scene", R"({"roots": [{"name": "A"}], "extra": 1})"}, "unknown scene key \"extra\""},
      {{"x.md:7", "example: EmojiData", R"({"line_count": 1.5})"}, "line_count is 1.5, not a whole number"},
      {{"x.md:8", "example: Shader", "{\"name\": \"S\",}"}, "the block is not JSON"},
  };
  int i = 0;
  for (const Case& c : cases) {
    const std::string why = BuildExample(c.block, root_ / std::to_string(i++));
    if (c.named.empty()) {
      EXPECT_EQ(why, "") << c.block.text;
    } else {
      EXPECT_NE(why.find(c.named), std::string::npos) << c.block.text << "\n" << why;
    }
  }
}

}  // namespace
