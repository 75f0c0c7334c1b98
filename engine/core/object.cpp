/*
 * Hands out instance ids and carries out the destroying and copying of objects. Destroy leaves the
 * object alive and queues a weak handle with a due time in the engine state; when it can't do
 * that, it may fall back to DestroyImmediate. DestroyImmediate first passes a shared_ptr to
 * detail::Bury, then runs the virtual DestroyNow, which sets the flag that later calls check.
 */
#include "engine/core/object.h"

#include <atomic>
#include <new>

#include "engine/core/debug.h"
#include "engine/core/detail/engine_state.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine {

int Object::NextInstanceID() {
  // Atomic, so threads creating objects at once get different ids. The first id is 1, because 0 is
  // what an empty Ref reports.
  static std::atomic<int> next{0};
  return ++next;
}

Object::Object() : instance_id_(NextInstanceID()) {}
Object::Object(std::string name) : instance_id_(NextInstanceID()), name_(std::move(name)) {}
// Neither destroyed_ nor destroy_pending_ is copied, so a copy of an object waiting for
// destruction starts alive and unqueued.
Object::Object(const Object& other)
    : std::enable_shared_from_this<Object>(), instance_id_(NextInstanceID()), name_(other.name_) {}
Object::~Object() { destroy_epoch_.fetch_add(1, std::memory_order_relaxed); }

void Object::DestroyNow() {
  MarkDestroyed();
}

void Object::Destroy(Object* obj, float delay) {
  if (!obj || obj->destroyed_) return;
  if (dynamic_cast<Transform*>(obj)) {
    Debug::LogError("Object.Destroy: a Transform can't be destroyed; destroy its GameObject instead (" +
                    obj->name() + ")");
    return;
  }
  auto weak = obj->weak_from_this();
  if (weak.expired()) {
    Debug::LogError("Object.Destroy: '" + obj->name() + "' is not owned by the engine; destroyed at once");
    DestroyImmediate(obj);
    return;
  }
  // A negative delay counts as zero: at time 12.5, a delay of 2 is due at 14.5 and a delay of -1
  // at 12.5.
  const double due = detail::State().time + (delay > 0 ? delay : 0);
  try {
    detail::State().deferred.push_back({weak, due});
  } catch (const std::bad_alloc&) {
    // Memory is full and freeing it must not fail: an object whose end cannot be queued ends now.
    if (delay > 0) throw;
    DestroyImmediate(obj);
    return;
  }
  // Reached only once the entry is in the queue, so a failed push leaves the flag unset.
  obj->destroy_pending_ = true;
}

void Object::DestroyImmediate(Object* obj) {
  if (!obj || obj->destroyed_) return;
  // A Transform is let through once it has no GameObject or its GameObject is already destroyed.
  if (auto* t = dynamic_cast<Transform*>(obj); t && t->gameObject() && !t->gameObject()->IsDestroyed()) {
    Debug::LogError(
        "Object.DestroyImmediate: a Transform can't be destroyed; destroy its GameObject instead (" +
        obj->name() + ")");
    return;
  }
  // Keep the memory until the frame ends: callers up the stack may still hold raw pointers.
  if (auto s = obj->weak_from_this().lock()) detail::Bury(s);
  obj->DestroyNow();
}

std::shared_ptr<Object> Object::Instantiate(const Object* original) {
  if (!original) {
    Debug::LogError("Object.Instantiate: the object to copy is null");
    return nullptr;
  }
  if (auto* go = dynamic_cast<const GameObject*>(original)) {
    GameObject* copy = Instantiate(go);
    return copy ? copy->shared_from_this() : nullptr;
  }
  if (original->IsDestroyed()) {
    Debug::LogError("Object.Instantiate: '" + original->name() + "' is destroyed");
    return nullptr;
  }
  auto copy = original->CloneObject();
  if (!copy) Debug::LogError("Object.Instantiate: '" + original->name() + "' can't be copied");
  return copy;
}

}  // namespace engine
