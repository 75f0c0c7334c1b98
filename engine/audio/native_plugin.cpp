/*
 * Resolves a library and entry-point name to a function address through a fixed table, after
 * checking a set of hidden pairs. Find, Hide and Reset take the same mutex, so a lookup sees the
 * hidden set either before or after a change.
 */
#include "engine/audio/native_plugin.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "engine/audio/speex_plugin.h"

namespace engine {

namespace {

struct Table {
  std::mutex mutex;
  std::set<std::pair<std::string, std::string>> hidden;
};

Table& TheTable() {
  static Table table;
  return table;
}

// The addresses lose their type here, so a caller must cast back to the exact signature before
// calling.
const std::map<std::pair<std::string, std::string>, void*>& BuiltIn() {
  static const std::map<std::pair<std::string, std::string>, void*> entries = {
      {{"speex", "MySPXGetCompressBound"}, reinterpret_cast<void*>(&MySPXGetCompressBound)},
      {{"speex", "MySPXCompress"}, reinterpret_cast<void*>(&MySPXCompress)},
      {{"speex", "MySPXUncompress"}, reinterpret_cast<void*>(&MySPXUncompress)},
  };
  return entries;
}

}  // namespace

void* NativePlugin::Find(const std::string& library, const std::string& entry) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  // Hiding affects later lookups only; an address already handed out still works.
  if (t.hidden.count({library, entry})) return nullptr;
  auto it = BuiltIn().find({library, entry});
  return it == BuiltIn().end() ? nullptr : it->second;
}

void NativePlugin::Hide(const std::string& library, const std::string& entry) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.hidden.insert({library, entry});
}

void NativePlugin::Reset() {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.hidden.clear();
}

}  // namespace engine
