#include "platform/sdk/sdk_base.h"

#include <gtest/gtest.h>

#include "tests/platform/sdk_test_support.h"

namespace {

using Json = nlohmann::ordered_json;
using ZEKSDK::SDKBase;

TEST(SDKBase, GettersReadValuesOrDefaultsAndRefuseWrongKinds) {
  const Json p = Json::parse(R"({"s":"t","i":-4,"big":4294967296,"f":1.5,"b":true,"n":null})");
  EXPECT_EQ(SDKBase::GetString(p, "s"), "t");
  EXPECT_EQ(SDKBase::GetString(p, "absent", "d"), "d");
  EXPECT_EQ(SDKBase::GetInt(p, "i"), -4);
  EXPECT_EQ(SDKBase::GetInt(p, "absent", 9), 9);
  EXPECT_EQ(SDKBase::GetLong(p, "big"), 4294967296);
  EXPECT_DOUBLE_EQ(SDKBase::GetNumber(p, "f"), 1.5);
  EXPECT_DOUBLE_EQ(SDKBase::GetNumber(p, "i"), -4);
  EXPECT_TRUE(SDKBase::GetBool(p, "b"));
  struct Bad {
    const char* what;
    std::function<void()> read;
  };
  const Bad bad[] = {
      {"text from a number", [&] { SDKBase::GetString(p, "i"); }},
      {"text from null", [&] { SDKBase::GetString(p, "n"); }},
      {"integer from a fraction", [&] { SDKBase::GetInt(p, "f"); }},
      {"integer out of range", [&] { SDKBase::GetInt(p, "big"); }},
      {"integer from a text", [&] { SDKBase::GetLong(p, "s"); }},
      {"number from a boolean", [&] { SDKBase::GetNumber(p, "b"); }},
      {"boolean from a number", [&] { SDKBase::GetBool(p, "i"); }},
      {"a parameter that is not an object", [] { SDKBase::GetString(Json::array(), "s"); }},
  };
  for (const auto& b : bad) EXPECT_THROW(b.read(), std::runtime_error) << b.what;
}

TEST(SDKBase, JsonDataToStringDictKeepsTheObjectsOrder) {
  auto dict = SDKBase::JsonDataToStringDict(Json::parse(R"({"z":"1","a":"2","m":"3"})"));
  EXPECT_EQ(dict, (std::vector<std::pair<std::string, std::string>>{{"z", "1"}, {"a", "2"}, {"m", "3"}}));
  EXPECT_THROW(SDKBase::JsonDataToStringDict(Json::parse(R"({"a":1})")), std::runtime_error);
  EXPECT_THROW(SDKBase::JsonDataToStringDict(Json::parse("[]")), std::runtime_error);
}

using SDKBaseTest = SdkFixture;

TEST_F(SDKBaseTest, SendsAnswersAsSdkLuaMessages) {
  MakeBridge();
  SDKBase adapter;
  adapter.InitSDK("DemoZelto", Json::object());
  adapter.CallLua("_Done", Json::parse(R"({"b":1,"a":[true,null]})"));
  adapter.CallSDKResponse(-3, Json::parse(R"("text")"));
  adapter.CallSDKResponse(2147483647, Json::parse(R"({"z":0,"y":1})"));
  EXPECT_EQ(TakeSdkEvents(),
            (std::vector<std::pair<std::string, std::string>>{
                {"CallLua", R"({"sdk_name":"DemoZelto","func_name":"_Done","param":{"b":1,"a":[true,null]}})"},
                {"CallLua", R"({"sdk_name":"DemoZelto","func_name":"SDKResponse","param":{"guid":-3,"response":"text"}})"},
                {"CallLua",
                 R"({"sdk_name":"DemoZelto","func_name":"SDKResponse","param":{"guid":2147483647,"response":{"z":0,"y":1}}})"},
            }));
  EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(SDKBaseTest, AnAdapterWithoutOperationsAnswersEmpty) {
  SDKBase adapter;
  adapter.InitSDK("CommonZelto", Json::object());
  EXPECT_TRUE(adapter.OperationNames().empty());
  EXPECT_EQ(adapter.CallSDK("InitSDK", "{}", 1), "{}");
  EXPECT_EQ(LinesWith("SDKBase CallSDK Error: CommonZelto InitSDK CommonZelto has no operation named InitSDK").size(), 1u);
}

}  // namespace
