// Object: the base of everything the engine owns and the scripts can hold: game objects, components and
// assets (textures, materials, meshes, ...).
//
// Identity: every Object gets an instance id unique in the process (positive, increasing, never reused),
// also when it is a copy made by Instantiate.
//
// Ownership (the one rule to remember):
//   - Objects are always held by std::shared_ptr (they are created with std::make_shared; the factories
//     GameObject::Create, GameObject::AddComponent and Object::Instantiate do that for you).
//   - A loaded scene owns its root GameObjects; a Transform owns its children's GameObjects; a GameObject
//     owns its components. Assets are owned by whoever holds a shared_ptr to them (bundles, materials...).
//   - Everyone else holds a Ref<T>: a weak handle that reads as empty once the object is destroyed, even if
//     some shared_ptr still keeps the memory alive. The Lua binding keeps Ref<T> in its userdata.
//   - Raw pointers returned by the API (GameObject*, T* from GetComponent) are valid until the object is
//     destroyed; do not keep them across frames, keep a Ref<T>.
//
// Destruction: Object::Destroy(obj, delay) marks it for destruction at the end of the frame in which its
// delay (scaled seconds) has run out; until then it stays fully alive. Object::DestroyImmediate(obj) does it
// now: callbacks (OnDisable, OnDestroy) run, the object is detached from its owner, IsDestroyed() turns true
// and every Ref<T> to it reads empty. Destroying twice, or a null object, does nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

class GameObject;
namespace detail {
struct Loop;
}

class Object : public std::enable_shared_from_this<Object> {
 public:
  Object();
  explicit Object(std::string name);
  // A copy is a new object: fresh instance id, same name, not destroyed.
  Object(const Object& other);
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  int GetInstanceID() const { return instance_id_; }
  const std::string& name() const { return name_; }
  virtual void SetName(std::string name) { name_ = std::move(name); }

  // True once the object was destroyed (DestroyImmediate or a deferred Destroy that came due).
  bool IsDestroyed() const { return destroyed_; }

  // Counts every destruction and every object freed since start-up. An object checked alive stays alive
  // until this changes, so a per-frame pass over many weak references can skip the checks in between.
  static uint64_t DestroyEpoch() { return destroy_epoch_.load(std::memory_order_relaxed); }

  // Deferred destruction: at the end of the frame, once `delay` seconds of scaled time have passed.
  // Destroying a Transform is refused (destroy its GameObject). Null is ignored.
  static void Destroy(Object* obj, float delay = 0.0f);
  // Destruction now. Do not call it on an object whose callback is running higher up the stack unless you
  // no longer touch that object afterwards.
  static void DestroyImmediate(Object* obj);

  // Deep copy of a GameObject hierarchy (see GameObject.h for what is copied) or of a copyable asset. The
  // copy of a GameObject becomes a root of the active scene, or a child of `parent` when given. Returns
  // null (and logs) when the object can't be copied.
  static std::shared_ptr<Object> Instantiate(const Object* original);
  static GameObject* Instantiate(const GameObject* original, class Transform* parent = nullptr,
                                 bool worldPositionStays = false);

 protected:
  // The work of destruction, run once; subclasses release what they hold and call the base last.
  virtual void DestroyNow();
  // Copy of this object for Instantiate; the default refuses (null). GameObject is handled separately.
  virtual std::shared_ptr<Object> CloneObject() const { return nullptr; }

  void MarkDestroyed() {
    destroyed_ = true;
    destroy_epoch_.fetch_add(1, std::memory_order_relaxed);
  }
  bool destroy_pending_ = false;  // a deferred Destroy is queued
  friend class FrameLoop;
  friend struct detail::Loop;
  friend class GameObject;
  friend class Component;

 private:
  static int NextInstanceID();
  static inline std::atomic<uint64_t> destroy_epoch_{1};  // objects may be freed on loader threads
  int instance_id_;
  std::string name_;
  bool destroyed_ = false;
};

// Weak handle to an engine object: empty after destruction, never dangling.
//
//   Ref<GameObject> loading = go;          // from a raw pointer of a shared_ptr-owned object
//   if (GameObject* g = loading.Get()) g->SetActive(true);
//
// Get() gives the raw pointer for the current call; Lock() also keeps the memory alive while you hold it
// (the binding layer locks for the duration of one call). A Ref made from an object that is not owned by a
// shared_ptr is empty.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* obj) {  // NOLINT: implicit on purpose, handles are taken from raw pointers everywhere
    if (obj) {
      std::weak_ptr<Object> w = static_cast<Object*>(obj)->weak_from_this();
      if (auto s = w.lock()) {
        ptr_ = std::shared_ptr<T>(s, obj);
        id_ = obj->GetInstanceID();
      }
    }
  }
  Ref(const std::shared_ptr<T>& obj) : ptr_(obj), id_(obj ? obj->GetInstanceID() : 0) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(other.Get()) {}

  T* Get() const {
    auto s = ptr_.lock();
    return (s && !s->IsDestroyed()) ? s.get() : nullptr;
  }
  std::shared_ptr<T> Lock() const {
    auto s = ptr_.lock();
    return (s && !s->IsDestroyed()) ? s : nullptr;
  }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  // The id the handle was made for (kept after destruction, 0 for an empty handle).
  int instanceID() const { return id_; }
  void Reset() {
    ptr_.reset();
    id_ = 0;
  }
  // Handles compare by the object they were made for, destroyed or not.
  friend bool operator==(const Ref& a, const Ref& b) { return a.id_ == b.id_; }
  friend bool operator==(const Ref& a, std::nullptr_t) { return !a; }

 private:
  std::weak_ptr<T> ptr_;
  int id_ = 0;
};

// Casts a Ref to a derived type; empty when the object is not a T.
template <class T, class U>
Ref<T> RefCast(const Ref<U>& ref) {
  return Ref<T>(dynamic_cast<T*>(ref.Get()));
}

// Maps each original object of an Instantiate to its copy, so copied components can point at the copied
// objects instead of the originals (see Component::OnCloned).
class CloneMap {
 public:
  void Add(const Object* original, Object* copy) { map_[original] = copy; }
  // The copy of `original`, or `original` itself when it was not part of the copied hierarchy.
  template <class T>
  T* Remap(T* original) const {
    if (!original) return nullptr;
    auto it = map_.find(original);
    return it == map_.end() ? original : dynamic_cast<T*>(it->second);
  }
  template <class T>
  Ref<T> Remap(const Ref<T>& original) const {
    return Ref<T>(Remap(original.Get()));
  }
  const std::unordered_map<const Object*, Object*>& entries() const { return map_; }

 private:
  std::unordered_map<const Object*, Object*> map_;
};

}  // namespace engine
