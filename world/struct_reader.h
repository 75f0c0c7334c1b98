#pragma once
// StructReader: reads designer values of plain structs nested in a component's fields.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/component_fields.h"

namespace world_fields {

using engine::FieldContext;
using engine::SerializedValue;

// Reads a map of designer values into a plain struct, key by key; keys left out keep their defaults and
// an unknown key is an error naming it (a typo must not pass as a default).
template <class S>
class StructReader {
 public:
  template <class M>
  StructReader& Field(std::string key, M S::*member) {
    fields_.emplace_back(std::move(key), [member](S& s, const SerializedValue& v, const FieldContext& ctx,
                                                  std::string* why) {
      return engine::field_io::Read(v, ctx, &(s.*member), why);
    });
    return *this;
  }
  template <class M>
  StructReader& List(std::string key, std::vector<M> S::*member, const StructReader<M>& inner) {
    fields_.emplace_back(std::move(key), [member, &inner](S& s, const SerializedValue& v, const FieldContext& ctx,
                                                          std::string* why) {
      return inner.ReadList(v, ctx, &(s.*member), why);
    });
    return *this;
  }
  // A list whose elements are shared (what the scripts hold of one is the component's own).
  template <class M>
  StructReader& List(std::string key, std::vector<std::shared_ptr<M>> S::*member, const StructReader<M>& inner) {
    fields_.emplace_back(std::move(key), [member, &inner](S& s, const SerializedValue& v, const FieldContext& ctx,
                                                          std::string* why) {
      return inner.ReadSharedList(v, ctx, &(s.*member), why);
    });
    return *this;
  }

  // A nested struct (the inner reader must outlive this one: keep it static).
  template <class M>
  StructReader& Struct(std::string key, M S::*member, const StructReader<M>& inner) {
    fields_.emplace_back(std::move(key), [member, &inner](S& s, const SerializedValue& v, const FieldContext& ctx,
                                                          std::string* why) {
      return inner.Read(v, ctx, &(s.*member), why);
    });
    return *this;
  }

  bool Read(const SerializedValue& v, const FieldContext& ctx, S* out, std::string* why) const {
    if (v.kind() != SerializedValue::Kind::Map) return engine::field_io::WrongKind(v, "map", why);
    for (const auto& entry : v.AsMap()) {
      const std::string& key = entry.first;
      const SerializedValue& value = entry.second;
      const auto it = std::find_if(fields_.begin(), fields_.end(), [&key](const auto& f) { return f.first == key; });
      if (it == fields_.end()) {
        *why = "unknown key \"" + key + "\"";
        return false;
      }
      if (!it->second(*out, value, ctx, why)) {
        *why = key + ": " + *why;
        return false;
      }
    }
    return true;
  }
  bool ReadList(const SerializedValue& v, const FieldContext& ctx, std::vector<S>* out, std::string* why) const {
    if (v.kind() != SerializedValue::Kind::List) return engine::field_io::WrongKind(v, "list", why);
    std::vector<S> items(v.AsList().size());
    for (size_t i = 0; i < items.size(); ++i) {
      if (!Read(v.AsList()[i], ctx, &items[i], why)) {
        *why = "element " + std::to_string(i) + ": " + *why;
        return false;
      }
    }
    *out = std::move(items);
    return true;
  }
  bool ReadSharedList(const SerializedValue& v, const FieldContext& ctx, std::vector<std::shared_ptr<S>>* out,
                      std::string* why) const {
    std::vector<S> items;
    if (!ReadList(v, ctx, &items, why)) return false;
    out->clear();
    for (S& item : items) out->push_back(std::make_shared<S>(std::move(item)));
    return true;
  }

 private:
  using Reader = std::function<bool(S&, const SerializedValue&, const FieldContext&, std::string*)>;
  std::vector<std::pair<std::string, Reader>> fields_;
};

}  // namespace world_fields
