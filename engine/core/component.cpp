/*
 * Gives components the name, tag and transform of their GameObject, and keeps the table of
 * registered types used to name and copy them. Two indexes, by name and by C++ type, lead into one
 * entries vector. Clone and TypeName look up the object's dynamic type, so a derived class needs
 * its own registration.
 */
#include "engine/core/component.h"

#include <map>
#include <typeinfo>

#include "engine/core/debug.h"
#include "engine/core/detail/engine_state.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/core/transform.h"

namespace engine {

// Only the Object part is copied: owner, awake state and transform callback cache keep their
// defaults, so a copy starts unattached and not awake.
Component::Component(const Component& other) : Object(other) {}
Component::~Component() = default;

Transform* Component::transform() const {
  return game_object_ ? game_object_->transform() : nullptr;
}

const std::string& Component::tag() const {
  static const std::string untagged = "Untagged";
  return game_object_ ? game_object_->tag() : untagged;
}

bool Component::CompareTag(std::string_view t) const {
  return tag() == t;
}

void Component::SetName(std::string name) {
  if (game_object_) {
    game_object_->SetName(std::move(name));
  } else {
    Object::SetName(std::move(name));
  }
}

std::string Component::TypeName() const {
  if (const auto* e = ComponentRegistry::Find(std::type_index(typeid(*this)))) return e->name;
  return typeid(*this).name();
}

std::shared_ptr<Component> Component::Clone() const {
  if (const auto* e = ComponentRegistry::Find(std::type_index(typeid(*this))); e && e->copy)
    return e->copy(*this);
  return nullptr;
}

void Component::DestroyNow() {
  if (IsDestroyed()) return;
  // Runs first, while game_object_ is still set and the component isn't yet marked destroyed, so
  // OnDestroy can still reach its object.
  InternalOnDestroy();
  MarkDestroyed();
  if (game_object_) game_object_->DetachComponent(this);
  game_object_ = nullptr;
}

namespace {
struct Registry {
  std::vector<ComponentRegistry::Entry> entries;
  std::map<std::string, size_t, std::less<>> by_name;
  std::map<std::type_index, size_t> by_type;
};
Registry& Reg() {
  static Registry r;
  return r;
}
void EnsureBuiltins() {
  static bool done = false;
  if (done) return;
  // Set before registering, because Register ends in Add, which calls EnsureBuiltins again and
  // would otherwise recurse without end.
  done = true;
  ComponentRegistry::Register<Transform>("Transform");
  ComponentRegistry::Register<RectTransform>("RectTransform");
}
}  // namespace

void ComponentRegistry::Add(Entry e) {
  EnsureBuiltins();
  auto& r = Reg();
  if (auto it = r.by_name.find(e.name); it != r.by_name.end()) {
    Debug::LogWarning("ComponentRegistry.Register: '" + e.name +
                      "' registered again; the new type replaces it");
    r.by_type[e.type] = it->second;
    r.entries[it->second] = std::move(e);
    return;
  }
  const size_t index = r.entries.size();
  r.by_name.emplace(e.name, index);
  r.by_type[e.type] = index;
  r.entries.push_back(std::move(e));
}

const ComponentRegistry::Entry* ComponentRegistry::Find(std::string_view name) {
  EnsureBuiltins();
  auto& r = Reg();
  auto it = r.by_name.find(name);
  // Points into the entries vector, so it holds only until a later registration.
  return it == r.by_name.end() ? nullptr : &r.entries[it->second];
}

const ComponentRegistry::Entry* ComponentRegistry::Find(std::type_index type) {
  EnsureBuiltins();
  auto& r = Reg();
  auto it = r.by_type.find(type);
  if (it == r.by_type.end()) return nullptr;
  const auto& e = r.entries[it->second];
  // Registering one name for X and then for Y leaves X's index on the slot that now holds Y; this
  // test makes X count as unregistered.
  return e.type == type ? &e : nullptr;
}

std::vector<std::string> ComponentRegistry::Names() {
  EnsureBuiltins();
  std::vector<std::string> out;
  for (const auto& e : Reg().entries) out.push_back(e.name);
  return out;
}

}  // namespace engine
