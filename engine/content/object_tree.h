// ObjectTree: trees of game objects as data, the content of object templates and scenes.
//
// A tree is a list of nodes, parents before children and siblings in order. Each node has an id (unique,
// non-zero, what object references in field values name), its parent's id (0 for a root), name, tag,
// layer, active flag, a Transform or RectTransform pose, and components by registered type name with
// their field values (component_fields.h). A template has exactly one root (the first node); a scene
// may have many.
//
// Source form (JSON, one object per node, children nested):
//   {"name": "Hero", "tag": "Player", "layer": 8, "active": true,
//    "transform": {"position": [0, 1, 0], "rotation": [0, 90, 0], "scale": [1, 1, 1]},
//    "components": [{"type": "Mover", "enabled": true, "fields": {"speed_": 2, "hand_": {"$ref": "Arm/Hand"}}}],
//    "children": [{"name": "Arm", "children": [{"name": "Hand"}]}]}
// "rotation" is Euler degrees (3 numbers) or a quaternion (4). Interface objects give "rectTransform"
// instead: {"anchorMin", "anchorMax", "pivot", "sizeDelta": 2 numbers each, "anchoredPosition": 2 or 3,
// "rotation", "scale"}. A scene source is {"roots": [node, ...]}. "$ref" paths are child-name paths
// from the template root ("" is the root itself), or from a scene root including its name
// ("World/Spawn"); the first match wins at each level, as Transform::Find does.
//
// Building (ObjectTreeInstancer) creates the objects, then applies every component's fields, so
// references may point anywhere in the tree. An unknown component type or a component type that
// cannot be created is logged with the object's path and skipped; so are bad field values. A strict build
// (BuildOptions in bundle_builder.h, what bundletool uses) refuses them when the source is read instead,
// naming the JSON path in the file and the close or known names.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/content/serialized_value.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace engine {

class AssetBuildContext;
class AssetBundle;

struct ObjectTreeData {
  struct ComponentData {
    std::string type;
    std::optional<bool> enabled;
    SerializedValue fields;  // a map, or null
  };
  struct Node {
    uint64_t id = 0;
    uint64_t parent = 0;
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    bool active = true;
    bool rect = false;
    Vector3 position;
    Quaternion rotation = Quaternion::identity;
    Vector3 scale{1, 1, 1};
    Vector2 anchor_min{0.5f, 0.5f}, anchor_max{0.5f, 0.5f}, pivot{0.5f, 0.5f};
    Vector2 size_delta{100, 100};
    Vector3 anchored_position;
    std::vector<ComponentData> components;
  };
  std::vector<Node> nodes;
};

// JSON source → tree. scene: {"roots": [...]}; otherwise one root node. False with ctx.error on bad input.
bool ObjectTreeFromJson(const nlohmann::ordered_json& j, bool scene, AssetBuildContext& ctx, ObjectTreeData* out);
SerializedValue EncodeObjectTree(const ObjectTreeData& tree);
// Checks ids, parents, and (for a template) the single root.
bool DecodeObjectTree(const SerializedValue& v, bool scene, ObjectTreeData* out, std::string* error);

// Builds a tree's objects in steps. A template's root is made a child of the inactive object
// "ContentTemplates" in the DontDestroyOnLoad scene, so it never wakes and GameObject::Find never sees
// it; Instantiate gives awake copies in the active scene. A scene's roots are made with
// GameObject::Create and so land in the scene being built. Needs the engine state a FrameLoop sets up.
class ObjectTreeInstancer {
 public:
  ObjectTreeInstancer(std::shared_ptr<const ObjectTreeData> tree, bool scene, AssetBundle* bundle, std::string label);
  ~ObjectTreeInstancer();

  // Creates up to max_nodes more objects; once all exist, applies the fields. True when finished.
  bool Step(size_t max_nodes);
  float progress() const;
  // The template's root (null for scenes, or before the first step).
  const std::shared_ptr<GameObject>& root() const { return root_; }

 private:
  class Context;
  void CreateNode(const ObjectTreeData::Node& n);
  void ApplyFields();

  std::shared_ptr<const ObjectTreeData> tree_;
  bool scene_;
  AssetBundle* bundle_;
  std::string label_;
  size_t next_ = 0;
  bool fields_applied_ = false;
  std::shared_ptr<GameObject> root_;
  std::unordered_map<uint64_t, GameObject*> objects_;
  std::unordered_map<uint64_t, std::string> paths_;
  struct Pending {
    Component* component;
    const ObjectTreeData::ComponentData* data;
    uint64_t node;
  };
  std::vector<Pending> pending_;
  std::vector<Ref<GameObject>> roots_;  // scene roots, for the reference fix-up
};

// Sits on the root of a built template or scene and, on every copy made by Instantiate, remaps the
// registered reference fields of the copied hierarchy to the copied objects (component_fields.h).
class ObjectTreeReferences final : public Component {
 public:
  ObjectTreeReferences() = default;
  ObjectTreeReferences(const ObjectTreeReferences&) = default;
  std::shared_ptr<Component> Clone() const override { return std::make_shared<ObjectTreeReferences>(*this); }
  void OnCloned(const CloneMap& map) override;
};

}  // namespace engine
