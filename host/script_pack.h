#pragma once
// ScriptPack: the byte layout of one script pack, the container in which the game's Lua scripts ship.
//
// A pack is a plain sequence of records up to the end of the bytes, with no header and no count:
//
//   int32 LE  name length, in characters (not bytes) of the UTF-8 name
//   ...       the name: that many UTF-8 encoded characters ("ui/login.lua")
//   int32 LE  data length, in bytes
//   ...       the data: the script in the native runtime's packed form (luaLS_pack)
//
//   std::vector<ScriptPackRecord> records;
//   std::string error;
//   if (!ScriptPack::Parse(bytes, &records, &error)) { /* error names the record and the offset */ }
//   std::vector<uint8_t> pack = ScriptPack::Write(records);
//
// Parsing is all or nothing: a record cut short by the end of the bytes (a partial length, name or data),
// a negative length or a name that is not valid UTF-8 makes the whole pack a load error, so a damaged pack
// never yields a truncated script. An empty pack is valid and has no records. Pure functions, any thread.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct ScriptPackRecord {
  std::string name;           // UTF-8
  std::vector<uint8_t> data;  // packed script bytes, passed through unchanged
};

class ScriptPack {
 public:
  ScriptPack() = delete;

  // Parses `bytes` into `records` (replacing its content). On failure returns false, leaves `records`
  // empty and sets `error` (when given) to what was wrong and where.
  static bool Parse(std::span<const uint8_t> bytes, std::vector<ScriptPackRecord>* records,
                    std::string* error = nullptr);

  // The pack bytes of `records`, in their order. A name that is not valid UTF-8 is written byte by byte
  // and will not parse back; callers write UTF-8 names.
  static std::vector<uint8_t> Write(const std::vector<ScriptPackRecord>& records);

  // The number of UTF-8 characters in `text`, or -1 when it is not valid UTF-8.
  static int64_t CountUtf8Characters(std::string_view text);
};
