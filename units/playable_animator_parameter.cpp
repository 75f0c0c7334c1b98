/*
 * Stores a unit's animation parameters by name and hands out their values. Reads match on the name
 * alone, while writes also need the type to match. Each parameter carries separate int, float and
 * bool fields, and no call converts between them. A refused add, read or write logs a warning and
 * leaves the table as it was.
 */
#include "units/playable_animator_parameter.h"

#include "engine/animation/playable_graph.h"
#include "engine/core/debug.h"

namespace PlayableAnimation {

using engine::Debug;

bool PlayableAnimatorParameter::AddParameter(const PlayableParameter& parameter) {
  if (!engine::FiniteOrRefused(parameter.float_value, "PlayableAnimatorParameter.AddParameter", "value"))
    return false;
  if (parameter_dict.count(parameter.name)) {
    Debug::LogWarning("already has parameter");
    return false;
  }
  // The table holds its own copy, so later writes do not reach the authored asset.
  parameter_dict.emplace(parameter.name, parameter.Copy());
  return true;
}

// The pointer leads into the map and lasts until that entry is removed; adding others does not
// move it.
const PlayableParameter* PlayableAnimatorParameter::Find(const std::string& name) const {
  auto it = parameter_dict.find(name);
  if (it != parameter_dict.end()) return &it->second;
  Debug::LogWarning("cant find parameter: " + name);
  return nullptr;
}

bool PlayableAnimatorParameter::GetBool(const std::string& name) const {
  const PlayableParameter* p = Find(name);
  return p && p->bool_value;
}
// Returns the float field whatever the type: after AddInt with 3 the result is 0.
float PlayableAnimatorParameter::GetFloat(const std::string& name) const {
  const PlayableParameter* p = Find(name);
  return p ? p->float_value : 0.0f;
}
int PlayableAnimatorParameter::GetInt(const std::string& name) const {
  const PlayableParameter* p = Find(name);
  return p ? p->int_value : 0;
}

// A missing name and a wrong type give the same warning; the what argument only words it.
PlayableParameter* PlayableAnimatorParameter::FindTyped(const std::string& name, PlayableParameterType type,
                                                        const char* what) {
  auto it = parameter_dict.find(name);
  if (it != parameter_dict.end() && it->second.type == type) return &it->second;
  Debug::LogWarning(std::string("cant find ") + what + " parameter: " + name);
  return nullptr;
}

void PlayableAnimatorParameter::SetBool(const std::string& name, bool val) {
  if (PlayableParameter* p = FindTyped(name, PlayableParameterType::Bool, "bool")) p->bool_value = val;
}
void PlayableAnimatorParameter::SetFloat(const std::string& name, float val) {
  if (!engine::FiniteOrRefused(val, "PlayableAnimatorParameter.SetFloat", "value")) return;
  if (PlayableParameter* p = FindTyped(name, PlayableParameterType::Float, "float")) p->float_value = val;
}
void PlayableAnimatorParameter::SetInt(const std::string& name, int val) {
  if (PlayableParameter* p = FindTyped(name, PlayableParameterType::Int, "int")) p->int_value = val;
}

}  // namespace PlayableAnimation
