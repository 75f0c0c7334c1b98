// A unit animator's named parameters: the authored PlayableParameter and the table the scripts set.
//
//   PlayableAnimatorParameter params;
//   params.AddFloat("speed", 0);         // false (warning "already has parameter") when the name is taken
//   params.SetFloat("speed", 1.5f);      // only an existing Float parameter; else "cant find float parameter: speed"
//   float v = params.GetFloat("speed");  // whatever the type; a missing name warns "cant find parameter: speed", 0
//
// One table belongs to a controller and is shared by its layers and blend trees (blend_tree_info.h),
// which read Int and Bool parameters by their float_value. A failed add, get or set changes nothing; a
// float value that is not a finite number is refused (the animation setters' warning).
// Main thread only.
#pragma once

#include <string>
#include <unordered_map>

namespace PlayableAnimation {

enum class PlayableParameterType : int { Int = 0, Float = 1, Bool = 2 };

struct PlayableParameter {
  PlayableParameterType type = PlayableParameterType::Int;
  std::string name;
  int int_value = 0;
  float float_value = 0;
  bool bool_value = false;

  PlayableParameter() = default;
  PlayableParameter(std::string n, float v) : type(PlayableParameterType::Float), name(std::move(n)), float_value(v) {}
  PlayableParameter(std::string n, int v) : type(PlayableParameterType::Int), name(std::move(n)), int_value(v) {}
  PlayableParameter(std::string n, bool v) : type(PlayableParameterType::Bool), name(std::move(n)), bool_value(v) {}
  PlayableParameter Copy() const { return *this; }
};

class PlayableAnimatorParameter {
 public:
  std::unordered_map<std::string, PlayableParameter> parameter_dict;

  bool AddParameter(const PlayableParameter& parameter);
  bool AddBool(const std::string& name, bool val) { return AddParameter(PlayableParameter(name, val)); }
  bool AddFloat(const std::string& name, float val) { return AddParameter(PlayableParameter(name, val)); }
  bool AddInt(const std::string& name, int val) { return AddParameter(PlayableParameter(name, val)); }

  bool GetBool(const std::string& name) const;
  float GetFloat(const std::string& name) const;
  int GetInt(const std::string& name) const;

  void SetBool(const std::string& name, bool val);
  void SetFloat(const std::string& name, float val);
  void SetInt(const std::string& name, int val);

 private:
  const PlayableParameter* Find(const std::string& name) const;
  PlayableParameter* FindTyped(const std::string& name, PlayableParameterType type, const char* what);
};

}  // namespace PlayableAnimation
