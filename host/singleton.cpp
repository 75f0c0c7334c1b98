/*
 * Builds the error lines for the singleton templates, kept out of the header so that they are
 * compiled once for all component types. Each line joins the local time, a fixed message and a
 * readable type name.
 */
#include "host/singleton.h"

#include <cxxabi.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "engine/core/debug.h"

namespace {

std::string LocalNow() {
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[48];
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions. Only minutes and seconds
  // are padded to two digits.
  std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace

namespace singleton_detail {

std::string TypeName(std::type_index type) {
  if (const auto* entry = engine::ComponentRegistry::Find(type)) return entry->name;
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, so it is released with free, not delete. If
  // demangling fails, the raw type name is used.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return (status == 0 && name) ? std::string(name.get()) : std::string(type.name());
}

void LogDuplicate(const engine::Component& duplicate, std::type_index singleton_type) {
  const engine::GameObject* go = duplicate.gameObject();
  // The duplicate's own object is the line's context, so the log points at it.
  engine::Debug::LogError(LocalNow() + "\t单件已存在！" + TypeName(typeid(duplicate)) + " / " + TypeName(singleton_type) +
                              " / " + (go ? go->name() : std::string()),
                          go);
}

void LogMissing(std::type_index singleton_type) {
  engine::Debug::LogError(LocalNow() + "\t找不到！" + TypeName(singleton_type));
}

}  // namespace singleton_detail
