// The C++ name of a type as a reader would write it: demangled, without namespaces or template
// arguments ("engine::Ref<engine::Transform>" gives "Ref"). For generated references and messages.
#pragma once

#include <string>
#include <typeinfo>

namespace engine {

std::string ShortTypeName(const std::type_info& type);

}  // namespace engine
