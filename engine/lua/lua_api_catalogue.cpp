#include "engine/lua/lua_api_catalogue.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace engine::lua {

namespace {

ApiCatalogue*& Current() {
  static ApiCatalogue* current = nullptr;
  return current;
}

// Groups in the order a reader looks for them.
int GroupOf(ApiMember::Kind k) {
  switch (k) {
    case ApiMember::Kind::kConstructor: return 0;
    case ApiMember::Kind::kStatic: return 1;
    case ApiMember::Kind::kStaticProperty: return 2;
    case ApiMember::Kind::kStaticEvent: return 3;
    case ApiMember::Kind::kConstant: return 4;
    case ApiMember::Kind::kMethod: return 5;
    case ApiMember::Kind::kProperty: return 6;
    case ApiMember::Kind::kEvent: return 7;
    case ApiMember::Kind::kMeta: return 8;
  }
  return 9;
}

std::string Args(const ApiMember& m) {
  if (m.manual) return "(...)";
  std::string s = "(" + api_names::Join(m.params);
  if (m.optional_tail) s += s.size() > 1 ? ", ..." : "...";
  return s + ")";
}

std::string Results(const ApiMember& m) {
  if (m.results.empty()) return "";
  return " -> " + api_names::Join(m.results);
}

std::string Access(const ApiMember& m) {
  if (m.write_only) return "write only (reads give nil)";
  return m.writable ? "read/write" : "read only";
}

std::string Line(const std::string& cls, const ApiMember& m) {
  switch (m.kind) {
    case ApiMember::Kind::kConstructor: return "`" + cls + Args(m) + "` constructor";
    case ApiMember::Kind::kStatic:
      return "`" + cls + "." + m.name + Args(m) + Results(m) + "`" + (m.manual ? " hand-written" : "");
    case ApiMember::Kind::kMethod:
      return "`obj:" + m.name + Args(m) + Results(m) + "`" + (m.manual ? " hand-written" : "");
    case ApiMember::Kind::kStaticProperty:
      return "`" + cls + "." + m.name + ": " + api_names::Join(m.results) + "` " + Access(m);
    case ApiMember::Kind::kProperty:
      return "`obj." + m.name + ": " + api_names::Join(m.results) + "` " + Access(m);
    case ApiMember::Kind::kConstant:
      return "`" + cls + "." + m.name + ": " + api_names::Join(m.results) + (m.value.empty() ? "" : " = " + m.value) +
             "` constant";
    case ApiMember::Kind::kEvent:
      return "`obj." + m.name + "` event, handlers get (" + api_names::Join(m.params) + ")";
    case ApiMember::Kind::kStaticEvent:
      return "`" + cls + "." + m.name + "` event, handlers get (" + api_names::Join(m.params) + ")";
    case ApiMember::Kind::kMeta: return "`" + m.name + Args(m) + Results(m) + "` operator";
  }
  return "";
}

}  // namespace

ApiCatalogue::ApiCatalogue() { Current() = this; }
ApiCatalogue::~ApiCatalogue() {
  if (Current() == this) Current() = nullptr;
}

ApiCatalogue* ApiCatalogue::Recording() { return Current(); }

const ClassInfo* ApiCatalogue::NamedBase(const ClassInfo* info) const {
  // A base registered without a Lua name is invisible to the scripts; its own bases are what they see.
  for (const ClassInfo* b = info->base; b != nullptr; b = b->base) {
    const auto it = index_.find(b);
    if (it != index_.end() && entries_[it->second].named && !b->name.empty()) return b;
  }
  return nullptr;
}

ApiCatalogue::Entry& ApiCatalogue::EntryOf(const ClassInfo* info) {
  auto [it, added] = index_.emplace(info, entries_.size());
  if (added) {
    entries_.emplace_back();
    entries_.back().info = info;
  }
  return entries_[it->second];
}

void ApiCatalogue::AddClass(const ClassInfo* info, bool is_enum, bool is_static_class) {
  Entry& e = EntryOf(info);
  e.named = true;
  e.is_enum = e.is_enum || is_enum;
  e.is_static_class = e.is_static_class || is_static_class;
}

void ApiCatalogue::AddMember(const ClassInfo* info, ApiMember member) {
  EntryOf(info).members.push_back(std::move(member));
}

void ApiCatalogue::MarkWritable(const ClassInfo* info, const std::string& name, bool is_static, ApiTypeName value) {
  const auto kind = is_static ? ApiMember::Kind::kStaticProperty : ApiMember::Kind::kProperty;
  for (auto& m : EntryOf(info).members) {
    if (m.kind != kind || m.name != name) continue;
    m.writable = true;
    // A getter of nil stands for "not readable": show what may be written.
    if (value != nullptr && m.results.size() == 1 && m.results[0]() == "nil") {
      m.results = {value};
      m.write_only = true;
    }
  }
}

void ApiCatalogue::AddEnumValue(const ClassInfo* info, const std::string& name, long long value) {
  EntryOf(info).enum_values.emplace_back(name, value);
}

std::string ApiCatalogue::Markdown() const {
  std::vector<const Entry*> sorted;
  for (const auto& e : entries_)
    if (e.named && !e.info->name.empty()) sorted.push_back(&e);
  std::sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) { return a->info->name < b->info->name; });
  std::ostringstream out;
  for (const Entry* e : sorted) {
    const std::string& cls = e->info->name;
    out << "## " << cls << "\n\n";
    if (e->is_enum) {
      out << "Enumeration (integer values).\n\n";
    } else if (const ClassInfo* base = NamedBase(e->info)) {
      out << "Base: `" << base->name << "` (its members apply too).\n\n";
    }
    for (const auto& [name, value] : [&] {
           auto v = e->enum_values;
           std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
           return v;
         }()) {
      out << "- `" << cls << "." << name << " = " << value << "`\n";
    }
    // Members grouped, by name within a group; overloads keep their order; a repeated registration once.
    std::vector<const ApiMember*> members;
    for (const auto& m : e->members) members.push_back(&m);
    std::stable_sort(members.begin(), members.end(), [](const ApiMember* a, const ApiMember* b) {
      if (GroupOf(a->kind) != GroupOf(b->kind)) return GroupOf(a->kind) < GroupOf(b->kind);
      return a->name < b->name;
    });
    std::set<std::string> seen;
    for (const ApiMember* m : members) {
      const std::string line = Line(cls, *m);
      if (seen.insert(line).second) out << "- " << line << "\n";
    }
    if (e->enum_values.empty() && members.empty()) out << "(no members of its own)\n";
    out << "\n";
  }
  return out.str();
}

namespace api_names {

std::string Join(const std::vector<ApiTypeName>& names) {
  std::string s;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) s += ", ";
    s += names[i]();
  }
  return s;
}

}  // namespace api_names

}  // namespace engine::lua
