// What a clip can animate, and how component types take part: animated float fields, the hook that runs
// once the animated values are written, and the handlers that receive clip events by name.
//
// A clip curve is bound by (path from the animator's object, type, property):
//   "Transform"   localPosition.x/.y/.z, localRotation.x/.y/.z/.w (a quaternion, normalised after
//                 blending), localScale.x/.y/.z
//   "GameObject"  m_IsActive (on above 0.5)
//   a registered Behaviour type   m_Enabled (on above 0.5)
//   a type declared here          its declared float fields
// Curves whose path or property finds nothing are ignored. The values an object has when it is first
// bound are its rest pose: weight left over in a mixer, and properties an input does not animate, take
// the rest pose; only properties that some clip of the evaluation animates are written. A value that is
// not finite is never written.
//
// Declaring animated fields of a component type (once, at start-up, by the type's registration entry):
//
//   AnimatedFields::Register<GameLoopSpace>("GameLoopSpace")
//       .Float("m_offset.x", [](GameLoopSpace& c) { return c.offset().x; },
//              [](GameLoopSpace& c, float v) { auto o = c.offset(); o.x = v; c.SetOffset(o); })
//       .OnApplied([](GameLoopSpace& c) { c.OnDidApplyAnimationProperties(); });
//
// The applied hook runs once per evaluation on each component whose declared fields were written.
//
// Clip events: an event whose function name is F reaches every component of the animator's object that
// has a handler registered for F (in component order, then registration order):
//
//   AnimationEventHandlers::Register<GameUnitController>("OnCustomAnimEvent",
//       [](GameUnitController& c, const AnimationEvent& e) { c.OnCustomAnimEvent(e); });
//
// The event carries its clip and weight (animatorClipInfo) and the state record (animatorStateInfo). An
// event no handler takes is dropped silently (a clip may well carry events for another kind of object).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/animation/animation_clip.h"
#include "engine/core/component.h"

namespace engine {

class AnimatedFields {
 public:
  struct FloatField {
    std::string property;
    std::function<float(Component&)> get;
    std::function<void(Component&, float)> set;
  };
  struct TypeEntry {
    std::string type;
    std::function<bool(const Component*)> is;
    std::vector<FloatField> fields;
    std::function<void(Component&)> applied;
  };

  template <class T>
  class Builder {
   public:
    explicit Builder(TypeEntry* e) : e_(e) {}
    Builder& Float(std::string property, std::function<float(T&)> get, std::function<void(T&, float)> set) {
      e_->fields.push_back({std::move(property), [get](Component& c) { return get(static_cast<T&>(c)); },
                            [set](Component& c, float v) { set(static_cast<T&>(c), v); }});
      return *this;
    }
    Builder& OnApplied(std::function<void(T&)> hook) {
      e_->applied = [hook](Component& c) { hook(static_cast<T&>(c)); };
      return *this;
    }

   private:
    TypeEntry* e_;
  };

  // Starts (or replaces) the declaration of a type, by the name its curves use.
  template <class T>
  static Builder<T> Register(std::string type) {
    static_assert(std::is_base_of_v<Component, T>);
    TypeEntry* e = Add(std::move(type), [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; });
    return Builder<T>(e);
  }
  static const TypeEntry* Find(std::string_view type);

  // What curves on `type` can animate, by property name, as the rules above bind them: Transform's and
  // GameObject's own; for a registered component type m_Enabled when it is a Behaviour (or abstract, as
  // it may stand for one), then its declared fields. Empty for a type that animates nothing. `known`,
  // when given, says whether `type` names a component type at all. For build-time checks and the docs.
  static std::vector<std::string> Properties(std::string_view type, bool* known = nullptr);
  // The types with declared fields, in the order they were first declared.
  static std::vector<std::string> DeclaredTypes();

 private:
  static TypeEntry* Add(std::string type, std::function<bool(const Component*)> is);
};

class AnimationEventHandlers {
 public:
  using Handler = std::function<void(Component&, const AnimationEvent&)>;
  struct Entry {
    std::string function;
    std::function<bool(const Component*)> is;
    Handler handle;
  };

  template <class T>
  static void Register(std::string function, std::function<void(T&, const AnimationEvent&)> handler) {
    static_assert(std::is_base_of_v<Component, T>);
    Add({std::move(function), [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; },
         [handler](Component& c, const AnimationEvent& e) { handler(static_cast<T&>(c), e); }});
  }
  // Runs the handlers of every component of `target` for e.functionName; returns how many ran.
  static int Dispatch(GameObject& target, const AnimationEvent& e);

 private:
  static void Add(Entry e);
};

}  // namespace engine
