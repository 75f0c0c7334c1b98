/*
 * Opens bundles from a path, a descriptor or memory, loads their assets and scene payloads, and
 * runs the async forms of these loads. The opening calls meet in Open, which reads the index,
 * checks the CRC, refuses a name clash and puts listed bundles into one process-wide list that
 * keeps them alive. Name lookups go through FindSlot to a (asset, sub) pair, and LoadSlot turns
 * that pair into a cached object, calling itself again through ResolveReference when a loader
 * follows references. Async calls only queue closures; UpdatePendingLoads runs them later on the
 * calling thread. Unload must come before a second listed bundle of the same name can open.
 */
#include "engine/content/asset_bundle.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "engine/content/bundle_scene_source.h"
#include "engine/core/debug.h"
#include "engine/core/frame_loop.h"

namespace engine {

namespace {

// The owning list, in load order. Being a function static, it is built on first use, so it does
// not depend on the order in which other files' globals are set up.
std::vector<std::shared_ptr<AssetBundle>>& Loaded() {
  static std::vector<std::shared_ptr<AssetBundle>> loaded;
  return loaded;
}

// Fixed width with leading zeros, so two CRCs in one message line up: 0x1A2B gives "00001A2B".
// Eight digits and the terminator fit the buffer.
std::string Hex32(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

// What a file looked like when its bundle passed the CRC check: a file that still looks the same was not
// written since (any write or rename moves its change time), so it opens without reading it whole again.
struct FileLook {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};
  // Device and inode tell a file from another one put at the same path. An inode number can be
  // used again for a new file, so the size and both times, down to the nanoseconds, must match
  // too.
  bool operator==(const FileLook& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

// The file the source opened, judged by its descriptor: a file renamed over the path after the open is
// not the one this look describes.
std::optional<FileLook> LookAt(const BundleSource& source) {
  struct stat st {};
  if (!source.FileStatus(&st)) return std::nullopt;
  return FileLook{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// The process's memory of files whose CRC matched. The mutex guards the other three fields, so
// hold it around each access. Entries are overwritten by a later check of the same place but not
// removed.
struct VerifiedFiles {
  std::mutex mutex;
  // The offset is part of the key because one file may hold several bundles, and a check of one
  // says nothing about the bytes of another. The path is used as spelled, so two spellings of one
  // file are checked separately.
  std::unordered_map<std::string, FileLook> by_place;  // path + "@" + offset
  uint64_t whole_reads = 0;
  double settle_seconds = 2.0;
};

// File times move in coarse ticks: a file changed within the tick of its check could look unchanged
// after a second write. Only a file that has not changed for a while is remembered.
bool Settled(const FileLook& look, double settle_seconds) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Wall-clock time is used because file times are wall-clock too. Seconds and nanoseconds are
  // subtracted apart: now 100 s + 0.2 and a change at 97 s + 0.9 give 3 - 0.7 = 2.3 s, settled at
  // the default 2.0. A change time in the future gives a negative age, which that default also
  // rejects.
  const double age = double(now.tv_sec - look.ctime.tv_sec) + double(now.tv_nsec - look.ctime.tv_nsec) * 1e-9;
  return age >= settle_seconds;
}
VerifiedFiles& Verified() {
  static VerifiedFiles v;
  return v;
}

// Objects loaded per frame by LoadAllAssetsAsync, so a large bundle spreads over frames.
constexpr size_t kAssetsPerFrame = 64;

}  // namespace

// Pending async work, run by UpdatePendingLoads in request order.
struct ContentLoadQueue {
  static std::deque<std::shared_ptr<AssetBundleCreateRequest>>& Creates() {
    static std::deque<std::shared_ptr<AssetBundleCreateRequest>> q;
    return q;
  }
  static std::deque<std::shared_ptr<AssetBundleRequest>>& Requests() {
    static std::deque<std::shared_ptr<AssetBundleRequest>> q;
    return q;
  }
  // Puts UpdatePendingLoads into the running loop once.
  static void Hook() { FrameLoop::AddHookOnce(LoopPhase::EarlyUpdate, &AssetBundle::UpdatePendingLoads); }
};

// The bundle is stored before Complete, so whoever learns that the request is done already finds
// the result in it.
void AssetBundleCreateRequest::Finish(std::shared_ptr<AssetBundle> b) {
  bundle_ = std::move(b);
  Complete();
}

void AssetBundleRequest::Finish() { Complete(); }

// The file must not be null. Name, dependencies and the scene flag are copied out of the index
// because Unload drops file_, while log messages and the accessors still need them afterwards.
AssetBundle::AssetBundle(std::unique_ptr<BundleFile> file) : file_(std::move(file)) {
  bundle_name_ = file_->index().bundle_name;
  dependencies_ = file_->index().dependencies;
  is_scene_bundle_ = file_->is_scene_bundle();
  SetName(bundle_name_);
}

AssetBundle::~AssetBundle() = default;

// The steps go from cheap to costly and touch shared state last: index, CRC over the content, name
// clash, then the list. A failure at any of these steps therefore leaves no trace in the list, and
// the file object is released on return.
std::shared_ptr<AssetBundle> AssetBundle::Open(std::unique_ptr<BundleSource> source,
                                               std::optional<uint32_t> crc, const std::string& what,
                                               bool listed) {
  std::string error;
  if (!source) {
    Debug::LogError("AssetBundle.LoadFromFile: " + what + ": " + error);
    return nullptr;
  }
  auto file = BundleFile::Open(std::move(source), &error);
  if (!file) {
    Debug::LogError("AssetBundle.Load: " + what + ": " + error);
    return nullptr;
  }
  // An explicit 0 asks for no check.
  const uint32_t expected = crc ? *crc : file->header().crc;
  // There are three cases: no value compares the content with the header's CRC, 0 skips the check
  // and the full read it costs, and another number is compared with the content in place of the
  // header's.
  if (!crc || *crc != 0) {
    uint32_t actual = 0;
    if (!file->ComputeCrc(&actual, &error)) {
      Debug::LogError("AssetBundle.Load: " + what + ": " + error);
      return nullptr;
    }
    if (actual != expected) {
      Debug::LogError("AssetBundle.Load: " + what + ": bundle \"" + file->index().bundle_name + "\" is damaged: CRC mismatch, " +
                      (crc ? "expected " : "its header says ") + Hex32(expected) + ", content has " + Hex32(actual));
      return nullptr;
    }
  }
  const std::string& name = file->index().bundle_name;
  // Unlisted bundles skip this test, so a bundle can be inspected while one of the same name is
  // loaded.
  if (listed && FindLoaded(name)) {
    Debug::LogError("AssetBundle.Load: " + what + ": a bundle named \"" + name + "\" is already loaded");
    return nullptr;
  }
  auto bundle = std::make_shared<AssetBundle>(std::move(file));
  if (!listed) return bundle;
  Loaded().push_back(bundle);
  // Reached by listed bundles only, so inspecting a scene bundle does not set up the scene source.
  if (bundle->is_scene_bundle_) BundleSceneSource::EnsureRegistered();
  return bundle;
}

// The offset goes into the label only when it is not 0, as in "a.abd at offset 32", so messages
// can tell apart bundles that share one file.
std::shared_ptr<AssetBundle> AssetBundle::OpenFile(const std::string& path, uint64_t offset,
                                                   std::optional<uint32_t> crc, bool listed) {
  std::string error;
  auto source = BundleSource::FromFile(path, offset, &error);
  if (!source) {
    Debug::LogError("AssetBundle.LoadFromFile: " + error);
    return nullptr;
  }
  return Open(std::move(source), crc,
              path + (offset ? " at offset " + std::to_string(offset) : std::string()), listed);
}

// The plain number reaches Open as a value that is set, so the default 0 means no check here and
// never falls back to the header's CRC.
std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path, uint32_t crc, uint64_t offset) {
  return OpenFile(path, offset, crc);
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFileChecked(const std::string& path, uint64_t offset) {
  return OpenFileChecked(path, offset, true);
}

namespace {
void (*g_checked_open_hook)(const std::string&) = nullptr;
}  // namespace

void AssetBundle::SetCheckedOpenHook(void (*hook)(const std::string& path)) {
  g_checked_open_hook = hook;
}

// Affects only later decisions to remember a file; entries already recorded stay valid whatever
// the new value.
void AssetBundle::SetCheckedFileSettleSeconds(double seconds) {
  std::lock_guard<std::mutex> lock(Verified().mutex);
  Verified().settle_seconds = seconds;
}

uint64_t AssetBundle::CheckedWholeReads() {
  std::lock_guard<std::mutex> lock(Verified().mutex);
  return Verified().whole_reads;
}

// Shares the memory of checked files with the listed opens, so a full read done here can spare a
// later LoadFromFileChecked of the same path and offset its own.
std::shared_ptr<AssetBundle> AssetBundle::InspectFileChecked(const std::string& path, uint64_t offset) {
  return OpenFileChecked(path, offset, false);
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromDescriptorChecked(int fd, const std::string& path, uint64_t offset) {
  std::string error;
  auto source = BundleSource::FromDescriptor(fd, path, offset, &error);
  return OpenChecked(std::move(source), error, path, offset, true);
}

// A failed open is passed on as a null source with its error text; OpenChecked does the logging
// for both the path and the descriptor form.
std::shared_ptr<AssetBundle> AssetBundle::OpenFileChecked(const std::string& path, uint64_t offset,
                                                          bool listed) {
  std::string error;
  auto source = BundleSource::FromFile(path, offset, &error);
  return OpenChecked(std::move(source), error, path, offset, listed);
}

std::shared_ptr<AssetBundle> AssetBundle::OpenChecked(std::unique_ptr<BundleSource> source, const std::string& error,
                                                      const std::string& path, uint64_t offset, bool listed) {
  const std::string place = path + "@" + std::to_string(offset);
  if (!source) {
    Debug::LogError("AssetBundle.LoadFromFile: " + error);
    return nullptr;
  }
  const std::string what = path + (offset ? " at offset " + std::to_string(offset) : std::string());
  // Taken before any decision or read, so that it describes the file at the latest from when
  // reading starts. Without a look the file is neither recognised nor remembered, and is read
  // whole each time.
  const std::optional<FileLook> before = LookAt(*source);
  // Runs after the first look, so a write the hook makes during a full check shows as a difference
  // in the second look and keeps the file from being recorded. The mutex is not held here.
  if (g_checked_open_hook) g_checked_open_hook(path);
  bool known = false;
  {
    // The lock covers only the lookup and the counter, not the read that follows. The counter goes
    // up before the read, so opens that then fail are counted too.
    std::lock_guard<std::mutex> lock(Verified().mutex);
    auto it = Verified().by_place.find(place);
    known = before && it != Verified().by_place.end() && it->second == *before;
    if (!known) ++Verified().whole_reads;
  }
  // The 0 tells Open to skip the CRC; the header and index are still read and the name clash is
  // still tested.
  if (known) return Open(std::move(source), 0u, what, listed);
  // The bundle keeps the source: its look after the read is taken from the bundle's own descriptor.
  std::optional<FileLook> after;
  auto bundle = Open(std::move(source), std::nullopt, what, listed);
  if (bundle) after = LookAt(bundle->file_->source());
  // Recorded only when the file did not change while it was read, and has not for a while.
  if (bundle && before && after == before) {
    std::lock_guard<std::mutex> lock(Verified().mutex);
    // The first look is the one judged and stored. With the default settle time, a file changed
    // 1.5 s ago loads normally but is not recorded, so its next open reads it whole again.
    if (Settled(*before, Verified().settle_seconds)) Verified().by_place[place] = *before;
  }
  return bundle;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes, uint32_t crc) {
  return Open(BundleSource::FromMemory(std::move(bytes)), crc, "memory block");
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path, uint32_t crc,
                                                                         uint64_t offset) {
  auto req = std::make_shared<AssetBundleCreateRequest>();
  // The closure owns copies of its arguments, since it runs after the caller has returned. The
  // whole open, with any CRC read, then happens in one go inside UpdatePendingLoads.
  req->open_ = [path, crc, offset] { return LoadFromFile(path, crc, offset); };
  ContentLoadQueue::Creates().push_back(req);
  ContentLoadQueue::Hook();
  return req;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromMemoryAsync(std::vector<uint8_t> bytes,
                                                                           uint32_t crc) {
  auto req = std::make_shared<AssetBundleCreateRequest>();
  // The bytes sit behind a shared_ptr because std::function needs a copyable closure, and a plain
  // captured vector could not be moved out of a const call. The closure gives the bytes away, so
  // it may run only once.
  auto shared = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
  req->open_ = [shared, crc] { return LoadFromMemory(std::move(*shared), crc); };
  ContentLoadQueue::Creates().push_back(req);
  ContentLoadQueue::Hook();
  return req;
}

// Returns a copy, so the caller can unload bundles while walking it. The copy also keeps those
// bundle objects alive.
std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() { return Loaded(); }

std::shared_ptr<AssetBundle> AssetBundle::FindLoaded(std::string_view name) {
  for (const auto& b : Loaded())
    if (AsciiIEquals(b->bundle_name_, name)) return b;
  return nullptr;
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
  // Works on a copy because each Unload erases its bundle from the real list, which would upset a
  // loop over it.
  auto all = Loaded();
  for (auto& b : all) b->Unload(unloadAllObjects);
}

size_t AssetBundle::pendingLoadCount() {
  return ContentLoadQueue::Creates().size() + ContentLoadQueue::Requests().size();
}

void AssetBundle::UpdatePendingLoads() {
  // Work queued while this runs (from completion handlers) waits for the next frame.
  auto creates = std::move(ContentLoadQueue::Creates());
  // A moved-from deque is valid but its content is unspecified, so it is cleared before new work
  // can be added.
  ContentLoadQueue::Creates().clear();
  for (auto& req : creates) {
    // Moving the closure out means it can run only once, and what it captured is freed after this
    // turn even if the caller keeps the request.
    auto open = std::move(req->open_);
    req->Finish(open ? open() : nullptr);
  }
  auto requests = std::move(ContentLoadQueue::Requests());
  ContentLoadQueue::Requests().clear();
  std::deque<std::shared_ptr<AssetBundleRequest>> again;
  for (auto& req : requests) {
    if (req->step_(*req)) {
      // The step holds a reference to its bundle. Dropping it before Finish keeps a finished
      // request, which the caller may hold for long, from keeping the bundle object alive.
      req->step_ = nullptr;
      req->Finish();
    } else {
      again.push_back(req);
    }
  }
  // Unfinished requests go back to the front in their old order, ahead of those queued while the
  // steps ran, so request order survives across frames.
  auto& q = ContentLoadQueue::Requests();
  q.insert(q.begin(), again.begin(), again.end());
}

bool AssetBundle::Contains(std::string_view name) const {
  return file_ && !file_->FindAssets(name).empty();
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> names;
  if (!file_) return names;
  for (const auto& a : file_->index().assets) names.emplace_back(a.name);
  return names;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
  std::vector<std::string> paths;
  if (!file_) return paths;
  for (const auto& s : file_->index().scenes) paths.emplace_back(s.path);
  return paths;
}

// Gives the object for one slot, loading it on first use. The slot remembers the object, a load in
// progress, or a lasting failure; sub -1 means the asset itself, 0 and up one of its sub-assets.
// The asset index must be in range, as the ones from FindSlot and the index loops are.
std::shared_ptr<Object> AssetBundle::LoadSlot(size_t asset, int sub) {
  if (!file_) return nullptr;
  Slot& slot = slots_[{asset, sub}];
  // A destroyed object does not count as cached: the load goes on and replaces it with a fresh
  // one.
  if (slot.object && !slot.object->IsDestroyed()) return slot.object;
  // A lasting failure was logged when it happened, so repeated requests return null without
  // logging again.
  if (slot.failed) return nullptr;
  const BundleAssetEntry& entry = file_->index().assets[asset];
  const BundleBlock& block = sub < 0 ? static_cast<const BundleBlock&>(entry) : entry.sub_assets[size_t(sub)];
  std::string label = "\"" + std::string(entry.name) + (sub < 0 ? "" : ":" + std::string(block.name)) + "\" (" +
                      std::string(block.type) + ") of " + bundle_name_;
  // Set only while this slot's own loader is on the stack. If A refers to B and B back to A, the
  // inner request for A ends here with null instead of recursing without end.
  if (slot.loading) {
    Debug::LogError("AssetBundle.LoadAsset: " + label + " refers to itself");
    return nullptr;
  }
  const AssetTypeInfo* type = AssetTypeRegistry::Find(block.type);
  if (!type || !type->load) {
    Debug::LogError("AssetBundle.LoadAsset: " + label + ": no loader for type " + std::string(block.type));
    slot.failed = true;
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  // A failed read does not set the failed mark, so a later request tries the read again. A missing
  // loader or a refused payload is marked, since the same bytes would meet the same answer.
  if (!file_->ReadBlock(block.offset, block.size, &bytes, &error)) {
    Debug::LogError("AssetBundle.LoadAsset: " + label + ": " + error);
    return nullptr;
  }
  AssetLoadContext ctx;
  ctx.name = block.name;
  ctx.type = block.type;
  ctx.payload = bytes;
  ctx.bundle = this;
  slot.loading = true;
  std::shared_ptr<Object> obj;
  try {
    // An exception leaves obj null and its text in ctx.error, so it takes the same path below as a
    // loader that returns nothing. Without the catch, the loading mark would stay set and later
    // requests would be reported as self-references.
    obj = type->load(ctx);
  } catch (const std::exception& e) {
    ctx.error = e.what();
  }
  // The loader may have loaded other assets; the map may have grown, so look the slot up again.
  Slot& done = slots_[{asset, sub}];
  done.loading = false;
  if (!obj) {
    Debug::LogError("AssetBundle.LoadAsset: " + label + ": " + (ctx.error.empty() ? "the loader gave nothing" : ctx.error));
    done.failed = true;
    return nullptr;
  }
  // A name the loader gave itself is kept; the block's name only fills an empty one.
  if (obj->name().empty()) obj->SetName(std::string(block.name));
  done.object = obj;
  return obj;
}

std::optional<std::pair<size_t, int>> AssetBundle::FindSlot(const BundleFile& file, std::string_view name,
                                                            std::string_view type, std::string_view sub) {
  const auto& assets = file.index().assets;
  auto matches = file.FindAssets(name);
  // Three passes, each over all matching assets, so a weaker match never beats a stronger one in a
  // later asset. For "Icon" as a Sprite, where "Icon" is a texture with sub-assets "a" and "Icon",
  // both sprites, the first pass fails and the second gives sub-asset 1, although "a" comes first.
  if (sub.empty()) {
    for (size_t i : matches)
      if (AssetTypeRegistry::IsA(assets[i].type, type)) return std::pair{i, -1};
    // No main asset of that type: a sub-asset of the same name, else the first of that type.
    for (size_t i : matches)
      for (size_t s = 0; s < assets[i].sub_assets.size(); ++s)
        if (AsciiIEquals(assets[i].sub_assets[s].name, name) && AssetTypeRegistry::IsA(assets[i].sub_assets[s].type, type))
          return std::pair{i, int(s)};
    for (size_t i : matches)
      for (size_t s = 0; s < assets[i].sub_assets.size(); ++s)
        if (AssetTypeRegistry::IsA(assets[i].sub_assets[s].type, type)) return std::pair{i, int(s)};
  } else {
    // With a sub name given, only sub-assets count; there is no fallback to the main asset or to
    // another name.
    for (size_t i : matches)
      for (size_t s = 0; s < assets[i].sub_assets.size(); ++s)
        if (AsciiIEquals(assets[i].sub_assets[s].name, sub) && AssetTypeRegistry::IsA(assets[i].sub_assets[s].type, type))
          return std::pair{i, int(s)};
  }
  return std::nullopt;
}

// Logs nothing when no slot matches; LoadAsset and ResolveReference word that message themselves.
std::shared_ptr<Object> AssetBundle::FindAndLoad(std::string_view name, std::string_view type, std::string_view sub) {
  if (!file_) return nullptr;
  const auto slot = FindSlot(*file_, name, type, sub);
  return slot ? LoadSlot(slot->first, slot->second) : nullptr;
}

std::shared_ptr<Object> AssetBundle::LoadAsset(std::string_view name, std::string_view type) {
  if (!file_) {
    Debug::LogError("AssetBundle.LoadAsset: " + bundle_name_ + " is unloaded");
    return nullptr;
  }
  if (is_scene_bundle_) {
    Debug::LogError("AssetBundle.LoadAsset: " + bundle_name_ + " is a scene bundle; load its scenes instead");
    return nullptr;
  }
  auto obj = FindAndLoad(name, type, {});
  // Only an asset present under the name but with no main asset of the type is reported here. When
  // the type does fit, LoadSlot has reported the cause on the attempt that failed.
  if (!obj && !file_->FindAssets(name).empty()) {
    // Present but failed or of another type: say which.
    bool typed = false;
    for (size_t i : file_->FindAssets(name)) typed |= AssetTypeRegistry::IsA(file_->index().assets[i].type, type);
    if (!typed)
      Debug::LogError("AssetBundle.LoadAsset: \"" + std::string(name) + "\" in " + bundle_name_ + " is not of type " +
                      std::string(type));
  } else if (!obj) {
    Debug::LogError("AssetBundle.LoadAsset: no asset \"" + std::string(name) + "\" in " + bundle_name_);
  }
  return obj;
}

// Objects that fail to load are left out, so the list may be shorter than the number of matches.
// An unloaded bundle or a scene bundle gives an empty list without a message.
std::vector<std::shared_ptr<Object>> AssetBundle::LoadAssetWithSubAssets(std::string_view name, std::string_view type) {
  std::vector<std::shared_ptr<Object>> out;
  if (!file_ || is_scene_bundle_) return out;
  const auto& assets = file_->index().assets;
  for (size_t i : file_->FindAssets(name)) {
    if (AssetTypeRegistry::IsA(assets[i].type, type))
      if (auto o = LoadSlot(i, -1)) out.push_back(o);
    for (size_t s = 0; s < assets[i].sub_assets.size(); ++s)
      if (AssetTypeRegistry::IsA(assets[i].sub_assets[s].type, type))
        if (auto o = LoadSlot(i, int(s))) out.push_back(o);
  }
  return out;
}

std::vector<std::shared_ptr<Object>> AssetBundle::LoadAllAssets(std::string_view type) {
  std::vector<std::shared_ptr<Object>> out;
  if (!file_ || is_scene_bundle_) return out;
  for (size_t i = 0; i < file_->index().assets.size(); ++i)
    if (AssetTypeRegistry::IsA(file_->index().assets[i].type, type))
      if (auto o = LoadSlot(i, -1)) out.push_back(o);
  return out;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view name, std::string_view type) {
  auto req = std::make_shared<AssetBundleRequest>();
  auto self = std::static_pointer_cast<AssetBundle>(shared_from_this());
  // Name and type are copied into strings, since the caller's views may be gone when the step
  // runs. The step reports done even when the load fails; the request then has an empty list and a
  // null asset.
  req->step_ = [self, n = std::string(name), t = std::string(type)](AssetBundleRequest& r) {
    if (auto o = self->LoadAsset(n, t)) r.all_.push_back(o);
    return true;
  };
  ContentLoadQueue::Requests().push_back(req);
  ContentLoadQueue::Hook();
  return req;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetWithSubAssetsAsync(std::string_view name,
                                                                             std::string_view type) {
  auto req = std::make_shared<AssetBundleRequest>();
  auto self = std::static_pointer_cast<AssetBundle>(shared_from_this());
  // Unlike LoadAllAssetsAsync, this loads the asset and its sub-assets in a single step, however
  // many there are.
  req->step_ = [self, n = std::string(name), t = std::string(type)](AssetBundleRequest& r) {
    r.all_ = self->LoadAssetWithSubAssets(n, t);
    return true;
  };
  ContentLoadQueue::Requests().push_back(req);
  ContentLoadQueue::Hook();
  return req;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAllAssetsAsync(std::string_view type) {
  auto req = std::make_shared<AssetBundleRequest>();
  auto self = std::static_pointer_cast<AssetBundle>(shared_from_this());
  // The position lives behind a pointer because the lambda is const, and so that any copy of the
  // closure carries on from the same place.
  auto next = std::make_shared<size_t>(0);
  req->step_ = [self, t = std::string(type), next](AssetBundleRequest& r) {
    // The bundle may be unloaded between frames. The request then finishes with the objects
    // gathered so far.
    if (!self->file_ || self->is_scene_bundle_) return true;
    size_t total = self->file_->index().assets.size();
    // The limit counts index entries looked at, not objects loaded, so entries of other types use
    // it up too. With 150 assets the steps stop at 64, 128 and 150, reporting about 0.43 and 0.85
    // before finishing.
    for (size_t n = 0; n < kAssetsPerFrame && *next < total; ++n, ++*next)
      if (AssetTypeRegistry::IsA(self->file_->index().assets[*next].type, t))
        if (auto o = self->LoadSlot(*next, -1)) r.all_.push_back(o);
    if (*next >= total) return true;
    r.Progress(float(*next) / float(total));
    return false;
  };
  ContentLoadQueue::Requests().push_back(req);
  ContentLoadQueue::Hook();
  return req;
}

// Leaves the list, empties the cache and closes the file before destroying objects. Calling it
// again is harmless, as nothing is left to remove.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  auto& loaded = Loaded();
  auto keep = shared_from_this();  // the list may hold the last reference
  loaded.erase(std::remove_if(loaded.begin(), loaded.end(), [&](const auto& b) { return b.get() == this; }),
               loaded.end());
  // The slots are moved to a local first, so the loop below does not walk a map that code run by a
  // destruction could change.
  auto slots = std::move(slots_);
  slots_.clear();
  file_.reset();
  if (unloadAllLoadedObjects) {
    for (auto& [key, slot] : slots)
      if (slot.object) Object::DestroyImmediate(slot.object.get());
  }
}

bool AssetBundle::ReadScene(std::string_view name_or_path, std::string* path, std::vector<uint8_t>* payload) {
  if (!file_) return false;
  // The output path is written only after the payload was read. An unloaded bundle or an unknown
  // scene returns false without a message, a failed read with one.
  const BundleSceneEntry* s = file_->FindScene(name_or_path);
  if (!s) return false;
  std::string error;
  if (!file_->ReadBlock(s->offset, s->size, payload, &error)) {
    Debug::LogError("AssetBundle.LoadScene: \"" + std::string(s->path) + "\" of " + bundle_name_ + ": " + error);
    return false;
  }
  *path = s->path;
  return true;
}

// --- AssetLoadContext ---

std::shared_ptr<Object> AssetBundle::ResolveReference(AssetBundle* bundle, const AssetRefData& ref,
                                                     std::string_view who) {
  // Holds the other bundle for the length of the call, so it cannot be freed while its asset
  // loads.
  std::shared_ptr<AssetBundle> other;
  AssetBundle* from = bundle;
  // A reference that spells out its own bundle's name stays in that bundle instead of searching
  // the list. This matters for an unlisted bundle, which FindLoaded would miss or confuse with a
  // loaded one of the same name.
  if (!ref.bundle.empty() && !(bundle && AsciiIEquals(ref.bundle, bundle->bundleName()))) {
    other = AssetBundle::FindLoaded(ref.bundle);
    from = other.get();
  }
  // Gives for example: "Hero" refers to ui/Icon:Small (Sprite). Parts the reference leaves empty
  // are omitted with their punctuation.
  std::string label = std::string(who) + " refers to " + (ref.bundle.empty() ? std::string() : ref.bundle + "/") +
                      ref.name + (ref.sub.empty() ? "" : ":" + ref.sub) + (ref.type.empty() ? "" : " (" + ref.type + ")");
  if (!from || !from->file_) {
    Debug::LogError("AssetBundle.LoadAsset: " + label + ", but that bundle is not loaded");
    return nullptr;
  }
  auto obj = from->FindAndLoad(ref.name, ref.type, ref.sub);
  if (!obj) Debug::LogError("AssetBundle.LoadAsset: " + label + ", which cannot be loaded");
  return obj;
}

// Called from within a loader, so the load of the referenced asset nests inside the current one,
// where LoadSlot's loading mark stops cycles.
std::shared_ptr<Object> AssetLoadContext::ResolveAsset(const AssetRefData& ref) const {
  return AssetBundle::ResolveReference(bundle, ref, "\"" + name + "\"");
}

// Passes the context's own error string to the decoder, so a loader can simply return null on
// failure and LoadSlot logs what that string holds.
bool AssetLoadContext::DecodeValue(SerializedValue* out) {
  return SerializedValue::Decode(payload, out, &error);
}

}  // namespace engine
