/*
 * Reads typed fields out of a decoded map, one method per kind, and provides the build step that
 * checks an asset by loading it. The readers share one contract: Get looks the key up, an absent
 * or null value returns true with the output untouched, and a wrong kind goes through Fail, which
 * writes the message to the load context and returns false. Callers can therefore chain reads with
 * && and stop at the first bad field. IsMap belongs at the head of such a chain.
 */
#include "units/data_asset_reader.h"

#include "engine/animation/animation_fields.h"

using engine::SerializedValue;
using Kind = SerializedValue::Kind;

// Returns false so that a reader can report and leave in one statement. Path "parts[2]" with key
// "rot" gives "parts[2].rot is not a number"; a null key blames the value at the path itself.
bool DataAssetReader::Fail(const char* key, const char* what) {
  ctx_.error = path_ + (key ? std::string(".") + key : std::string()) + " is not " + what;
  return false;
}

bool DataAssetReader::IsMap() {
  return map_.kind() == Kind::Map || Fail(nullptr, "a map");
}

const SerializedValue* DataAssetReader::Get(const char* key) const {
  const SerializedValue* v = map_.Find(key);
  return v && !v->is_null() ? v : nullptr;
}

bool DataAssetReader::Bool(const char* key, bool* out) {
  const SerializedValue* v = Get(key);
  if (!v) return true;
  if (v->kind() != Kind::Bool) return Fail(key, "true or false");
  *out = v->AsBool();
  return true;
}

bool DataAssetReader::Int(const char* key, int* out) {
  const SerializedValue* v = Get(key);
  if (!v) return true;
  // The range is tested on the 64-bit value before the cast, so nothing is cut off silently:
  // 2147483647 passes and 2147483648 fails.
  if (v->kind() != Kind::Int || v->AsInt() < -(int64_t(1) << 31) || v->AsInt() >= (int64_t(1) << 31))
    return Fail(key, "an integer");
  *out = int(v->AsInt());
  return true;
}

bool DataAssetReader::Float(const char* key, float* out) {
  const SerializedValue* v = Get(key);
  if (!v) return true;
  if (!v->is_number()) return Fail(key, "a number");
  *out = float(v->AsDouble());
  return true;
}

bool DataAssetReader::String(const char* key, std::string* out) {
  const SerializedValue* v = Get(key);
  if (!v) return true;
  if (v->kind() != Kind::String) return Fail(key, "text");
  *out = v->AsString();
  return true;
}

bool DataAssetReader::Numbers(const char* key, int count, float* out) {
  const SerializedValue* v = Get(key);
  if (!v) return true;
  // Indexed by count, so only 3 and 4 have a text; a new count needs its own entry here.
  static const char* kWhat[] = {"", "", "", "a list of 3 numbers", "a list of 4 numbers"};
  if (v->kind() == Kind::Vector3 || v->kind() == Kind::Vector4 || v->kind() == Kind::Quaternion) {
    // A count of 4 takes a Vector4 or a Quaternion alike, so Rect and Quaternion accept either
    // typed form.
    const bool fits = count == 3 ? v->kind() == Kind::Vector3 : v->kind() != Kind::Vector3;
    if (!fits) return Fail(key, kWhat[count]);
    const auto a = v->AsVector();
    for (int i = 0; i < count; ++i) out[i] = a[size_t(i)];
    return true;
  }
  if (v->kind() != Kind::List || v->AsList().size() != size_t(count)) return Fail(key, kWhat[count]);
  // A bad entry can leave out partly written. The callers pass a local array and copy it to the
  // field only on success.
  for (int i = 0; i < count; ++i) {
    const SerializedValue& e = v->AsList()[size_t(i)];
    if (!e.is_number()) return Fail(key, kWhat[count]);
    out[i] = float(e.AsDouble());
  }
  return true;
}

bool DataAssetReader::Rect(const char* key, engine::Rect* out) {
  // Starts from the current value because Numbers reports success without writing when the key is
  // absent; the assignment below then puts the default back unchanged.
  float f[4] = {out->x, out->y, out->width, out->height};
  if (!Numbers(key, 4, f)) return false;
  *out = engine::Rect(f[0], f[1], f[2], f[3]);
  return true;
}

bool DataAssetReader::Vector3(const char* key, engine::Vector3* out) {
  float f[3] = {out->x, out->y, out->z};
  if (!Numbers(key, 3, f)) return false;
  *out = engine::Vector3(f[0], f[1], f[2]);
  return true;
}

bool DataAssetReader::Quaternion(const char* key, engine::Quaternion* out) {
  float f[4] = {out->x, out->y, out->z, out->w};
  if (!Numbers(key, 4, f)) return false;
  *out = engine::Quaternion(f[0], f[1], f[2], f[3]);
  return true;
}

bool DataAssetReader::Gradient(const char* key, engine::Gradient* out) {
  const SerializedValue* v = Get(key);
  if (!v) return true;
  if (v->kind() != Kind::Gradient) return Fail(key, "a gradient");
  *out = engine::GradientFromData(v->AsGradient());
  return true;
}

// Position in names is the result, so the list must follow the order of the C++ enum. With
// {"normal", "eye", "eyeball"}, both 2 and "eyeball" give 2, while 3 and "Eye" fail: numbers must
// be in range and case counts.
bool DataAssetReader::Enum(const char* key, std::initializer_list<const char*> names, int* out) {
  const SerializedValue* v = Get(key);
  if (!v) return true;
  if (v->kind() == Kind::Int && v->AsInt() >= 0 && size_t(v->AsInt()) < names.size()) {
    *out = int(v->AsInt());
    return true;
  }
  if (v->kind() == Kind::String) {
    int i = 0;
    for (const char* n : names) {
      if (v->AsString() == n) {
        *out = i;
        return true;
      }
      ++i;
    }
  }
  return Fail(key, "one of its named values");
}

bool DataAssetReader::List(const char* key,
                           const std::function<bool(const SerializedValue&, const std::string&)>& each) {
  const SerializedValue* v = Get(key);
  if (!v) return true;
  if (v->kind() != Kind::List) return Fail(key, "a list");
  const auto& list = v->AsList();
  // The callback gets the full path of its entry, so nested readers report the exact place. Its
  // failure ends the loop without a message from here, since the callback is expected to have set
  // one.
  for (size_t i = 0; i < list.size(); ++i)
    if (!each(list[i], path_ + "." + key + "[" + std::to_string(i) + "]")) return false;
  return true;
}

bool DataAssetReader::AnyAsset(const char* key, std::shared_ptr<engine::Object>* out) {
  const SerializedValue* v = Get(key);
  if (!v) return true;
  if (v->kind() != Kind::AssetRef) return Fail(key, "an asset reference");
  // Without a bundle the reference cannot be resolved; out stays null, which Asset takes as leave
  // the field alone.
  if (!ctx_.bundle) return true;
  *out = ctx_.ResolveAsset(v->AsAssetRef());
  if (!*out) return Fail(key, "an asset that loads");
  return true;
}

engine::AssetTypeRegistry::Builder DataAssetBuild(engine::AssetTypeRegistry::Loader load) {
  return [load = std::move(load)](engine::AssetBuildContext& ctx) {
    nlohmann::ordered_json source;
    if (!ctx.ReadSourceJson(&source)) return false;
    SerializedValue value;
    if (!ctx.ValueFromJson(source, &value)) return false;
    std::vector<uint8_t> payload = value.Encode();
    engine::AssetLoadContext check;
    check.name = ctx.asset_name;
    check.type = ctx.type;
    check.payload = payload;
    // Loading the encoded bytes tests the same decoding the game will do. The payload reaches ctx
    // only after this passes, and a failure is reported with the source file's name in front.
    if (!load(check)) return ctx.Fail(ctx.source_file.string() + ": " + check.error);
    ctx.payload = std::move(payload);
    return true;
  };
}
