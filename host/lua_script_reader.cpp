/*
 * Loads Lua script packs into one process-wide dictionary and answers script requests from it,
 * with loose files in an override folder taking precedence. CoInitReader requests the packs, its
 * callbacks parse them through ReadDictInner, and once none is pending ReportOverrides compares
 * the folder with the dictionary. LuaLoader serves names and notes in the reader's own record what
 * it gave out and when that file was written; Check2Reload compares this record with the disk and
 * raises reload events. The dictionary, the pack source and the current wait are function-local
 * statics shared by all readers.
 */
#include "host/lua_script_reader.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <system_error>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/time.h"
#include "engine/lua/script_pack.h"
#include "host/game_event_mgr.h"
#include "host/script_pack.h"

namespace fs = std::filesystem;

namespace {

std::unordered_map<std::string, std::vector<uint8_t>>& LuaDict() {
  static std::unordered_map<std::string, std::vector<uint8_t>> dict;
  return dict;
}

std::shared_ptr<IScriptPackSource>& PackSourceSlot() {
  static std::shared_ptr<IScriptPackSource> source;
  return source;
}

// What the running CoInitReader still waits for; callbacks hold it, so a stopped routine leaves them safe.
struct ReaderInit {
  // A failed pack stays in this set as well, so its routine keeps waiting instead of ending with
  // scripts absent.
  std::set<std::string> pending;
  std::map<std::string, std::string> failed;
};
// Weak, so it expires once the routine and its callbacks have let go of the state; FailedPacks and
// PendingPacks then return empty results.
std::weak_ptr<ReaderInit>& CurrentInit() {
  static std::weak_ptr<ReaderInit> current;
  return current;
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values, which a signed char holds for bytes above 0x7F,
  // hence the cast to unsigned char first.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool ReadWholeFile(const fs::path& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The entry of `dir` whose name matches `name` ignoring case; an exact match wins.
std::string StoredName(const fs::path& dir, const std::string& name) {
  // Tries the exact spelling, then walks the directory for a case-insensitive match, and gives
  // `name` back unchanged when neither is found, so a path that does not exist passes through.
  std::error_code ec;
  if (fs::exists(dir / name, ec)) {
    // Exact spelling exists; on a case-sensitive file system that is the stored name.
    return name;
  }
  const std::string wanted = Lower(name);
  // An empty `dir` stands for the current directory, which the iterator needs spelled as "."; a
  // directory that cannot be opened sets `ec` and yields no entries.
  for (const auto& entry : fs::directory_iterator(dir.empty() ? fs::path(".") : dir, ec)) {
    const std::string stored = entry.path().filename().string();
    if (Lower(stored) == wanted) return stored;
  }
  return name;
}

}  // namespace

const std::vector<std::string>& LuaScriptReader::pack_list() {
  static const std::vector<std::string> packs = {"sctexture_s", "sctexture_c", "sctexture_d", "sctexture_u",
                                                 "sctexture_m"};
  return packs;
}

std::string LuaScriptReader::lua_raw_path() { return engine::Application::persistentDataPath() + "/LuaScript/"; }

void LuaScriptReader::SetPackSource(std::shared_ptr<IScriptPackSource> source) { PackSourceSlot() = std::move(source); }

// Fills an empty slot on demand, so after SetPackSource(nullptr) the next call here installs the
// file source again.
IScriptPackSource& LuaScriptReader::pack_source() {
  auto& slot = PackSourceSlot();
  if (!slot) slot = std::make_shared<FileScriptPackSource>();
  return *slot;
}

// All packs are entered as pending before the first request, so a source that calls back at once
// still finds its pack there to erase. In the comma expression below, pack_source() runs first to
// fill an empty slot, and then the slot's shared pointer is copied.
engine::Routine LuaScriptReader::CoInitReader() {
  auto init = std::make_shared<ReaderInit>();
  init->pending.insert(pack_list().begin(), pack_list().end());
  CurrentInit() = init;
  // Keep the source alive for the whole wait, even if another one is installed meanwhile.
  std::shared_ptr<IScriptPackSource> source = (pack_source(), PackSourceSlot());
  for (const std::string& pack : pack_list()) {
    // The callback owns copies of `init` and the pack name, so it may run after the routine is
    // gone. Only a successful parse erases the pack from `pending`; missing bytes or a parse error
    // are logged and recorded in `failed`, and the loop below goes on waiting.
    source->LoadPackAsync(pack, [init, pack](std::optional<std::span<const uint8_t>> bytes) {
      std::string error;
      if (!bytes) {
        error = "not loaded as a text asset";
      } else if (ReadDictInner(*bytes, &error)) {
        init->pending.erase(pack);
        return;
      }
      engine::Debug::LogError("Init Script Bytes Read failed! " + pack + ": " + error);
      init->failed[pack] = error;
    });
  }
  const double start = engine::Time::realtimeSinceStartupAsDouble();
  bool reported = false;
  // `reported` limits the error to one per run, while the wait itself has no time limit; the yield
  // gives control back between two checks.
  while (!init->pending.empty()) {
    if (!reported && engine::Time::realtimeSinceStartupAsDouble() - start > kPackWaitReportSeconds) {
      reported = true;
      std::string names;
      for (const auto& p : init->pending) names += (names.empty() ? "" : ", ") + p;
      engine::Debug::LogError("LuaScriptReader.CoInitReader: script packs still not read after " +
                              std::to_string(int(kPackWaitReportSeconds)) + " s: " + names);
    }
    co_yield nullptr;
  }
  ReportOverrides();
}

// Matches by dictionary key, so it has to run before LuaLoader takes entries out: a script already
// handed out from its pack no longer counts as replaced.
std::vector<std::string> LuaScriptReader::ReportOverrides() {
  // An override left in the data folder from an earlier game silently replaces that game's script:
  // name every one that stands in for a pack entry, once, when the packs are in.
  std::vector<std::string> replaced;
  size_t added = 0;
  const fs::path dir = lua_raw_path();
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return replaced;
  // A failed step to the next entry ends the walk, and the names gathered up to then are still
  // reported.
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    // Relative and with "/" on every platform, such as "ui/login.lua", which is the form of the
    // dictionary keys.
    const std::string name = it->path().lexically_relative(dir).generic_string();
    if (HasFile(name)) replaced.push_back(name);
    else ++added;
  }
  if (replaced.empty()) return replaced;
  std::sort(replaced.begin(), replaced.end());
  constexpr size_t kNamed = 10;
  std::string names;
  // With 13 replaced files the line names the first 10 in sorted order and adds "and 3 more".
  for (size_t i = 0; i < replaced.size() && i < kNamed; ++i) names += (i ? ", " : "") + replaced[i];
  if (replaced.size() > kNamed) names += " and " + std::to_string(replaced.size() - kNamed) + " more";
  engine::Debug::LogWarning("LuaScriptReader: override files in " + dir.string() + " replace " +
                            std::to_string(replaced.size()) + " packed scripts: " + names +
                            (added ? " (and " + std::to_string(added) + " other files there are not pack scripts)" : "") +
                            "; delete them to run the packed scripts");
  return replaced;
}

std::map<std::string, std::string> LuaScriptReader::FailedPacks() {
  auto init = CurrentInit().lock();
  return init ? init->failed : std::map<std::string, std::string>{};
}

std::vector<std::string> LuaScriptReader::PendingPacks() {
  auto init = CurrentInit().lock();
  if (!init) return {};
  return {init->pending.begin(), init->pending.end()};
}

bool LuaScriptReader::ReadDictInner(std::span<const uint8_t> bytes, std::string* error) {
  std::vector<ScriptPackRecord> records;
  // Parsed into a local list first, so the dictionary changes only after the whole pack was
  // accepted.
  if (!ScriptPack::Parse(bytes, &records, error)) return false;
  auto& dict = LuaDict();
  for (auto& r : records) dict[r.name] = std::move(r.data);
  return true;
}

bool LuaScriptReader::HasFile(const std::string& name) { return LuaDict().count(name) != 0; }

std::optional<std::vector<uint8_t>> LuaScriptReader::GetData(const std::string& name) {
  auto it = LuaDict().find(name);
  if (it == LuaDict().end()) return std::nullopt;
  return it->second;
}

void LuaScriptReader::ClearDict() { LuaDict().clear(); }

std::string LuaScriptReader::CheckFileName(const std::string& name) {
  const std::string lower = Lower(name);
  // The size test keeps the subtraction from wrapping on names shorter than four characters.
  // "Main.LUA" passes as it is, since only the lower-case copy is compared.
  if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".lua") == 0) return name;
  return name + ".lua";
}

// Drops trailing separators, then recurses up to the root or an empty path and rebuilds the path
// downwards, so each component is looked up inside a parent whose spelling is already corrected.
// For "Data/luascript/" the parent "Data" is resolved first, then "luascript" inside it.
std::string LuaScriptReader::GetProperDirectoryCapitalization(const std::string& directory) {
  fs::path dir(directory);
  while (!dir.empty() && !dir.has_filename() && dir != dir.root_path()) dir = dir.parent_path();
  if (dir.empty() || dir == dir.root_path()) return dir.string();
  const fs::path parent = dir.parent_path();
  const std::string fixed_parent = parent.empty() ? std::string() : GetProperDirectoryCapitalization(parent.string());
  const fs::path base = fixed_parent.empty() ? fs::path() : fs::path(fixed_parent);
  return (base / StoredName(base, dir.filename().string())).string();
}

std::string LuaScriptReader::GetProperFilePathCapitalization(const std::string& path) {
  const fs::path p(path);
  const fs::path parent = p.parent_path();
  const std::string fixed_parent = parent.empty() ? std::string() : GetProperDirectoryCapitalization(parent.string());
  const fs::path base = fixed_parent.empty() ? fs::path() : fs::path(fixed_parent);
  return (base / StoredName(base, p.filename().string())).string();
}

// Tries the override file, then the dictionary, under the name made from the module: "ui.login"
// becomes "ui/login" and then "ui/login.lua". Dots are replaced before the ending is added, or the
// ending's own dot would turn into a slash.
std::optional<std::vector<uint8_t>> LuaScriptReader::LuaLoader(const std::string& module_name) {
  if (module_name.find('\0') != std::string::npos) return std::nullopt;
  std::string name = module_name;
  std::replace(name.begin(), name.end(), '.', '/');
  name = CheckFileName(name);

  const std::string full = lua_raw_path() + name;
  std::error_code ec;
  if (fs::is_regular_file(full, ec)) {
    // The editor's file system ignores case, the device's does not: refuse a spelling that would only
    // work in the editor.
    if (engine::Application::isEditor() && GetProperFilePathCapitalization(full) != full) return std::nullopt;
    std::vector<uint8_t> source;
    if (ReadWholeFile(full, &source)) {
      const auto write_time = fs::last_write_time(full, ec);
      std::vector<uint8_t> packed;
      if (LuaNativeWrapper::PackLua(source.data(), source.size(), &packed) == 0) {
        // min() stands in when the time could not be read, so the next Check2Reload that does get
        // a time sees a difference.
        readed_lua_filed_[name] = ec ? fs::file_time_type::min() : write_time;
        return packed;
      }
      // Control falls through to the pack entry, so a rejected override does not block the script.
      engine::Debug::LogWarning("LuaScriptReader.LuaLoader: override " + full + " rejected by the packer");
    }
  }

  auto& dict = LuaDict();
  auto it = dict.find(name);
  if (it == dict.end()) return std::nullopt;
  // min() marks a script that came without an override file; if one appears later, its real time
  // differs and Check2Reload reports it.
  readed_lua_filed_[name] = fs::file_time_type::min();
  std::vector<uint8_t> bytes = std::move(it->second);
  dict.erase(it);
  return bytes;
}

std::string LuaScriptReader::DescribeSearch(const std::string& module_name) const {
  // The name has to be built the same way as in LuaLoader, or the message and the record lookup
  // would use another key.
  std::string name = module_name;
  std::replace(name.begin(), name.end(), '.', '/');
  name = CheckFileName(name);
  std::string text = "no script '" + name + "' in the script packs";
  const char* sep = " ";
  for (const std::string& pack : pack_list()) {
    text += sep + pack;
    sep = ", ";
  }
  text += " or the override folder '" + lua_raw_path() + "'";
  const auto it = readed_lua_filed_.find(name);
  if (it != readed_lua_filed_.end() && it->second == fs::file_time_type::min()) {
    text += " (its pack gave it out once already)";
  }
  return text;
}

void LuaScriptReader::Check2Reload() {
  // Gathered first, so the record is not updated and no event is raised while the map is being
  // walked.
  std::vector<std::pair<std::string, fs::file_time_type>> changed;
  for (const auto& [name, recorded] : readed_lua_filed_) {
    const std::string full = lua_raw_path() + name;
    std::error_code ec;
    // A script without an override file, or whose file was deleted, is passed over and keeps its
    // old record.
    if (!fs::is_regular_file(full, ec)) continue;
    const auto now = fs::last_write_time(full, ec);
    if (!ec && now != recorded) changed.emplace_back(name, now);
  }
  for (const auto& [name, time] : changed) {
    // Recorded before the event is raised, so one write is reported once. The name then goes back
    // to module form: "ui/login.lua" gives "ui.login.lua", and cutting four characters leaves
    // "ui.login".
    readed_lua_filed_[name] = time;
    std::string module = name;
    std::replace(module.begin(), module.end(), '/', '.');
    std::replace(module.begin(), module.end(), '\\', '.');
    if (module.size() >= 4 && module.compare(module.size() - 4, 4, ".lua") == 0) module.resize(module.size() - 4);
    GameEventMgr::GetInstance()->GenerateEvent(GameEventMgr::ET_LuaReload, {}, {GameEventValue(module)});
  }
}

int LuaNativeWrapper::PackLua(const uint8_t* source, size_t size, std::vector<uint8_t>* packed) {
  packed->clear();
  // The packer may keep no pointer into the caller's buffer, so hand it a copy of its own.
  std::vector<char> copy(source, source + size);
  char* out = nullptr;
  size_t out_size = 0;
  const int status = luaLS_pack(copy.data(), copy.size(), &out, &out_size);
  if (status != 0) return status;
  // The packer's buffer is copied into the vector before luaLS_free releases it; on a nonzero
  // status the function has already returned with `packed` empty.
  packed->assign(reinterpret_cast<uint8_t*>(out), reinterpret_cast<uint8_t*>(out) + out_size);
  luaLS_free(out);
  return 0;
}
