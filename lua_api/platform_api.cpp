// What the scripts can call of platform/: the SDK bridge (SDK) and the adapter registry (ZEKSDK.SDKMgr),
// voice chat (VoiceChatMgr), the TLS bridge (MockSsl, its byte strings both ways), the two certificate
// handlers and the DNS lookup (NetWorkUtil). SpeexUtil and the upload client stay C++ only.
//
// JSON values (SDK.sdk_info, SDK.server_config) cross as Lua values: objects as tables with string
// keys, arrays as sequences, null as nil; written back the same way (a table whose keys are exactly
// 1..n is an array, any other table an object). InitSDK gives the routine as an SDKRoutine object that
// does nothing until something steps it (routine:MoveNext() until it answers false).
#include "lua_api/platform_api.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
#include <stdexcept>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/routine.h"
#include "engine/lua/lua_binding.h"
#include "engine/web/all_pass_certificate_handler.h"
#include "platform/sdk.h"
#include "platform/tls/mock_ssl.h"
#include "platform/tls/net_work_util.h"
#include "platform/tls/zek_certificate_handler.h"
#include "platform/voice/voice_chat_mgr.h"
#include "platform/sdk/sdk_json.h"

namespace engine::lua {

// Only this file converts JSON; keep it the one place that does.
template <>
struct Stack<nlohmann::ordered_json> {
  using Json = nlohmann::ordered_json;
  static constexpr bool kConverts = true;
  // Bounds the nesting of tables read from Lua. The outermost table has depth 0, so 64 tables
  // inside one another convert and the 65th throws. The way out to Lua has its own limit,
  // SDKJson::kMaxDepth.
  static constexpr int kMaxDepth = 64;
  static std::string ApiName() { return "any"; }  // a table, string, number, boolean or nil

  static void Push(lua_State* L, const Json& v) { PushAt(L, v, 0); }
  // Judges the outer value alone: a table that holds a function passes here and is refused later
  // by Get. A missing argument (LUA_TNONE) is accepted and reads as null, like nil.
  static bool Is(lua_State* L, int idx) {
    const int t = lua_type(L, idx);
    return t == LUA_TNIL || t == LUA_TNONE || t == LUA_TBOOLEAN || t == LUA_TNUMBER || t == LUA_TSTRING || t == LUA_TTABLE;
  }
  // GetAt pushes keys and values while it walks a table, which would shift the meaning of a
  // negative index, so the index is made absolute first.
  static Json Get(lua_State* L, int idx) { return GetAt(L, lua_absindex(L, idx), 0); }

 private:
  // Leaves exactly one value on the stack. For an array or an object it creates the table,
  // recurses so that each child lands on top of it, then stores the child, which pops it again.
  // depth counts the containers around v.
  static void PushAt(lua_State* L, const Json& v, int depth) {
    // Texts from outside are parsed with this limit; anything deeper was built in C++ and is refused.
    if (depth > SDKJson::kMaxDepth) throw std::runtime_error("JSON value nested deeper than " + std::to_string(SDKJson::kMaxDepth) + " levels");
    // Every level leaves its table, and for objects a key too, on the stack while the next one
    // runs. Lua promises C code just a small number of free slots, so each level asks for its own.
    luaL_checkstack(L, 4, "json");
    switch (v.type()) {
      case Json::value_t::boolean: lua_pushboolean(L, v.get<bool>()); return;
      case Json::value_t::number_integer: lua_pushinteger(L, v.get<int64_t>()); return;
      // Lua integers are signed. Values up to 9223372036854775807 cross exactly;
      // 9223372036854775808 would turn negative in the cast, so from there on the number crosses
      // as a double, which may round the low digits.
      case Json::value_t::number_unsigned: {
        const uint64_t u = v.get<uint64_t>();
        if (u <= static_cast<uint64_t>(INT64_MAX)) lua_pushinteger(L, static_cast<lua_Integer>(u));
        else lua_pushnumber(L, static_cast<lua_Number>(u));
        return;
      }
      case Json::value_t::number_float: lua_pushnumber(L, v.get<double>()); return;
      case Json::value_t::string: {
        // Taken by reference to avoid a copy, and pushed with its length so that zero bytes inside
        // the text survive.
        const auto& s = v.get_ref<const std::string&>();
        lua_pushlstring(L, s.data(), s.size());
        return;
      }
      case Json::value_t::array: {
        lua_createtable(L, static_cast<int>(v.size()), 0);
        // Raised before each store, so the first element lands at 1. A null element stores nil and
        // leaves a gap: [1,null,3] becomes a table with the keys 1 and 3, which GetAt would read
        // back as an object with the keys "1" and "3".
        lua_Integer i = 0;
        for (const auto& e : v) {
          PushAt(L, e, depth + 1);
          lua_rawseti(L, -2, ++i);
        }
        return;
      }
      case Json::value_t::object: {
        lua_createtable(L, 0, static_cast<int>(v.size()));
        // A null member stores nil, which in Lua means no entry: {"a":null} reaches the script as
        // an empty table.
        for (auto it = v.begin(); it != v.end(); ++it) {
          lua_pushlstring(L, it.key().data(), it.key().size());
          PushAt(L, it.value(), depth + 1);
          // The stack holds table, key, value at this point, so the table is at -3; the store pops
          // the other two and leaves the table on top for the next member.
          lua_rawset(L, -3);
        }
        return;
      }
      // Null ends here, and so would the library's binary and discarded kinds, which have no
      // counterpart among the cases above.
      default: lua_pushnil(L); return;
    }
  }

  // Reads the value at idx and returns with the stack as it was. idx must be absolute: Get sees to
  // that, and the recursive calls pass lua_gettop, the position of the child just pushed. Refusals
  // are thrown as C++ exceptions, so the partly built values of the outer levels are destroyed on
  // the way out.
  static Json GetAt(lua_State* L, int idx, int depth) {
    switch (lua_type(L, idx)) {
      case LUA_TNIL:
      case LUA_TNONE: return nullptr;
      case LUA_TBOOLEAN: return lua_toboolean(L, idx) != 0;
      case LUA_TNUMBER:
        // Keeps Lua's two kinds of number apart: 3 becomes a JSON integer, 3.0 stays a
        // floating-point number.
        if (lua_isinteger(L, idx)) return static_cast<int64_t>(lua_tointeger(L, idx));
        return lua_tonumber(L, idx);
      case LUA_TSTRING: {
        size_t n = 0;
        const char* s = lua_tolstring(L, idx, &n);
        return std::string(s, n);
      }
      case LUA_TTABLE: break;
      // Functions, userdata and threads are refused rather than dropped, so a script learns that
      // its value did not fit.
      default: throw ArgError{idx, std::string("a JSON value cannot hold a ") + luaL_typename(L, idx)};
    }
    // Tested before the table is walked. A table that contains itself therefore ends in this error
    // instead of recursing until the C++ stack runs out.
    if (depth >= kMaxDepth) throw ArgError{idx, "table nested too deeply for JSON (or a cycle)"};
    luaL_checkstack(L, 4, "json");
    // A table whose keys are exactly 1..n is an array.
    const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, idx));
    // With gaps in a table the raw length may be any border, so it proves nothing alone. The walk
    // counts the keys and checks that each is an integer in 1..n; n different keys in that range
    // must fill it. {10, 20} has n 2 and 2 keys, an array; {10, 20, x = 1} has 3 keys, an object.
    lua_Integer keys = 0;
    bool only_sequence = true;
    lua_pushnil(L);
    while (lua_next(L, idx) != 0) {
      ++keys;
      if (!lua_isinteger(L, -2) || lua_tointeger(L, -2) < 1 || lua_tointeger(L, -2) > n) only_sequence = false;
      // Drops the value but leaves the key, from which lua_next finds the following entry. The
      // object loop below keeps to the same rule.
      lua_pop(L, 1);
    }
    // An empty table offers no keys to judge by and becomes an object. An empty JSON array handed
    // to a script and written back unchanged thus returns as {}.
    if (n > 0 && only_sequence && keys == n) {
      Json arr = Json::array();
      for (lua_Integer i = 1; i <= n; ++i) {
        lua_rawgeti(L, idx, i);
        Json e = GetAt(L, lua_gettop(L), depth + 1);
        lua_pop(L, 1);
        arr.push_back(std::move(e));
      }
      return arr;
    }
    // The ordered JSON type keeps members in the order they are added, which here is the order of
    // lua_next. Lua leaves that order open, so nothing should depend on the member order of a
    // value that came from a script.
    Json obj = Json::object();
    lua_pushnil(L);
    while (lua_next(L, idx) != 0) {
      std::string key;
      // The type is tested before lua_tolstring is called, because that function turns a number
      // into a string in place, and a key changed that way would break the lua_next walk. Number
      // keys are therefore formatted separately from their value.
      if (lua_type(L, -2) == LUA_TSTRING) {
        size_t len = 0;
        const char* s = lua_tolstring(L, -2, &len);
        key.assign(s, len);
      } else if (lua_isinteger(L, -2)) {
        key = std::to_string(lua_tointeger(L, -2));
      } else if (lua_type(L, -2) == LUA_TNUMBER) {
        // Reached by keys with a fraction, since Lua stores a key such as 2.0 as the integer 2.
        // std::to_string writes six decimals, so the key 1.5 becomes "1.500000".
        key = std::to_string(lua_tonumber(L, -2));
      } else {
        // A boolean key, for instance, ends here. Key and value are taken off the stack before the
        // throw.
        lua_pop(L, 2);
        throw ArgError{idx, "a JSON object key must be a string or a number"};
      }
      Json value = GetAt(L, lua_gettop(L), depth + 1);
      lua_pop(L, 1);
      // Number and string keys can meet in one name: the table keys 1 and "1" both become "1", and
      // the one visited later replaces the earlier.
      obj[key] = std::move(value);
    }
    return obj;
  }
};

}  // namespace engine::lua

namespace lua = engine::lua;
using Json = nlohmann::ordered_json;

namespace {

// Pushes the document itself: a getter returning the value would copy it on every read.
lua::LuaStackTop PushJson(lua_State* L, const Json& value) {
  // The result is what Push leaves on top of the stack; the returned LuaStackTop carries no data
  // of its own.
  lua::Stack<Json>::Push(L, value);
  return {};
}

// The routine object the scripts receive from SDK:InitSDK().
struct SDKRoutine {
  // Shared, so copies of this struct step the same routine. Without a routine MoveNext answers
  // false, just as at the end of one, and a script's loop stops.
  std::shared_ptr<engine::Enumerator> routine;
  bool MoveNext() { return routine && routine->MoveNext(); }
};

// mgr:EnterVoiceRoom(roomId, roomType, authBuffer): the buffer as a raw byte string (zero bytes kept).
int EnterVoiceRoom(lua_State* L, VoiceChatMgr& self) {
  // Four values: the object itself at index 1 and the three arguments after it.
  if (lua_gettop(L) != 4) throw lua::NoMatch{};
  VoiceChatMgr* mgr = &self;
  const std::string room = lua::Stack<std::string>::Get(L, 2);
  // Read by the binding's conversion, which throws: a Lua error here would skip the destructors of
  // `room` and of the call's hold on `self`.
  const int64_t type = lua::Stack<int64_t>::Get(L, 3);
  // Checked while still 64 bits wide, because EnterRoom takes an int: 2147483648 would not survive
  // the cast below.
  if (type < INT32_MIN || type > INT32_MAX) throw lua::ArgError{3, "room type out of range"};
  size_t n = 0;
  // Gives null for anything but a string or a number; a number is turned into its text. The
  // pointer belongs to Lua and holds while the string stays at index 4, so the bytes are copied
  // with their length for the call.
  const char* auth = lua_tolstring(L, 4, &n);
  if (!auth) throw lua::ArgError{4, "the authentication buffer must be a string"};
  const int code = mgr->EnterRoom(room, static_cast<int>(type), std::string(auth, n));
  // Pushed after EnterRoom has returned, so an exception from it leaves no success marker behind.
  // The 2 returned below counts the marker and the code.
  lua::PushSuccess(L);
  lua_pushinteger(L, code);
  return 2;
}

using Bytes = std::vector<uint8_t>;

// A path argument after the folders rule has judged it: path() is null if it was refused, and
// refusal() then tells why. Callers must test path() before they dereference it.
template <class P>
using Judged = lua::PathOrRefusal<P>;
// Copies byte for byte, with no decoding. A missing buffer stays missing instead of becoming an
// empty string, so the two remain distinct for the caller.
std::optional<std::string> ToText(const std::optional<Bytes>& b) {
  if (!b) return std::nullopt;
  return std::string(b->begin(), b->end());
}

}  // namespace

// Runs after RegisterEngine, whose Behaviour is the base of VoiceChatMgr and SDK. Methods whose
// C++ signature suits scripts are bound by member pointer; the lambdas stand where something must
// be adapted first, such as a judged path, a byte string or a callback to move along.
void RegisterPlatformApi(lua_State* L) {
  lua::Class<VoiceChatMgr, engine::Behaviour>(L, "VoiceChatMgr")
      .StaticProperty("instance", [] { return VoiceChatMgr::instance.Get(); },
                      [](VoiceChatMgr* v) { VoiceChatMgr::instance = v; })
      .Method("Login", &VoiceChatMgr::Login)
      .Args("app_id, user_id")
      .Method("Logout", &VoiceChatMgr::Logout)
      .Method("IsRoomEntered", &VoiceChatMgr::IsRoomEntered)
      .Method("GetAuthBuffer", &VoiceChatMgr::GetAuthBuffer)
      .Args("AppID, RoomID, OpenId, AuthKey", "the room authentication buffer (AppID a decimal 32-bit integer)")
      .Method("EnterRoom", &VoiceChatMgr::EnterRoom)
      .Args("roomId, roomType, authBuffer")
      .Manual("EnterVoiceRoom", &EnterVoiceRoom)
      .Args("roomId, roomType, authBuffer", "EnterRoom with the buffer as GetAuthBuffer gives it; answers the success flag and the code")
      .Method("ExitRoom", &VoiceChatMgr::ExitRoom)
      .Method("EnableMic", &VoiceChatMgr::EnableMic)
      .Args("isEnabled")
      .Method("EnableSpeaker", &VoiceChatMgr::EnableSpeaker)
      .Args("isEnabled")
      .Method("SetMemberBlack", &VoiceChatMgr::SetMemberBlack)
      .Args("open_id, isEnabled", "true: the member is no longer heard")
      .Method("InitPttAuth", &VoiceChatMgr::InitPttAuth)
      .Args("authBuffer")
      .Method("SetMaxLength", &VoiceChatMgr::SetMaxLength)
      .Args("ms_time")
      // A refused path fails as the SDK's refusal of a file does: its code (and for the starts the failed
      // completion at once), never a script error.
      .Method("BeginRecord",
              [](VoiceChatMgr& v, const Judged<lua::WritePath>& p) {
                // The name given to Refuse is written by hand and must follow the method it stands
                // for, here and in the similar lambdas below.
                return p.path() ? v.BeginRecord(*p.path()) : v.Refuse("BeginRecord", p.refusal());
              })
      .Args("filepath")
      .Method("BeginStreamRecord",
              [](VoiceChatMgr& v, const Judged<lua::WritePath>& p, const std::string& language) {
                return p.path() ? v.BeginStreamRecord(*p.path(), language) : v.Refuse("BeginStreamRecord", p.refusal());
              })
      .Args("filepath, language", "records with streaming speech recognition in that language")
      .Method("StopRecord", &VoiceChatMgr::StopRecord)
      .Method("CancelRecord", &VoiceChatMgr::CancelRecord)
      .Method("UploadRecord",
              [](VoiceChatMgr& v, const Judged<lua::ReadPath>& p) {
                // ReadPath, as for PlayRecord and GetRecordDuration, because the call uses an
                // existing file. Recording and downloading produce one and take WritePath.
                return p.path() ? v.UploadRecord(*p.path()) : v.Refuse("UploadRecord", p.refusal());
              })
      .Args("filepath")
      .Method("ConvertText", &VoiceChatMgr::ConvertText)
      .Args("fileId, language")
      .Method("DownloadRecord",
              [](VoiceChatMgr& v, const std::string& file_id, const Judged<lua::WritePath>& p) {
                return p.path() ? v.DownloadRecord(file_id, *p.path()) : v.Refuse("DownloadRecord", p.refusal());
              })
      .Args("fileId, filepath", "downloads a voice file by its id into the path")
      .Method("PlayRecord",
              [](VoiceChatMgr& v, const Judged<lua::ReadPath>& p) {
                return p.path() ? v.PlayRecord(*p.path()) : v.Refuse("PlayRecord", p.refusal());
              })
      .Args("filepath")
      .Method("StopPlayRecord", &VoiceChatMgr::StopPlayRecord)
      .Method("GetRecordDuration",
              [](VoiceChatMgr& v, const Judged<lua::ReadPath>& p) {
                return p.path() ? v.GetRecordDuration(*p.path()) : v.Refuse("GetRecordDuration", p.refusal());
              })
      .Args("filepath")
      .Method("OnEnterRoomComplete", &VoiceChatMgr::OnEnterRoomComplete)
      .Args("result, error_info")
      .Method("OnExitRoomComplete", &VoiceChatMgr::OnExitRoomComplete)
      .Method("OnEndpointsUpdateInfo", &VoiceChatMgr::OnEndpointsUpdateInfo)
      .Args("eventID, count, openIdList")
      .Method("OnRecordFileComplete", &VoiceChatMgr::OnRecordFileComplete)
      .Args("code, filepath")
      .Method("OnUploadFileComplete", &VoiceChatMgr::OnUploadFileComplete)
      .Args("code, filepath, fileid")
      .Method("OnSpeechToTextComplete", &VoiceChatMgr::OnSpeechToTextComplete)
      .Args("code, fileid, result")
      .Method("OnStreamingSpeechComplete", &VoiceChatMgr::OnStreamingSpeechComplete)
      .Args("code, fileid, filepath, result")
      .Method("OnDownloadFileComplete", &VoiceChatMgr::OnDownloadFileComplete)
      .Args("code, filepath, fileid")
      .Method("OnPlayFileComplete", &VoiceChatMgr::OnPlayFileComplete)
      .Args("code, filepath");

  // The script carries the bytes between this object and the connection. What arrives goes in
  // through MockServerSend and plain data through Send; MockServerRecv and Recv hand bytes out, or
  // nothing.
  lua::Class<MockSsl>(L, "MockSsl")
      .Constructor([] { return std::make_shared<MockSsl>(); })
      .Method("Init", &MockSsl::Init)
      .Args("targetHost", "starts the handshake for that host name")
      .Method("Update", &MockSsl::Update)
      .Method("IsAuthComplete", &MockSsl::IsAuthComplete)
      .Method("MockServerSend", [](MockSsl& s, std::optional<std::string> data) {
        // The optional lets a script pass on the result of a read that gave nothing, without
        // testing it first.
        if (data) s.MockServerSend(Bytes(data->begin(), data->end()));
      })
      .Args("data", "encrypted bytes that arrived on the connection (nil does nothing)")
      .Method("MockServerRecv", [](MockSsl& s) { return ToText(s.MockServerRecv()); })
      .Method("Send", [](MockSsl& s, const std::string& data) { s.Send(Bytes(data.begin(), data.end())); })
      .Args("data", "plain bytes to send")
      .Method("Recv", [](MockSsl& s) { return ToText(s.Recv()); })
      .Method("Destroy", &MockSsl::Destroy);

  // Bound without a constructor, ahead of the two handlers that name it as their base and that
  // scripts can create.
  lua::Class<engine::CertificateHandler>(L, "CertificateHandler");
  lua::Class<ZEKCertificateHandler, engine::CertificateHandler>(L, "ZEKCertificateHandler")
      .Constructor([] { return std::make_shared<ZEKCertificateHandler>(); });
  lua::Class<engine::AllPassCertificateHandler, engine::CertificateHandler>(L, "AllPassCertificateHandler")
      .Constructor([] { return std::make_shared<engine::AllPassCertificateHandler>(); });
  lua::StaticClass(L, "NetWorkUtil")
      .Static("GetHostAddress", &NetWorkUtil::GetHostAddress)
      .Args("host_name", "the first address of the name as text (blocks for the lookup)");

  // Bound because InitSDK below returns this type by value. Scripts see MoveNext but not the
  // routine inside.
  lua::Class<SDKRoutine>(L, "SDKRoutine").Method("MoveNext", &SDKRoutine::MoveNext);

  // Both properties have a getter alone, so scripts can read the configuration and the names but
  // not assign them.
  lua::Class<ZEKSDK::SDKMgr>(L, "ZEKSDK.SDKMgr")
      .Method("CallSDK", &ZEKSDK::SDKMgr::CallSDK)
      .Args("sdk_name, func_name, param_json, call_guid")
      .Property("sdk_config", [](const ZEKSDK::SDKMgr& m) { return m.sdk_config; })
      .Property("sdk_names", [](const ZEKSDK::SDKMgr& m) {
        // A new list for each read, holding the keys of sdk_map. Changing it in a script does not
        // touch the map, and the adapters themselves are not handed out.
        std::vector<std::string> names;
        for (const auto& [name, adapter] : m.sdk_map) names.push_back(name);
        return names;
      });

  using CB = std::function<void()>;
  using SdkCB = SDK::SDKCallback;
  // Each read of sdk_info or server_config builds a new Lua table, so a change inside it reaches
  // C++ when the table is assigned back: local t = SDK.sdk_info; t.x = 1; SDK.sdk_info = t. The
  // text properties are assigned separately; setting one here does not parse it into its JSON
  // partner.
  lua::Class<SDK, engine::Behaviour>(L, "SDK")
      .StaticProperty("Instance", [] { return SDK::Instance(); })
      .StaticProperty("sdk_mgr", [] { return SDK::sdk_mgr; })
      .StaticProperty("sdk_config_string", [] { return SDK::sdk_config_string; },
                      [](const std::string& v) { SDK::sdk_config_string = v; })
      .StaticProperty("sdk_info", [](lua_State* L) { return PushJson(L, SDK::sdk_info); },
                      [](const Json& v) { SDK::sdk_info = v; })
      .StaticProperty("server_config_string", [] { return SDK::server_config_string; },
                      [](const std::string& v) { SDK::server_config_string = v; })
      .StaticProperty("server_config", [](lua_State* L) { return PushJson(L, SDK::server_config); },
                      [](const Json& v) { SDK::server_config = v; })
      .Method("InitSDK", [](SDK& sdk) { return SDKRoutine{std::make_shared<engine::Routine>(sdk.InitSDK())}; })
      .Args("", "starts the adapters of sdk_info.json (start-up runs it)")
      .Method("RefreshServerConfig", [](SDK& sdk, CB cb) { sdk.RefreshServerConfig(std::move(cb)); })
      .Args("cb")
      .Method("CallLua", &SDK::CallLua)
      .Args("json_str")
      .Method("InitKUP", &SDK::InitKUP)
      .Args("upload_url")
      // A Lua string is a path, read beneath its folder as it was judged; the upload gets its bytes. A
      // path the folders rule refuses is reported as a missing file is, at once, naming the cause.
      .Method("UploadFile",
              [](SDK& sdk, const lua::PathOrRefusal<lua::ReadPath>& file, const std::string& bucket,
                 const std::string& key, const std::string& file_name) {
                // Three outcomes: refused, read, or not readable. The null test must come first,
                // as the next branch dereferences the path. Both failures go through UploadResult
                // with an empty first value, the file name, and the cause as the last value.
                if (file.path() == nullptr) {
                  engine::Debug::LogWarning("SDK.UploadFile refused: " + file.refusal());
                  sdk.UploadResult("", file_name, "UploadFile: " + file.refusal());
                } else if (auto bytes = file.path()->ReadAll()) {
                  sdk.UploadFileData(*bytes, bucket, key, file_name);
                } else {
                  // The path was allowed but reading it gave nothing; the message names the path
                  // so the script's author can find it.
                  sdk.UploadResult("", file_name, "UploadFile: not found file " + file.str());
                }
              })
      .Args("file_path, bucket, key, file_name", "reads the whole file and uploads its bytes; a missing file is reported at once")
      .Method("CatchError", &SDK::CatchError)
      .Args("json_str")
      .Method("GetDeviceLength", &SDK::GetDeviceLength)
      .Method("CheckMicrophonePermission", &SDK::CheckMicrophonePermission)
      .Method("RequestMicrophonePermission", [](SDK& sdk, CB cb) { sdk.RequestMicrophonePermission(std::move(cb)); })
      .Args("cb")
      .Method("CheckCameraPermission", &SDK::CheckCameraPermission)
      .Method("RequestCameraPermission", [](SDK& sdk, CB cb) { sdk.RequestCameraPermission(std::move(cb)); })
      .Args("cb")
      .Static("CallMainActicity",
              [](const std::string& func_name, const std::string& str) { SDK::CallMainActicity(func_name, str); })
      .Args("func_name, str")
      .Static("CallMainActicity", [](const std::string& func_name) { SDK::CallMainActicity(func_name); })
      .Args("func_name")
      .Static("CallMainActicityWithReturn", &SDK::CallMainActicityWithReturn)
      .Args("func_name, str")
      .Static("CallJavaStaticFunc", &SDK::CallJavaStaticFunc)
      .Args("class_name, func_name, json_param")
      .Static("CallJavaFunc", &SDK::CallJavaFunc)
      .Args("class_name, obj_name, func_name, json_param")
      .Static("CallSDK", [](const std::string& sdk_name, const std::string& func_name, const std::string& param_json,
                            SdkCB cb, int32_t call_guid) {
        // Here cb comes fourth and call_guid fifth, while the CallSDK of ZEKSDK.SDKMgr above takes
        // no callback and has call_guid fourth. Scripts that switch between the two must shift the
        // argument.
        return SDK::CallSDK(sdk_name, func_name, param_json, std::move(cb), call_guid);
      })
      .Args("sdk_name, func_name, param_json, cb, call_guid", "the activity's answer; cb is never called: later answers come as event 750")
      .Static("CallSDKInUIThread", [](const std::string& sdk_name, const std::string& func_name,
                                      const std::string& param_json, SdkCB cb, int32_t call_guid) {
        return SDK::CallSDKInUIThread(sdk_name, func_name, param_json, std::move(cb), call_guid);
      })
      .Args("sdk_name, func_name, param_json, cb, call_guid", "always \"{}\", at once; cb is never called")
      .Static("CallZeltoSDK", [](const std::string& sdk_name, const std::string& func_name,
                                 const std::string& param_json, SdkCB cb, int32_t call_guid) {
        return SDK::CallZeltoSDK(sdk_name, func_name, param_json, std::move(cb), call_guid);
      })
      .Args("sdk_name, func_name, param_json, callback, call_guid",
            "calls an operation of an in-process adapter sdk_info.json started and returns its answer as JSON "
            "text (\"{}\" for none or a failure); callback is never called: later answers come as event 750");
}
