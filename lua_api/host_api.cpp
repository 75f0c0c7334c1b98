// What the scripts can call of host/: the event queue, the native utilities, Debugger, IntValue, and
// (host_input_api.cpp) the input relay's tests and the synthetic pointer calls.
//
// Byte arrays cross as Lua strings, which hold any bytes (zeros included): ReadBinaryFile,
// BinaryMD5, BinaryMD5File and Base64Decode return one, WriteBinaryFile, MD5, BinaryMD5 and
// Base64Encode take one. A missing binary file reads as nil.
#include "lua_api/host_api.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/number_format.h"
#include "engine/gui/font.h"
#include "engine/render/texture_2d.h"
#include "engine/lua/lua_binding.h"
#include "host/debugger.h"
#include "host/game_event_lua.h"
#include "host/game_event_mgr.h"
#include "host/int_value.h"
#include "host/native_app_utils.h"
#include "host/native_app_utils_scripts.h"
#include "lua_api/host_input_api.h"
#include "lua_api/host_object_api.h"
#include "lua_api/lua_api.h"

namespace lua = engine::lua;

namespace {

// The table is filled once, on the first call, and every later call returns a reference to the
// same static object. GetAllEvents hands it to PushGameEventList, so the event code needs no
// knowledge of the script binding: it calls one of these functions for each kind of value.
const GameEventLuaPushers& Pushers() {
  static const GameEventLuaPushers pushers = [] {
    GameEventLuaPushers p;
    p.vector2 = [](lua_State* L, const engine::Vector2& v) { lua::PushValue(L, v); };
    p.vector3 = [](lua_State* L, const engine::Vector3& v) { lua::PushValue(L, v); };
    p.vector4 = [](lua_State* L, const engine::Vector4& v) { lua::PushValue(L, v); };
    p.quaternion = [](lua_State* L, const engine::Quaternion& v) { lua::PushValue(L, v); };
    p.color = [](lua_State* L, const engine::Color& v) { lua::PushValue(L, v); };
    // Takes the object by reference, so this entry has no null case; the caller must have an
    // object to pass.
    p.object = [](lua_State* L, engine::Object& o) { lua::PushValue(L, o); };
    p.user_data = &GameEventUserDataPushers::Push;
    return p;
  }();
  return pushers;
}

// mgr:GetAllEvents(): one table of event tables (see host/game_event_lua.h); the queue is emptied.
int GetAllEvents(lua_State* L, GameEventMgr&) {
  // The success value goes on the stack first, beneath the results. That is why 2 is returned for
  // a single list, and why the other raw functions here also return one more than their number of
  // results.
  lua::PushSuccess(L);
  // The events come from the singleton, not from the object the script made the call on, which is
  // why that parameter has no name.
  PushGameEventList(L, GameEventMgr::GetInstance()->GetAllEvents(), Pushers());
  return 2;
}

// NativeAppUtils.GetSize(tar_w, tar_h, cur_w, cur_h, new_w, new_h): the last two are placeholders.
int GetSize(lua_State* L) {
  // The count must be exactly six, so a script has to pass the two placeholders as well. A
  // mismatch is reported through PushFailure and not thrown.
  if (lua_gettop(L) != 6) return lua::PushFailure(L, "No matched override function to call");
  // All six are checked although only the first four are read. lua_type is stricter than
  // lua_isnumber: a string such as "12", which Lua could convert, is refused here.
  for (int i = 1; i <= 6; ++i)
    if (lua_type(L, i) != LUA_TNUMBER) return lua::PushFailure(L, "No matched override function to call");
  // Fractions, NaN and values past int are argument errors; sizes below 1 are refused by GetSize.
  int size[4];
  // Lua stack slots count from 1, so size[0] comes from slot 1 and size[3] from slot 4.
  for (int i = 0; i < 4; ++i) size[i] = lua::Stack<int>::Get(L, i + 1);
  int w = 0, h = 0;
  NativeAppUtils::GetSize(size[0], size[1], size[2], size[3], w, h);
  lua::PushSuccess(L);
  lua_pushinteger(L, w);
  lua_pushinteger(L, h);
  // The success value, the width and the height.
  return 3;
}

using Bytes = std::vector<uint8_t>;

// Copies by length and not up to a terminator, so zero bytes inside the string survive. FromBytes
// does the same in the other direction.
Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string FromBytes(const Bytes& b) { return std::string(b.begin(), b.end()); }

// tostring() of any value, run protected: a failing __tostring must not unwind through C++ frames.
int ToStringThunk(lua_State* L) {
  // Pushes the text on top of the stack. It runs the value's __tostring if there is one, and
  // raises a Lua error when that fails or returns something other than a string.
  luaL_tolstring(L, 1, nullptr);
  return 1;
}

// One format argument as text: numbers in their shortest form ("4", not "4.0"), nil as empty.
std::string ArgText(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TNIL:
      return {};
    case LUA_TBOOLEAN:
      return lua_toboolean(L, idx) ? "true" : "false";
    case LUA_TNUMBER:
      if (lua_isinteger(L, idx)) return std::to_string(lua_tointeger(L, idx));
      return engine::FormatNumber(lua_tonumber(L, idx));
    // Strings are passed on verbatim, with their length, so "007" keeps its zeros and embedded
    // zero bytes are not cut off.
    case LUA_TSTRING: {
      size_t n = 0;
      const char* s = lua_tolstring(L, idx, &n);
      return std::string(s, n);
    }
    default:
      break;
  }
  // lua_pcall wants the function below its argument. Since this push moves the top, idx must be a
  // positive slot number: a relative one such as -1 would now name the function itself.
  lua_pushcfunction(L, &ToStringThunk);
  lua_pushvalue(L, idx);
  // The type name, such as "table", is the fallback that stays in place when the conversion fails.
  std::string text = luaL_typename(L, idx);
  if (lua_pcall(L, 1, 1, 0) == LUA_OK) {
    size_t n = 0;
    // The characters belong to the Lua string on the stack, so they are copied into text before
    // the pop below lets Lua collect it.
    const char* s = lua_tolstring(L, -1, &n);
    text.assign(s, n);
  }
  // A successful call leaves its one result and a failed one its error value, so exactly one slot
  // is removed either way and the stack is as the caller left it.
  lua_pop(L, 1);
  return text;
}

// Debugger.Log(text, ...): the values after the text are its format arguments.
template <void (*Fn)(const std::string&, const std::vector<Debugger::Arg>&)>
int DebuggerLog(lua_State* L) {
  std::string str(lua::detail::GetStringView(L, 1));  // not text: "bad argument #1" (ArgError)
  // Slot 2 becomes element 0: Log("{0} of {1}", 3, 4.5) gives an integer 3 and a double 4.5.
  std::vector<Debugger::Arg> args;
  const int top = lua_gettop(L);
  // Numbers stay numbers, so that format strings can shape them.
  for (int i = 2; i <= top; ++i) {
    // Integers must be tested first, because they also have the type LUA_TNUMBER. Through the
    // double branch, values beyond 2^53 could lose their last digits.
    if (lua_isinteger(L, i)) {
      args.emplace_back(static_cast<int64_t>(lua_tointeger(L, i)));
    } else if (lua_type(L, i) == LUA_TNUMBER) {
      args.emplace_back(static_cast<double>(lua_tonumber(L, i)));
    } else {
      // Every other value adds an element too. A nil adds an empty text, so with Log("{0}{1}",
      // nil, 5) the 5 is still the value for {1}.
      args.emplace_back(ArgText(L, i));
    }
  }
  // Fn is a template argument, so each log level gets its own plain function that Lua can call,
  // all sharing this argument handling.
  Fn(str, args);
  lua::PushSuccess(L);
  return 1;
}

}  // namespace

// Each Args call describes the entry just before it, so the two must stay together when entries
// are moved. Functions added by Manual with a final true take no object, and their arguments start
// at slot 1.
void RegisterHostApi(lua_State* L) {
  // Kept in a variable because the constants are added in a loop after the chain.
  auto mgr = lua::Class<GameEventMgr>(L, "GameEventMgr");
  mgr.Static("GetInstance", &GameEventMgr::GetInstance)
      .Args("", "the one event queue")
      .Method("RegisterUIEvent", &GameEventMgr::RegisterUIEvent)
      .Args("go, event_type",
            "connects the notification of code event_type of a component of go to the queue "
            "(docs/script-events.md)")
      .Method("UnRegisterUIEvent", &GameEventMgr::UnRegisterUIEvent)
      .Args("go, event_type", "disconnects it")
      .Method("RegisterCustomEvent", &GameEventMgr::RegisterCustomEvent)
      .Args("go", "connects go's CustomEventTrigger: its events come as 201 tagged with go's instance id")
      .Method("UnRegisterCustomEvent", &GameEventMgr::UnRegisterCustomEvent)
      .Args("go", "disconnects it")
      .Manual("GetAllEvents", &GetAllEvents)
      .Args("", "every queued event, in order, as a list of tables (event_type, event_tag, 1 .. n, n); the "
                "queue is then empty");
  // Names and values come from GameEventMgr itself, so a constant added to that list reaches the
  // scripts without a change here.
  for (const auto& [name, value] : GameEventMgr::Constants()) mgr.Constant(name, value);

  // Every path arrives judged: its parameter's type (engine/lua/script_path.h) applies the folders rule,
  // and what was judged, not the text, is what the file operations get (host/native_app_utils_scripts.h).
  using lua::ProbedPath;
  using lua::ReadPath;
  using lua::ReadSource;
  using lua::WritePath;
  using Files = NativeAppUtilsScripts;
  // Entries that take a path go through Files, the others straight to NativeAppUtils. WriteFile
  // and WriteBinaryFile share one function, since a Lua string carries text and bytes alike.
  lua::StaticClass(L, "NativeAppUtils")
      .Static("IsRunningIn32Bit", &NativeAppUtils::IsRunningIn32Bit)
      .Static("IsFileExists", &Files::IsFileExists)
      .Args("file_name", "whether a file exists at that path")
      .Static("ReadFile", &Files::ReadFile)
      .Args("file_name", "the whole text; \"\" when missing or failed")
      .Static("ReadBinaryFile",
              [](const Files::OrRefusal<ReadSource>& s) -> std::optional<std::string> {
                auto bytes = Files::ReadBinaryFile(s);
                // Having no result is kept apart from an empty one: the first reads as nil, while
                // an empty array becomes "", which counts as true in a Lua condition.
                if (!bytes) return std::nullopt;
                return FromBytes(*bytes);
              })
      .Args("file_name", "the whole content as bytes; nil when missing or failed")
      .Static("WriteFile", &Files::WriteFile)
      .Args("file_name, content", "creates or replaces the file")
      .Static("WriteBinaryFile", &Files::WriteFile)
      .Args("file_name, content", "creates or replaces the file with the bytes")
      .Static("DeleteFile", &Files::DeleteFile)
      .Args("file_name", "a missing file is no error")
      .Static("MoveFile", &Files::MoveFile)
      .Args("file_name, new_file_name", "a file at the target is deleted first")
      .Static("CopyFile", &Files::CopyFile)
      .Args("file_name, new_file_name", "replaces the target")
      .Static("GetFileSize", &Files::GetFileSize)
      .Args("file_name", "the length in bytes; 0 when there is no file")
      .Static("IsDirectoryExists", &Files::IsDirectoryExists)
      .Args("path")
      .Static("CreateDirectory", &Files::CreateDirectory)
      .Args("path", "creates it and any missing parents")
      .Static("DeleteDirectory", &Files::DeleteDirectory)
      .Args("path", "deletes it with everything inside")
      .Static("GetFiles", &Files::GetFiles)
      .Args("path", "the files directly inside, each as path joined with its name")
      .Static("GetDirectories", &Files::GetDirectories)
      .Args("path", "the directories directly inside, each as path joined with its name")
      .Static("MD5", [](const std::string& data) { return NativeAppUtils::MD5(ToBytes(data)); })
      .Args("data", "the MD5 digest as 32 lower-case hex digits")
      .Static("BinaryMD5", [](const std::string& data) { return FromBytes(NativeAppUtils::BinaryMD5(ToBytes(data))); })
      .Args("data", "the 16-byte MD5 digest")
      .Static("MD5File", &Files::MD5File)
      .Args("filename", "the MD5 digest of the file as 32 lower-case hex digits")
      .Static("BinaryMD5File", [](const ReadPath& p) { return FromBytes(Files::BinaryMD5File(p)); })
      .Args("filename", "the 16-byte MD5 digest of the file")
      .Static("Base64Encode", [](const std::string& bytes) { return NativeAppUtils::Base64Encode(ToBytes(bytes)); })
      .Args("bytes", "standard Base64 text, padded, no line breaks")
      .Static("Base64Decode",
              [](const std::string& content) { return FromBytes(NativeAppUtils::Base64Decode(content)); })
      .Args("content", "the decoded bytes")
      .Static("ToBase64hmac", &NativeAppUtils::ToBase64hmac)
      .Args("strText, strKey", "Base64 of HMAC-SHA1 of strText keyed with strKey (28 characters)")
      .Static("GetTimeStamp", &NativeAppUtils::GetTimeStamp)
      .Static("GetClipBoard", &NativeAppUtils::GetClipBoard)
      .Static("SetClipBoard", &NativeAppUtils::SetClipBoard)
      .Args("text", "puts text into the clipboard")
      .Static("CheckStringVisibleInFont",
              [](const std::string& str, engine::Font& font) { return NativeAppUtils::CheckStringVisibleInFont(str, font); })
      .Args("str, font", "whether the font shows every character of str")
      .Static("CheckStringVisibleInFont",
              [](const std::string& str, const ReadPath& font_file) {
                // The second entry of this name: a script may pass a font object or the path of a
                // font file, and the path form goes through Files like the other file operations.
                return Files::CheckStringVisibleInFont(str, font_file);
              })
      .Args("str, font_file", "whether the font file shows every character of str")
      .Static("ScaleTexture",
              [](const engine::Texture2D& source, int max_width, int max_height) {
                auto scaled = NativeAppUtils::ScaleTexture(source, max_width, max_height);
                // The new texture is registered with HoldScriptAsset before the script receives
                // it; the same handle goes to both.
                lua_api::HoldScriptAsset(scaled);
                return scaled;
              })
      .Args("source, max_width, max_height", "a new texture scaled down to fit")
      .Static("CompressImage", &Files::CompressImage)
      .Args("raw_path, tar_path, quality, max_width, max_height", "writes the image as a JPEG scaled to fit; false when raw_path does not exist")
      .Manual("GetSize", &GetSize, true)
      .Args("tar_width, tar_height, cur_width, cur_height, new_width, new_height", "the size ScaleTexture would give, as two results (the last two arguments: any integers)");

  // The three log entries differ only in the function given to DebuggerLog, so they treat their
  // arguments alike. DrawLine has fixed parameters and uses the typed binding.
  lua::StaticClass(L, "Debugger")
      .Manual("Log", &DebuggerLog<&Debugger::Log>, true)
      .Args("str, ...", "an information line: str with {0}, {1} ... replaced by the values after it")
      .Manual("LogWarning", &DebuggerLog<&Debugger::LogWarning>, true)
      .Args("str, ...", "a warning line, formatted as Log")
      .Manual("LogError", &DebuggerLog<&Debugger::LogError>, true)
      .Args("str, ...", "an error line, formatted as Log (it reaches the scripts as \"OnLogError\")")
      .Static("DrawLine", &Debugger::DrawLine)
      .Args("start, end, color, duration, depth_test", "a debug line for duration seconds (editor views only)");

  // Bound directly to the data member, with no accessor function in between.
  lua::Class<IntValue, engine::Behaviour>(L, "IntValue").Field("value", &IntValue::value);

  // These two register the remaining host classes on the same state, so a caller needs only
  // RegisterHostApi.
  RegisterHostInputApi(L);
  RegisterHostObjectApi(L);
}
