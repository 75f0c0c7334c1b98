/*
 * Demangles a type's name, falling back to the raw one if that fails, then trims the string in
 * place.
 */
#include "engine/core/type_name.h"

#include <cxxabi.h>

#include <cstdlib>

namespace engine {

std::string ShortTypeName(const std::type_info& type) {
  int status = 0;
  char* d = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string s = status == 0 && d ? d : type.name();
  std::free(d);
  // Arguments are cut first, since a "::" inside them would otherwise be the last one found.
  if (const auto lt = s.find('<'); lt != std::string::npos) s.resize(lt);
  if (const auto colons = s.rfind("::"); colons != std::string::npos) s.erase(0, colons + 2);
  return s;
}

}  // namespace engine
