#pragma once
// A decoy folder for the walks of what scripts reach: a private folder of the test's own in the
// system's temporary folder (never the build tree, which others may read while a walk runs), holding
// "secret.txt" and "sub/inner.txt", with an inotify watch on both folders and a snapshot of its files.
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <lua.hpp>

namespace decoy_support {

// The walk of the tables a script reaches, in Lua, for the walks of every function: a chunk taking
// (seen, add) and returning walk(t, prefix, depth), which calls add(name, f) for every function in t,
// in the tables below it (but _G and package.loaded, walked on their own) and in their metatables,
// down to a depth of 6, marking each table in `seen`. `add` sees every function it finds; it keeps
// its own count of those seen before.
inline constexpr const char* kTableWalk = R"LUA(
local seen, add = ...
local function walk(t, prefix, depth)
  if type(t) ~= "table" or seen[t] or depth > 6 then return end
  seen[t] = true
  for k, v in pairs(t) do
    if type(k) == "string" then
      local name = prefix == "" and k or prefix .. "." .. k
      if type(v) == "function" then add(name, v)
      elseif type(v) == "table" and k ~= "_G" and k ~= "loaded" then walk(v, name, depth + 1) end
    end
  end
  local mt = getmetatable(t)
  if type(mt) == "table" then walk(mt, prefix, depth + 1) end
end
return walk
)LUA";

// Pushes the chunk of kTableWalk, to be passed to a walk as an argument; false (with the error
// pushed) when it does not load.
inline bool PushTableWalk(lua_State* L) { return luaL_loadstring(L, kTableWalk) == LUA_OK; }

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every entry below `dir` with its contents (files) or "<dir>" / "-> target" (links).
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string rel = fs::relative(e.path(), dir).string();
    if (e.is_symlink()) {
      out[rel] = "-> " + fs::read_symlink(e.path()).string();
    } else if (e.is_directory()) {
      out[rel] = "<dir>";
    } else {
      out[rel] = ReadAll(e.path());
    }
  }
  return out;
}

class Decoy {
 public:
  explicit Decoy(const std::string& name) {
    std::string templ = (std::filesystem::temp_directory_path() / (name + "_decoy_XXXXXX")).string();
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("no decoy folder");
    path_ = templ;
    std::filesystem::create_directories(path_ / "sub");
    std::ofstream(path_ / "secret.txt") << "decoy secret";
    std::ofstream(path_ / "sub" / "inner.txt") << "decoy inner";
  }
  ~Decoy() {
    if (watch_ >= 0) ::close(watch_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  Decoy(const Decoy&) = delete;
  Decoy& operator=(const Decoy&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // From now on every open, read, write, change, creation, removal and move there is an event.
  bool Watch() {
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const uint32_t mask = IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                          IN_DELETE_SELF | IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF;
    return watch_ >= 0 && inotify_add_watch(watch_, path_.c_str(), mask) >= 0 &&
           inotify_add_watch(watch_, (path_ / "sub").c_str(), mask) >= 0;
  }
  // The events since Watch, each as "<mask> <name>" ("." for the folder itself).
  std::vector<std::string> Events() const {
    std::vector<std::string> events;
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(watch_, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        events.push_back(std::to_string(e->mask) + " " + (e->len ? e->name : "."));
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return events;
  }

 private:
  std::filesystem::path path_;
  int watch_ = -1;
};

}  // namespace decoy_support
