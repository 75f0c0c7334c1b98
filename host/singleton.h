#pragma once
// Singleton<T> and SingletonCanDestroy<T>: one registered instance per component type T.
//
//   class GameEntry : public Singleton<GameEntry> { ... };
//   if (GameEntry::CheckExist()) GameEntry::Instance()->...;
//
// When a T wakes: PreAwake() false -> nothing (neither registered nor checked). A live instance
// already registered -> this one is a duplicate: it disables itself (stays on its object, gets no
// more per-frame calls), logs "<local time>\t单件已存在！<its type> / <T> / <object name>" as an
// error (the line's context, engine::Debug::context(), is the duplicate's object) and stops. Otherwise it becomes Instance(), and DoAwake() runs. Singleton<T> also keeps its
// object across scene loads; SingletonCanDestroy<T> ends with its scene.
// When any T is destroyed: DoDestroy() runs first (duplicates too), then Instance() is cleared if it
// was this one, so the next T that wakes registers itself.
//
// Main thread only (wake and destroy callbacks); Instance() needs no lock. The local time is written
// "yyyy/M/d H:mm:ss".
#include <string>
#include <typeindex>

#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"

namespace singleton_detail {
// The registered component name of a type, else its C++ name.
std::string TypeName(std::type_index type);
void LogDuplicate(const engine::Component& duplicate, std::type_index singleton_type);
void LogMissing(std::type_index singleton_type);
}  // namespace singleton_detail

template <class T>
class Singleton : public engine::Behaviour {
 public:
  // The registered instance, or null.
  static T* Instance() { return instance_; }
  // True when a live instance is registered; otherwise logs "<local time>\t找不到！<T>" and false.
  static bool CheckExist() {
    if (instance_ && !instance_->IsDestroyed()) return true;
    singleton_detail::LogMissing(typeid(T));
    return false;
  }

  // Deriving components that override the wake handler call this one to register.
  void Awake() override {
    if (!PreAwake()) return;
    if (instance_ && !instance_->IsDestroyed()) {
      SetEnabled(false);
      singleton_detail::LogDuplicate(*this, typeid(T));
      return;
    }
    instance_ = static_cast<T*>(this);
    engine::GameObject::DontDestroyOnLoad(gameObject());
    DoAwake();
  }
  void OnDisable() override {}
  void OnDestroy() final {
    DoDestroy();
    if (instance_ == static_cast<T*>(this)) instance_ = nullptr;
  }

  virtual bool PreAwake() { return true; }
  virtual void DoAwake() {}
  virtual void DoDestroy() {}

 protected:
  Singleton() = default;

 private:
  static inline T* instance_ = nullptr;
};

template <class T>
class SingletonCanDestroy : public engine::Behaviour {
 public:
  static T* Instance() { return instance_; }
  static bool CheckExist() {
    if (instance_ && !instance_->IsDestroyed()) return true;
    singleton_detail::LogMissing(typeid(T));
    return false;
  }

  virtual bool PreAwake() { return true; }
  virtual void DoAwake() {}
  virtual void DoDestroy() {}

 protected:
  SingletonCanDestroy() = default;

 private:
  void Awake() final {
    if (!PreAwake()) return;
    if (instance_ && !instance_->IsDestroyed()) {
      SetEnabled(false);
      singleton_detail::LogDuplicate(*this, typeid(T));
      return;
    }
    instance_ = static_cast<T*>(this);
    DoAwake();
  }
  void OnDisable() final {}
  void OnDestroy() final {
    DoDestroy();
    if (instance_ == static_cast<T*>(this)) instance_ = nullptr;
  }

  static inline T* instance_ = nullptr;
};
