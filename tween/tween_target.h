// TweenTarget: the tween's reference to the engine object it animates.
//
// A weak reference: it never keeps the object alive and reads as gone once the object is destroyed. The
// alive test is two plain loads (the owner count and the object's destroyed flag), cheap enough for the
// update pass to make for every tween every frame. Empty by default (a missing target).
#pragma once

#include <memory>

#include "engine/core/object.h"

namespace Tweening {

class TweenTarget {
 public:
  TweenTarget() = default;
  TweenTarget(std::nullptr_t) {}
  // An object not owned by a shared_ptr gives an empty target.
  TweenTarget(engine::Object* obj) {  // NOLINT: implicit, targets are given as raw engine pointers
    if (obj) {
      weak_ = obj->weak_from_this();
      if (!weak_.expired()) raw_ = obj;
    }
  }
  template <class T>
  TweenTarget(const engine::Ref<T>& ref) : TweenTarget(static_cast<engine::Object*>(ref.Get())) {}

  // Set, not destroyed, and its memory still owned.
  bool IsAlive() const { return raw_ && !weak_.expired() && !raw_->IsDestroyed(); }
  // The object while alive, else nullptr.
  engine::Object* Get() const { return IsAlive() ? raw_ : nullptr; }
  template <class T>
  T* As() const {
    return dynamic_cast<T*>(Get());
  }
  // Whether a target was given at all (alive or not).
  bool IsSet() const { return raw_ != nullptr; }

 private:
  engine::Object* raw_ = nullptr;
  std::weak_ptr<engine::Object> weak_;
};

}  // namespace Tweening
