/*
 * Collects what class registrations offer the Lua scripts and renders it as Markdown. A living
 * catalogue makes itself the current one, which registering code reaches through Recording(). The
 * Add calls file their data under the class's ClassInfo through EntryOf, while NameLast and
 * DescribeLast amend the member filed last for that class, so they must directly follow it.
 * Markdown() then sorts classes and members, folds repeated registrations into one line and
 * formats each through Line and Bare. A names list that does not fit goes into faults_ and does
 * not stop the recording.
 */
#include "engine/lua/lua_api_catalogue.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace engine::lua {

namespace {

// Returns a reference, so the constructor and destructor can replace the pointer as well as read
// it.
ApiCatalogue*& Current() {
  static ApiCatalogue* current = nullptr;
  return current;
}

// Groups in the order a reader looks for them.
int GroupOf(ApiMember::Kind k) {
  // The order differs from the enumerators' own: kStaticProperty is declared after kMethod but has
  // to print before it, so the numbers are spelled out.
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

// "name: type" where the registration named the argument.
std::string Typed(const ApiMember& m, const std::vector<ApiTypeName>& types) {
  // Names are used only when there is one per type; otherwise the types stand alone, so the loop
  // below cannot index past arg_names.
  if (m.arg_names.size() != types.size()) return api_names::Join(types);
  std::string s;
  for (size_t i = 0; i < types.size(); ++i) s += (i ? ", " : "") + m.arg_names[i] + ": " + types[i]();
  return s;
}

std::string Args(const ApiMember& m) {
  if (m.manual) {
    if (!m.named) return "(...)";
    std::string s;
    for (const auto& n : m.arg_names) s += (s.empty() ? "" : ", ") + n;
    return "(" + s + ")";
  }
  std::string s = "(" + Typed(m, m.params);
  // A size above 1 means something follows the opening bracket: one integer gives "(integer,
  // ...)", no parameters give "(...)".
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

// Markdown() also uses this text, made from a member stripped of names and meaning, as the key for
// repeated registrations. What is printed here therefore decides which members count as the same.
std::string Bare(const std::string& cls, const ApiMember& m) {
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
      return "`obj." + m.name + "` event, handlers get (" + Typed(m, m.params) + ")";
    case ApiMember::Kind::kStaticEvent:
      return "`" + cls + "." + m.name + "` event, handlers get (" + Typed(m, m.params) + ")";
    case ApiMember::Kind::kMeta: return "`" + m.name + Args(m) + Results(m) + "` operator";
  }
  return "";
}

std::string Line(const std::string& cls, const ApiMember& m) {
  return m.meaning.empty() ? Bare(cls, m) : Bare(cls, m) + ": " + m.meaning;
}

// "id, seconds" gives {"id", "seconds"} and an empty text gives an empty list. An empty part, as
// in "a,,b", is kept as an empty string so that NameLast can refuse the list.
std::vector<std::string> SplitNames(std::string_view names) {
  std::vector<std::string> out;
  while (!names.empty()) {
    const size_t comma = names.find(',');
    std::string_view n = names.substr(0, comma);
    while (!n.empty() && n.front() == ' ') n.remove_prefix(1);
    while (!n.empty() && n.back() == ' ') n.remove_suffix(1);
    out.emplace_back(n);
    if (comma == std::string_view::npos) break;
    names.remove_prefix(comma + 1);
  }
  return out;
}

}  // namespace

ApiCatalogue::ApiCatalogue() { Current() = this; }
// Clears the pointer only while it is still this object, so a catalogue created later stays
// current.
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

// index_ holds positions, not pointers, because entries_ may move its elements as it grows. The
// reference returned is good only until another class gets its entry.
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
  // Flags are raised but not lowered, so registering the class again without them does not take
  // them back.
  e.is_enum = e.is_enum || is_enum;
  e.is_static_class = e.is_static_class || is_static_class;
}

void ApiCatalogue::AddMember(const ClassInfo* info, ApiMember member) {
  EntryOf(info).members.push_back(std::move(member));
}

// Marks each member of that kind and name, since a repeated registration leaves several. A getter
// typed nil with an integer setter ends up as type integer, write only.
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

void ApiCatalogue::NameLast(const ClassInfo* info, std::string_view names, std::string_view meaning) {
  Entry& e = EntryOf(info);
  const std::string where = info->name + "." + (e.members.empty() ? std::string("?") : e.members.back().name);
  if (e.members.empty()) {
    faults_.push_back(where + ": names with no member before them");
    return;
  }
  ApiMember& m = e.members.back();
  std::vector<std::string> list = SplitNames(names);
  // Properties and constants accept no names at all, a hand-written function accepts any number,
  // and the rest need one name per parameter. On a fault the member stays as it was, its meaning
  // included.
  const bool takes_args = m.kind != ApiMember::Kind::kProperty &&
                          m.kind != ApiMember::Kind::kStaticProperty && m.kind != ApiMember::Kind::kConstant;
  if ((!takes_args && !list.empty()) || (takes_args && !m.manual && list.size() != m.params.size()) ||
      std::any_of(list.begin(), list.end(), [](const std::string& n) { return n.empty(); })) {
    faults_.push_back(where + ": " + std::to_string(list.size()) + " names for " +
                      (takes_args ? std::to_string(m.params.size()) : std::string("no")) + " arguments");
    return;
  }
  m.arg_names = std::move(list);
  m.named = true;
  m.meaning = meaning;
}

void ApiCatalogue::DescribeLast(const ClassInfo* info, std::string_view meaning) {
  Entry& e = EntryOf(info);
  if (e.members.empty()) {
    faults_.push_back(info->name + ": a meaning with no member before it");
    return;
  }
  e.members.back().meaning = meaning;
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
    // Sorted by value in a copy, since the method is const; equal values keep their registration
    // order.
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
    // A member registered again (a class reopened by another binder) shows once, with the names and
    // meaning any of its registrations gave.
    std::vector<std::pair<std::string, const ApiMember*>> lines;
    std::map<std::string, size_t> at;
    for (const ApiMember* m : members) {
      // The key leaves out names and meaning, so a bare and a documented registration of one
      // signature meet. The line keeps the place of the first, but a later registration takes it
      // over while the one held has neither names nor meaning.
      ApiMember plain = *m;
      plain.arg_names.clear();
      plain.named = false;
      plain.meaning.clear();
      std::string key = Bare(cls, plain);
      const auto [it, added] = at.emplace(key, lines.size());
      if (added)
        lines.emplace_back(std::move(key), m);
      else if (!lines[it->second].second->named && lines[it->second].second->meaning.empty())
        lines[it->second].second = m;
    }
    for (const auto& [key, m] : lines) out << "- " << Line(cls, *m) << "\n";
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
