// What the scripts can call of assets/: bundle catalogues (AssetBundleSet), the pipeline's constants
// (AssetBundleConst) and the load operations. Pack, ReadPack and EncryptUtil stay build-side and are
// not exposed; neither is the downloader (the facade reaches it).
#include "lua_api/assets_api.h"

#include <map>
#include <optional>
#include <stdexcept>

#include "assets/asset_bundle_const.h"
#include "assets/asset_bundle_set.h"
#include "assets/catalogue_io.h"
#include "assets/load_operation_base.h"
#include "engine/content/asset_bundle.h"
#include "engine/content/asset_bundle_manifest.h"
#include "engine/lua/lua_binding.h"

namespace lua = engine::lua;
using AssetBundles::AssetBundleConst;
using AssetBundles::AssetBundleSet;

namespace {


// set:GetList(): {name = {name=, md5=, size=, priority=}}
int GetList(lua_State* L, AssetBundleSet& set) {
  // A manual function sees the raw Lua stack. One value means the set alone, as in set:GetList();
  // any other count throws before something has been pushed.
  if (lua_gettop(L) != 1) throw lua::NoMatch{};
  lua::PushSuccess(L);
  // The last argument reserves hash slots for all entries up front, which saves growing the table
  // while it fills. It is a hint, not a limit.
  lua_createtable(L, 0, static_cast<int>(set.list_.size()));
  for (const auto& e : set.list_) {
    // This first push is the key in the outer table. It stays below the inner table until the
    // rawset at the end of the loop body consumes both. Passing the length keeps the text whole
    // even if it holds a zero byte.
    lua_pushlstring(L, e.name_.data(), e.name_.size());
    lua_createtable(L, 0, 4);
    lua_pushlstring(L, e.name_.data(), e.name_.size());
    // With the value on top, the inner table sits at -2. lua_setfield pops the value, so the same
    // index is right for each of the four fields.
    lua_setfield(L, -2, "name");
    lua_pushlstring(L, e.md5_.data(), e.md5_.size());
    lua_setfield(L, -2, "md5");
    lua_pushinteger(L, e.size_);
    lua_setfield(L, -2, "size");
    lua_pushinteger(L, e.priority_);
    lua_setfield(L, -2, "priority");
    // The stack here is outer table at -3, name at -2, inner table at -1. rawset pops the last
    // two, leaving the outer table on top for the next entry. If a name occurred twice, the later
    // entry would replace the earlier one.
    lua_rawset(L, -3);
  }
  // Two results: what PushSuccess left and the table above it. PushSuccess therefore has to run
  // before the table is created.
  return 2;
}

// set:GetStates(): {md5 = true}
int GetStates(lua_State* L, AssetBundleSet& set) {
  if (lua_gettop(L) != 1) throw lua::NoMatch{};
  lua::PushSuccess(L);
  lua_createtable(L, 0, static_cast<int>(set.file_state_.size()));
  // Keys carry the information and the value is merely true, so a script can test t[md5] directly
  // and gets nil for an MD5 the state does not hold.
  for (const auto& md5 : set.file_state_) {
    lua_pushlstring(L, md5.data(), md5.size());
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
  }
  return 2;
}

// AssetBundleConst.GetLangABName()
int GetLangABName(lua_State* L) {
  // Called without a set, so a valid call has an empty stack, unlike the two functions above.
  if (lua_gettop(L) != 0) throw lua::NoMatch{};
  lua::PushSuccess(L);
  // Lua copies the text, so a string already handed out does not change when lang_abname is
  // assigned later.
  lua_pushlstring(L, AssetBundleConst::lang_abname.data(), AssetBundleConst::lang_abname.size());
  return 2;
}

// Returns a snapshot by value. Changing the resulting table in a script does not touch the set;
// the script has to assign the table back to file_state_ for that, which goes through the checking
// setter below.
std::map<std::string, bool> StateTable(const AssetBundleSet& s) {
  std::map<std::string, bool> out;
  for (const auto& md5 : s.file_state_) out.emplace(md5, true);
  return out;
}

// Joins the ownership the manifest already has. A new shared_ptr made from the raw pointer would
// be a second, independent owner and would destroy the object twice. The object must therefore
// already be held by a shared_ptr. Null passes through, so assigning nil to manifest_ drops the
// set's manifest.
std::shared_ptr<engine::AssetBundleManifest> SharedManifest(engine::AssetBundleManifest* m) {
  return m ? std::static_pointer_cast<engine::AssetBundleManifest>(m->shared_from_this()) : nullptr;
}

}  // namespace

// Registers the classes on the given Lua state, each base ahead of the classes that name it:
// LoadOperationBase, then ABLoadOptBase, then its two derived operations. Scripts see the
// registered strings, so renaming one breaks the scripts that use it, even though the C++ still
// compiles.
void RegisterAssetsApi(lua_State* L) {
  lua::Class<AssetBundleSet>(L, "AssetBundles.AssetBundleSet")
      // The set's folder is where its files are written: a WritePath, at construction and when set, which
      // the set keeps and opens every file beneath (assets/asset_bundle_set.h).
      .Constructor([](lua::WritePath dir, std::optional<std::string> platform) {
        // The set starts with an empty folder and receives the real one through SetJudgedFolder,
        // the same call that assigning path_ uses. Passing the folder as plain text here would
        // bypass the judged path that the set keeps.
        auto set = std::make_shared<AssetBundleSet>(std::string(), std::move(platform));
        set->SetJudgedFolder(std::move(dir));
        return set;
      })
      .Args("directory, platform", "a set whose files live in directory; platform: the platform name, else the running one")
      .Property(
          "path_", [](const AssetBundleSet& s) { return s.path_; },
          [](AssetBundleSet& s, lua::WritePath dir) { s.SetJudgedFolder(std::move(dir)); })
      .Field("platform_", &AssetBundleSet::platform_)
      .Field("svn_version_", &AssetBundleSet::svn_version_)
      .Field("md5_", &AssetBundleSet::md5_)
      .Field("time_", &AssetBundleSet::time_)
      .Field("url_", &AssetBundleSet::url_)
      .Field("is_zip_", &AssetBundleSet::is_zip_)
      .Field("zip_path_", &AssetBundleSet::zip_path_)
      .Property(
          "manifest_", [](const AssetBundleSet& s) { return s.manifest_.get(); },
          [](AssetBundleSet& s, engine::AssetBundleManifest* m) { s.manifest_ = SharedManifest(m); })
      .Property("file_state_", &StateTable,
                [](AssetBundleSet& s, const std::map<std::string, bool>& t) {
                  // Members become file paths (and deletions): checked as the state reader checks them,
                  // all before any is taken.
                  for (const auto& [md5, present] : t)
                    if (present && !AssetBundles::IsMD5Text(md5))
                      throw std::invalid_argument("file_state_: not an MD5 of 32 hexadecimal digits: " + md5);
                  // Reached only after the loop above has accepted every entry marked true, so one
                  // bad MD5 raises an error and leaves the old state whole. From here on the
                  // assignment replaces the state; it does not merge into it.
                  s.file_state_.clear();
                  for (const auto& [md5, present] : t)
                    if (present) s.file_state_.insert(md5);
                })
      .Method("ReadSet",
              [](AssetBundleSet& s, std::optional<std::string> bytes) { return bytes ? s.ReadSet(*bytes) : s.ReadSet(); })
      .Args("bytes", "replaces the list by the set file's records (none: reads the set file under path_); false when it cannot be read")
      .Method("WriteSet",
              [](const AssetBundleSet& s, const std::optional<lua::WritePath>& dir) { dir ? s.WriteSet(*dir) : s.WriteSet(); })
      .Args("directory", "writes the set file into directory (none or empty: path_)")
      .Method("ReadState",
              [](AssetBundleSet& s, std::optional<std::string> bytes) { return bytes ? s.ReadState(*bytes) : s.ReadState(); })
      .Args("bytes", "adds the state file's MD5s (none: reads the state file under path_)")
      .Method("WriteState",
              [](AssetBundleSet& s, const std::optional<lua::WritePath>& dir) { dir ? s.WriteState(*dir) : s.WriteState(); })
      .Args("directory", "closes the append writer, then writes the state as a new state file (none or empty: path_)")
      .Method("AddState", &AssetBundleSet::AddState)
      .Args("md5", "adds the MD5 and appends its record to the state file under path_")
      .Method("GetState", [](const AssetBundleSet& s, const std::string& md5) { return s.GetState(md5); })
      .Args("md5", "whether the state holds it")
      .Method("CloseStateWriter", &AssetBundleSet::CloseStateWriter)
      .Method("ReadVersion",
              [](AssetBundleSet& s, std::optional<std::string> bytes) {
                // The test is whether an argument is present, not whether it has content: an empty
                // text still counts as bytes and is parsed, and does not fall back to the file.
                // ReadSet and ReadState choose in the same way.
                return bytes ? s.ReadVersion(*bytes) : s.ReadVersion();
              })
      .Args("bytes", "parses the version file (none: reads it under path_)")
      .Method("WriteVersion",
              [](const AssetBundleSet& s, const std::optional<lua::WritePath>& dir) {
                // A folder given here serves this one write. The set is const in this call, so
                // path_ stays what it was and the next call without an argument goes there again.
                dir ? s.WriteVersion(*dir) : s.WriteVersion();
              })
      .Args("directory", "writes the three lines of svn_version_, md5_ and time_ (none: path_)")
      .Method("GenerateVersion", &AssetBundleSet::GenerateVersion)
      .Args("version, time", "md5_ from this set's own set file, svn_version_ and time_ as given; writes nothing")
      .Method("ReadManifest",
              [](AssetBundleSet& s, std::optional<std::string> platform) { return s.ReadManifest(platform); })
      .Args("platform", "loads this set's manifest bundle and takes its manifest")
      .Method("ReadManifest",
              [](AssetBundleSet& s, engine::AssetBundle& bundle) {
                // The binding hands over a plain reference, while the set's method takes shared
                // ownership, so the existing owner is looked up here. This second registration
                // under the same name takes a loaded bundle, where the first takes an optional
                // platform name.
                return s.ReadManifest(std::static_pointer_cast<engine::AssetBundle>(bundle.shared_from_this()));
              })
      .Args("bundle", "takes the manifest of an already loaded manifest bundle (always true)")
      .Method("ReadZipHead", &AssetBundleSet::ReadZipHead)
      .Method("GetFilePath", [](const AssetBundleSet& s, const std::string& name) { return s.GetFilePath(name); })
      .Args("name", "full path of the bundle's file")
      .Static("GetFileRelativePath", [](const std::string& md5) { return AssetBundleSet::GetFileRelativePath(md5); })
      .Args("md5", "\"data/\" + its first two characters + \"/\" + md5 + \".abd\"")
      .Method("LoadAssetBundle",
              [](const AssetBundleSet& s, const std::string& name) { return s.LoadAssetBundle(name).get(); })
      .Args("name", "loads the bundle synchronously from its file")
      .Method("Add", [](AssetBundleSet& s, const std::string& name, const std::string& md5, int size, int priority) {
        // Adding "ui" with size 10 and then "ui" with size 20 leaves one entry of size 20, which
        // GetList shows under the key "ui".
        s.Add(name, md5, size, priority);
      })
      .Args("name, md5, size, priority", "adds an entry, or overwrites the MD5, size and priority of the entry of that name")
      .Method("GetMD5", [](const AssetBundleSet& s, const std::string& name) { return s.GetMD5(name); })
      .Args("name")
      .Method("GetSize", [](const AssetBundleSet& s, const std::string& name) { return s.GetSize(name); })
      .Args("name")
      .Manual("GetList", &GetList)
      .Args("", "a table keyed by bundle name of tables with name, md5, size and priority")
      .Manual("GetStates", &GetStates)
      .Args("", "a table keyed by every MD5 of the state, each true");

  // Constants are handed over once, at registration. Static properties go through their functions
  // on access, so paths and the file offset reflect the moment of the read. The three properties
  // with a setter write to static members, so an assignment from a script is seen by the C++ side
  // and by every set, not by one object.
  lua::StaticClass(L, "AssetBundles.AssetBundleConst")
      .Constant("set_filename", std::string(AssetBundleConst::set_filename))
      .Constant("state_filename", std::string(AssetBundleConst::state_filename))
      .Constant("set_version_filename", std::string(AssetBundleConst::set_version_filename))
      .Constant("max_priority", AssetBundleConst::max_priority)
      .Constant("build_path", std::string(AssetBundleConst::build_path))
      .Constant("export_path", std::string(AssetBundleConst::export_path))
      .Constant("priority_rule_path", std::string(AssetBundleConst::priority_rule_path))
      .Constant("inner_md5_filename", std::string(AssetBundleConst::inner_md5_filename))
      .Constant("app_version_filename", std::string(AssetBundleConst::app_version_filename))
      .Constant("data_base_filename", std::string(AssetBundleConst::data_base_filename))
      .Constant("asset_delivery_path", std::string(AssetBundleConst::asset_delivery_path))
      .Constant("asset_delivery_pack_name", std::string(AssetBundleConst::asset_delivery_pack_name))
      .Constant("asset_delivery_pack_folder", std::string(AssetBundleConst::asset_delivery_pack_folder))
      .Constant("encrypt", AssetBundleConst::encrypt)
      .StaticProperty(
          "lang_abname", [] { return AssetBundleConst::lang_abname; },
          [](const std::string& v) { AssetBundleConst::lang_abname = v; })
      .StaticProperty(
          "builtin_white_list", [] { return AssetBundleConst::builtin_white_list; },
          [](const std::vector<std::string>& v) { AssetBundleConst::builtin_white_list = v; })
      .StaticProperty(
          "builtin_black_list", [] { return AssetBundleConst::builtin_black_list; },
          [](const std::vector<std::string>& v) { AssetBundleConst::builtin_black_list = v; })
      .StaticProperty("inner_path", [] { return AssetBundleConst::inner_path(); })
      .StaticProperty("external_path", [] { return AssetBundleConst::external_path(); })
      .StaticProperty("download_path", [] { return AssetBundleConst::download_path(); })
      .StaticProperty("file_offset", [] { return AssetBundleConst::file_offset(); })
      .Static("GetPlatformName", [] { return AssetBundleConst::GetPlatformName(); })
      .Manual("GetLangABName_s", &GetLangABName, true)
      .Args("", "the language bundle's name");

  // Has no constructor here; the kinds a script can create itself are the three registered below.
  // IsDone is a method and isDone a property, so scripts need op:IsDone() for the one and
  // op.isDone for the other. Current is always nil: stepping with MoveNext yields no value, it
  // only tells whether to go on.
  lua::Class<LoadOperationBase>(L, "LoadOperationBase")
      .Method("MoveNext", [](LoadOperationBase& op) { return op.MoveNext(); })
      .Method("Reset", [](LoadOperationBase& op) { op.Reset(); })
      .Method("IsDone", [](LoadOperationBase& op) { return op.IsDone(); })
      .Property("Current", [](LoadOperationBase&) { return nullptr; })
      .Property(
          "allowSceneActivation", [](LoadOperationBase& op) { return op.allowSceneActivation(); },
          [](LoadOperationBase& op, bool v) { op.SetAllowSceneActivation(v); })
      .Property("isDone", [](LoadOperationBase& op) { return op.isDone(); })
      .Property("progress", [](LoadOperationBase& op) { return op.progress(); })
      .Property("asset", [](LoadOperationBase& op) { return op.asset().get(); })
      // nil while the load goes well; a scene load that failed says why here.
      .Property("error", [](LoadOperationBase& op) -> std::optional<std::string> {
        std::string why = op.error();
        // An empty string counts as true in Lua, so it is turned into nil to let scripts write "if
        // op.error then". The text is fetched once, so the one tested is the one returned.
        if (why.empty()) return std::nullopt;
        return why;
      });

  using AssetBundles::ABLoadOptBase;
  using AssetBundles::ABLoadSimulationOpt;
  using AssetBundles::ABLoadSubAssetOpt;
  // Naming the base gives scripts the shared members, such as progress and asset, on this class
  // too. The operation made by the constructor follows nothing until SetAssetOpt hands it an
  // engine operation.
  lua::Class<ABLoadOptBase, LoadOperationBase>(L, "AssetBundles.ABLoadOptBase")
      .Constructor([] { return std::make_shared<ABLoadOptBase>(); })
      .Method("SetAssetOpt",
              [](ABLoadOptBase& op, std::shared_ptr<engine::AsyncOperation> engine_op) { op.SetAssetOpt(engine_op); })
      .Args("sync_opt", "the engine operation the load follows");
  lua::Class<ABLoadSubAssetOpt, ABLoadOptBase>(L, "AssetBundles.ABLoadSubAssetOpt")
      .Constructor([](const std::string& name, const std::string& type) {
        // Both arguments are texts, so swapping them raises no type error: the sub-asset's name
        // comes first, its type second.
        return std::make_shared<ABLoadSubAssetOpt>(name, type);
      })
      .Args("sub_asset_name, type", "an operation for the named sub-asset of that type");
  lua::Class<ABLoadSimulationOpt, ABLoadOptBase>(L, "AssetBundles.ABLoadSimulationOpt")
      .Constructor([](engine::Object* asset, bool is_active) {
        // Takes a share in the asset's existing ownership, so the asset must already be held by a
        // shared_ptr. A nil asset is allowed and gives an operation that holds none; without the
        // test, shared_from_this would be called on a null pointer.
        return std::make_shared<ABLoadSimulationOpt>(asset ? asset->shared_from_this() : nullptr, is_active);
      })
      .Args("asset, is_active", "an operation done from the start that holds asset (is_active is kept, not read)");
}
