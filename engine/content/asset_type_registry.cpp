/*
 * Keeps the process-wide tables of asset types and provided names, and does the work that builders
 * share. A builder's JSON goes through ReadJson to ValueFromJson, which converts it, collects the
 * bundles it names and, in strict builds, records each reference with its place in the source.
 * Those places are looked up by node address, so the document must not be moved or restructured
 * once the first one has been asked for. Failures come back as false with the text in the
 * context's error.
 */
#include "engine/content/asset_type_registry.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <unordered_map>

namespace engine {

namespace {

struct Registry {
  std::deque<AssetTypeInfo> types;  // registration order; a deque keeps entries in place as types are added
};

// A static inside the function is built on first use, so registration works whatever the order in
// which other statics are initialised.
Registry& Get() {
  static Registry r;
  return r;
}

// Edits (insert, delete, change a letter, ignoring case) from a to b, or limit + 1 when more.
size_t EditDistance(std::string_view a, std::string_view b, size_t limit) {
  // The difference in length alone needs this many edits, so names that cannot be close skip the
  // table.
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  // Two rows are enough: row holds the distances for the first i - 1 letters of a while next is
  // filled for the first i. From "ab" to "b" the rows go 0 1, then 1 1, then 2 1, and the last
  // cell gives 1.
  std::vector<size_t> row(b.size() + 1), next(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    next[0] = i;
    for (size_t j = 1; j <= b.size(); ++j)
      next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
    row.swap(next);
  }
  return row[b.size()];
}

std::unordered_map<std::string, std::vector<std::string>>& Provided() {
  static std::unordered_map<std::string, std::vector<std::string>> names;
  return names;
}

}  // namespace

// What a refusal lists so the fix is at hand.
std::string KnownNames(std::string_view wanted, const std::vector<std::string>& names, const char* what) {
  std::vector<std::string> close;
  // Two edits turn a two-letter name into any other one, so short names get a limit of one to keep
  // the hint useful.
  const size_t limit = wanted.size() < 5 ? 1 : 2;
  for (const auto& n : names)
    if (EditDistance(wanted, n, limit) <= limit) close.push_back(n);
  auto join = [](const std::vector<std::string>& list, size_t most) {
    std::string out;
    for (size_t i = 0; i < list.size() && i < most; ++i) out += (i ? ", " : "") + list[i];
    if (list.size() > most) out += " and " + std::to_string(list.size() - most) + " more";
    return out;
  };
  if (!close.empty()) return "did you mean " + join(close, 5) + "?";
  if (names.empty()) return std::string("it has no ") + what;
  return std::string("known ") + what + ": " + join(names, 20);
}

void AssetTypeRegistry::AddProvidedName(std::string_view type, std::string name) {
  auto& names = Provided()[std::string(type)];
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
}

std::vector<std::string> AssetTypeRegistry::ProvidedNames(std::string_view type) {
  auto it = Provided().find(std::string(type));
  return it == Provided().end() ? std::vector<std::string>{} : it->second;
}

void AssetTypeRegistry::Add(AssetTypeInfo info) {
  auto& types = Get().types;
  // Replacing in place keeps the entry's address and its rank, so a pointer that Find gave out
  // earlier reads the new entry.
  for (auto& t : types)
    if (t.name == info.name) {
      t = std::move(info);
      return;
    }
  types.push_back(std::move(info));
}

const AssetTypeInfo* AssetTypeRegistry::Find(std::string_view name) {
  for (const auto& t : Get().types)
    if (t.name == name) return &t;
  return nullptr;
}

const AssetTypeInfo* AssetTypeRegistry::Find(std::type_index type) {
  // When two names are registered for one C++ type, the earlier entry answers.
  for (const auto& t : Get().types)
    if (t.cpp_type == type) return &t;
  return nullptr;
}

bool AssetTypeRegistry::IsA(std::string_view type, std::string_view requested) {
  if (requested.empty() || requested == "Object") return true;
  std::string_view t = type;
  for (int guard = 0; guard < 32 && !t.empty(); ++guard) {  // a cycle of bases ends here
    // The names are compared before the lookup, so an unregistered type still answers a request
    // for its own name.
    if (t == requested) return true;
    const AssetTypeInfo* info = Find(t);
    if (!info) return false;
    t = info->base;
  }
  return false;
}

std::vector<std::string> AssetTypeRegistry::Names() {
  std::vector<std::string> names;
  for (const auto& t : Get().types) names.push_back(t.name);
  return names;
}

bool AssetBuildContext::ReadFile(const std::filesystem::path& relative, std::vector<uint8_t>* out) {
  // Normalising first brings a step out of the folder to the front: "a/../../b" becomes "../b" and
  // is refused, while "a/../b" becomes "b" and passes. The empty test has to precede the use of
  // begin(), which an empty path cannot dereference.
  std::filesystem::path rel = relative.lexically_normal();
  if (rel.empty() || rel.is_absolute() || *rel.begin() == "..")
    return Fail("path \"" + relative.string() + "\" is not inside the source folder");
  std::filesystem::path full = source_root / rel;
  std::ifstream in(full, std::ios::binary);
  if (!in) return Fail("cannot read " + full.string());
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return Fail("cannot read " + full.string());
  return true;
}

bool AssetBuildContext::ReadJson(const std::filesystem::path& relative, nlohmann::ordered_json* out) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(relative, &bytes)) return false;
  try {
    *out = nlohmann::ordered_json::parse(bytes.begin(), bytes.end());
  } catch (const std::exception& e) {
    return Fail(relative.string() + ": " + e.what());
  }
  return true;
}

bool AssetBuildContext::ReadSourceJson(nlohmann::ordered_json* out) {
  // Paths are keyed by node address, so those of an earlier document are dropped before reading.
  // After a failed read there is no document, and JsonPathOf answers an empty text.
  json_paths_.clear();
  source_doc_ = nullptr;
  if (!ReadJson(source_file, out)) return false;
  source_doc_ = out;
  return true;
}

std::string AssetBuildContext::JsonPathOf(const nlohmann::ordered_json& value) {
  if (!source_doc_) return {};
  if (json_paths_.empty()) {
    // One walk of the file, without recursion (a file may nest deeply).
    std::vector<std::pair<const nlohmann::ordered_json*, std::string>> todo{{source_doc_, std::string()}};
    while (!todo.empty()) {
      auto [node, path] = std::move(todo.back());
      todo.pop_back();
      if (node->is_object()) {
        for (auto it = node->begin(); it != node->end(); ++it)
          todo.emplace_back(&*it, path.empty() ? it.key() : path + "." + it.key());
      } else if (node->is_array()) {
        for (size_t i = 0; i < node->size(); ++i) todo.emplace_back(&(*node)[i], path + "[" + std::to_string(i) + "]");
      }
      json_paths_.emplace(node, std::move(path));
    }
  }
  auto it = json_paths_.find(&value);
  return it == json_paths_.end() ? std::string() : it->second;
}

void AssetBuildContext::RecordAssetRefs(const nlohmann::ordered_json& j) {
  std::vector<const nlohmann::ordered_json*> todo{&j};
  while (!todo.empty()) {
    const nlohmann::ordered_json* node = todo.back();
    todo.pop_back();
    if (node->is_object()) {
      // Only the first key marks a reference. The JSON type keeps source order, so an object with
      // "$asset" further down is searched like any other.
      if (!node->empty() && node->begin().key() == "$asset") {
        SerializedValue v;
        std::string why;
        if (SerializedValue::FromJson(*node, &v, &why) && v.kind() == SerializedValue::Kind::AssetRef)
          asset_ref_uses.push_back({JsonPathOf(*node), v.AsAssetRef()});
        continue;
      }
      for (const auto& e : *node) todo.push_back(&e);
    } else if (node->is_array()) {
      for (const auto& e : *node) todo.push_back(&e);
    }
  }
}

bool AssetBuildContext::BuildCheckedValue(const std::function<std::shared_ptr<Object>(AssetLoadContext&)>& load) {
  nlohmann::ordered_json source;
  if (!ReadSourceJson(&source)) return false;
  SerializedValue value;
  if (!ValueFromJson(source, &value)) return false;
  std::vector<uint8_t> bytes = value.Encode();
  // The trial context has no bundle, so the loader must cope with a null one. It reads a view of
  // bytes, which is why they move into payload only after it has returned.
  AssetLoadContext check;
  check.name = asset_name;
  check.type = type;
  check.payload = bytes;
  if (!load(check)) return Fail(source_file.string() + ": " + check.error);
  payload = std::move(bytes);
  return true;
}

bool AssetBuildContext::CollectReferences(const SerializedValue& v) {
  switch (v.kind()) {
    case SerializedValue::Kind::AssetRef: {
      const std::string& b = v.AsAssetRef().bundle;
      // A reference within the bundle being built adds no dependency.
      if (b.empty() || b == bundle_name) return true;
      // Without a list of names this test is skipped and the bundle is recorded as it stands.
      if (bundle_names && std::find(bundle_names->begin(), bundle_names->end(), b) == bundle_names->end())
        return Fail("reference to \"" + v.AsAssetRef().name + "\" in bundle \"" + b +
                    "\", which is not part of the set");
      if (std::find(referenced_bundles.begin(), referenced_bundles.end(), b) == referenced_bundles.end())
        referenced_bundles.push_back(b);
      return true;
    }
    case SerializedValue::Kind::List:
      for (const auto& e : v.AsList())
        if (!CollectReferences(e)) return false;
      return true;
    case SerializedValue::Kind::Map:
      for (const auto& [k, e] : v.AsMap())
        if (!CollectReferences(e)) return false;
      return true;
    default: return true;
  }
}

bool AssetBuildContext::ValueFromJson(const nlohmann::ordered_json& j, SerializedValue* out,
                                      const SerializedValue::RefResolver& resolver) {
  std::string why;
  if (!SerializedValue::FromJson(j, out, &why, resolver)) return Fail(why);
  // Bundles are collected in every build because they become dependencies; places are recorded in
  // strict builds only. If j is not part of the document read by ReadSourceJson, the recorded path
  // is empty.
  if (!CollectReferences(*out)) return false;
  if (check_content) RecordAssetRefs(j);
  return true;
}

}  // namespace engine
