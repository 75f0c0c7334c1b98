/*
 * Gives the asset tests their bundles, catalogues, log capture and a running engine. The spec
 * functions describe bundles, BuildBundles turns them into bytes and MD5s, and WriteCatalogue lays
 * those out as a catalogue folder. LogLines records engine log messages while it lives.
 * PipelineEnv makes a clean folder and a fresh engine state for one test, then drives the frame
 * loop and the bundle manager together until a condition or a limit is met.
 */
#include "tests/assets/asset_pipeline_support.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "apps/registration/registration.h"
#include "assets/asset_bundle_manager.h"
#include "assets/asset_bundle_set.h"
#include "engine/content/asset_bundle.h"
#include "engine/content/bundle_builder.h"
#include "engine/core/application.h"
#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/web/web_request.h"
#include "tests/assets/assets_test_util.h"

namespace fs = std::filesystem;

namespace assets_test {

// Source files are put under a folder named after the bundle, because BuildBundles writes the
// files of several specs into one shared folder and equal asset names would otherwise overwrite
// each other.
BundleSpec TextBundle(const std::string& bundle, const std::map<std::string, std::string>& assets,
                      std::vector<std::string> deps, int priority) {
  BundleSpec spec;
  spec.name = bundle;
  spec.dependencies = std::move(deps);
  spec.priority = priority;
  for (const auto& [name, text] : assets) {
    std::string file = bundle + "/" + name + ".txt";
    spec.files[file] = text;
    spec.assets.push_back({{"file", file}, {"type", "TextAsset"}, {"name", name}});
  }
  return spec;
}

BundleSpec EmojiGoBundle() {
  BundleSpec go;
  go.name = "ui.prefab.emojigo.ast";
  go.files["EmojiGo.json"] = R"({"name": "EmojiGo"})";
  go.assets.push_back({{"file", "EmojiGo.json"}, {"type", "GameObject"}, {"name", "EmojiGo"}});
  return go;
}

// The map goes from asset name to shader name. The asset name goes into the manifest entry and the
// file name, the shader name only into the file's JSON, so the two can differ.
BundleSpec ShaderBundle(const std::string& bundle, const std::map<std::string, std::string>& asset_to_shader_name) {
  BundleSpec spec;
  spec.name = bundle;
  for (const auto& [asset, shader] : asset_to_shader_name) {
    std::string file = bundle + "/" + asset + ".shader.json";
    spec.files[file] = Json{{"name", shader}}.dump();
    spec.assets.push_back({{"file", file}, {"type", "Shader"}, {"name", asset}});
  }
  return spec;
}

// Specs with raw bytes bypass the builder and are added unchanged at the end, which lets a test
// supply contents the builder would not make. The others are written to a temporary folder, built
// in one go and hashed.
BuiltSet BuildBundles(const std::vector<BundleSpec>& specs, const std::string& platform) {
  // Must be a writable array, since mkdtemp replaces the six X characters in place.
  char tmpl[] = "/tmp/fw_assets_src_XXXXXX";
  fs::path src = ::mkdtemp(tmpl);
  Json manifest;
  manifest["manifestBundle"] = platform;
  manifest["bundles"] = Json::array();
  for (const auto& spec : specs) {
    if (!spec.raw.empty()) continue;
    for (const auto& [file, content] : spec.files) WriteAll(src / file, content);
    Json b{{"name", spec.name}, {"dependencies", spec.dependencies}};
    if (!spec.assets.empty()) b["assets"] = spec.assets;
    if (!spec.scenes.empty()) b["scenes"] = spec.scenes;
    manifest["bundles"].push_back(b);
  }
  std::vector<engine::BuiltBundle> built;
  std::string error;
  bool ok = engine::BundleBuilder::Build(manifest, src, &built, &error);
  // The sources are removed before the result is checked, so a failed build leaves no folder
  // behind.
  fs::remove_all(src);
  EXPECT_TRUE(ok) << error;
  BuiltSet out;
  for (auto& b : built) {
    // The hash has to be taken before the next line moves the bytes away.
    out.md5[b.name] = UpperMD5(std::string(b.bytes.begin(), b.bytes.end()));
    out.bytes[b.name] = std::move(b.bytes);
  }
  for (const auto& spec : specs) {
    if (spec.raw.empty()) continue;
    out.md5[spec.name] = UpperMD5(std::string(spec.raw.begin(), spec.raw.end()));
    out.bytes[spec.name] = spec.raw;
  }
  return out;
}

// The prefix is "PQRSTUVW" four times, 32 bytes in all. Being fixed and not zero, it shows up when
// a reader forgets to skip it.
std::string BundleFileBytes(const std::vector<uint8_t>& bundle) {
  std::string prefix(32, '\0');
  for (int i = 0; i < 32; ++i) prefix[static_cast<std::size_t>(i)] = static_cast<char>('P' + i % 8);
  return prefix + std::string(bundle.begin(), bundle.end());
}

// Writes a complete catalogue folder. dir has to end in "/", because bundle paths are made by
// plain joining of strings.
BuiltSet WriteCatalogue(const std::string& dir, const std::vector<BundleSpec>& specs, int version,
                        const std::string& platform) {
  BuiltSet built = BuildBundles(specs, platform);
  fs::create_directories(dir);
  AssetBundles::AssetBundleSet set(dir, platform);
  auto add = [&](const std::string& name, int priority, bool in_state) {
    // at() throws if the builder did not deliver this bundle, so a failed build ends here.
    const auto& bytes = built.bytes.at(name);
    const std::string& md5 = built.md5.at(name);
    // MD5 and size describe the bundle alone. The file written below is 32 bytes longer.
    set.Add(name, md5, static_cast<int>(bytes.size()), priority);
    // Out of the state means a record in the set but no file on disk, as for a bundle still to be
    // downloaded.
    if (!in_state) return;
    WriteAll(dir + AssetBundles::AssetBundleSet::GetFileRelativePath(md5), BundleFileBytes(bytes));
    set.file_state_.insert(md5);
  };
  for (const auto& spec : specs) add(spec.name, spec.priority, spec.in_state);
  // The builder's manifest bundle carries the platform name and has no spec of its own. It is
  // added when present, with priority 0 and always in the state.
  if (built.bytes.count(platform)) add(platform, 0, true);
  set.WriteSet();
  set.WriteState();
  // Hashes the set file just written, so it has to come after WriteSet and before WriteVersion.
  set.GenerateVersion(version, "2024-01-01 00:00:00");
  set.WriteVersion();
  return built;
}

LogLines::LogLines() {
  // The handler keeps a pointer to this object, so the object must stay where it is until the
  // destructor removes the handler.
  id_ = engine::Application::logMessageReceived().Add(
      [this](const std::string& text, const std::string&, engine::LogType type) { lines_.push_back({text, type}); });
}

LogLines::~LogLines() { engine::Application::logMessageReceived().Remove(id_); }

bool LogLines::Contains(const std::string& part) const { return Count(part) > 0; }

// Counts lines and not occurrences: a line that has the text twice adds one.
int LogLines::Count(const std::string& part) const {
  int n = 0;
  for (const auto& l : lines_)
    if (l.first.find(part) != std::string::npos) ++n;
  return n;
}

std::vector<std::string> LogLines::Matching(const std::string& part) const {
  std::vector<std::string> out;
  for (const auto& l : lines_)
    if (l.first.find(part) != std::string::npos) out.push_back(l.first);
  return out;
}

std::string LogLines::All() const {
  std::string s;
  for (const auto& l : lines_) s += l.first + "\n";
  return s;
}

PipelineEnv::PipelineEnv() {
  registration::RegisterAllTypes();  // the types and binders the client has
  std::string test = "none";
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
    test = std::string(info->test_suite_name()) + "." + info->name();
  // Test name and process id together keep tests that run at the same time in separate folders.
  root_ = std::string(FRAMEWORK_BINARY_DIR) + "/test_tmp/assets/" + test + "_" + std::to_string(::getpid());
  fs::remove_all(root_);
  fs::create_directories(root_ + "/package/assets/Android");
  fs::create_directories(root_ + "/data");
  fs::create_directories(streaming_dir());
  // Bundles and manager state are static and may be left from an earlier test, so they are cleared
  // before the new loop and paths are set up.
  engine::AssetBundle::UnloadAllAssetBundles(true);
  AssetBundles::AssetBundleManager::ResetForTests();
  loop_ = std::make_unique<engine::FrameLoop>();
  engine::Application::SetDataPath(root_ + "/package");
  engine::Application::SetPersistentDataPath(root_ + "/data");
  engine::Application::SetStreamingAssetsPath(streaming_dir());
  AssetBundles::AssetBundleManager::_log_detail = true;
}

PipelineEnv::~PipelineEnv() {
  AssetBundles::AssetBundleManager::ResetForTests();
  loop_.reset();
  engine::AssetBundle::UnloadAllAssetBundles(true);
  std::error_code ec;
  // The form with an error code does not throw on a failed removal, which matters in a destructor.
  fs::remove_all(root_, ec);
}

// The manager is updated after the loop's step, so it sees what routines did in the same frame.
void PipelineEnv::Frame(float dt) {
  loop_->Step(dt);
  AssetBundles::AssetBundleManager::Update();
}

void PipelineEnv::Frames(int n, float dt) {
  for (int i = 0; i < n; ++i) Frame(dt);
}

// Checks before each frame and once more after the last, so a condition met by the final frame
// still counts. With max_frames 0 it only checks.
bool PipelineEnv::FramesUntil(const std::function<bool()>& done, int max_frames, float dt) {
  for (int i = 0; i < max_frames; ++i) {
    if (done()) return true;
    Frame(dt);
  }
  return done();
}

// Limited by real time and not by frames, for work that depends on web requests. Each round waits
// on the web client before it steps a frame, and the frame time stays 0.02 whatever the wait took.
bool PipelineEnv::RunUntil(const std::function<bool()>& done, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    engine::WebClient::Wait(5);
    Frame(0.02f);
  }
  return true;
}

namespace {
class RoutineHost final : public engine::Behaviour {};
}  // namespace

// The host object is made on first use and shared by later routines, because a coroutine needs a
// behaviour to run on.
engine::Coroutine PipelineEnv::Start(engine::Routine routine) {
  if (!host_) host_ = engine::GameObject::Create("PipelineRoutines")->AddComponent<RoutineHost>();
  return host_->StartCoroutine(std::move(routine));
}

void PipelineEnv::Initialize() {
  engine::Coroutine c = Start(AssetBundles::AssetBundleManager::Initialize());
  // Ten frames are the limit, so a routine that hangs fails the check below and does not block the
  // test run.
  for (int i = 0; c.IsRunning() && i < 10; ++i) Frame();
  // A failed ASSERT returns from this method only, and the calling test goes on unless it checks
  // for the failure.
  ASSERT_FALSE(c.IsRunning()) << "AssetBundleManager::Initialize did not end";
  ASSERT_TRUE(AssetBundles::AssetBundleManager::IsInitialized());
}

}  // namespace assets_test
