/*
 * Loads asset bundles, their assets and their scenes on request, shares them between requesters by
 * reference count, and unloads them when they are no longer needed. A request joins an existing
 * record or creates one in a loading table and asks for the bundle and its dependencies; Update
 * later moves finished records to the loaded tables and then runs the waiting callbacks. An asset
 * record holds one reference on its bundle whatever its own count, and a scene load holds one
 * until its scene is gone. Unreferenced assets stay cached for a while, whereas a bundle goes once
 * neither it nor a bundle depending on it is in use. The state is shared without locks, so calls
 * belong on one thread, and new asset and scene loads return null until Initialize has finished.
 */
#include "assets/asset_bundle_manager.h"

#include <algorithm>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

#include "assets/asset_bundle_const.h"
#include "assets/asset_log.h"
#include "engine/content/asset_bundle.h"
#include "engine/content/asset_type_registry.h"
#include "engine/content/resources.h"
#include "engine/core/player_prefs.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"

namespace AssetBundles {

bool AssetBundleManager::_log_detail = true;
int AssetBundleManager::atlas_variant = 0;
// RemapVariant appends this to language bundle names at the time of a request. Records already
// stored keep the name they were made with, so changing it does not redirect them.
std::string AssetBundleManager::lang_variant = "chs";
// Asked by Initialize when no language is saved; an unset hook or an empty answer falls back to
// "chs".
std::function<std::string()> AssetBundleManager::sdk_language;
std::function<std::pair<int, int>()> AssetBundleManager::graphic_registry_purge;
// Receives the bundle name and whether the shipped set has it. It runs after the failed record has
// left the loading table, so a new request made from inside the hook starts a fresh load.
std::function<void(const std::string&, bool)> AssetBundleManager::on_bundle_failed;
std::function<void(const std::string&, const std::string&)> AssetBundleManager::on_scene_failed;

namespace {

using ABInfo = AssetBundleManager::ABInfo;
using AssetInfo = AssetBundleManager::AssetInfo;

// A scene load holds its bundle reference while its scene is loaded.
struct SceneLoad {
  std::shared_ptr<ABLoadOptBase> opt;
  std::string ab_name;
  std::string scene_name;
  bool holds_ref = false;  // the bundle came in, so this load holds a reference on it
  bool bound = false;      // the loaded scene is known
  engine::Scene scene;
};

// Bundle and asset records are owned by the shared pointers in the tables. The pool, the idle list
// and the dependant sets hold raw pointers, so a record must be taken out of those before its
// table entry is dropped.
struct State {
  AssetBundleDataBase database;
  double _asset_check_time_ = 0;
  bool _is_init = false;
  // A record stays here until its own load has been taken and its dependencies are no longer
  // pending, even if its bundle arrived earlier.
  InsertionOrderedMap<std::shared_ptr<ABInfo>> _loading_ab_dict;
  InsertionOrderedMap<std::shared_ptr<ABInfo>> _ab_dict;
  // Shared working set of FinishBundles and TryUnloadAssetBundle. It has to be empty between uses,
  // or one would act on records the other left behind.
  InsertionOrderedSet<ABInfo> _ab_temp_set;
  InsertionOrderedMap<std::shared_ptr<AssetInfo>> _loading_asset_dict;
  // Keyed by bundle name as the caller gave it, then asset name and type, joined with '&'. The
  // same asset asked for under two types therefore has two records with separate counts.
  std::unordered_map<std::string, std::shared_ptr<AssetInfo>> _asset_dict;
  // One engine object may be the asset of several records (two types, whole and sub-asset).
  std::unordered_map<const engine::Object*, std::vector<AssetInfo*>> _asset_pool;
  // Records without references, by last use: the unload pass takes them from the front.
  std::multimap<double, AssetInfo*> idle;
  // Scratch lists, kept for their capacity; swapped out while callbacks run, so that a callback
  // calling back into the manager finds them empty.
  std::vector<std::shared_ptr<AssetInfo>> _asset_temp_list;
  std::vector<ABInfo*> finished_bundles;
  std::string key_buffer;
  std::vector<SceneLoad> scene_loads;
  std::vector<std::function<void()>> sweep_callbacks;
};

State& S() {
  static State* state = new State();  // lives for the whole run, past static destruction
  return *state;
}

double Now() { return engine::Time::unscaledTimeAsDouble(); }

// An engine operation that is over before it began: what a load whose bundle failed waits on, so
// that it finishes (without an asset) in the next step.
class FinishedOperation final : public engine::AsyncOperation {
 public:
  FinishedOperation() { Complete(); }
};

// Stores the reason before attaching the finished operation, so whoever sees the load as done can
// already read the error. FinishAssets then finds no asset, and WatchScenes finds the text.
void Fail(ABLoadOptBase& op, std::string why) {
  op._error_ = std::move(why);
  op.SetAssetOpt(std::make_shared<FinishedOperation>());
}

std::string BundleDidNotLoad(const std::string& ab_name) {
  return "its bundle " + ab_name + " did not load, " + AssetBundleManager::DescribeBundle(ab_name);
}

std::string TextOf(const engine::Object* obj) {
  // typeid on a reference to a polymorphic object gives its dynamic type, so the text can name the
  // derived type. The pointer must not be null.
  const engine::Object& o = *obj;
  const engine::AssetTypeInfo* info = engine::AssetTypeRegistry::Find(std::type_index(typeid(o)));
  return obj->name() + " (" + (info ? info->name : std::string("Object")) + ")";
}

std::string BundleText(const std::shared_ptr<engine::AssetBundle>& ab) { return ab ? ab->bundleName() : "null"; }

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Format3(std::string_view what, std::string_view bundle, std::string_view error) {
  return "Can't Load " + std::string(what) + " for AssetBundle " + std::string(bundle) +
         " In LoadAssetSync, Error:" + std::string(error);
}

void Detail(const std::string& line) { LogInfo(line); }

// Brings the idle list in line with the record; call it after a change to the count, the asset or
// the last use time. The time is the key of the multimap and cannot be edited in place, so a
// changed time means erasing the entry and inserting a new one.
void SetIdle(AssetInfo& info) {
  State& s = S();
  bool should = info.ref_count <= 0 && info.asset;
  if (info.idle) {
    // The entry is already filed under the right time, so it keeps its place.
    if (should && info.idle_pos->first == info.last_use_time) return;
    s.idle.erase(info.idle_pos);
    info.idle = false;
  }
  if (should) {
    // The stored iterator makes later removal direct, without searching among entries with equal
    // times. It may be used only while the idle flag is set.
    info.idle_pos = s.idle.emplace(info.last_use_time, &info);
    info.idle = true;
  }
}

void ClearIdle(AssetInfo& info) {
  if (!info.idle) return;
  S().idle.erase(info.idle_pos);
  info.idle = false;
}

// Moves the time forward but not back, so a release that set a later time keeps its effect.
void Touch(AssetInfo& info, double now) { info.last_use_time = std::max(info.last_use_time, now); }

void RemoveFromPool(AssetInfo& info) {
  if (!info.asset) return;
  auto& pool = S()._asset_pool;
  auto it = pool.find(info.asset.get());
  if (it == pool.end()) return;
  // Other records may share the object, so just this one is taken out; the pool entry itself goes
  // with its last record.
  std::erase(it->second, &info);
  if (it->second.empty()) pool.erase(it);
}

template <class F>
void Guarded(const char* what, F&& f) {
  // Stops exceptions from outside callbacks here, so that one throwing callback neither keeps the
  // following ones from running nor leaves Update half done.
  try {
    f();
  } catch (const std::exception& e) {
    LogError(std::string(what) + e.what() + " ");
  } catch (...) {
    LogError(std::string(what) + "unknown error ");
  }
}

std::shared_ptr<ABInfo> InnerRequest(const std::string& name, int priority);

// Removes a failed record from the dependant sets of its dependencies; returns the loaded ones,
// which may now be free to go.
std::vector<std::shared_ptr<ABInfo>> DetachFailed(ABInfo* record) {
  // The dependant sets hold raw pointers, so the failed record must be out of them before it is
  // destroyed. Dependencies that are still loading are detached too but not returned, as there is
  // nothing to unload yet.
  State& s = S();
  std::vector<std::shared_ptr<ABInfo>> freed;
  for (const std::string& d : record->depend_list) {
    if (auto* loaded = s._ab_dict.Find(d)) {
      (*loaded)->be_depend_set.Remove(record);
      freed.push_back(*loaded);
    } else if (auto* loading = s._loading_ab_dict.Find(d)) {
      (*loading)->be_depend_set.Remove(record);
    }
  }
  return freed;
}

// The first dependency of `record` that failed (taken without a bundle, or failed and forgotten);
// none while every one is loaded or still on its way.
const std::string* FailedDependency(const ABInfo& record) {
  State& s = S();
  for (const std::string& d : record.depend_list) {
    // A bundle listed as its own dependency is skipped: it cannot be waiting on itself.
    if (d == record.ab_name || s._ab_dict.Find(d)) continue;
    auto* loading = s._loading_ab_dict.Find(d);
    if (!loading || ((*loading)->taken && !(*loading)->ab)) return &d;
  }
  return nullptr;
}

// True when neither this bundle nor any bundle that depends on it, directly or through others,
// holds references or is still loading. On success `visited` holds the whole group that can go
// together; on failure its content is partial and must be cleared by the caller.
bool CanUnload(ABInfo* record, InsertionOrderedSet<ABInfo>& visited) {
  // Marked before the walk goes on, which ends dependency cycles: with A and B depending on each
  // other, A visits B, and B finds A already marked and agrees.
  visited.Add(record);
  if (record->asset_ref_count > 0) return false;
  bool loading = false;
  // A set operation means the dependant is not finished yet. It still counts on this bundle,
  // although its own reference count may be zero.
  record->be_depend_set.ForEach([&](ABInfo* d) { loading = loading || d->opt != nullptr; });
  if (loading) return false;
  for (ABInfo* d : record->be_depend_set.Items())
    if (!visited.Contains(d) && !CanUnload(d, visited)) return false;
  return true;
}

void TryUnloadAssetBundle(ABInfo* record) {
  State& s = S();
  if (!CanUnload(record, s._ab_temp_set)) {
    // FinishBundles reports a set that is not empty, and the next attempt would take leftover
    // entries for bundles already checked.
    s._ab_temp_set.Clear();
    return;
  }
  std::vector<ABInfo*> group;
  s._ab_temp_set.TakeInto(group);
  std::vector<std::shared_ptr<ABInfo>> keep;  // alive until the end of this unload
  std::vector<std::shared_ptr<ABInfo>> deps;
  InsertionOrderedSet<ABInfo> dep_seen;
  // Links are cut for the whole group first, while its members are still in the table. Removing
  // records in the same loop would make members that depend on each other miss their dependencies
  // and log errors.
  for (ABInfo* u : group) {
    if (AssetBundleManager::_log_detail)
      Detail("_TryUnloadAssetBundle unload " + u->ab_name + " " + std::to_string(s._ab_dict.size()));
    for (const std::string& d : u->depend_list) {
      auto* found = s._ab_dict.Find(d);
      if (!found) {
        LogError("_TryUnloadAssetBundle unload error: " + u->ab_name + " " + d);
        continue;
      }
      (*found)->be_depend_set.Remove(u);
      if (dep_seen.Add(found->get())) deps.push_back(*found);
    }
  }
  for (ABInfo* u : group) {
    auto* found = s._ab_dict.Find(u->ab_name);
    // The table gives up its reference a few lines below, but the group and the caller still use
    // raw pointers to the record, so a shared one is kept until the function returns.
    if (found && found->get() == u) keep.push_back(*found);
    if (u->ab) u->ab->Unload(true);
    u->ab.reset();
    if (found && found->get() == u) s._ab_dict.Remove(u->ab_name);
  }
  // With these dependants gone, a dependency may be free as well, so the unload works its way
  // down. Members of the group can be in this list too; their bundle pointer is already empty,
  // which skips them.
  for (const auto& d : deps)
    if (d->asset_ref_count <= 0 && d->ab) TryUnloadAssetBundle(d.get());
}

// Drops a loaded asset record: out of the tables and the pool, its bundle reference given back.
void UnloadAssetRecord(const std::shared_ptr<AssetInfo>& info) {
  State& s = S();
  if (AssetBundleManager::_log_detail)
    Detail("unload asset: " + info->asset_key + " " + std::to_string(s._asset_dict.size()));
  // The order matters: the pool is searched by the asset pointer, so the record leaves it before
  // the asset is reset, and the asset is let go before the bundle that may be unloaded. The caller
  // must hold a shared pointer, since erasing the table entry could otherwise destroy the record
  // in use.
  ClearIdle(*info);
  RemoveFromPool(*info);
  s._asset_dict.erase(info->asset_key);
  info->asset.reset();
  AssetBundleManager::ReleaseAssetBundle(info->ab_name);
}

// Finds or starts a bundle load without adding to its asset reference count, which
// LoadAssetBundleAsync does for the outermost request. Dependencies are therefore kept by their
// dependant sets, not by counts.
std::shared_ptr<ABInfo> InnerRequest(const std::string& name, int priority) {
  State& s = S();
  if (auto* loaded = s._ab_dict.Find(name)) return *loaded;
  // -1 asks for the priority that belongs to the name. Dependencies are requested with the
  // resolved number, so they follow the bundle that needs them rather than their own names.
  if (priority == -1) priority = AssetBundleManager::GetPriorityByName(name);
  if (auto* loading = s._loading_ab_dict.Find(name)) {
    std::shared_ptr<ABInfo> record = *loading;
    // Smaller numbers are the more urgent ones, and a request can only make a waiting load more
    // urgent. A bundle waiting at 30 and asked for again at 10 moves to 10, along with its
    // dependencies still loading; asked for at 40 it stays at 30.
    if (record->opt && priority < record->opt->priority) {
      if (AssetBundleManager::_log_detail)
        Detail("LoadAssetBundleAsync priority:" + name + " " + std::to_string(priority));
      s.database.AddLoadPriority(record->opt, priority);
      for (const std::string& d : record->depend_list)
        if (auto* dep = s._loading_ab_dict.Find(d))
          if ((*dep)->opt) s.database.AddLoadPriority((*dep)->opt, priority);
    }
    return record;
  }
  if (AssetBundleManager::_log_detail) Detail("LoadAssetBundleAsync New:" + name + " " + std::to_string(priority));
  auto record = std::make_shared<ABInfo>();
  record->ab_name = name;
  // In the table before anything else, so that a dependency cycle ends at this record.
  s._loading_ab_dict.Add(name, record);
  record->opt = s.database.LoadAssetBundle(name, priority);
  std::vector<std::string> deps = s.database.GetAllDependencies(name);
  // Dependency names get the same language treatment as requested names, so both ways of reaching
  // a bundle end at one record.
  for (std::string& d : deps) d = AssetBundleManager::RemapVariant(d);
  record->loading_depend_count = 0;
  record->depend_list = deps;
  for (const std::string& d : deps) {
    std::shared_ptr<ABInfo> dep = InnerRequest(d, priority);
    // A self-dependency would otherwise raise the pending count and put the record in its own
    // dependant set.
    if (dep == record) continue;
    dep->be_depend_set.Add(record.get());
    // Pending while its own load has not been taken: a dependency whose load was taken and failed
    // will not be taken again, and must not hold this one back.
    if (!dep->taken) {
      ++record->loading_depend_count;
      if (AssetBundleManager::_log_detail)
        Detail("LoadAssetBundleAsync dep:" + name + " " + d + " " + std::to_string(record->loading_depend_count));
    }
  }
  return record;
}

// Drops bundles, assets and scene loads regardless of reference counts. Callbacks still waiting
// are discarded without being called, and a later load starts from empty tables.
void UnloadEverything() {
  State& s = S();
  s._ab_dict.ForEach([](const std::string&, std::shared_ptr<ABInfo>& r) {
    if (r->ab) r->ab->Unload(true);
    r->ab.reset();
    r->be_depend_set.Clear();
  });
  s._loading_ab_dict.ForEach([](const std::string&, std::shared_ptr<ABInfo>& r) {
    std::shared_ptr<engine::AssetBundle> bundle = r->ab;
    // A bundle may have arrived without FinishBundles having taken it yet. It then sits in the
    // operation alone and has to be unloaded from there.
    if (!bundle && r->opt) bundle = r->opt->_asset_bundle;
    if (bundle) bundle->Unload(true);
    r->ab.reset();
    r->opt.reset();
    r->be_depend_set.Clear();
    r->cb_list.clear();
  });
  s._ab_dict.Clear();
  s._loading_ab_dict.Clear();
  s._ab_temp_set.Clear();
  s._loading_asset_dict.Clear();
  s._asset_dict.clear();
  s._asset_pool.clear();
  s.idle.clear();
  s.scene_loads.clear();
}

// Works in stages: take arrived bundles and lower the pending counts above them, spread failures,
// move records between tables, and only then run callbacks. Callbacks can thus request or release
// bundles while the tables are consistent.
void FinishBundles() {
  State& s = S();
  if (!s._ab_temp_set.empty()) LogError("_ab_temp_set.Count > 0:" + std::to_string(s._ab_temp_set.size()));
  s._loading_ab_dict.ForEach([&](const std::string&, std::shared_ptr<ABInfo>& r) {
    // A bundle that waits for dependencies remains in this table over several updates; the flag
    // keeps it from being taken again and lowering its dependants' counts twice.
    if (r->taken || !r->opt || !r->opt->IsDone()) return;
    r->ab = r->opt->assetBundle();
    r->taken = true;
    if (AssetBundleManager::_log_detail)
      Detail("load ab half0: " + r->ab_name + " " + std::to_string(r->loading_depend_count));
    // The last of the two events, own load taken or last dependency taken, puts a record in the
    // set. With A and B depending on each other, both start at 1: taking A lowers B to 0, then
    // taking B adds B, lowers A to 0 and adds A.
    if (r->loading_depend_count == 0) s._ab_temp_set.Add(r.get());
    r->be_depend_set.ForEach([&](ABInfo* d) {
      if (AssetBundleManager::_log_detail)
        Detail("load ab half1: " + d->ab_name + " " + r->ab_name + " " + std::to_string(d->loading_depend_count) + " " +
               BundleText(d->ab));
      // A failed load lowers the count as well. Its dependants then come up for the failure check
      // below instead of waiting forever.
      --d->loading_depend_count;
      if (d->loading_depend_count == 0 && d->taken) s._ab_temp_set.Add(d);
    });
  });
  if (s._ab_temp_set.empty()) return;

  std::vector<ABInfo*> finished;
  finished.swap(s.finished_bundles);
  s._ab_temp_set.TakeInto(finished);
  // Keeps the records alive through the callbacks, which may release a bundle and so remove it
  // from the table.
  std::vector<std::shared_ptr<ABInfo>> done;
  std::vector<std::shared_ptr<ABInfo>> freed;
  // A bundle whose dependency failed fails as its dependency did: its objects would miss references.
  // Repeated until nothing changes, so a failure reaches every bundle above it in this batch.
  std::unordered_map<ABInfo*, std::string> failed_dependency;
  // Take C built on B and B built on A, where A failed. If C is checked first it passes, then B
  // fails and loses its bundle; the next round finds C's dependency B failed and fails C too. Each
  // change empties one bundle pointer, so the loop ends.
  for (bool changed = true; changed;) {
    changed = false;
    for (ABInfo* r : finished) {
      auto* found = s._loading_ab_dict.Find(r->ab_name);
      if (!found || found->get() != r || !r->ab) continue;
      if (const std::string* dep = FailedDependency(*r)) {
        failed_dependency[r] = *dep;
        r->ab->Unload(true);
        r->ab.reset();
        changed = true;
      }
    }
  }
  for (ABInfo* r : finished) {
    auto* found = s._loading_ab_dict.Find(r->ab_name);
    if (!found || found->get() != r) continue;
    std::shared_ptr<ABInfo> record = *found;
    // An empty operation marks the record as finished: LoadAssetBundleAsync then answers callbacks
    // at once, and CanUnload no longer counts it as loading.
    record->opt.reset();
    s._loading_ab_dict.Remove(record->ab_name);
    if (record->ab) {
      s._ab_dict.Add(record->ab_name, record);
      if (AssetBundleManager::_log_detail) Detail("Load AB OK: " + record->ab_name);
    } else {
      auto dep = failed_dependency.find(record.get());
      LogError("Load AB error: " + record->ab_name +
               (dep == failed_dependency.end() ? std::string() : " (its dependency " + dep->second + " failed)"));
      // Its dependencies may have been loaded for this bundle alone. They are noted here and tried
      // at the end, after callbacks have had the chance to take references on them.
      auto more = DetachFailed(record.get());
      freed.insert(freed.end(), more.begin(), more.end());
      if (AssetBundleManager::on_bundle_failed) {
        const bool shipped = s.database.IsShipped(record->ab_name);
        Guarded("Load AB failure hook error: ", [&] { AssetBundleManager::on_bundle_failed(record->ab_name, shipped); });
      }
    }
    done.push_back(std::move(record));
  }
  finished.clear();
  if (s.finished_bundles.capacity() < finished.capacity()) s.finished_bundles.swap(finished);

  // Every waiting requester hears back, with none when the bundle failed.
  for (const auto& record : done) {
    std::vector<AssetBundleManager::BundleCallback> callbacks;
    // The list is taken out before the calls so that it cannot change under the loop. A request
    // made meanwhile finds no operation and is answered directly.
    callbacks.swap(record->cb_list);
    for (auto& cb : callbacks) {
      if (!cb) continue;
      Guarded("Load AB cb error: ", [&] { cb(record->ab); });
    }
  }
  for (const auto& d : freed)
    if (d->asset_ref_count <= 0 && d->ab && s._ab_dict.Find(d->ab_name)) TryUnloadAssetBundle(d.get());
}

// First all finished assets are entered in the tables, then callbacks run. A callback asking for
// another asset of the same batch therefore finds it loaded.
void FinishAssets() {
  State& s = S();
  std::vector<std::shared_ptr<AssetInfo>> collected;
  collected.swap(s._asset_temp_list);
  s._loading_asset_dict.ForEach([&](const std::string&, std::shared_ptr<AssetInfo>& info) {
    // Collected first, because entries are removed from the table below and should not be while it
    // is being walked.
    if (info->opt && info->opt->IsDone()) collected.push_back(info);
  });
  for (const auto& info : collected) {
    s._loading_asset_dict.Remove(info->asset_key);
    std::shared_ptr<engine::Object> obj = info->opt->asset();
    if (obj) {
      info->asset = obj;
      s._asset_dict[info->asset_key] = info;
      s._asset_pool[obj.get()].push_back(info.get());
      SetIdle(*info);
      if (AssetBundleManager::_log_detail) Detail("Load asset OK: " + info->asset_key);
    } else {
      // The failed record is not stored, so a later request for the same key tries again. A bundle
      // that failed has no loaded record to release, and one loaded anew since then does not carry
      // this record's reference.
      LogError("Load asset error: " + info->asset_key);
      // Give back the bundle reference this record took, when that bundle is still the loaded one.
      if (auto* b = s._ab_dict.Find(info->ab_name); b && *b == info->bundle)
        AssetBundleManager::ReleaseAssetBundle(info->ab_name);
    }
  }
  for (const auto& info : collected) {
    // The record has left the loading table by now, so JoinExisting cannot reach its emptied
    // operation. The local pointer keeps the operation alive until its callbacks are done.
    std::shared_ptr<ABLoadOptBase> opt = std::move(info->opt);
    info->opt.reset();
    std::vector<ABLoadOptBase::AssetCallback> callbacks;
    callbacks.swap(opt->cb_list);
    for (auto& cb : callbacks) {
      if (!cb) continue;
      Guarded("Load asset cb error: ", [&] { cb(info->asset); });
    }
  }
  collected.clear();
  if (s._asset_temp_list.capacity() < collected.capacity()) s._asset_temp_list.swap(collected);
}

void UnloadPass() {
  State& s = S();
  // Adds up frame time, so the idle list is looked at once per cooldown rather than in each frame.
  s._asset_check_time_ += engine::Time::unscaledDeltaTime();
  if (s._asset_check_time_ < AssetBundleManager::kAssetCacheCooldown) return;
  s._asset_check_time_ = 0;
  const double now = Now();
  std::vector<std::shared_ptr<AssetInfo>> due;
  due.swap(s._asset_temp_list);
  // The list is ordered by last use, so the walk stops at the first record that is too recent.
  // With a cache time of 30 and now at 50, records last used at 10 and 12 are due (40 and 38),
  // while one used at 40 ends the loop.
  for (auto it = s.idle.begin(); it != s.idle.end() && now - it->first >= AssetBundleManager::kAssetCacheTime; ++it) {
    auto found = s._asset_dict.find(it->second->asset_key);
    if (found != s._asset_dict.end()) due.push_back(found->second);
  }
  // Runs over the copied list because unloading erases entries from the idle list.
  for (const auto& info : due) UnloadAssetRecord(info);
  due.clear();
  if (s._asset_temp_list.capacity() < due.capacity()) s._asset_temp_list.swap(due);
}

// Follows a scene load through its states: waiting for the operation, bound to a loaded scene,
// then gone. Returning true drops the entry, with the bundle name noted for release where a
// reference is held.
void WatchScenes() {
  State& s = S();
  if (s.scene_loads.empty()) return;
  std::vector<std::string> release;
  std::vector<std::pair<std::string, std::string>> failed;  // scene, why
  std::erase_if(s.scene_loads, [&](SceneLoad& load) {
    if (!load.bound) {
      if (!load.opt->IsDone()) return false;
      // A failed load binds to nothing, not even to a loaded scene of the same name.
      if (std::string why = load.opt->error(); !why.empty()) {
        failed.emplace_back(load.scene_name, std::move(why));
        if (load.holds_ref) release.push_back(load.ab_name);
        return true;
      }
      // The operation finished without the bundle callback having recorded a reference, so there
      // is nothing to give back.
      if (!load.holds_ref) return true;
      // The caller may have given a name or a path, so the path is tried when the name finds
      // nothing.
      engine::Scene scene = engine::SceneManager::GetSceneByName(load.scene_name);
      if (!scene.IsValid()) scene = engine::SceneManager::GetSceneByPath(load.scene_name);
      if (!scene.IsValid()) {
        release.push_back(load.ab_name);
        return true;
      }
      load.scene = scene;
      load.bound = true;
      return false;
    }
    if (load.scene.IsValid()) return false;
    release.push_back(load.ab_name);  // the scene is gone: so is its hold on the bundle
    return true;
  });
  // Releases and hooks wait until the walk is over: a hook may start another scene load, which
  // would add to the list being filtered.
  for (const auto& name : release) AssetBundleManager::ReleaseAssetBundle(name);
  // The operation only says "done": the caller learns of the failure here, by the name it gave.
  for (const auto& failure : failed) {
    LogError("AssetBundleManager.LoadSceneAsync: scene \"" + failure.first + "\" did not load: " + failure.second);
    if (AssetBundleManager::on_scene_failed)
      Guarded("Load scene failure hook error: ",
              [&] { AssetBundleManager::on_scene_failed(failure.first, failure.second); });
  }
}

// An asset already loaded or loading under `key` takes the request: a loaded one gains a reference and
// calls back at once (nothing to hand back), a loading one queues the callback on its operation.
bool JoinExisting(State& s, const std::string& key, AssetBundleManager::AssetCallback& callback,
                  std::shared_ptr<ABLoadOptBase>& out) {
  if (auto hit = s._asset_dict.find(key); hit != s._asset_dict.end()) {
    // The copy keeps the record alive if the callback causes it to be unloaded.
    std::shared_ptr<AssetInfo> info = hit->second;
    Touch(*info, Now());
    // Counted before the callback runs, so a callback that releases the asset straight away gives
    // back this very reference.
    ++info->ref_count;
    // A count that went below zero can still be 0 or less here: such a record stays due for unloading.
    SetIdle(*info);
    if (callback) Guarded("Load asset cb error: ", [&] { callback(info->asset); });
    // Together with the true result this means the request is already complete. To the outside
    // caller it is a null operation, the same value that a load before initialization returns.
    out = nullptr;
    return true;
  }
  if (auto* loading = s._loading_asset_dict.Find(key)) {
    std::shared_ptr<AssetInfo> info = *loading;
    Touch(*info, Now());
    ++info->ref_count;
    // An empty callback is queued as well; FinishAssets skips it.
    info->opt->cb_list.push_back(std::move(callback));
    out = info->opt;
    return true;
  }
  return false;
}

// The bundle callback of an asset load: `request` starts the asset request on the loaded bundle; a missing
// bundle, no request or a failure completes the operation with none.
template <class Request>
std::function<void(const std::shared_ptr<engine::AssetBundle>&)> LoadOnceBundleIsThere(
    std::weak_ptr<ABLoadOptBase> weak, std::string asset_name, std::string ab_name, Request request) {
  return [weak = std::move(weak), asset_name = std::move(asset_name), ab_name = std::move(ab_name),
          request = std::move(request)](const std::shared_ptr<engine::AssetBundle>& ab) {
    // The bundle's callback list does not keep the operation alive. If nobody holds it any more,
    // there is no load left to start.
    auto o = weak.lock();
    if (!o) return;
    if (!ab) return Fail(*o, BundleDidNotLoad(ab_name));
    try {
      auto started = request(*ab, asset_name);
      if (started) o->SetAssetOpt(started);
      else Fail(*o, "the bundle " + ab_name + " started no load of " + asset_name);
    } catch (const std::exception& e) {
      LogError(Format3(asset_name, ab_name, e.what()));
      Fail(*o, e.what());
    }
  };
}

}  // namespace

AssetBundleDataBase& AssetBundleManager::database() { return S().database; }

bool AssetBundleManager::IsInitialized() { return S()._is_init; }

engine::Routine AssetBundleManager::Initialize() {
  LogInfo("AssetBundleManager Initialize start");
  // The saved language comes first, then the hook's answer, then "chs".
  lang_variant = engine::PlayerPrefs::GetString("language", "");
  if (lang_variant.empty()) {
    std::string sdk = sdk_language ? sdk_language() : std::string();
    lang_variant = sdk.empty() ? "chs" : sdk;
  }
  // The engine asks for sprite atlases that are not loaded through RequestAtlas; this engine has no
  // such request, so nothing is registered.
  co_yield database().CoInit();
  // Set after the database is ready, since from here on loads use it to find bundles and their
  // dependencies.
  S()._is_init = true;
}

// Meant to run once a frame, as UnloadPass adds the frame time on each call. Bundles are finished
// before assets because their callbacks start the asset loads, and scenes come last so that they
// see this frame's bundle results.
void AssetBundleManager::Update() {
  State& s = S();
  s.database.Update();
  if (!s.sweep_callbacks.empty()) {
    std::vector<std::function<void()>> callbacks;
    // Swapped out first, so a callback that asks for another sweep is answered in a later update
    // rather than in this loop.
    callbacks.swap(s.sweep_callbacks);
    for (auto& cb : callbacks) Guarded("UnloadUnusedAssets cb error: ", cb);
  }
  FinishBundles();
  FinishAssets();
  UnloadPass();
  WatchScenes();
}

int AssetBundleManager::GetPriorityByName(std::string_view name) {
  // The longer prefix must be tested first: a name starting with "unit.spine_role" also starts
  // with "unit" and would get 30 instead of 15. Names without a known prefix get 0, the smallest
  // number here.
  if (name.starts_with("unit.spine_role")) return 15;
  if (name.starts_with("unit")) return 30;
  if (name.starts_with("ui")) return 10;
  if (name.starts_with("scene") || name.starts_with("map")) return 20;
  if (name.starts_with("effect")) return 40;
  if (name.starts_with("audio")) return 50;
  return 0;
}

std::string AssetBundleManager::DescribeBundle(const std::string& ab_name) {
  const AssetBundleDataBase& db = S().database;
  // The shipped set is asked first, so a bundle in both sets counts as shipped. The result is a
  // piece of a sentence for error messages.
  if (db.sInnerSet && db.sInnerSet->list_.Contains(ab_name)) return "which the shipped set lists";
  if (db.sExternalSet && db.sExternalSet->list_.Contains(ab_name))
    return "which only the data folder's set lists, not the shipped one";
  if (!db.sInnerSet && !db.sExternalSet) return "and no bundle set is read yet";
  return "which no set lists: no such bundle is shipped";
}

std::string AssetBundleManager::RemapVariant(std::string_view name) {
  std::string out(name);
  static constexpr std::string_view abd = ".abd";
  if (!out.ends_with(abd)) {
    // Cuts off whatever follows the last ".abd", so a name that carries another language loses it.
    // "x.abd.en" has it at position 1 and is cut to 1 + 4 = 5 characters, "x.abd"; a language
    // bundle then gets the current variant, for example "x.abd.chs".
    std::size_t last = out.rfind(abd);
    if (last != std::string::npos && last >= 1) out.resize(last + abd.size());
  }
  if (out.find(AssetBundleConst::lang_abname) != std::string::npos && !out.ends_with(lang_variant))
    out += "." + lang_variant;
  return out;
}

// Adds one reference, to be given back with ReleaseAssetBundle once the bundle has loaded; if the
// load fails, the count disappears with the record. The name is used as it stands, so callers with
// a language bundle pass it through RemapVariant first, as the asset and scene loads do.
std::shared_ptr<ABInfo> AssetBundleManager::LoadAssetBundleAsync(const std::string& ab_name, BundleCallback callback,
                                                                 int priority) {
  std::shared_ptr<ABInfo> record = InnerRequest(ab_name, priority);
  ++record->asset_ref_count;
  if (record->opt) {
    record->cb_list.push_back(std::move(callback));
  } else if (callback) {
    // Nothing is pending, so the callback runs before this function returns. Callers must have set
    // up whatever it uses beforehand.
    Guarded("Load AB cb error: ", [&] { callback(record->ab); });
  }
  return record;
}

void AssetBundleManager::ReleaseAssetBundle(const std::string& ab_name) {
  State& s = S();
  auto* found = s._ab_dict.Find(ab_name);
  // Only loaded bundles are found here; a name that is still loading or has failed is logged and
  // changes no count.
  if (!found) {
    LogError("ReleaseAssetBundle not exist: " + ab_name);
    return;
  }
  std::shared_ptr<ABInfo> record = *found;
  if (_log_detail) Detail("ReleaseAssetBundle " + ab_name + " " + std::to_string(record->asset_ref_count));
  --record->asset_ref_count;
  if (record->asset_ref_count > 0) return;
  if (record->asset_ref_count < 0)
    LogError("ReleaseAssetBundle asset_ref_count < 0: " + ab_name + " " + std::to_string(record->asset_ref_count));
  // Reached at zero or below. The bundle can still stay, if one that depends on it is in use or
  // loading.
  TryUnloadAssetBundle(record.get());
}

std::shared_ptr<ABLoadOptBase> AssetBundleManager::LoadAssetAsync(const std::string& ab_name,
                                                                  const std::string& asset_name, std::string_view type,
                                                                  AssetCallback callback) {
  State& s = S();
  std::string& key = s.key_buffer;  // reused: a cached hit costs no allocation
  key.clear();
  // The key uses the name before remapping, while the record stores the remapped name, which is
  // the one its bundle is released under.
  key.append(ab_name).append(1, '&').append(asset_name).append(1, '&').append(type);
  if (std::shared_ptr<ABLoadOptBase> joined; JoinExisting(s, key, callback, joined)) return joined;
  // Copied because the key buffer is overwritten by the next call.
  std::string asset_key = key;
  std::string remapped = RemapVariant(ab_name);
  if (!s._is_init) return nullptr;
  auto info = std::make_shared<AssetInfo>();
  info->asset_key = asset_key;
  info->last_use_time = Now();
  info->ref_count = 1;
  info->ab_name = remapped;
  auto opt = std::make_shared<ABLoadOptBase>();
  std::weak_ptr<ABLoadOptBase> weak = opt;
  std::string type_name(type);
  try {
    // If the bundle is already loaded, the callback runs inside this call and attaches the asset
    // request at once. The operation therefore has to exist before this point.
    info->bundle = LoadAssetBundleAsync(
        remapped,
        LoadOnceBundleIsThere(weak, asset_name, remapped,
                              [type_name](engine::AssetBundle& ab, const std::string& name) {
                                return ab.LoadAssetAsync(name, type_name);
                              }),
        -1);
  } catch (const std::exception& e) {
    LogError(Format3(asset_name, remapped, e.what()));
    // The record is still stored below, with a failed operation, so the caller's callback is
    // called with no asset through FinishAssets. Its bundle pointer stays empty, so no reference
    // is given back for it.
    Fail(*opt, e.what());
  }
  opt->cb_list.push_back(std::move(callback));
  info->opt = opt;
  s._loading_asset_dict.Add(asset_key, info);
  return opt;
}

std::shared_ptr<ABLoadOptBase> AssetBundleManager::LoadSubAssetAsync(const std::string& ab_name,
                                                                     const std::string& asset_name,
                                                                     const std::string& sub_asset_name,
                                                                     std::string_view type, AssetCallback callback) {
  State& s = S();
  // The sub-asset name is lowered for the key, so "Head" and "head" share one record. The
  // operation gets the name as written by the first caller.
  std::string key = ab_name + "&" + asset_name + ":" + Lower(sub_asset_name) + "&" + std::string(type);
  if (std::shared_ptr<ABLoadOptBase> joined; JoinExisting(s, key, callback, joined)) return joined;
  std::string remapped = RemapVariant(ab_name);
  if (!s._is_init) return nullptr;
  auto info = std::make_shared<AssetInfo>();
  info->asset_key = key;
  info->last_use_time = Now();
  info->ref_count = 1;
  info->ab_name = remapped;
  auto opt = std::make_shared<ABLoadSubAssetOpt>(sub_asset_name, std::string(type));
  std::weak_ptr<ABLoadOptBase> weak = opt;
  std::string type_name(type);
  // An error of the bundle request itself reaches the caller; nothing is stored then.
  info->bundle = LoadAssetBundleAsync(
      remapped,
      LoadOnceBundleIsThere(weak, asset_name, remapped,
                            [type_name](engine::AssetBundle& ab, const std::string& name) {
                              return ab.LoadAssetWithSubAssetsAsync(name, type_name);
                            }),
      -1);
  opt->cb_list.push_back(std::move(callback));
  info->opt = opt;
  s._loading_asset_dict.Add(key, info);
  return opt;
}

std::shared_ptr<ABLoadOptBase> AssetBundleManager::LoadSceneAsync(const std::string& ab_name,
                                                                  const std::string& scene_name, bool additive,
                                                                  AssetCallback) {
  State& s = S();
  std::string remapped = RemapVariant(ab_name);
  if (!s._is_init) return nullptr;
  auto opt = std::make_shared<ABLoadOptBase>();
  SceneLoad load;
  load.opt = opt;
  load.ab_name = remapped;
  load.scene_name = scene_name;
  // Entered before the bundle is requested: with a loaded bundle the callback runs at once and
  // looks for this entry to mark its reference.
  s.scene_loads.push_back(std::move(load));
  std::weak_ptr<ABLoadOptBase> weak = opt;
  try {
    LoadAssetBundleAsync(
        remapped,
        [weak, scene_name, remapped, additive](const std::shared_ptr<engine::AssetBundle>& ab) {
          auto o = weak.lock();
          if (!o) return;
          if (!ab) return Fail(*o, BundleDidNotLoad(remapped));
          std::shared_ptr<engine::AsyncOperation> op;
          std::string why = "its bundle " + remapped + " holds no scene " + scene_name;
          try {
            op = engine::SceneManager::LoadSceneAsync(
                scene_name, additive ? engine::LoadSceneMode::Additive : engine::LoadSceneMode::Single);
          } catch (const std::exception& e) {
            LogError(Format3(scene_name, remapped, e.what()));
            why = e.what();
          }
          // The bundle arrived, so its reference is held whether or not the scene load could
          // start. After a failed bundle this line is not reached and nothing has to be released.
          for (auto& load : S().scene_loads)
            if (load.opt == o) load.holds_ref = true;
          if (op) o->SetAssetOpt(op);
          else Fail(*o, why);  // WatchScenes gives the reference back
        },
        -1);
  } catch (const std::exception& e) {
    LogError(Format3(scene_name, remapped, e.what()));
    Fail(*opt, e.what());
  }
  return opt;
}

bool AssetBundleManager::HoldsAsset(const engine::Object* asset) {
  State& s = S();
  auto it = s._asset_pool.find(asset);
  // Also true for an asset without references that is still cached, since records leave the pool
  // when they are unloaded.
  return it != s._asset_pool.end() && !it->second.empty();
}

// Gives back one reference; at zero the asset becomes idle and is left to UnloadPass. `time` is
// the moment the cache time is counted from, with -1 standing for now. Passing 130 at time 100
// keeps the asset cached 30 longer than passing nothing.
void AssetBundleManager::ReleaseAsset(const engine::Object* asset, double time) {
  if (!asset) throw std::invalid_argument("AssetBundleManager.ReleaseAsset: no object");
  State& s = S();
  if (time == -1) time = Now();
  auto it = s._asset_pool.find(asset);
  if (it == s._asset_pool.end() || it->second.empty()) {
    LogError("ReleaseAsset is not loaded: " + TextOf(asset));
    return;
  }
  // The most recent record of this object that still holds references, else the most recent one.
  AssetInfo* info = it->second.back();
  // An object can have several records and the caller does not say which one it means. With counts
  // 2 and 0, newest last, the newest is passed over and the older one drops to 1, so no count goes
  // negative while another record still has references.
  for (auto r = it->second.rbegin(); r != it->second.rend(); ++r)
    if ((*r)->ref_count > 0) {
      info = *r;
      break;
    }
  info->last_use_time = std::max(info->last_use_time, time);
  --info->ref_count;
  if (info->ref_count < 0)
    LogError("ReleaseAsset ref_count < 0: " + info->asset_key + " " + std::to_string(info->ref_count));
  SetIdle(*info);
}

void AssetBundleManager::UnloadUnusedAssets(std::function<void()> callback) {
  // Assets here are freed once nothing holds them, so the engine's sweep has nothing to do; its
  // completion still comes in a later frame, as callers expect.
  if (callback) S().sweep_callbacks.push_back(std::move(callback));
  engine::Resources::UnloadUnusedAssets();
  ClearGraphicRegistry();
}

void AssetBundleManager::OnLowMemory() {
  State& s = S();
  std::vector<std::shared_ptr<AssetInfo>> unused;
  unused.swap(s._asset_temp_list);
  // Takes all idle assets whatever their age. Assets with references are not in this list and stay
  // loaded.
  for (const auto& [time, info] : s.idle) {
    auto found = s._asset_dict.find(info->asset_key);
    if (found != s._asset_dict.end()) unused.push_back(found->second);
  }
  for (const auto& info : unused) UnloadAssetRecord(info);
  unused.clear();
  if (s._asset_temp_list.capacity() < unused.capacity()) s._asset_temp_list.swap(unused);
  // No garbage collector to force here: memory goes when the last holder lets go.
  UnloadUnusedAssets([] {});
}

void AssetBundleManager::ClearGraphicRegistry() {
  std::pair<int, int> counts{0, 0};
  // Without a hook both counts are logged as zero.
  if (graphic_registry_purge) counts = graphic_registry_purge();
  LogInfo("delete_canvas_list:" + std::to_string(counts.first));
  LogInfo("delete_graphic_list:" + std::to_string(counts.second));
}

void AssetBundleManager::RequestAtlas(const std::string& tag, std::function<void(std::shared_ptr<engine::Object>)>) {
  LogWarning("RequestAtlas: " + tag);
}

void AssetBundleManager::DumpCurrentState() {
  State& s = S();
  LogInfo("AssetBundleManager dump: lab:" + std::to_string(s._loading_ab_dict.size()) +
          " ab:" + std::to_string(s._ab_dict.size()) + " la:" + std::to_string(s._loading_asset_dict.size()) +
          " a:" + std::to_string(s._asset_dict.size()) + " ap:" + std::to_string(s._asset_pool.size()));
  // The totals above are logged regardless; the lists of names and reference counts below follow
  // with detailed logging on.
  if (!_log_detail) return;
  std::string text = "_loading_ab_dict:\n";
  s._loading_ab_dict.ForEach([&](const std::string& k, const std::shared_ptr<ABInfo>&) { text += k + "\n"; });
  LogInfo(text);
  text = "_ab_dict:\n";
  s._ab_dict.ForEach([&](const std::string& k, const std::shared_ptr<ABInfo>& r) {
    text += k + "," + std::to_string(r->asset_ref_count) + "\n";
  });
  LogInfo(text);
  text = "_loading_asset_dict:\n";
  s._loading_asset_dict.ForEach([&](const std::string& k, const std::shared_ptr<AssetInfo>&) { text += k + "\n"; });
  LogInfo(text);
  text = "_asset_dict:\n";
  for (const auto& [k, info] : s._asset_dict) text += k + "," + std::to_string(info->ref_count) + "\n";
  LogInfo(text);
}

void AssetBundleManager::ClearAll() {
  LogInfo("AssetBundleManager.ClearAll");
  S().database.ClearAll();
  UnloadEverything();
}

// Empties the tables but keeps the database, and closes the gate: new asset and scene loads return
// null until Initialize or ResumeAfterFailedUpdate opens it again.
void AssetBundleManager::PrepareForUpdate() {
  LogInfo("AssetBundleManager.PrepareForUpdate");
  UnloadEverything();
  S()._is_init = false;
}

void AssetBundleManager::ResumeAfterFailedUpdate() {
  LogInfo("AssetBundleManager.ResumeAfterFailedUpdate");
  // Opens the gate without reading the database again. What was unloaded does not come back by
  // itself; it is loaded again when asked for.
  S()._is_init = true;
}

// The record belongs to the table, so the pointer is good until the bundle is unloaded. Null means
// not loaded, which includes a bundle still on its way.
const ABInfo* AssetBundleManager::FindBundle(const std::string& ab_name) {
  auto* r = S()._ab_dict.Find(ab_name);
  return r ? r->get() : nullptr;
}

const ABInfo* AssetBundleManager::FindLoadingBundle(const std::string& ab_name) {
  auto* r = S()._loading_ab_dict.Find(ab_name);
  return r ? r->get() : nullptr;
}

// Expects the full key, such as "ui.abd&panel&Sprite", with the bundle name as it was given in the
// request.
const AssetInfo* AssetBundleManager::FindAsset(const std::string& asset_key) {
  auto it = S()._asset_dict.find(asset_key);
  return it == S()._asset_dict.end() ? nullptr : it->second.get();
}

const AssetInfo* AssetBundleManager::FindLoadingAsset(const std::string& asset_key) {
  auto* r = S()._loading_asset_dict.Find(asset_key);
  return r ? r->get() : nullptr;
}

std::size_t AssetBundleManager::LoadedAssetCount() { return S()._asset_dict.size(); }
std::size_t AssetBundleManager::LoadedBundleCount() { return S()._ab_dict.size(); }
std::size_t AssetBundleManager::LoadingAssetCount() { return S()._loading_asset_dict.size(); }
std::size_t AssetBundleManager::LoadingBundleCount() { return S()._loading_ab_dict.size(); }

// Puts back the tables, timer, flags and variants. The hooks are left as they are, so a test that
// set one has to clear it itself.
void AssetBundleManager::ResetForTests() {
  S().database.ClearAll();
  UnloadEverything();
  State& s = S();
  s._is_init = false;
  s._asset_check_time_ = 0;
  s.sweep_callbacks.clear();
  s.database.download_url.reset();
  _log_detail = true;
  atlas_variant = 0;
  lang_variant = "chs";
}

}  // namespace AssetBundles
