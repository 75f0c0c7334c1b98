// Component: a part attached to a GameObject (the Transform, behaviours, renderers, colliders...).
//
// Components are created only through GameObject::AddComponent<T>() (or AddComponent("TypeName") for a
// type registered in the ComponentRegistry); the GameObject owns them. A component lives as long as its
// GameObject unless destroyed on its own with Object::Destroy / DestroyImmediate.
//
// Instantiate copies components: a registered type with a copy constructor is copied through it (the copy
// constructor of Component resets the engine's own state, so the default copy of your fields is all that
// is needed); a type can instead override Clone(). Fields that point at objects inside the copied
// hierarchy are fixed up in OnCloned, which runs once the whole copy exists. Components that can't be
// copied are left out of the copy with a logged warning.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class GameObject;
class Transform;
class TransformCallbacks;

class Component : public Object {
 public:
  Component() = default;
  Component(const Component& other);
  ~Component() override;

  // The owner; null only after destruction.
  GameObject* gameObject() const { return game_object_; }
  Transform* transform() const;
  const std::string& tag() const;
  bool CompareTag(std::string_view tag) const;

  // The name of a component is the name of its GameObject.
  void SetName(std::string name) override;

  // The type name this component was registered under, or its C++ type name when unregistered.
  std::string TypeName() const;

  template <class T>
  T* GetComponent() const;

  // Copy for Instantiate (see the file comment); null when the type can't be copied.
  virtual std::shared_ptr<Component> Clone() const;
  // Called on the copy once the whole copied hierarchy exists, before its Awake.
  virtual void OnCloned(const CloneMap& map) { (void)map; }

 protected:
  void DestroyNow() override;
  // Engine hooks, also for non-behaviour components: the component's object became part of an active
  // hierarchy for the first time (after this the component counts as awake), and it is being destroyed.
  virtual void InternalAwake() {}
  virtual void InternalOnDestroy() {}
  bool awoken() const { return awoken_; }

 private:
  friend class GameObject;
  friend class Transform;
  GameObject* game_object_ = nullptr;
  bool awoken_ = false;
  // Kept by Transform: whether this component listens to transform callbacks (not copied).
  TransformCallbacks* transform_callbacks_ = nullptr;
  bool transform_callbacks_known_ = false;
};

// The registry of component types by name, for content files and scripts: AddComponent("TypeName").
//
//   ComponentRegistry::Register<MyBehaviour>("MyBehaviour");   // once, at start-up
//
// Registering a name twice replaces the earlier entry (logged as a warning). Lookups of unknown names
// return null / false; the callers log.
class ComponentRegistry {
 public:
  struct Entry {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::shared_ptr<Component>()> create;                // null for abstract types
    std::function<std::shared_ptr<Component>(const Component&)> copy;  // null when not copyable
    std::function<bool(const Component*)> is;                          // the object is this type or derived
  };

  template <class T>
  static void Register(std::string name) {
    static_assert(std::is_base_of_v<Component, T>);
    Entry e;
    e.name = std::move(name);
    e.type = typeid(T);
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
      e.create = [] { return std::static_pointer_cast<Component>(std::make_shared<T>()); };
    }
    if constexpr (!std::is_abstract_v<T> && std::is_copy_constructible_v<T>) {
      e.copy = [](const Component& c) {
        return std::static_pointer_cast<Component>(std::make_shared<T>(static_cast<const T&>(c)));
      };
    }
    e.is = [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; };
    Add(std::move(e));
  }

  static const Entry* Find(std::string_view name);
  static const Entry* Find(std::type_index type);
  static bool Contains(std::string_view name) { return Find(name) != nullptr; }
  // Registered names in registration order.
  static std::vector<std::string> Names();

 private:
  static void Add(Entry e);
};

}  // namespace engine
