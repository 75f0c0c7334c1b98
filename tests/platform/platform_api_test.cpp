#include "lua_api/platform_api.h"

#include <gtest/gtest.h>

#include "engine/lua/lua_binding.h"
#include "lua_api/lua_api.h"
#include "engine/sdks/voice_chat.h"
#include "platform/voice/voice_chat_mgr.h"
#include "tests/platform/sdk_test_support.h"

namespace {

using Json = nlohmann::ordered_json;

class PlatformApiTest : public SdkFixture {
 protected:
  void SetUp() override {
    SdkFixture::SetUp();
    lua_api::RegisterEngine(state_.handle());
    RegisterPlatformApi(state_.handle());
    bridge_ = MakeBridge();
  }
  std::string Run(const char* chunk) {
    lua_State* L = state_.handle();
    if (luaL_dostring(L, chunk) != LUA_OK) {
      std::string err = std::string("error: ") + lua_tostring(L, -1);
      lua_settop(L, 0);
      return err;
    }
    std::string out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_settop(L, 0);
    return out;
  }
  engine::lua::LuaState state_;
  SDK* bridge_ = nullptr;
};

TEST_F(PlatformApiTest, ScriptsCallTheAdaptersAndReceiveEvents) {
  EXPECT_NE(Run(R"(return SDK.CallZeltoSDK("NativeInterface", "OpenCamera", "{}", nil, 7))").find("InitSDK has not run"),
            std::string::npos);
  InitAdapters(Json::parse(R"({"NativeInterface":{},"TestZelto":{},"PayChannel":{}})"));
  EXPECT_EQ(Run(R"(return SDK.CallZeltoSDK("NativeInterface", "OpenCamera", "{}", function() end, 7))"), "{}");
  auto events = TakeSdkEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second,
            R"({"sdk_name":"NativeInterface","func_name":"GalleryResult","param":{"path":"","err":"not support open camera"}})");
  EXPECT_EQ(Run(R"(return table.concat(SDK.sdk_mgr.sdk_names, ","))"), "NativeInterface,TestZelto");
  EXPECT_EQ(Run(R"(return SDK.sdk_mgr:CallSDK("TestZelto", "Test1", "{}", 1))"), "{}");
  EXPECT_EQ(Run(R"(SDK.Instance:CallLua("hello") SDK.Instance:CatchError("oops") return "ok")"), "ok");
  EXPECT_EQ(TakeSdkEvents(),
            (std::vector<std::pair<std::string, std::string>>{{"CallLua", "hello"}, {"CatchError", "oops"}}));
}

TEST_F(PlatformApiTest, JsonFieldsCrossAsLuaValues) {
  SDK::sdk_info = Json::parse(R"({"language":"en","sdk":{"TestZelto":{"n":3}},"list":[1,2.5,"x",true],"none":null})");
  EXPECT_EQ(Run(R"(local i = SDK.sdk_info
                   return table.concat({i.language, i.sdk.TestZelto.n, #i.list, i.list[2], i.list[3],
                                        tostring(i.list[4]), tostring(i.none)}, " "))"),
            "en 3 4 2.5 x true nil");
  EXPECT_EQ(Run(R"(SDK.server_config = {gate = "g", ports = {7, 8}, empty = {}} return "ok")"), "ok");
  EXPECT_EQ(SDK::server_config["gate"], "g");
  EXPECT_EQ(SDK::server_config["ports"], Json::parse("[7,8]"));
  EXPECT_TRUE(SDK::server_config["empty"].is_object());
  EXPECT_EQ(Run(R"(SDK.sdk_config_string = "{}" return SDK.sdk_config_string .. SDK.server_config_string)"), "{}");
  // A cycle cannot become JSON: an error for the script, nothing stored.
  EXPECT_NE(Run(R"(local t = {} t.self = t SDK.server_config = t)").find("error"), std::string::npos);
  EXPECT_EQ(SDK::server_config["gate"], "g");
}

// A script's hostile parameter texts: answered "{}", nothing crashes, no log line quotes the secret.
TEST_F(PlatformApiTest, HostileParametersFromAScriptReachNoLogLine) {
  InitAdapters(Json::parse(R"({"TestZelto":{}})"));
  EXPECT_EQ(Run(R"(
    local answers = {
      SDK.CallZeltoSDK("TestZelto", "Test1", '{"password":"S3CR3T', nil, 1),
      SDK.CallZeltoSDK("TestZelto", "Test1", string.rep("[", 30000) .. string.rep("]", 30000), nil, 2),
      SDK.CallZeltoSDK("TestZelto", "Test1", '{"msg":"login with passWord=S3CR3T failed"}', nil, 3),
    }
    SDK.Instance:CallLua('{"sdk_name":"X","func_name":"F","param":{"apiKey1":"S3CR3T"}})')
    return table.concat(answers, ","))"),
            "{},{},{}");
  EXPECT_FALSE(LinesWith("the parameter is not JSON (nested deeper than 512 levels)").empty());
  for (const auto& l : lines_) EXPECT_EQ(l.text.find("S3CR3T"), std::string::npos) << l.text;
  // The scripts still get their own texts whole.
  auto events = TakeSdkEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_NE(events.back().second.find("S3CR3T"), std::string::npos);
}

TEST_F(PlatformApiTest, DeepJsonFieldsAreReadWithALimit) {
  auto nested = [](int depth) {
    Json v = Json::array();
    for (int i = 0; i < depth; ++i) v = Json::array({std::move(v)});
    return v;
  };
  // As deep as a text from outside may be: read whole.
  SDK::sdk_info = Json{{"deep", nested(500)}};
  EXPECT_EQ(Run(R"(local v, n = SDK.sdk_info.deep, 0 while v[1] do v, n = v[1], n + 1 end return tostring(n))"), "500");
  // Deeper (only C++ can build it): a clear error for the script, no walk off the stack.
  SDK::server_config = nested(20000);
  EXPECT_NE(Run("return SDK.server_config").find("nested deeper than 512 levels"), std::string::npos);
}

TEST_F(PlatformApiTest, InitSDKGivesARoutineThatWaitsToBeRun) {
  EXPECT_EQ(Run(R"(routine = SDK.Instance:InitSDK() return type(routine))"), "userdata");
  EXPECT_EQ(SDK::sdk_mgr, nullptr);  // nothing ran yet
  // Stepping it reads the (missing) description and fails with its error.
  EXPECT_NE(Run("return routine:MoveNext()").find("InitSDK error"), std::string::npos);
}

TEST_F(PlatformApiTest, JavaCallsAndPermissionsAreReachable) {
  EXPECT_EQ(Run(R"(return SDK.CallMainActicityWithReturn("GetInfo", "x"))"), "{}");
  EXPECT_EQ(Run(R"(return SDK.CallSDKInUIThread("Pay", "Buy", "{}", nil, 3))"), "{}");
  EXPECT_EQ(Run(R"(return SDK.CallSDK("Pay", "Buy", "{}", nil, 4))"), "{}");
  EXPECT_EQ(Run(R"(SDK.CallMainActicity("A") SDK.CallMainActicity("B", "b")
                   SDK.CallJavaStaticFunc("com.example.T", "F", "{}") SDK.CallJavaFunc("com.example.T", "o", "G", "{}")
                   return "ok")"),
            "ok");
  engine::AndroidJavaSide::WaitForUiThread();
  for (const char* member : {"GetInfo", "CallSDKAndroid", "A", "B", "F", "G"}) {
    EXPECT_FALSE(engine::AndroidJavaSide::callsOf(member).empty()) << member;
  }
  EXPECT_EQ(Run(R"(called = 0
                   SDK.Instance:RequestCameraPermission(function() called = called + 1 end)
                   return tostring(SDK.Instance:CheckCameraPermission()) .. SDK.Instance:GetDeviceLength())"),
            "true0");
  loop_->RunFrames(3, 0.25f);
  EXPECT_EQ(Run("return called"), "1");
}

}  // namespace

TEST_F(PlatformApiTest, ScriptsUploadAFileByItsPath) {
  // A missing file in the folders the scripts may use: the result event says so.
  const std::string missing = engine::lua::BareTemporaryFolder() + "/none.spx";
  EXPECT_EQ(Run((R"(SDK.Instance:InitKUP("http://127.0.0.1:1") SDK.Instance:UploadFile(")" + missing +
                 R"(", "b", "k", "n.spx"))")
                    .c_str()),
            "");
  auto events = TakeSdkEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Json::parse(events[0].second)["param"],
            Json::parse(R"({"error":"UploadFile: not found file )" + missing + R"(","file_name":"n.spx"})"));
  // A file outside them is not read (nor sent): the result is reported at once as for a missing file,
  // naming the cause.
  EXPECT_EQ(Run(R"(SDK.Instance:UploadFile("/etc/passwd", "b", "k", "n.spx"))"), "");
  events = TakeSdkEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Json::parse(events[0].second)["param"],
            Json::parse(R"({"error":"UploadFile: /etc/passwd is outside the game's folders","file_name":"n.spx"})"));
}

TEST_F(PlatformApiTest, ScriptsUseVoiceChatTlsAndTheLookup) {
  engine::VoiceChat::Reset();
  engine::GameObject::Create("Voice")->AddComponent<VoiceChatMgr>();
  EXPECT_EQ(Run(R"(
    local m = VoiceChatMgr.instance
    local r = m:Login("1001", "me")
    local buf = m:GetAuthBuffer("1001", "room", "me", "key")
    return tostring(r) .. " " .. tostring(buf:find("\0", 1, true) ~= nil) .. " " .. m:EnterVoiceRoom("room", 2, buf))"),
            "0 true 0");
  EXPECT_NE(Run(R"(return VoiceChatMgr.instance:GetAuthBuffer("x1", "r", "o", "k"))").find("not a 32-bit decimal"),
            std::string::npos);
  EXPECT_EQ(Run(R"(VoiceChatMgr.instance = nil return tostring(VoiceChatMgr.instance))"), "nil");
  engine::VoiceChat::Reset();

  EXPECT_EQ(Run(R"(
    local s = MockSsl()
    local before = tostring(s:Recv()) .. tostring(s:IsAuthComplete())
    s:Init("localhost")
    s:MockServerSend(nil)
    local out
    local t = os.time()
    repeat out = s:MockServerRecv() until out or os.time() - t > 5
    s:Destroy()
    return before .. " " .. (out and out:byte(1) or -1))"),
            "nilfalse 22");
  EXPECT_NE(Run("MockSsl():Send(nil)").find("error"), std::string::npos);
  EXPECT_EQ(Run("return NetWorkUtil.GetHostAddress('127.0.0.1')"), "127.0.0.1");
  EXPECT_NE(Run("return NetWorkUtil.GetHostAddress('no-such-host.invalid')").find("cannot resolve"), std::string::npos);
  EXPECT_EQ(Run("return type(ZEKCertificateHandler()) .. type(AllPassCertificateHandler())"), "userdatauserdata");
}
