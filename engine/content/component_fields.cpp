/*
 * Keeps, for each component type name, a table of the fields that serialized data can set, and
 * applies maps of values to components through them. Tables live in one process-wide map and are
 * linked by base type name; lookups start at the type itself and follow those names upwards. The
 * Read overloads convert a SerializedValue to a C++ type and return false with a reason on a
 * mismatch. Apply logs that reason and goes on with the next value, so tables have to be filled
 * before it runs.
 */
#include "engine/content/component_fields.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

#include "engine/core/debug.h"

namespace engine {

namespace {

// A type's own fields and the name of its base, where an empty name ends the chain. FindField and
// OwnFields hand out pointers into the deque: adding fields keeps them valid, Clear does not.
struct Table {
  std::deque<ComponentFieldInfo> fields;  // stays in place while fields are added
  std::string base;
};

// std::less<> lets find() take a string_view without building a string. Indexing with [] creates a
// missing entry, so AddField, Describe and SetBase each make Has() true for the type.
std::map<std::string, Table, std::less<>>& Tables() {
  static std::map<std::string, Table, std::less<>> tables;
  return tables;
}

// The length must match exactly. A non-number further on fails after earlier elements were stored,
// so callers pass a scratch array and copy it to their result only on success.
bool ListFloats(const SerializedValue& v, size_t n, float* out) {
  if (v.kind() != SerializedValue::Kind::List || v.AsList().size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (!v.AsList()[i].is_number()) return false;
    out[i] = float(v.AsList()[i].AsDouble());
  }
  return true;
}

}  // namespace

namespace field_io {

// Returns false so that a reader can fill in the reason and fail in one statement.
bool WrongKind(const SerializedValue& v, const char* expected, std::string* why) {
  *why = std::string("expects ") + expected + ", the value is " + SerializedValue::KindName(v.kind());
  return false;
}

bool Read(const SerializedValue& v, const FieldContext&, bool* out, std::string* why) {
  if (v.kind() == SerializedValue::Kind::Bool) *out = v.AsBool();
  else if (v.kind() == SerializedValue::Kind::Int) *out = v.AsInt() != 0;
  else return WrongKind(v, "bool", why);
  return true;
}

bool Read(const SerializedValue& v, const FieldContext& ctx, int64_t* out, std::string* why) {
  if (v.kind() == SerializedValue::Kind::Int) {
    *out = v.AsInt();
    return true;
  }
  if (v.kind() == SerializedValue::Kind::Float) {
    double d = v.AsDouble();
    // Accepts whole numbers only: 3.0 reads as 3, while 3.5, NaN and infinity are refused. The
    // 9.0e18 limit lies below 2^63 (about 9.22e18), which keeps the cast to int64_t defined.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e18) {
      *out = int64_t(d);
      return true;
    }
    *why = "expects an integer, the value is " + std::to_string(d);
    return false;
  }
  if (v.kind() == SerializedValue::Kind::Bool) {
    *out = v.AsBool() ? 1 : 0;
    return true;
  }
  (void)ctx;
  return WrongKind(v, "integer", why);
}

// Reads at 64 bits first so the range check sees the full value: 3000000000 is refused instead of
// wrapping to -1294967296. On failure *out keeps its old value.
bool Read(const SerializedValue& v, const FieldContext& ctx, int32_t* out, std::string* why) {
  int64_t i = 0;
  if (!Read(v, ctx, &i, why)) return false;
  if (i < INT32_MIN || i > INT32_MAX) {
    *why = "integer " + std::to_string(i) + " out of range";
    return false;
  }
  *out = int32_t(i);
  return true;
}

bool Read(const SerializedValue& v, const FieldContext& ctx, uint32_t* out, std::string* why) {
  int64_t i = 0;
  if (!Read(v, ctx, &i, why)) return false;
  // Negative values are refused here; the cast would turn -1 into 4294967295.
  if (i < 0 || i > int64_t(UINT32_MAX)) {
    *why = "integer " + std::to_string(i) + " out of range";
    return false;
  }
  *out = uint32_t(i);
  return true;
}

bool Read(const SerializedValue& v, const FieldContext&, double* out, std::string* why) {
  if (!v.is_number()) return WrongKind(v, "number", why);
  *out = v.AsDouble();
  return true;
}

bool Read(const SerializedValue& v, const FieldContext& ctx, float* out, std::string* why) {
  double d = 0;
  if (!Read(v, ctx, &d, why)) return false;
  *out = float(d);
  return true;
}

bool Read(const SerializedValue& v, const FieldContext&, std::string* out, std::string* why) {
  if (v.kind() != SerializedValue::Kind::String) return WrongKind(v, "string", why);
  *out = v.AsString();
  return true;
}

bool Read(const SerializedValue& v, const FieldContext&, Vector2* out, std::string* why) {
  float f[2];
  // A three-component value is accepted too, and its third component is dropped.
  if (v.kind() == SerializedValue::Kind::Vector2 || v.kind() == SerializedValue::Kind::Vector3) {
    auto a = v.AsVector();
    *out = Vector2(a[0], a[1]);
  } else if (ListFloats(v, 2, f)) {
    *out = Vector2(f[0], f[1]);
  } else {
    return WrongKind(v, "vector2", why);
  }
  return true;
}

bool Read(const SerializedValue& v, const FieldContext&, Vector3* out, std::string* why) {
  float f[3];
  // A Vector2 value is accepted as well, with z taken from the third slot of what AsVector
  // returns. A list gets no such leeway and needs exactly three numbers.
  if (v.kind() == SerializedValue::Kind::Vector3 || v.kind() == SerializedValue::Kind::Vector2) {
    auto a = v.AsVector();
    *out = Vector3(a[0], a[1], a[2]);
  } else if (ListFloats(v, 3, f)) {
    *out = Vector3(f[0], f[1], f[2]);
  } else {
    return WrongKind(v, "vector3", why);
  }
  return true;
}

bool Read(const SerializedValue& v, const FieldContext&, Vector4* out, std::string* why) {
  float f[4];
  auto k = v.kind();
  if (k == SerializedValue::Kind::Vector4 || k == SerializedValue::Kind::Quaternion || k == SerializedValue::Kind::Color) {
    auto a = v.AsVector();
    *out = Vector4(a[0], a[1], a[2], a[3]);
  } else if (ListFloats(v, 4, f)) {
    *out = Vector4(f[0], f[1], f[2], f[3]);
  } else {
    return WrongKind(v, "vector4", why);
  }
  return true;
}

// The number of components decides the meaning: four are the quaternion itself, three are Euler
// angles in degrees. So the list [0, 90, 0] is a rotation of 90 degrees about y, and [0, 0, 0, 1]
// is taken component by component.
bool Read(const SerializedValue& v, const FieldContext&, Quaternion* out, std::string* why) {
  float f[4];
  if (v.kind() == SerializedValue::Kind::Quaternion || v.kind() == SerializedValue::Kind::Vector4) {
    auto a = v.AsVector();
    *out = Quaternion(a[0], a[1], a[2], a[3]);
  } else if (v.kind() == SerializedValue::Kind::Vector3) {  // Euler angles in degrees
    auto a = v.AsVector();
    *out = Quaternion::Euler(Vector3(a[0], a[1], a[2]));
  } else if (ListFloats(v, 4, f)) {
    *out = Quaternion(f[0], f[1], f[2], f[3]);
  } else if (ListFloats(v, 3, f)) {
    *out = Quaternion::Euler(Vector3(f[0], f[1], f[2]));
  } else {
    return WrongKind(v, "quaternion", why);
  }
  return true;
}

bool Read(const SerializedValue& v, const FieldContext&, Color* out, std::string* why) {
  // The last element is the alpha used when a list has three numbers. The four-number attempt
  // leaves it alone in that case, because ListFloats checks the length before it writes.
  float f[4] = {0, 0, 0, 1};
  if (v.kind() == SerializedValue::Kind::Color || v.kind() == SerializedValue::Kind::Vector4) {
    auto a = v.AsVector();
    *out = Color(a[0], a[1], a[2], a[3]);
  } else if (ListFloats(v, 4, f) || ListFloats(v, 3, f)) {
    *out = Color(f[0], f[1], f[2], f[3]);
  } else {
    return WrongKind(v, "color", why);
  }
  return true;
}

bool Read(const SerializedValue& v, const FieldContext& ctx, Color32* out, std::string* why) {
  Color c;
  if (!Read(v, ctx, &c, why)) return false;
  *out = Color32(c);
  return true;
}

bool Read(const SerializedValue& v, const FieldContext&, Rect* out, std::string* why) {
  float f[4];
  if (v.kind() == SerializedValue::Kind::Vector4) {
    auto a = v.AsVector();
    *out = Rect(a[0], a[1], a[2], a[3]);
  } else if (ListFloats(v, 4, f)) {
    *out = Rect(f[0], f[1], f[2], f[3]);
  } else {
    return WrongKind(v, "rect (x, y, width, height)", why);
  }
  return true;
}

// Each part is optional, and an absent one keeps the default of Bounds; other keys are ignored.
// The result is built in a local, so a bad part leaves *out unchanged.
bool Read(const SerializedValue& v, const FieldContext& ctx, Bounds* out, std::string* why) {
  if (v.kind() != SerializedValue::Kind::Map) return WrongKind(v, "bounds {\"center\": [x, y, z], \"size\": [x, y, z]}", why);
  Bounds b;
  // The order matters when a map has both size and extents: extents is applied last.
  for (const char* key : {"center", "size", "extents"}) {
    const SerializedValue* part = v.Find(key);
    if (!part) continue;
    Vector3 p;
    if (!Read(*part, ctx, &p, why)) {
      *why = std::string(key) + ": " + *why;
      return false;
    }
    // The float reader lets NaN and infinity through, so they are stopped here.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      *why = std::string(key) + ": not finite";
      return false;
    }
    // The first letter is enough to tell the three keys apart; a new key starting with c or s
    // would need a full comparison.
    if (key[0] == 'c') b.center = p;
    else if (key[0] == 's') b.SetSize(p);
    else b.extents = p;
  }
  *out = b;
  return true;
}

}  // namespace field_io

// Leaves an empty table instead of removing the entry, so Has() stays true. Pointers obtained
// earlier to this type's fields dangle afterwards.
void ComponentFields::Clear(const std::string& typeName) { Tables()[typeName] = Table{}; }

// A field with a known name is overwritten in place, keeping its position and address, so
// registering twice adds no duplicates.
void ComponentFields::AddField(const std::string& typeName, ComponentFieldInfo f) {
  auto& fields = Tables()[typeName].fields;
  for (auto& existing : fields)
    if (existing.name == f.name) {
      existing = std::move(f);
      return;
    }
  fields.push_back(std::move(f));
}

// Changes only a field already in the type's own table, so it has to follow AddField; inherited
// fields are not searched. Names are unique within a table, so the moved strings are used at most
// once.
void ComponentFields::Describe(const std::string& typeName, const std::string& field, std::string meaning,
                               std::string unit) {
  for (auto& f : Tables()[typeName].fields)
    if (f.name == field) {
      f.meaning = std::move(meaning);
      f.unit = std::move(unit);
    }
}

// The base is stored by name and looked up at each search, so its table may be added later.
void ComponentFields::SetBase(const std::string& typeName, std::string base) { Tables()[typeName].base = std::move(base); }

bool ComponentFields::Has(std::string_view typeName) { return Tables().find(typeName) != Tables().end(); }

std::vector<std::string> ComponentFields::TypeNames() {
  std::vector<std::string> names;
  for (const auto& [name, table] : Tables()) names.push_back(name);  // the map keeps them sorted
  return names;
}

std::vector<const ComponentFieldInfo*> ComponentFields::OwnFields(std::string_view typeName) {
  std::vector<const ComponentFieldInfo*> out;
  if (auto it = Tables().find(typeName); it != Tables().end())
    for (const auto& f : it->second.fields) out.push_back(&f);
  return out;
}

// An empty result means either an unknown type or one without a base; Has() tells them apart.
std::string ComponentFields::BaseOf(std::string_view typeName) {
  auto it = Tables().find(typeName);
  return it == Tables().end() ? std::string() : it->second.base;
}

// The nearest type wins: if a type and its base both have a field "speed", the type's own is
// returned. A name without a table ends the search.
const ComponentFieldInfo* ComponentFields::FindField(std::string_view typeName, std::string_view field) {
  std::string_view t = typeName;
  // The limit of 32 levels ends the walk if base names form a cycle.
  for (int guard = 0; guard < 32 && !t.empty(); ++guard) {
    auto it = Tables().find(t);
    if (it == Tables().end()) return nullptr;
    for (const auto& f : it->second.fields)
      if (f.name == field) return &f;
    t = it->second.base;
  }
  return nullptr;
}

// Lists the type's own fields first, then those of its bases. A name seen before is skipped, which
// matches FindField, where the nearer field hides the one further up.
std::vector<std::string> ComponentFields::FieldNames(std::string_view typeName) {
  std::vector<std::string> names;
  std::string_view t = typeName;
  for (int guard = 0; guard < 32 && !t.empty(); ++guard) {
    auto it = Tables().find(t);
    if (it == Tables().end()) break;
    for (const auto& f : it->second.fields)
      if (std::find(names.begin(), names.end(), f.name) == names.end()) names.push_back(f.name);
    t = it->second.base;
  }
  return names;
}

void ComponentFields::Apply(Component& c, std::string_view typeName, const SerializedValue& fields,
                            const FieldContext& ctx, std::string_view where) {
  if (fields.is_null()) return;
  if (fields.kind() != SerializedValue::Kind::Map) {
    Debug::LogWarning("ComponentFields.Apply: " + std::string(typeName) + " on " + std::string(where) +
                      ": fields must be a map, skipped");
    return;
  }
  // Tested before Has(), so a component with no values to set causes no warning even if its type
  // has no table.
  if (fields.AsMap().empty()) return;
  if (!Has(typeName)) {
    Debug::LogWarning("ComponentFields.Apply: " + std::string(typeName) + " on " + std::string(where) +
                      " has no field table; its " + std::to_string(fields.AsMap().size()) + " values are skipped");
    return;
  }
  for (const auto& [name, value] : fields.AsMap()) {
    // Looked up under the typeName passed in, not c.TypeName(), so the caller must pass a name
    // whose readers suit this component.
    const ComponentFieldInfo* f = FindField(typeName, name);
    if (!f) {
      Debug::LogWarning("ComponentFields.Apply: " + std::string(where) + ": " + std::string(typeName) +
                        " has no field \"" + name + "\", skipped");
      continue;
    }
    std::string why;
    bool ok = false;
    // A reader that throws a std::exception counts as a failed field: ok stays false, the message
    // becomes the reason, and the remaining values are still applied.
    try {
      ok = f->read(c, value, ctx, &why);
    } catch (const std::exception& e) {
      why = e.what();
    }
    if (!ok)
      Debug::LogWarning("ComponentFields.Apply: " + std::string(where) + ": " + std::string(typeName) + "." + name +
                        " " + why + ", skipped");
  }
}

// Runs the remap function of each field that has one, through the component's type and its bases.
// Unlike FindField it does no hiding: a field present at two levels is remapped through both
// entries.
void ComponentFields::RemapReferences(Component& c, const CloneMap& map) {
  std::string t = c.TypeName();
  for (int guard = 0; guard < 32 && !t.empty(); ++guard) {
    auto it = Tables().find(t);
    if (it == Tables().end()) return;
    for (const auto& f : it->second.fields)
      if (f.remap) f.remap(c, map);
    t = it->second.base;
  }
}

}  // namespace engine
