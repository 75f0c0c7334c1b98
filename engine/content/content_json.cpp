/*
 * Reads single keys of a JSON source object for the asset builders, checking the form of a value
 * before storing it. A keyed reader that finds no key returns true and leaves its output as the
 * caller set it, so defaults belong in the output beforehand.
 */
#include "engine/content/content_json.h"

namespace engine::json_source {

bool OptNumber(const J& j, const char* key, SerializedValue* out, AssetBuildContext& ctx) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_number()) return ctx.Fail(std::string(key) + " must be a number");
  out->Set(key, it->get<double>());
  return true;
}

bool Enum(const J& j, const char* key, const std::vector<std::pair<const char*, int>>& names, int64_t* out,
          AssetBuildContext& ctx) {
  // An integer is stored as it stands, without a look in the table; a text must equal one of the
  // names exactly.
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (it->is_number_integer()) {
    *out = it->get<int64_t>();
    return true;
  }
  if (it->is_string()) {
    for (const auto& [name, value] : names)
      if (it->get<std::string>() == name) {
        *out = value;
        return true;
      }
  }
  // A text missing from the table ends here just like a value of another kind.
  std::string known;
  for (const auto& [name, value] : names) known += (known.empty() ? "" : ", ") + std::string(name);
  return ctx.Fail(std::string(key) + " must be one of " + known);
}

bool TextList(const J& j, const char* key, SerializedValue* out_list, AssetBuildContext& ctx) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_array()) return ctx.Fail(std::string(key) + " must be an array of texts");
  // Filled aside, so a bad element leaves out_list untouched.
  SerializedValue::List l;
  for (const auto& e : *it) {
    if (!e.is_string()) return ctx.Fail(std::string(key) + " must be an array of texts");
    l.emplace_back(e.get<std::string>());
  }
  *out_list = SerializedValue::FromList(std::move(l));
  return true;
}

bool TextMap(const J& j, const char* key, SerializedValue* out_map, AssetBuildContext& ctx) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_object()) return ctx.Fail(std::string(key) + " must be an object of texts");
  SerializedValue m = SerializedValue::FromMap({});
  for (auto e = it->begin(); e != it->end(); ++e) {
    if (!e->is_string()) return ctx.Fail(std::string(key) + "." + e.key() + " must be a text");
    m.Set(e.key(), e->get<std::string>());
  }
  *out_map = std::move(m);
  return true;
}

// Gives no message of its own, so the caller words the error. With min 2, [1, "a"] returns false
// and leaves out holding 1.
bool Numbers(const J& j, size_t min, size_t max, std::vector<float>* out) {
  if (!j.is_array() || j.size() < min || j.size() > max) return false;
  out->clear();
  for (const auto& e : j) {
    if (!e.is_number()) return false;
    out->push_back(e.get<float>());
  }
  return true;
}

}  // namespace engine::json_source
