#pragma once
// LuaScriptReader: the Lua state's script loader. It reads the five script packs into memory at every
// start of the Lua side and answers each request for a script file (require, dofile, loadfile, the main
// script). A raw Lua file under "<writable data folder>/LuaScript/" overrides the pack entry of the same
// name; it is packed on the fly with the native runtime's packer.
//
//   co_yield LuaScriptReader::CoInitReader();          // all five packs read into the shared dictionary
//   LuaScriptReader reader;
//   LuaRuntime::loaderDelegate = [&](const std::string& m) { return reader.LuaLoader(m); };
//   reader.Check2Reload();                            // event 901 for every changed override file
//
// Script names are relative paths with "/" and the ".lua" ending ("ui/login.lua"). A module name turns
// into a script name by replacing every "." with "/" and adding ".lua" (ui.login -> ui/login.lua), so no
// dot survives and a module name cannot climb out of the override folder.
//
// A pack entry is handed out once: it leaves the dictionary when it is loaded, so a later request for
// the same name is answered only by an override file. The dictionary is process-wide and kept across
// restarts; the record of handed-out scripts belongs to one reader.
//
// Where packs come from: IScriptPackSource (script_pack_source.h); by default FileScriptPackSource over
// the streaming-assets folder ("<streaming assets>/sctexture_s.bytes" ...).
//
// Failures: a pack that does not load, or whose bytes are not a whole pack (ScriptPack::Parse), logs
// "Init Script Bytes Read failed! <pack>: <reason>", adds nothing and is not counted, so CoInitReader
// does not finish; packs still missing kPackWaitReportSeconds after the start are logged once as an error
// naming them. Main thread only.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/routine.h"
#include "host/script_pack_source.h"

class LuaScriptReader {
 public:
  // Seconds of real time after which CoInitReader names the packs it is still waiting for.
  static constexpr double kPackWaitReportSeconds = 10.0;

  // "sctexture_s", "sctexture_c", "sctexture_d", "sctexture_u", "sctexture_m", in load order.
  static const std::vector<std::string>& pack_list();
  // The override folder: the engine's writable data folder followed by "/LuaScript/" (read at each call).
  static std::string lua_raw_path();

  // Where CoInitReader gets the packs; null restores the default file source.
  static void SetPackSource(std::shared_ptr<IScriptPackSource> source);
  static IScriptPackSource& pack_source();

  // Loads every pack of pack_list() through the pack source; ends once all were read.
  static engine::Routine CoInitReader();
  // Packs the running CoInitReader still waits for (empty when none runs or all were read).
  static std::vector<std::string> PendingPacks();
  // Names (one warning line) the override files that replace a pack entry; CoInitReader calls it once
  // the packs are read. Returns those names, sorted.
  static std::vector<std::string> ReportOverrides();
  // Packs of the running CoInitReader whose read failed (pack name -> reason): nothing reads them again.
  static std::map<std::string, std::string> FailedPacks();

  // Parses one pack into the dictionary; a later record of a name replaces an earlier one. A damaged pack
  // adds nothing and returns false with the reason in `error`.
  static bool ReadDictInner(std::span<const uint8_t> bytes, std::string* error = nullptr);
  static bool HasFile(const std::string& name);
  // The pack entry's bytes (left in the dictionary), or std::nullopt.
  static std::optional<std::vector<uint8_t>> GetData(const std::string& name);
  // Empties the dictionary (tests; the game never does).
  static void ClearDict();

  // `name` unchanged when its lower-case form ends with ".lua", else `name` + ".lua".
  static std::string CheckFileName(const std::string& name);
  // `path` with each existing component spelled as the file system stores it (case-insensitive match).
  static std::string GetProperFilePathCapitalization(const std::string& path);
  static std::string GetProperDirectoryCapitalization(const std::string& directory);

  // The script for a module or file name as packed bytes, or std::nullopt when there is none: the override
  // file first (when the packer accepts it), then the pack entry (handed out once).
  std::optional<std::vector<uint8_t>> LuaLoader(const std::string& name);
  // For a name LuaLoader did not find: the script file it stands for, the packs and the override
  // folder that were searched, and whether a pack gave that script out already.
  std::string DescribeSearch(const std::string& name) const;
  // Appends event 901 (no tag, the module name) for every handed-out script whose override file appeared
  // or changed since it was handed out, and remembers the new time.
  void Check2Reload();

  // Scripts this reader handed out, with the override file's last-write time (file_time_type::min() for
  // pack entries).
  const std::map<std::string, std::filesystem::file_time_type>& readed_lua_files() const { return readed_lua_filed_; }

 private:
  std::map<std::string, std::filesystem::file_time_type> readed_lua_filed_;
};

// The native packer, for override files.
class LuaNativeWrapper {
 public:
  LuaNativeWrapper() = delete;
  // Packs a copy of `source`; 0 with `packed` filled on success, the packer's nonzero status and an empty
  // `packed` on failure.
  static int PackLua(const uint8_t* source, size_t size, std::vector<uint8_t>* packed);
};
