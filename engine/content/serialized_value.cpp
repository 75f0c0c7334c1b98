/*
 * Implements a tagged value that holds one of a fixed set of kinds and converts between memory, a
 * compact binary form and JSON. kind_ and the variant data_ must always agree: the From functions
 * set them together, and the accessors check kind_ before std::get. Source JSON enters through
 * FromJson, where objects led by a "$" key become typed values, and Encode writes the binary form
 * that DecodeAt reads back. Encode and DecodeAt mirror each other field by field, so a change to
 * one needs the same change in the other. Lists and maps recurse in each direction.
 */
#include "engine/content/serialized_value.h"

#include <cmath>

#include "engine/content/byte_io.h"

namespace engine {

namespace {

// The accessors return references, so on a kind mismatch they need an object that outlives the
// call; these constants serve as that empty result.
const std::string kEmptyString;
const std::vector<uint8_t> kEmptyBytes;
const CurveData kEmptyCurve;
const GradientData kEmptyGradient;
const SerializedValue::List kEmptyList;
const SerializedValue::Map kEmptyMap;
const ObjectRefData kEmptyObjectRef;
const AssetRefData kEmptyAssetRef;

// Number of floats a vector kind uses. 0 also means "not a vector kind", which FromVector and
// AsVector rely on.
int VectorArity(SerializedValue::Kind k) {
  switch (k) {
    case SerializedValue::Kind::Vector2: return 2;
    case SerializedValue::Kind::Vector3: return 3;
    case SerializedValue::Kind::Vector4:
    case SerializedValue::Kind::Quaternion:
    case SerializedValue::Kind::Color: return 4;
    default: return 0;
  }
}

// Returns false in every case, so a failing caller can set the message and leave in one statement.
// A null error pointer just drops the text.
bool Err(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// out must have room for max floats. Elements beyond the array's size are left untouched, so
// callers preset them as defaults: $color presets alpha to 1 and passes 3 to 4. After a failure,
// out may be partly written.
bool JsonFloats(const nlohmann::ordered_json& j, size_t min, size_t max, float* out, const char* what,
                std::string* error) {
  if (!j.is_array() || j.size() < min || j.size() > max)
    return Err(error, std::string(what) + " needs an array of " + std::to_string(min) +
                          (min == max ? "" : " to " + std::to_string(max)) + " numbers");
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return Err(error, std::string(what) + " element " + std::to_string(i) + " is not a number");
    out[i] = j[i].get<float>();
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two digits make one byte, high digit first: "ff80" gives 15*16+15 = 255 and 8*16+0 = 128. Odd
// lengths are refused, and an empty text gives no bytes. On a bad digit, out keeps the bytes read
// before it.
bool HexBytes(std::string_view s, std::vector<uint8_t>* out) {
  if (s.size() % 2) return false;
  out->clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(uint8_t(hi * 16 + lo));
  }
  return true;
}

// Reads an optional mode field that is stored as one byte. A missing key, a non-integer or a value
// outside 0 to 255 gives 0 without an error; 256 becomes 0, not 255.
uint8_t JsonSmallInt(const nlohmann::ordered_json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return 0;
  int64_t v = it->get<int64_t>();
  return v < 0 || v > 255 ? 0 : uint8_t(v);
}

}  // namespace

// These names are for people; the binary form stores the number of the kind instead. The switch
// has no default, so a compiler can warn when a new kind lacks a name.
const char* SerializedValue::KindName(Kind k) {
  switch (k) {
    case Kind::Null: return "null";
    case Kind::Bool: return "bool";
    case Kind::Int: return "integer";
    case Kind::Float: return "number";
    case Kind::String: return "string";
    case Kind::Bytes: return "bytes";
    case Kind::Vector2: return "vector2";
    case Kind::Vector3: return "vector3";
    case Kind::Vector4: return "vector4";
    case Kind::Quaternion: return "quaternion";
    case Kind::Color: return "color";
    case Kind::Curve: return "curve";
    case Kind::Gradient: return "gradient";
    case Kind::List: return "list";
    case Kind::Map: return "map";
    case Kind::ObjectRef: return "object reference";
    case Kind::AssetRef: return "asset reference";
  }
  return "unknown";
}

SerializedValue SerializedValue::FromBytes(std::vector<uint8_t> b) {
  SerializedValue v;
  v.kind_ = Kind::Bytes;
  v.data_ = std::move(b);
  return v;
}

// A kind that is not a vector gives a null value. Unused components are zeroed, so {1, 2, 3, 4} as
// a Vector2 is stored as {1, 2, 0, 0} and AsVector never returns leftovers.
SerializedValue SerializedValue::FromVector(Kind kind, std::array<float, 4> a) {
  SerializedValue v;
  int n = VectorArity(kind);
  if (n == 0) return v;
  for (int i = n; i < 4; ++i) a[size_t(i)] = 0;
  v.kind_ = kind;
  v.data_ = a;
  return v;
}

SerializedValue SerializedValue::FromCurve(CurveData c) {
  SerializedValue v;
  v.kind_ = Kind::Curve;
  v.data_ = std::move(c);
  return v;
}

SerializedValue SerializedValue::FromGradient(GradientData g) {
  SerializedValue v;
  v.kind_ = Kind::Gradient;
  v.data_ = std::move(g);
  return v;
}

SerializedValue SerializedValue::FromList(List l) {
  SerializedValue v;
  v.kind_ = Kind::List;
  v.data_ = std::move(l);
  return v;
}

SerializedValue SerializedValue::FromMap(Map m) {
  SerializedValue v;
  v.kind_ = Kind::Map;
  v.data_ = std::move(m);
  return v;
}

SerializedValue SerializedValue::FromObjectRef(ObjectRefData r) {
  SerializedValue v;
  v.kind_ = Kind::ObjectRef;
  v.data_ = std::move(r);
  return v;
}

SerializedValue SerializedValue::FromAssetRef(AssetRefData r) {
  SerializedValue v;
  v.kind_ = Kind::AssetRef;
  v.data_ = std::move(r);
  return v;
}

// No conversion from numbers: an Int of 1 reads as false.
bool SerializedValue::AsBool() const { return kind_ == Kind::Bool ? std::get<bool>(data_) : false; }

// Floats are cut toward zero: 2.9 gives 2 and -2.9 gives -2.
int64_t SerializedValue::AsInt() const {
  if (kind_ == Kind::Int) return std::get<int64_t>(data_);
  if (kind_ == Kind::Float) {
    double d = std::get<double>(data_);
    // Casting a double outside the int64_t range is undefined behaviour, so NaN, infinities and
    // magnitudes from 9.2e18 up, just under the limit of about 9.22e18, give 0.
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) return 0;
    return int64_t(d);
  }
  return 0;
}

// Integers beyond 2^53 in magnitude may be rounded, as a double has 53 bits of precision.
double SerializedValue::AsDouble() const {
  if (kind_ == Kind::Float) return std::get<double>(data_);
  if (kind_ == Kind::Int) return double(std::get<int64_t>(data_));
  return 0;
}

// The reference points into this value, or to the shared empty string on another kind, so it must
// not be kept after the value changes or dies. The other accessors that return references work the
// same way.
const std::string& SerializedValue::AsString() const {
  return kind_ == Kind::String ? std::get<std::string>(data_) : kEmptyString;
}
const std::vector<uint8_t>& SerializedValue::AsBytes() const {
  return kind_ == Kind::Bytes ? std::get<std::vector<uint8_t>>(data_) : kEmptyBytes;
}
std::array<float, 4> SerializedValue::AsVector() const {
  return VectorArity(kind_) ? std::get<std::array<float, 4>>(data_) : std::array<float, 4>{};
}
const CurveData& SerializedValue::AsCurve() const {
  return kind_ == Kind::Curve ? std::get<CurveData>(data_) : kEmptyCurve;
}
const GradientData& SerializedValue::AsGradient() const {
  return kind_ == Kind::Gradient ? std::get<GradientData>(data_) : kEmptyGradient;
}
const SerializedValue::List& SerializedValue::AsList() const {
  return kind_ == Kind::List ? std::get<List>(data_) : kEmptyList;
}
const SerializedValue::Map& SerializedValue::AsMap() const {
  return kind_ == Kind::Map ? std::get<Map>(data_) : kEmptyMap;
}
// Turns a value of any other kind into an empty list first, which discards what it held. A list is
// returned as it is.
SerializedValue::List& SerializedValue::MutableList() {
  if (kind_ != Kind::List) *this = FromList({});
  return std::get<List>(data_);
}
// Like MutableList, this drops the old content when the value is not a map, so a null value can be
// filled directly.
SerializedValue::Map& SerializedValue::MutableMap() {
  if (kind_ != Kind::Map) *this = FromMap({});
  return std::get<Map>(data_);
}
const ObjectRefData& SerializedValue::AsObjectRef() const {
  return kind_ == Kind::ObjectRef ? std::get<ObjectRefData>(data_) : kEmptyObjectRef;
}
const AssetRefData& SerializedValue::AsAssetRef() const {
  return kind_ == Kind::AssetRef ? std::get<AssetRefData>(data_) : kEmptyAssetRef;
}

// A linear search in stored order; the first entry with the key wins. The pointer is valid only
// until the map is changed, and null means either no such key or not a map.
const SerializedValue* SerializedValue::Find(std::string_view key) const {
  if (kind_ != Kind::Map) return nullptr;
  for (const auto& [k, v] : std::get<Map>(data_))
    if (k == key) return &v;
  return nullptr;
}

// Appends without looking for an existing key, so callers keep keys unique themselves; with two
// equal keys, Find would return the older one. A later Set may move the entries and invalidate the
// returned reference.
SerializedValue& SerializedValue::Set(std::string key, SerializedValue v) {
  Map& m = MutableMap();
  m.emplace_back(std::move(key), std::move(v));
  return m.back().second;
}

void SerializedValue::Encode(ByteWriter& w) const {
  // The numeric value of the kind is part of the stored format, so reordering the Kind enumerators
  // would change the meaning of data already written.
  w.U8(uint8_t(kind_));
  switch (kind_) {
    case Kind::Null: break;
    case Kind::Bool: w.U8(AsBool() ? 1 : 0); break;
    case Kind::Int: w.VarInt(std::get<int64_t>(data_)); break;
    case Kind::Float: w.F64(std::get<double>(data_)); break;
    case Kind::String: w.Str(AsString()); break;
    case Kind::Bytes:
      w.VarUint(AsBytes().size());
      w.Bytes(AsBytes());
      break;
    case Kind::Vector2:
    case Kind::Vector3:
    case Kind::Vector4:
    case Kind::Quaternion:
    case Kind::Color: {
      auto a = AsVector();
      // Only the components in use are written: a Vector2 takes the kind byte plus two 4-byte
      // floats, 9 bytes in all. The reader gets the count from the kind.
      for (int i = 0; i < VectorArity(kind_); ++i) w.F32(a[size_t(i)]);
      break;
    }
    case Kind::Curve: {
      const CurveData& c = AsCurve();
      w.VarUint(c.keys.size());
      // One key is six floats and a mode byte, 6*4+1 = 25 bytes, the size DecodeAt passes to
      // ReadCount for curve keys.
      for (const auto& k : c.keys) {
        w.F32(k.time);
        w.F32(k.value);
        w.F32(k.in_tangent);
        w.F32(k.out_tangent);
        w.F32(k.in_weight);
        w.F32(k.out_weight);
        w.U8(k.weighted_mode);
      }
      w.U8(c.pre_wrap_mode);
      w.U8(c.post_wrap_mode);
      break;
    }
    case Kind::Gradient: {
      const GradientData& g = AsGradient();
      w.U8(g.mode);
      w.VarUint(g.color_keys.size());
      for (const auto& k : g.color_keys) {
        w.F32(k.r);
        w.F32(k.g);
        w.F32(k.b);
        w.F32(k.time);
      }
      w.VarUint(g.alpha_keys.size());
      for (const auto& k : g.alpha_keys) {
        w.F32(k.alpha);
        w.F32(k.time);
      }
      break;
    }
    case Kind::List:
      w.VarUint(AsList().size());
      // Each element carries its own kind byte, so a list may mix kinds.
      for (const auto& v : AsList()) v.Encode(w);
      break;
    case Kind::Map:
      w.VarUint(AsMap().size());
      // Entries are written in stored order, not sorted, so maps with equal content in a different
      // order encode to different bytes.
      for (const auto& [k, v] : AsMap()) {
        w.Str(k);
        v.Encode(w);
      }
      break;
    case Kind::ObjectRef:
      w.VarUint(AsObjectRef().id);
      w.Str(AsObjectRef().component);
      break;
    case Kind::AssetRef: {
      const AssetRefData& a = AsAssetRef();
      w.Str(a.bundle);
      w.Str(a.name);
      w.Str(a.type);
      w.Str(a.sub);
      break;
    }
  }
}

std::vector<uint8_t> SerializedValue::Encode() const {
  ByteWriter w;
  Encode(w);
  return w.Take();
}

// Reads one value and leaves the reader just behind it, so further data may follow in the same
// stream. Failures are reported through the reader.
bool SerializedValue::Decode(ByteReader& r, SerializedValue* out) { return DecodeAt(r, out, 0); }

// Expects the bytes to hold exactly one value. When stray bytes are reported, out has already been
// set to the decoded value.
bool SerializedValue::Decode(std::span<const uint8_t> bytes, SerializedValue* out, std::string* error) {
  ByteReader r(bytes);
  if (!DecodeAt(r, out, 0)) return Err(error, r.error());
  if (!r.AtEnd()) return Err(error, std::to_string(r.remaining()) + " stray bytes after the value");
  return true;
}

// Decodes recursively, with depth 0 for the outermost value. Each case builds a local value, and
// out is assigned only at the end, so a failure leaves the caller's out unchanged.
bool SerializedValue::DecodeAt(ByteReader& r, SerializedValue* out, int depth) {
  // Bounds the recursion, so deeply nested input ends in an error instead of using up the stack.
  if (depth > kMaxDepth) {
    r.Fail("values nested deeper than " + std::to_string(kMaxDepth));
    return false;
  }
  uint8_t tag = r.U8("value kind");
  if (!r.ok()) return false;
  // Relies on AssetRef being the last enumerator. A kind added after it must be named here too, or
  // its values would be refused on reading.
  if (tag > uint8_t(Kind::AssetRef)) {
    // The kind byte has already been consumed, so its own position is one back.
    r.Fail("unknown value kind " + std::to_string(tag) + " at byte " + std::to_string(r.position() - 1));
    return false;
  }
  Kind k = Kind(tag);
  SerializedValue v;
  switch (k) {
    case Kind::Null: break;
    case Kind::Bool: v = SerializedValue(r.U8("bool") != 0); break;
    case Kind::Int: v = SerializedValue(r.VarInt("integer")); break;
    case Kind::Float: v = SerializedValue(r.F64("number")); break;
    case Kind::String: v = SerializedValue(std::string(r.Str("string"))); break;
    case Kind::Bytes: {
      size_t n = r.ReadCount("byte count");
      auto b = r.Bytes(n);
      v = FromBytes(std::vector<uint8_t>(b.begin(), b.end()));
      break;
    }
    case Kind::Vector2:
    case Kind::Vector3:
    case Kind::Vector4:
    case Kind::Quaternion:
    case Kind::Color: {
      std::array<float, 4> a{};
      for (int i = 0; i < VectorArity(k); ++i) a[size_t(i)] = r.F32("vector component");
      v = FromVector(k, a);
      break;
    }
    case Kind::Curve: {
      CurveData c;
      // The second argument is the encoded size of one key and must follow any change to the key
      // layout in Encode.
      size_t n = r.ReadCount("curve key count", 25);
      c.keys.resize(n);
      for (auto& key : c.keys) {
        key.time = r.F32();
        key.value = r.F32();
        key.in_tangent = r.F32();
        key.out_tangent = r.F32();
        key.in_weight = r.F32();
        key.out_weight = r.F32();
        key.weighted_mode = r.U8();
      }
      c.pre_wrap_mode = r.U8("curve wrap mode");
      c.post_wrap_mode = r.U8("curve wrap mode");
      v = FromCurve(std::move(c));
      break;
    }
    case Kind::Gradient: {
      GradientData g;
      g.mode = r.U8("gradient mode");
      // A colour key is four floats, 16 bytes; an alpha key below is two, 8 bytes.
      size_t nc = r.ReadCount("gradient colour key count", 16);
      g.color_keys.resize(nc);
      for (auto& key : g.color_keys) {
        key.r = r.F32();
        key.g = r.F32();
        key.b = r.F32();
        key.time = r.F32();
      }
      size_t na = r.ReadCount("gradient alpha key count", 8);
      g.alpha_keys.resize(na);
      for (auto& key : g.alpha_keys) {
        key.alpha = r.F32();
        key.time = r.F32();
      }
      v = FromGradient(std::move(g));
      break;
    }
    case Kind::List: {
      size_t n = r.ReadCount("list length");
      List l;
      l.reserve(n);
      // The ok() test also covers a failed count read. The child is decoded in place: the
      // recursive call never touches this list, so the new element's reference stays valid.
      for (size_t i = 0; i < n && r.ok(); ++i)
        if (!DecodeAt(r, &l.emplace_back(), depth + 1)) return false;
      v = FromList(std::move(l));
      break;
    }
    case Kind::Map: {
      size_t n = r.ReadCount("map size", 2);
      Map m;
      m.reserve(n);
      for (size_t i = 0; i < n && r.ok(); ++i) {
        std::string key(r.Str("map key"));
        // The entry is added with a null value and then filled in place. Keys are not checked for
        // duplicates, and their order is kept.
        auto& slot = m.emplace_back(std::move(key), SerializedValue());
        if (!DecodeAt(r, &slot.second, depth + 1)) return false;
      }
      v = FromMap(std::move(m));
      break;
    }
    case Kind::ObjectRef: {
      ObjectRefData o;
      o.id = r.VarUint("object id");
      o.component = std::string(r.Str("component name"));
      v = FromObjectRef(std::move(o));
      break;
    }
    case Kind::AssetRef: {
      AssetRefData a;
      a.bundle = std::string(r.Str("bundle name"));
      a.name = std::string(r.Str("asset name"));
      a.type = std::string(r.Str("asset type"));
      a.sub = std::string(r.Str("sub-asset name"));
      v = FromAssetRef(std::move(a));
      break;
    }
  }
  // The cases above do not test each read; a failure in any of them is caught here, before out is
  // written.
  if (!r.ok()) return false;
  *out = std::move(v);
  return true;
}

// Converts recursively and assigns out only when the whole value succeeded. The resolver is handed
// down unchanged, so a $ref may sit at any depth inside lists and maps.
bool SerializedValue::FromJson(const nlohmann::ordered_json& j, SerializedValue* out, std::string* error,
                               const RefResolver& resolver) {
  using J = nlohmann::ordered_json;
  switch (j.type()) {
    case J::value_t::null: *out = SerializedValue(); return true;
    case J::value_t::boolean: *out = SerializedValue(j.get<bool>()); return true;
    case J::value_t::number_integer: *out = SerializedValue(j.get<int64_t>()); return true;
    // The JSON parser gives non-negative integers this type, so a plain 5 arrives here and becomes
    // an Int. Above INT64_MAX the value turns into a Float: 18446744073709551615 is stored as
    // about 1.8e19, losing exact digits.
    case J::value_t::number_unsigned: {
      uint64_t u = j.get<uint64_t>();
      if (u > uint64_t(INT64_MAX)) *out = SerializedValue(double(u));
      else *out = SerializedValue(int64_t(u));
      return true;
    }
    case J::value_t::number_float: *out = SerializedValue(j.get<double>()); return true;
    case J::value_t::string: *out = SerializedValue(j.get<std::string>()); return true;
    case J::value_t::array: {
      List l;
      for (size_t i = 0; i < j.size(); ++i)
        if (!FromJson(j[i], &l.emplace_back(), error, resolver)) return false;
      *out = FromList(std::move(l));
      return true;
    }
    case J::value_t::object: break;
    default: return Err(error, "unsupported JSON value");
  }
  // Only the first key decides, and ordered_json keeps source order. {"$vec2": [1, 2]} is a
  // vector, while {"a": 1, "$vec2": [1, 2]} is an ordinary map with two entries. Options such as
  // "component" or "type" must therefore come after the tag.
  if (!j.empty() && j.begin().key().starts_with("$")) {
    const std::string& tag = j.begin().key();
    const J& body = j.begin().value();
    std::array<float, 4> a{};
    if (tag == "$vec2" || tag == "$vec3" || tag == "$vec4" || tag == "$quat") {
      size_t n = tag == "$vec2" ? 2 : tag == "$vec3" ? 3 : 4;
      // min and max are both n, so the exact count is required; $quat takes four numbers and no
      // Euler angles.
      if (!JsonFloats(body, n, n, a.data(), tag.c_str(), error)) return false;
      Kind k = tag == "$vec2" ? Kind::Vector2 : tag == "$vec3" ? Kind::Vector3 : tag == "$vec4" ? Kind::Vector4
                                                                                                : Kind::Quaternion;
      *out = FromVector(k, a);
      return true;
    }
    if (tag == "$color") {
      // Preset for colours given without alpha, both [r, g, b] and #RRGGBB.
      a[3] = 1;
      if (body.is_string()) {
        std::string s = body.get<std::string>();
        std::vector<uint8_t> b;
        // The sizes 7 and 9 are "#" plus 6 or 8 digits, so HexBytes gives 3 or 4 bytes and the
        // loop below stays inside a. "#FF8000" becomes 1, 128/255 = about 0.502, 0 and alpha 1.
        if (!s.starts_with("#") || (s.size() != 7 && s.size() != 9) || !HexBytes(std::string_view(s).substr(1), &b))
          return Err(error, "$color text must be #RRGGBB or #RRGGBBAA: " + s);
        for (size_t i = 0; i < b.size(); ++i) a[i] = b[i] / 255.0f;
      } else if (!JsonFloats(body, 3, 4, a.data(), "$color", error)) {
        return false;
      }
      *out = FromVector(Kind::Color, a);
      return true;
    }
    if (tag == "$bytes") {
      std::vector<uint8_t> b;
      if (!body.is_string() || !HexBytes(body.get<std::string>(), &b)) return Err(error, "$bytes needs hex digits");
      *out = FromBytes(std::move(b));
      return true;
    }
    if (tag == "$curve") {
      if (!body.is_object() || !body.contains("keys") || !body["keys"].is_array())
        return Err(error, "$curve needs {\"keys\": [...]}");
      CurveData c;
      for (const auto& k : body["keys"]) {
        CurveKeyData key;
        // Short form [time, value, in, out]. [0, 1] has flat tangents, [0, 1, 2] uses 2 for both,
        // and [0, 1, 2, 3] uses 2 in and 3 out. The weights and weighted mode keep the defaults of
        // CurveKeyData.
        if (k.is_array()) {
          float f[4] = {0, 0, 0, 0};
          if (!JsonFloats(k, 2, 4, f, "$curve key", error)) return false;
          key.time = f[0];
          key.value = f[1];
          key.in_tangent = f[2];
          key.out_tangent = k.size() >= 4 ? f[3] : f[2];
        } else if (k.is_object()) {
          // Gives def when the field is missing or not a number, so the optional fields need no
          // checks of their own.
          auto num = [&](const char* name, float def) {
            auto it = k.find(name);
            return it != k.end() && it->is_number() ? it->get<float>() : def;
          };
          if (!k.contains("time") || !k.contains("value")) return Err(error, "$curve key needs time and value");
          key.time = num("time", 0);
          key.value = num("value", 0);
          key.in_tangent = num("inTangent", 0);
          key.out_tangent = num("outTangent", 0);
          key.in_weight = num("inWeight", 1.0f / 3);
          key.out_weight = num("outWeight", 1.0f / 3);
          key.weighted_mode = JsonSmallInt(k, "weightedMode");
        } else {
          return Err(error, "$curve key must be an array or an object");
        }
        c.keys.push_back(key);
      }
      c.pre_wrap_mode = JsonSmallInt(body, "preWrapMode");
      c.post_wrap_mode = JsonSmallInt(body, "postWrapMode");
      *out = FromCurve(std::move(c));
      return true;
    }
    if (tag == "$gradient") {
      if (!body.is_object()) return Err(error, "$gradient needs an object");
      GradientData g;
      g.mode = JsonSmallInt(body, "mode");
      // Both key lists are optional, and a missing one stays empty. Keys are kept in source order,
      // without sorting by time.
      if (auto it = body.find("colorKeys"); it != body.end()) {
        if (!it->is_array()) return Err(error, "$gradient colorKeys must be an array");
        for (const auto& k : *it) {
          float f[4];
          if (!JsonFloats(k, 4, 4, f, "$gradient colour key", error)) return false;
          g.color_keys.push_back({f[0], f[1], f[2], f[3]});
        }
      }
      if (auto it = body.find("alphaKeys"); it != body.end()) {
        if (!it->is_array()) return Err(error, "$gradient alphaKeys must be an array");
        for (const auto& k : *it) {
          float f[2];
          if (!JsonFloats(k, 2, 2, f, "$gradient alpha key", error)) return false;
          g.alpha_keys.push_back({f[0], f[1]});
        }
      }
      *out = FromGradient(std::move(g));
      return true;
    }
    if (tag == "$ref") {
      ObjectRefData o;
      // A null path is an explicit empty reference and needs no resolver, so it is accepted
      // outside an object tree too.
      if (body.is_null()) {
        *out = FromObjectRef(o);
        return true;
      }
      if (!body.is_string()) return Err(error, "$ref needs a path text");
      if (!resolver) return Err(error, "$ref \"" + body.get<std::string>() + "\" outside an object tree");
      std::string why;
      // The path is turned into an id here and not stored; the resolver's own message becomes the
      // error.
      if (!resolver(body.get<std::string>(), &o.id, &why)) return Err(error, why);
      if (auto it = j.find("component"); it != j.end()) {
        if (!it->is_string()) return Err(error, "$ref component must be a type name");
        o.component = it->get<std::string>();
      }
      *out = FromObjectRef(std::move(o));
      return true;
    }
    if (tag == "$asset") {
      if (!body.is_string() || body.get<std::string>().empty()) return Err(error, "$asset needs an asset name");
      AssetRefData r;
      r.name = body.get<std::string>();
      // An absent option succeeds and leaves the field empty; ToJson omits empty fields in turn.
      auto text = [&](const char* key, std::string* dst) {
        auto it = j.find(key);
        if (it == j.end()) return true;
        if (!it->is_string()) return Err(error, std::string("$asset ") + key + " must be a text");
        *dst = it->get<std::string>();
        return true;
      };
      if (!text("type", &r.type) || !text("bundle", &r.bundle) || !text("sub", &r.sub)) return false;
      *out = FromAssetRef(std::move(r));
      return true;
    }
    return Err(error, "unknown typed value " + tag);
  }
  Map m;
  for (auto it = j.begin(); it != j.end(); ++it) {
    auto& slot = m.emplace_back(it.key(), SerializedValue());
    if (!FromJson(it.value(), &slot.second, error, resolver)) {
      // Each enclosing map puts its key in front as the failure travels outward, so a bad vector
      // under "pos" in "hero" reads "hero: pos: $vec3 needs ...". List positions are not added.
      if (error) *error = it.key() + ": " + *error;
      return false;
    }
  }
  *out = FromMap(std::move(m));
  return true;
}

// Typed values are written with their "$" key first, because FromJson looks only at the first key
// to recognise them.
nlohmann::ordered_json SerializedValue::ToJson() const {
  using J = nlohmann::ordered_json;
  auto floats = [&](int n) {
    J a = J::array();
    auto v = AsVector();
    for (int i = 0; i < n; ++i) a.push_back(v[size_t(i)]);
    return a;
  };
  switch (kind_) {
    case Kind::Null: return nullptr;
    case Kind::Bool: return AsBool();
    case Kind::Int: return AsInt();
    case Kind::Float: return AsDouble();
    case Kind::String: return AsString();
    case Kind::Bytes: {
      static const char* hex = "0123456789abcdef";
      std::string s;
      for (uint8_t b : AsBytes()) {
        // High half first, to match HexBytes: byte 175 is 10*16+15 and prints as "af".
        s += hex[b >> 4];
        s += hex[b & 15];
      }
      return J{{"$bytes", s}};
    }
    case Kind::Vector2: return J{{"$vec2", floats(2)}};
    case Kind::Vector3: return J{{"$vec3", floats(3)}};
    case Kind::Vector4: return J{{"$vec4", floats(4)}};
    case Kind::Quaternion: return J{{"$quat", floats(4)}};
    // Written as four numbers rather than hex text, which keeps values that are not multiples of
    // 1/255 or lie outside 0 to 1.
    case Kind::Color: return J{{"$color", floats(4)}};
    case Kind::Curve: {
      J keys = J::array();
      // Uses the object form for each key, since the short array form has no place for weights and
      // weighted mode.
      for (const auto& k : AsCurve().keys)
        keys.push_back(J{{"time", k.time}, {"value", k.value}, {"inTangent", k.in_tangent},
                         {"outTangent", k.out_tangent}, {"inWeight", k.in_weight}, {"outWeight", k.out_weight},
                         {"weightedMode", k.weighted_mode}});
      return J{{"$curve", J{{"keys", keys}, {"preWrapMode", AsCurve().pre_wrap_mode},
                            {"postWrapMode", AsCurve().post_wrap_mode}}}};
    }
    case Kind::Gradient: {
      J ck = J::array(), ak = J::array();
      for (const auto& k : AsGradient().color_keys) ck.push_back(J::array({k.r, k.g, k.b, k.time}));
      for (const auto& k : AsGradient().alpha_keys) ak.push_back(J::array({k.alpha, k.time}));
      return J{{"$gradient", J{{"colorKeys", ck}, {"alphaKeys", ak}, {"mode", AsGradient().mode}}}};
    }
    case Kind::List: {
      J a = J::array();
      for (const auto& v : AsList()) a.push_back(v.ToJson());
      return a;
    }
    case Kind::Map: {
      J o = J::object();
      for (const auto& [k, v] : AsMap()) o[k] = v.ToJson();
      return o;
    }
    case Kind::ObjectRef: {
      // The value holds an id and not the source path, so the number is what gets printed.
      J o{{"$id", AsObjectRef().id}};
      if (!AsObjectRef().component.empty()) o["component"] = AsObjectRef().component;
      return o;
    }
    case Kind::AssetRef: {
      const AssetRefData& a = AsAssetRef();
      J o{{"$asset", a.name}};
      if (!a.type.empty()) o["type"] = a.type;
      if (!a.bundle.empty()) o["bundle"] = a.bundle;
      if (!a.sub.empty()) o["sub"] = a.sub;
      return o;
    }
  }
  return nullptr;
}

}  // namespace engine
