/*
 * Checks the two ways a serialized value comes into being: from its binary encoding and from JSON.
 * The first two tests take good input, through an encode and decode round trip and through JSON
 * with typed "$" members. The other two feed bad input and expect a false return with a message
 * that names the cause. References in JSON are turned into object ids by a resolver that the
 * caller passes in.
 */
#include <gtest/gtest.h>

#include "engine/content/byte_io.h"
#include "engine/content/serialized_value.h"

namespace engine {
namespace {

using J = nlohmann::ordered_json;

TEST(SerializedValue, EveryKindSurvivesEncodeAndDecode) {
  SerializedValue v;
  v.Set("null", SerializedValue());
  v.Set("bool", true);
  // Needs more than 32 bits, so a narrowed integer would show up in the comparison.
  v.Set("int", int64_t(-1234567890123));
  // 0.1 has no exact binary form: a trip through float would give a different double and fail the
  // comparison.
  v.Set("float", 0.1);
  v.Set("text", "héllo");
  v.Set("bytes", SerializedValue::FromBytes({0, 255, 7}));
  v.Set("v2", SerializedValue::FromVector(SerializedValue::Kind::Vector2, {1, 2}));
  v.Set("v3", SerializedValue::FromVector(SerializedValue::Kind::Vector3, {1, 2, 3}));
  v.Set("q", SerializedValue::FromVector(SerializedValue::Kind::Quaternion, {0, 0, 0, 1}));
  v.Set("c", SerializedValue::FromVector(SerializedValue::Kind::Color, {1, 0.5f, 0, 1}));
  CurveData curve;
  curve.keys = {{0, 0, 0, 1}, {1, 1, 1, 0}};
  curve.post_wrap_mode = 2;
  v.Set("curve", SerializedValue::FromCurve(curve));
  GradientData g;
  g.color_keys = {{1, 0, 0, 0}, {0, 0, 1, 1}};
  g.alpha_keys = {{1, 0}};
  v.Set("gradient", SerializedValue::FromGradient(g));
  // A list may mix kinds and hold an empty list, which must come back as a list with no items.
  v.Set("list", SerializedValue::FromList({1, "two", SerializedValue::FromList({})}));
  v.Set("ref", SerializedValue::FromObjectRef({7, "Camera"}));
  v.Set("asset", SerializedValue::FromAssetRef({"other.abd", "Stone", "Material", ""}));

  auto bytes = v.Encode();
  SerializedValue back;
  std::string error;
  ASSERT_TRUE(SerializedValue::Decode(bytes, &back, &error)) << error;
  EXPECT_EQ(back, v);
  // These two read fields directly, so they hold even if the equality above left a field out.
  EXPECT_EQ(back.Find("curve")->AsCurve().post_wrap_mode, 2);
  EXPECT_EQ(back.Find("asset")->AsAssetRef().bundle, "other.abd");
}

TEST(SerializedValue, ReadsTypedValuesFromJson) {
  J j = J::parse(R"({
    "speed": 2.5, "count": 3, "name": "x", "on": true,
    "pos": {"$vec3": [1, 2, 3]},
    "tint": {"$color": "#FF000080"},
    "tint2": {"$color": [0, 1, 0]},
    "fade": {"$curve": {"keys": [[0, 1], {"time": 1, "value": 0, "inTangent": -1}], "postWrapMode": 1}},
    "grad": {"$gradient": {"colorKeys": [[1, 1, 1, 0]], "alphaKeys": [[0.5, 1]]}},
    "mat": {"$asset": "Stone", "type": "Material", "bundle": "env.abd"},
    "target": {"$ref": "Arm/Hand", "component": "Transform"},
    "list": [1, {"$vec2": [0, 1]}]
  })");
  SerializedValue v;
  std::string error;
  // Stands in for a scene lookup. It knows one path and gives it id 42; for others it fills in the
  // reason and returns false, which makes the whole conversion fail.
  auto resolver = [](const std::string& path, uint64_t* id, std::string* why) {
    if (path != "Arm/Hand") {
      *why = "no " + path;
      return false;
    }
    *id = 42;
    return true;
  };
  ASSERT_TRUE(SerializedValue::FromJson(j, &v, &error, resolver)) << error;
  EXPECT_EQ(v.Find("speed")->AsDouble(), 2.5);
  // A number without a fraction becomes an Int, while 2.5 above is read as a double.
  EXPECT_EQ(v.Find("count")->kind(), SerializedValue::Kind::Int);
  EXPECT_EQ(v.Find("pos")->AsVector()[2], 3.0f);
  // The last two hex digits are alpha: 80 is 128, so alpha is 128 / 255, about 0.502.
  EXPECT_FLOAT_EQ(v.Find("tint")->AsVector()[3], 128 / 255.0f);
  // Three numbers leave alpha out, and it then defaults to 1.
  EXPECT_EQ(v.Find("tint2")->AsVector()[3], 1.0f);
  EXPECT_EQ(v.Find("fade")->AsCurve().keys.size(), 2u);
  // The short key form [0, 1] gives no tangents, so they are 0; the object form of the second key
  // sets inTangent to -1.
  EXPECT_EQ(v.Find("fade")->AsCurve().keys[0].out_tangent, 0.0f);
  EXPECT_EQ(v.Find("fade")->AsCurve().keys[1].in_tangent, -1.0f);
  // An alpha key is written with the alpha first: [0.5, 1] has alpha 0.5.
  EXPECT_EQ(v.Find("grad")->AsGradient().alpha_keys[0].alpha, 0.5f);
  EXPECT_EQ(v.Find("mat")->AsAssetRef().type, "Material");
  EXPECT_EQ(v.Find("target")->AsObjectRef().id, 42u);
  EXPECT_EQ(v.Find("target")->AsObjectRef().component, "Transform");
  EXPECT_EQ(v.Find("list")->AsList()[1].kind(), SerializedValue::Kind::Vector2);
}

// Each case must fail and its message must contain the expected text. Only a part is compared, so
// the wording around it may change. The first case also wants the member name "p" in front, which
// tells the author of the JSON where the bad value sits.
TEST(SerializedValue, BadJsonValuesSayWhichAndWhy) {
  struct Case {
    const char* json;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"p": {"$vec3": [1, 2]}})", "p: $vec3 needs an array of 3 numbers"},
      {R"({"c": {"$color": "red"}})", "$color text must be"},
      {R"({"r": {"$ref": "Nowhere"}})", "no Nowhere"},
      {R"({"x": {"$what": 1}})", "unknown typed value $what"},
      {R"({"a": {"$asset": ""}})", "$asset needs an asset name"},
  };
  // Refuses every path, so the $ref case shows that the resolver's own reason reaches the caller's
  // error.
  auto resolver = [](const std::string& path, uint64_t*, std::string* why) {
    *why = "no " + path;
    return false;
  };
  for (const auto& c : cases) {
    SerializedValue v;
    std::string error;
    EXPECT_FALSE(SerializedValue::FromJson(J::parse(c.json), &v, &error, resolver)) << c.json;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.json << " -> " << error;
  }
}

TEST(SerializedValue, MalformedBytesFailWithoutReadingPastTheEnd) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* expected;
  };
  // A hundred lists, one inside the other: each pair of bytes is the List kind and a count of 1.
  // Decoding must stop at its depth limit instead of recursing as far as the input asks.
  std::vector<uint8_t> deep;
  for (int i = 0; i < 100; ++i) {
    deep.push_back(uint8_t(SerializedValue::Kind::List));
    deep.push_back(1);
  }
  deep.push_back(0);
  // A length or count in the data can't be believed until it is held against the bytes that
  // remain: the string case claims 50 bytes and has one. The last case is a complete value with
  // one byte left over, which is an error too, so Decode must use up its whole input.
  const std::vector<Case> cases = {
      {"empty", {}, "truncated value kind"},
      {"unknown kind", {200}, "unknown value kind 200"},
      {"string longer than the data", {uint8_t(SerializedValue::Kind::String), 50, 'a'}, "exceeds the remaining"},
      {"huge list", {uint8_t(SerializedValue::Kind::List), 0xff, 0xff, 0xff, 0xff, 0x0f}, "list length"},
      {"curve cut short", {uint8_t(SerializedValue::Kind::Curve), 1, 0, 0}, "curve key count"},
      {"nested too deep", deep, "nested deeper"},
      {"stray byte", {uint8_t(SerializedValue::Kind::Null), 0}, "stray bytes"},
  };
  for (const auto& c : cases) {
    SerializedValue v;
    std::string error;
    EXPECT_FALSE(SerializedValue::Decode(c.bytes, &v, &error)) << c.what;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
}  // namespace engine
