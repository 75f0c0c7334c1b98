// SerializedValue: the tree of designer values that templates, scenes, materials and other data
// assets are stored as, with its binary encoding and its JSON source form.
//
// A value is null, a bool, an integer, a number, a string, bytes, a 2/3/4-vector, a quaternion, a
// colour, a curve, a gradient, a list, a map with ordered keys, a reference to an object of the
// same tree (by the id the tree gives it, optionally naming a component type on it), or a
// reference to an asset (bundle name, empty for the same bundle; asset name; type name; sub-asset).
//
// Binary form (Encode/Decode): a kind byte, then
//   Bool u8 | Int zigzag varint | Float f64 | String, Bytes varint length + bytes |
//   Vector2/3/4, Quaternion, Color 2/3/4/4/4 f32 | Curve count, per key 6 f32 (time, value,
//   inTangent, outTangent, inWeight, outWeight) + u8 weightedMode, then u8 preWrap, u8 postWrap |
//   Gradient u8 mode, count + (r, g, b, time) f32, count + (alpha, time) f32 |
//   List count + values | Map count + (string key, value) | ObjectRef varint id + string component |
//   AssetRef four strings (bundle, name, type, sub).
// Decode checks every count against the bytes left and nests at most kMaxDepth deep.
//
// JSON form (FromJson, for sources): null, true/false, integers, numbers, strings, arrays and
// objects map to themselves; an object whose first key starts with "$" is a typed value:
//   {"$vec2": [x, y]}  {"$vec3": [x, y, z]}  {"$vec4": [x, y, z, w]}  {"$quat": [x, y, z, w]}
//   {"$color": [r, g, b] or [r, g, b, a] or "#RRGGBB" / "#RRGGBBAA"}
//   {"$curve": {"keys": [[time, value, inTangent, outTangent], ...] or [{"time": .., "value": ..}, ...],
//               "preWrapMode": n, "postWrapMode": n}}
//   {"$gradient": {"colorKeys": [[r, g, b, time], ...], "alphaKeys": [[alpha, time], ...], "mode": n}}
//   {"$ref": "Child/Grandchild", "component": "TypeName"}   an object of the same tree, by path
//   {"$asset": "Name", "type": "Material", "bundle": "other.abd", "sub": "SubName"}
//   {"$bytes": "hex digits"}
// "$ref" paths are resolved by the caller's resolver (the template builder); without one they fail.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

class ByteReader;
class ByteWriter;

struct CurveKeyData {
  float time = 0, value = 0, in_tangent = 0, out_tangent = 0, in_weight = 1.0f / 3, out_weight = 1.0f / 3;
  uint8_t weighted_mode = 0;
  bool operator==(const CurveKeyData&) const = default;
};

struct CurveData {
  std::vector<CurveKeyData> keys;
  uint8_t pre_wrap_mode = 0, post_wrap_mode = 0;
  bool operator==(const CurveData&) const = default;
};

struct GradientData {
  struct ColorKey {
    float r = 0, g = 0, b = 0, time = 0;
    bool operator==(const ColorKey&) const = default;
  };
  struct AlphaKey {
    float alpha = 1, time = 0;
    bool operator==(const AlphaKey&) const = default;
  };
  uint8_t mode = 0;
  std::vector<ColorKey> color_keys;
  std::vector<AlphaKey> alpha_keys;
  bool operator==(const GradientData&) const = default;
};

struct ObjectRefData {
  uint64_t id = 0;        // 0: no object
  std::string component;  // empty: the game object itself
  bool operator==(const ObjectRefData&) const = default;
};

struct AssetRefData {
  std::string bundle;  // empty: the bundle that holds the referring asset or scene
  std::string name;
  std::string type;  // empty: any type
  std::string sub;   // sub-asset name, or empty for the asset itself
  bool operator==(const AssetRefData&) const = default;
};

class SerializedValue {
 public:
  enum class Kind : uint8_t {
    Null, Bool, Int, Float, String, Bytes, Vector2, Vector3, Vector4, Quaternion, Color,
    Curve, Gradient, List, Map, ObjectRef, AssetRef,
  };
  using List = std::vector<SerializedValue>;
  using Map = std::vector<std::pair<std::string, SerializedValue>>;
  static constexpr int kMaxDepth = 64;

  SerializedValue() = default;
  SerializedValue(bool b) : kind_(Kind::Bool), data_(b) {}
  SerializedValue(int v) : kind_(Kind::Int), data_(int64_t(v)) {}
  SerializedValue(int64_t v) : kind_(Kind::Int), data_(v) {}
  SerializedValue(double v) : kind_(Kind::Float), data_(v) {}
  SerializedValue(std::string s) : kind_(Kind::String), data_(std::move(s)) {}
  SerializedValue(const char* s) : SerializedValue(std::string(s)) {}
  static SerializedValue FromBytes(std::vector<uint8_t> b);
  // kind is Vector2, Vector3, Vector4, Quaternion or Color; unused components are 0.
  static SerializedValue FromVector(Kind kind, std::array<float, 4> v);
  static SerializedValue FromCurve(CurveData c);
  static SerializedValue FromGradient(GradientData g);
  static SerializedValue FromList(List l);
  static SerializedValue FromMap(Map m);
  static SerializedValue FromObjectRef(ObjectRefData r);
  static SerializedValue FromAssetRef(AssetRefData r);

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool is_number() const { return kind_ == Kind::Int || kind_ == Kind::Float; }
  static const char* KindName(Kind k);

  // Accessors return a neutral value when the kind differs; check kind() first where it matters.
  bool AsBool() const;
  int64_t AsInt() const;     // Float truncates toward zero
  double AsDouble() const;   // Int converts
  const std::string& AsString() const;
  const std::vector<uint8_t>& AsBytes() const;
  std::array<float, 4> AsVector() const;
  const CurveData& AsCurve() const;
  const GradientData& AsGradient() const;
  const List& AsList() const;
  const Map& AsMap() const;
  List& MutableList();
  Map& MutableMap();
  const ObjectRefData& AsObjectRef() const;
  const AssetRefData& AsAssetRef() const;

  // Map lookup by key (first match); nullptr when absent or not a map.
  const SerializedValue* Find(std::string_view key) const;
  // Appends to a map (turning a null into an empty map first).
  SerializedValue& Set(std::string key, SerializedValue v);

  bool operator==(const SerializedValue& o) const { return kind_ == o.kind_ && data_ == o.data_; }

  void Encode(ByteWriter& w) const;
  std::vector<uint8_t> Encode() const;
  // Reads one value; on failure the reader holds the error and *out is unspecified.
  static bool Decode(ByteReader& r, SerializedValue* out);
  static bool Decode(std::span<const uint8_t> bytes, SerializedValue* out, std::string* error);

  // Turns a "$ref" path into a tree id; false when the path names nothing.
  using RefResolver = std::function<bool(const std::string& path, uint64_t* id, std::string* error)>;
  static bool FromJson(const nlohmann::ordered_json& j, SerializedValue* out, std::string* error,
                       const RefResolver& resolver = {});
  nlohmann::ordered_json ToJson() const;  // for diagnostics and tools; object refs as {"$id": n}

 private:
  static bool DecodeAt(ByteReader& r, SerializedValue* out, int depth);
  using Data = std::variant<std::monostate, bool, int64_t, double, std::string, std::vector<uint8_t>,
                            std::array<float, 4>, CurveData, GradientData, List, Map, ObjectRefData, AssetRefData>;
  Kind kind_ = Kind::Null;
  Data data_;
};

}  // namespace engine
