#pragma once
// ToolTipsAttribute: the editor label of a designer-set field (tip text, alias, dependent field,
// range, ...). The running system never reads it; it exists so that components can carry the same
// annotations as their authored data, e.g.
//   static inline const ToolTipsAttribute kRadiusTip{"Load radius", "Radius", "", false, false, 0.f, 100.f};
#include <string>
#include <typeindex>

class ToolTipsAttribute {
 public:
  // plain
  ToolTipsAttribute(std::string tip_text, std::string alias_name = "", std::string dependent_property = "",
                    bool override_default_draw = false, bool dev_only = false,
                    std::type_index enum_type = typeid(void))
      : TipText(std::move(tip_text)), DependentProperty(std::move(dependent_property)),
        AliasName(std::move(alias_name)), EnumType(enum_type), DevOnly(dev_only),
        OverrideDefaultDraw(override_default_draw) {}
  // range
  ToolTipsAttribute(std::string tip_text, std::string alias_name, std::string dependent_property,
                    bool override_default_draw, bool dev_only, float min, float max)
      : ToolTipsAttribute(std::move(tip_text), std::move(alias_name), std::move(dependent_property),
                          override_default_draw, dev_only) {
    Min = min;
    Max = max;
    HasRange = true;
  }
  // scene object
  static ToolTipsAttribute SceneObject(std::string tip_text, std::string alias_name, std::string dependent_property,
                                       bool override_default_draw, bool dev_only, bool allow_scene_objects) {
    ToolTipsAttribute a(std::move(tip_text), std::move(alias_name), std::move(dependent_property),
                        override_default_draw, dev_only);
    a.AllowSceneObjects = allow_scene_objects;
    a.IsSceneObjectOverride = true;
    return a;
  }
  // layer
  static ToolTipsAttribute Layer(std::string tip_text, std::string alias_name, std::string dependent_property,
                                 bool override_default_draw, bool dev_only, bool treat_as_layer) {
    ToolTipsAttribute a(std::move(tip_text), std::move(alias_name), std::move(dependent_property),
                        override_default_draw, dev_only);
    a.TreatAsLayer = treat_as_layer;
    return a;
  }

  std::string TipText;
  std::string DependentProperty;
  float Min = 0.0f;
  float Max = 0.0f;
  bool HasRange = false;
  std::string AliasName;
  std::type_index EnumType;
  bool DevOnly = false;
  bool IsSceneObjectOverride = false;
  bool AllowSceneObjects = false;
  bool TreatAsLayer = false;
  bool OverrideDefaultDraw = false;
};
