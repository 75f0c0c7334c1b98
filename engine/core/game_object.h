// GameObject: a named node of a scene: a Transform (always present, always first), other components, tag,
// layer and active flag.
//
//   GameObject* go = GameObject::Create("Loading");             // root of the active scene
//   GameObject* child = GameObject::Create("SafeArea", go->transform());
//   auto* b = go->AddComponent<MyBehaviour>();
//   GameObject* nn = go->transform()->Find("SafeArea/NoNetwork") ...
//
// Ownership: see object.h. Roots belong to their scene, children to their parent's Transform, components to
// their GameObject. Create returns a raw pointer that stays valid until the object is destroyed.
//
// Activation: activeInHierarchy = activeSelf of the object and all its parents, and the object's scene is
// loaded. Objects built into a scene that is still loading stay dormant (no Awake) until the scene is
// activated. To configure components before they wake, create the root inactive (Create(name, parent,
// false)), fill it in, then SetActive(true).
//
// Instantiate (Object::Instantiate) copies name, tag, layer, active flags, the Transform's local pose (and a
// RectTransform's layout fields) and the copyable components (component.h) of the whole hierarchy, with
// fresh instance ids; the top copy is named "<name>(Clone)". Without a parent the copy becomes a root at the
// original's world position and rotation; under a parent it keeps the original's local pose (or its world
// pose with worldPositionStays). OnCloned runs on every copied component (parents first), then the copies
// wake if the copy is active in the hierarchy.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {

class Transform;
class Scene;
namespace detail {
struct Loop;
}

class GameObject final : public Object {
 public:
  // Creates an object in the scene that takes new objects (the active scene, or the scene being built by a
  // scene source), or as the last child of `parent`.
  static GameObject* Create(std::string name = "New Game Object", Transform* parent = nullptr,
                            bool active = true);
  // Creates a root object directly in `scene` (ignored and logged when the scene is not valid).
  static GameObject* CreateInScene(std::string name, const Scene& scene, bool active = true);

  // Not for direct use: construct through Create (the constructor is public for make_shared).
  explicit GameObject(std::string name);
  ~GameObject() override;

  Transform* transform() const { return transform_; }
  // Counts the times any object's transform() changed after its creation (a RectTransform replacing the
  // Transform, the object's destruction): a transform() kept aside is still right while this is unchanged.
  static uint64_t TransformEpoch() { return transform_epoch_; }
  void SetName(std::string name) override;
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  // Layers are 0..31; other values are refused and logged.
  void SetLayer(int layer);

  bool activeSelf() const { return active_self_; }
  bool activeInHierarchy() const { return active_in_hierarchy_; }
  // Activation runs Awake/OnEnable (or OnDisable) on the components of every object whose
  // activeInHierarchy changes, parents before children.
  void SetActive(bool active);

  // The scene this object belongs to (that of its root).
  Scene scene() const;

  // --- components ---
  template <class T>
  T* AddComponent() {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_shared<T>();
    T* raw = c.get();
    return AttachComponent(std::move(c)) ? raw : nullptr;
  }
  // By registered type name; null (logged) for an unknown or abstract type.
  Component* AddComponent(std::string_view typeName);
  // Attaches an existing, unattached component (for factories that create components themselves).
  Component* AddComponent(std::shared_ptr<Component> component);

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
    }
    return out;
  }
  // Depth-first, this object first; inactive objects are skipped unless includeInactive.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    T* found = nullptr;
    VisitHierarchy(includeInactive, [&](const GameObject* go) {
      found = go->GetComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    VisitHierarchy(includeInactive, [&](const GameObject* go) {
      for (T* t : go->GetComponents<T>()) out.push_back(t);
      return true;
    });
    return out;
  }
  // This object first, then up the parents; inactive ones skipped unless includeInactive.
  template <class T>
  T* GetComponentInParent(bool includeInactive = false) const {
    for (const GameObject* go = this; go; go = go->ParentObject()) {
      if (!includeInactive && !go->activeInHierarchy()) continue;
      if (T* t = go->GetComponent<T>()) return t;
    }
    return nullptr;
  }
  // By registered type name (also finds subtypes of that type); null for unknown names or none present.
  Component* GetComponent(std::string_view typeName) const;
  std::vector<Component*> GetComponents(std::string_view typeName) const;
  Component* GetComponentInChildren(std::string_view typeName, bool includeInactive = false) const;
  Component* GetComponentInParent(std::string_view typeName, bool includeInactive = false) const;
  // All live components, the Transform first.
  std::vector<Component*> GetAllComponents() const;
  // How many components are attached, those being destroyed included (no walk: for callers that choose how
  // to look them up).
  size_t componentCount() const { return components_.size(); }
  // Calls f(Component*) on each live component in order, without copying the list: for hot lookups whose
  // f adds or removes no component (take GetAllComponents' snapshot for those that may). From index `first`
  // on: the components added since a walk that saw `first` of them.
  template <class F>
  void ForEachComponent(F&& f, size_t first = 0) const {
    for (size_t i = first; i < components_.size(); ++i) {  // by index: a stray addition can't invalidate it
      Component* c = components_[i].get();
      if (!c->IsDestroyed()) f(c);
    }
  }

  // What a higher layer keeps derived from this object's component list (the interface's per-kind lists of a
  // crowded object). It is dropped whenever the list changes other than by an addition at its end (a
  // component removed, the Transform replaced, the object destroyed), and goes with the object; its keeper
  // reads the additions past what it saw. Nothing else drops it. Main thread only.
  struct Derived {
    virtual ~Derived() = default;
  };
  Derived* derived() const { return derived_.get(); }
  void SetDerived(std::unique_ptr<Derived> d) const { derived_ = std::move(d); }

  // --- finding ---
  // An active object by name, or by slash path from a root ("Loading/SafeArea/NoNetwork"), in every loaded
  // scene (DontDestroyOnLoad included). Null when none.
  static GameObject* Find(std::string_view nameOrPath);
  // Active objects with the tag; null / empty when none.
  static GameObject* FindWithTag(std::string_view tag);
  static GameObject* FindGameObjectWithTag(std::string_view tag) { return FindWithTag(tag); }
  static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

  // Moves the object's root into the DontDestroyOnLoad scene, so single scene loads keep it.
  static void DontDestroyOnLoad(GameObject* go);

  // Changes whenever any object gains or loses a child or a component, has its children reordered or its
  // active flag set, and with every destruction (Object::DestroyEpoch): a pass that keeps what it read of
  // a tree may reuse it while this stays the same.
  static uint64_t HierarchyEpoch() {
    return hierarchy_epoch_.load(std::memory_order_relaxed) + DestroyEpoch();
  }

 protected:
  void DestroyNow() override;

 private:
  friend class Object;
  friend class Transform;
  friend class RectTransform;
  friend class SceneManager;
  friend class Component;
  friend struct detail::Loop;

  bool AttachComponent(std::shared_ptr<Component> c);
  void DetachComponent(Component* c);  // removes from the list (already destroyed)
  GameObject* ParentObject() const;
  template <class F>
  void VisitHierarchy(bool includeInactive, F&& f) const;
  bool VisitHierarchyImpl(bool includeInactive, const std::function<bool(const GameObject*)>& f) const;
  // Re-evaluates activeInHierarchy for this object and its children and runs the callbacks.
  void UpdateActiveInHierarchy();
  bool ComputeActiveInHierarchy() const;
  void ReplaceTransform(std::shared_ptr<Transform> t);
  void TearDown();
  static std::shared_ptr<GameObject> CloneHierarchy(const GameObject& src, CloneMap& map);
  static void NoteHierarchyChanged() { hierarchy_epoch_.fetch_add(1, std::memory_order_relaxed); }
  static inline std::atomic<uint64_t> hierarchy_epoch_{0};  // objects may be made on loader threads

  std::vector<std::shared_ptr<Component>> components_;
  mutable std::unique_ptr<Derived> derived_;
  Transform* transform_ = nullptr;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool active_self_ = true;
  bool active_in_hierarchy_ = false;
  bool destroying_ = false;
  int scene_handle_ = 0;  // meaningful for roots only
  static inline uint64_t transform_epoch_ = 0;  // main thread only
};

template <class F>
void GameObject::VisitHierarchy(bool includeInactive, F&& f) const {
  VisitHierarchyImpl(includeInactive, std::function<bool(const GameObject*)>(std::forward<F>(f)));
}

template <class T>
T* Component::GetComponent() const {
  return game_object_ ? game_object_->GetComponent<T>() : nullptr;
}

}  // namespace engine
