/*
 * Builds, wakes, searches, copies and destroys the object tree of a scene. A tree is held by
 * shared pointers running downwards: scene roots, then each Transform's child list, with plain
 * pointers leading back up. Creating, cloning and switching objects lead to
 * UpdateActiveInHierarchy, which compares a cached flag with the current state and runs the wake,
 * enable and disable callbacks. Those callbacks may change the tree again, so loops that run them
 * work on snapshots and recheck. Destruction first disables the tree, then runs OnDestroy, and
 * hands the remains to detail::Bury. Edits to the tree bump the hierarchy epoch, which tells
 * callers that cached walks are stale.
 */
#include "engine/core/game_object.h"

#include <algorithm>

#include "engine/core/behaviour.h"
#include "engine/core/debug.h"
#include "engine/core/detail/engine_state.h"
#include "engine/core/rect_transform.h"
#include "engine/core/scene_manager.h"
#include "engine/core/small_snapshot.h"
#include "engine/core/transform.h"

namespace engine {

GameObject::GameObject(std::string name) : Object(std::move(name)) {}
GameObject::~GameObject() = default;

// A destroyed parent doesn't fail the call: the error is logged and the object becomes a root. The
// object is linked to its parent or scene before its activity is computed, because that result
// depends on both.
GameObject* GameObject::Create(std::string name, Transform* parent, bool active) {
  if (parent && (parent->IsDestroyed() || !parent->gameObject())) {
    Debug::LogError("GameObject.Create: the parent of '" + name + "' is destroyed; created as a root");
    parent = nullptr;
  }
  auto go = std::make_shared<GameObject>(std::move(name));
  go->active_self_ = active;
  // The object isn't active in the hierarchy yet, so attaching the Transform runs no Awake; the
  // UpdateActiveInHierarchy call further down does that.
  go->AttachComponent(std::make_shared<Transform>());
  GameObject* raw = go.get();
  if (parent) {
    go->transform_->parent_ = parent;
    parent->children_.push_back(std::move(go));
    NoteHierarchyChanged();
    parent->MarkChanged();
  } else {
    const int handle = detail::CreationTargetScene();
    detail::SceneData* scene = detail::FindScene(handle);
    raw->scene_handle_ = handle;
    scene->roots.push_back(std::move(go));
  }
  raw->UpdateActiveInHierarchy();
  // Sent after the child's own activation, so under an active parent the listeners find a child
  // that has already run Awake.
  if (parent) parent->NotifyCallbacks(&TransformCallbacks::OnTransformChildrenChanged);
  return raw;
}

GameObject* GameObject::CreateInScene(std::string name, const Scene& scene, bool active) {
  if (!detail::FindScene(scene.handle())) {
    Debug::LogError("GameObject.CreateInScene: the scene for '" + name + "' is not valid");
    return nullptr;
  }
  // The handle stays on the stack for the whole of Create, including the Awake and OnEnable calls
  // that it triggers.
  detail::State().creation_target.push_back(scene.handle());
  GameObject* go = Create(std::move(name), nullptr, active);
  detail::State().creation_target.pop_back();
  return go;
}

void GameObject::SetLayer(int layer) {
  if (layer < 0 || layer > 31) {
    Debug::LogError("GameObject.SetLayer: layer " + std::to_string(layer) + " of '" + name() +
                    "' is outside 0..31");
    return;
  }
  layer_ = layer;
}

// Components carry a copy of their object's name, so a rename has to reach each of them. The
// qualified call sets the name directly and bypasses any override.
void GameObject::SetName(std::string name) {
  Object::SetName(name);
  for (auto& c : components_) c->Object::SetName(name);
}

// The own flag is set before the re-evaluation that reads it. Switching on a child of an inactive
// parent changes only this flag: the computed activity stays false and no callback runs until the
// parent wakes.
void GameObject::SetActive(bool active) {
  if (IsDestroyed() || active_self_ == active) return;
  active_self_ = active;
  NoteHierarchyChanged();
  UpdateActiveInHierarchy();
}

GameObject* GameObject::ParentObject() const {
  return transform_ && transform_->parent_ ? transform_->parent_->gameObject() : nullptr;
}

// Reads the parent's cached flag instead of walking to the root, so a parent must be updated
// before its children. An object under destruction counts as inactive, which is how DestroyNow
// gets the disable callbacks to run.
bool GameObject::ComputeActiveInHierarchy() const {
  if (!active_self_ || destroying_ || IsDestroyed()) return false;
  if (GameObject* p = ParentObject()) return p->active_in_hierarchy_;
  const detail::SceneData* scene = detail::FindScene(scene_handle_);
  return scene && scene->loaded;
}

void GameObject::UpdateActiveInHierarchy() {
  const bool now = ComputeActiveInHierarchy();
  if (now == active_in_hierarchy_) return;
  // Stored before any callback runs, so callbacks read the new state and a nested call that
  // computes the same result returns at once.
  active_in_hierarchy_ = now;
  // Parents before children; a callback that changes activity again wins (checked after each step).
  const SmallSnapshot<std::shared_ptr<Component>, 8> comps(components_);
  for (const auto& c : comps) {
    // A callback that flips the activity has already run a nested pass for the new state, so this
    // one must stop. With components T, X, Y, if X switches the object off while being enabled, Y
    // isn't woken here.
    if (active_in_hierarchy_ != now) return;
    // An earlier callback may have destroyed or detached this component; the snapshot only keeps
    // its memory alive.
    if (c->IsDestroyed() || c->game_object_ != this) continue;
    if (now && !c->awoken_) {
      // Set before the call, so an Awake that toggles the object's activity can't run Awake a
      // second time.
      c->awoken_ = true;
      c->InternalAwake();
    }
    if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
      b->RefreshEnabledState();
      // Also for a disabled behaviour: its routines end with the object's activity.
      if (!now) b->StopAllCoroutines();
    }
  }
  if (active_in_hierarchy_ != now || !transform_) return;
  // Children may be added, moved or destroyed by callbacks during the walk, so it runs over held
  // copies and skips a child that no longer belongs to this transform.
  const SmallSnapshot<std::shared_ptr<GameObject>, 16> children(transform_->children_);
  for (const auto& child : children) {
    if (!child->IsDestroyed() && child->transform_ && child->transform_->parent_ == transform_)
      child->UpdateActiveInHierarchy();
  }
}

// Only a root's handle is meaningful, so this climbs to the root first. A handle that no longer
// resolves gives a default Scene.
Scene GameObject::scene() const {
  const GameObject* go = this;
  while (GameObject* p = go->ParentObject()) go = p;
  return detail::FindScene(go->scene_handle_) ? Scene(go->scene_handle_) : Scene();
}

// The first Transform goes to the front of the list, a position ReplaceTransform relies on. A
// later one is accepted only when it is a rect transform taking over from a plain one. Other
// components go to the end and wake at once if the object is active; otherwise they stay dormant
// until it is activated.
bool GameObject::AttachComponent(std::shared_ptr<Component> c) {
  if (!c) return false;
  if (IsDestroyed() || destroying_) {
    Debug::LogError("GameObject.AddComponent: '" + name() + "' is destroyed");
    return false;
  }
  if (c->game_object_ || c->IsDestroyed()) {
    Debug::LogError("GameObject.AddComponent: the component is already attached or destroyed");
    return false;
  }
  if (auto t = std::dynamic_pointer_cast<Transform>(c)) {
    if (!transform_) {
      t->game_object_ = this;
      t->Object::SetName(name());
      transform_ = t.get();
      components_.insert(components_.begin(), std::move(t));
      // Inserting at the front shifts the other components, so what was derived from their
      // positions is dropped. The append below keeps it, since additions at the end leave earlier
      // positions valid.
      derived_.reset();
      NoteHierarchyChanged();
      return true;
    }
    if (t->IsRect() && !transform_->IsRect()) {
      ReplaceTransform(std::move(t));
      return true;
    }
    Debug::LogError("GameObject.AddComponent: '" + name() + "' already has a Transform");
    return false;
  }
  c->game_object_ = this;
  c->Object::SetName(name());
  // Copied rather than moved: the local pointer is used below and keeps the component alive even
  // if its Awake removes it.
  components_.push_back(c);
  NoteHierarchyChanged();
  if (active_in_hierarchy_) {
    c->awoken_ = true;
    c->InternalAwake();
    if (auto* b = dynamic_cast<Behaviour*>(c.get())) b->RefreshEnabledState();
  }
  return true;
}

// The new transform takes over parent, pose and children. The parent's child list needs no edit,
// because it holds GameObjects rather than transforms.
void GameObject::ReplaceTransform(std::shared_ptr<Transform> t) {
  Transform* old = transform_;
  NoteHierarchyChanged();
  t->game_object_ = this;
  t->Object::SetName(name());
  t->parent_ = old->parent_;
  t->local_rotation_ = old->local_rotation_;
  t->local_scale_ = old->local_scale_;
  t->StoreLocalPosition(old->localPosition());
  // Must come before the relinking loop: a child destroyed by DestroyNow can still sit in the list
  // with a null transform_, which that loop would dereference.
  old->DropDestroyedChildren();
  t->children_ = std::move(old->children_);
  old->children_.clear();
  for (auto& child : t->children_) child->transform_->parent_ = t.get();
  // Carries over whether Awake has run, so the replacement isn't woken again on the next
  // activation.
  t->awoken_ = old->awoken_;
  transform_ = t.get();
  ++transform_epoch_;
  // Holds the old transform beyond the overwriting of its slot, as it is still unlinked and marked
  // below.
  auto old_ptr = components_[0];
  components_[0] = std::move(t);
  derived_.reset();
  old->game_object_ = nullptr;
  old->parent_ = nullptr;
  old->MarkDestroyed();
  detail::Bury(std::move(old_ptr));
  transform_->MarkChanged();
}

Component* GameObject::AddComponent(std::string_view typeName) {
  const auto* e = ComponentRegistry::Find(typeName);
  if (!e || !e->create) {
    Debug::LogError("GameObject.AddComponent: unknown component type '" + std::string(typeName) + "' on '" +
                    name() + "'");
    return nullptr;
  }
  auto c = e->create();
  Component* raw = c.get();
  // The raw pointer was taken before the move and is returned only if the component was accepted;
  // a refused one is freed with its last owner.
  return AttachComponent(std::move(c)) ? raw : nullptr;
}

Component* GameObject::AddComponent(std::shared_ptr<Component> component) {
  Component* raw = component.get();
  return AttachComponent(std::move(component)) ? raw : nullptr;
}

void GameObject::DetachComponent(Component* c) {
  auto it = std::find_if(components_.begin(), components_.end(), [c](const auto& p) { return p.get() == c; });
  if (it == components_.end()) return;
  // Buried before the erase, so the list isn't the last owner when its entry goes.
  detail::Bury(*it);
  components_.erase(it);
  derived_.reset();
  NoteHierarchyChanged();
}

Component* GameObject::GetComponent(std::string_view typeName) const {
  const auto* e = ComponentRegistry::Find(typeName);
  if (!e) return nullptr;
  for (const auto& c : components_) {
    if (!c->IsDestroyed() && e->is(c.get())) return c.get();
  }
  return nullptr;
}

std::vector<Component*> GameObject::GetComponents(std::string_view typeName) const {
  std::vector<Component*> out;
  const auto* e = ComponentRegistry::Find(typeName);
  if (!e) return out;
  for (const auto& c : components_) {
    if (!c->IsDestroyed() && e->is(c.get())) out.push_back(c.get());
  }
  return out;
}

Component* GameObject::GetComponentInChildren(std::string_view typeName, bool includeInactive) const {
  Component* found = nullptr;
  VisitHierarchy(includeInactive, [&](const GameObject* go) {
    found = go->GetComponent(typeName);
    return found == nullptr;
  });
  return found;
}

Component* GameObject::GetComponentInParent(std::string_view typeName, bool includeInactive) const {
  for (const GameObject* go = this; go; go = go->ParentObject()) {
    // Skips the object but keeps climbing, since an inactive object can have an active parent. A
    // search from a switched-off button still finds a component on its active panel.
    if (!includeInactive && !go->activeInHierarchy()) continue;
    if (Component* c = go->GetComponent(typeName)) return c;
  }
  return nullptr;
}

std::vector<Component*> GameObject::GetAllComponents() const {
  std::vector<Component*> out;
  for (const auto& c : components_) {
    if (!c->IsDestroyed()) out.push_back(c.get());
  }
  return out;
}

// The result says whether to continue: false ends the whole walk, while true for a skipped object
// lets its siblings be visited. An inactive object hides its whole subtree. The child list is
// walked without a copy, so f must not add or remove children.
bool GameObject::VisitHierarchyImpl(bool includeInactive,
                                    const std::function<bool(const GameObject*)>& f) const {
  if (IsDestroyed()) return true;
  if (!includeInactive && !active_in_hierarchy_) return true;
  if (!f(this)) return false;
  if (!transform_) return true;
  for (const auto& child : transform_->children_) {
    if (!child->VisitHierarchyImpl(includeInactive, f)) return false;
  }
  return true;
}

namespace {
// Loaded scenes in order, then DontDestroyOnLoad.
std::vector<detail::SceneData*> SearchScenes() {
  auto& st = detail::State();
  std::vector<detail::SceneData*> out;
  for (int h : st.loaded_order) {
    if (auto* s = detail::FindScene(h); s && s->loaded) out.push_back(s);
  }
  if (auto* d = detail::FindScene(st.dont_destroy_scene)) out.push_back(d);
  return out;
}
}  // namespace

// A slash selects path lookup from the roots; a plain name is matched at any depth. "/A/B/C" loses
// its leading slash and splits into root "A" and rest "B/C", while "/A" leaves the rest empty and
// matches only a root. Inactive results are passed over.
GameObject* GameObject::Find(std::string_view nameOrPath) {
  if (nameOrPath.empty()) return nullptr;
  const bool rooted = nameOrPath.front() == '/';
  if (rooted) nameOrPath.remove_prefix(1);
  const auto slash = nameOrPath.find('/');
  if (slash != std::string_view::npos || rooted) {
    const std::string_view root_name = nameOrPath.substr(0, slash);
    const std::string_view rest =
        slash == std::string_view::npos ? std::string_view() : nameOrPath.substr(slash + 1);
    for (auto* s : SearchScenes()) {
      for (auto& root : s->roots) {
        // Several roots can share a name, so a root whose path fails or ends at an inactive object
        // doesn't end the search.
        if (root->IsDestroyed() || root->name() != root_name) continue;
        Transform* t = rest.empty() ? root->transform() : root->transform()->Find(rest);
        if (t && t->gameObject()->activeInHierarchy()) return t->gameObject();
      }
    }
    return nullptr;
  }
  GameObject* found = nullptr;
  for (auto* s : SearchScenes()) {
    for (auto& root : s->roots) {
      root->VisitHierarchy(false, [&](const GameObject* go) {
        if (go->name() == nameOrPath) found = const_cast<GameObject*>(go);
        return found == nullptr;
      });
      if (found) return found;
    }
  }
  return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  for (auto* s : SearchScenes()) {
    for (auto& root : s->roots) {
      root->VisitHierarchy(false, [&](const GameObject* go) {
        if (go->tag() == tag) out.push_back(const_cast<GameObject*>(go));
        // Continues after a match, unlike FindWithTag, so every active object with the tag is
        // collected.
        return true;
      });
    }
  }
  return out;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
  for (auto* s : SearchScenes()) {
    for (auto& root : s->roots) {
      GameObject* found = nullptr;
      root->VisitHierarchy(false, [&](const GameObject* go) {
        if (go->tag() == tag) found = const_cast<GameObject*>(go);
        return found == nullptr;
      });
      if (found) return found;
    }
  }
  return nullptr;
}

void GameObject::DontDestroyOnLoad(GameObject* go) {
  if (!go || go->IsDestroyed()) {
    Debug::LogError("GameObject.DontDestroyOnLoad: the object is null or destroyed");
    return;
  }
  // The whole tree moves, not just the given object: passing a child keeps its root and all its
  // siblings too.
  GameObject* root = go->transform()->root()->gameObject();
  SceneManager::MoveGameObjectToScene(root, SceneManager::dontDestroyOnLoadScene());
}

// This object is marked destroyed last, so its components and those of its children can still
// reach it from OnDestroy. The caller sets destroying_ beforehand, which makes AttachComponent
// refuse new components.
void GameObject::TearDown() {
  // OnDestroy for this object's components, then the children's (parents first, as activation).
  const SmallSnapshot<std::shared_ptr<Component>, 8> comps(components_);
  for (const auto& c : comps) {
    if (c->IsDestroyed() || c->game_object_ != this) continue;
    c->InternalOnDestroy();
  }
  if (transform_) {
    // A copy of the list, because OnDestroy callbacks may change the original. Children created
    // under this transform meanwhile are caught by the second loop below.
    auto children = transform_->children_;
    for (auto& child : children) {
      if (!child->IsDestroyed()) {
        child->destroying_ = true;
        child->TearDown();
      }
    }
  }
  // Mark everything, including what callbacks attached meanwhile, and let go of it.
  for (auto& c : components_) {
    c->MarkDestroyed();
    c->game_object_ = nullptr;
    detail::Bury(c);
  }
  if (transform_) {
    for (auto& child : transform_->children_) {
      if (!child->IsDestroyed()) {
        child->destroying_ = true;
        child->TearDown();
      }
      detail::Bury(child);
    }
    transform_->children_.clear();
  }
  components_.clear();
  derived_.reset();
  MarkDestroyed();
}

void GameObject::DestroyNow() {
  if (IsDestroyed() || destroying_) return;
  // Set first: it turns the computed activity false for the next call and makes a repeated
  // DestroyNow from a callback return at once.
  destroying_ = true;
  // OnDisable everywhere first (activeInHierarchy now reads false), then OnDestroy.
  UpdateActiveInHierarchy();
  // Keeps this object alive until the end, since compacting the sibling list below may release the
  // entry that owned it.
  std::shared_ptr<GameObject> self = std::static_pointer_cast<GameObject>(shared_from_this());
  Transform* t = transform_;
  // Read after the disable callbacks, so the parent is the one in effect when the tear-down
  // starts.
  Transform* parent = t ? t->parent_ : nullptr;
  // Held across the tear-down: with memory full the graveyard may not take the transform, which would
  // then die inside TearDown before its link to the parent is cut below.
  const std::shared_ptr<Object> keep_transform = t ? t->weak_from_this().lock() : nullptr;
  TearDown();
  // The entry stays in its sibling list, now destroyed; the list is compacted once enough are (O(N) for N).
  if (parent) {
    detail::NoteDestroyed(parent->children_, parent->dead_children_);
  } else if (auto* s = detail::FindScene(scene_handle_)) {
    detail::NoteDestroyed(s->roots, s->dead_roots);
  }
  if (t) t->parent_ = nullptr;
  transform_ = nullptr;
  ++transform_epoch_;
  detail::Bury(self);
}

// Links the parts directly instead of using AttachComponent, so no callback runs and the copy
// stays inactive. The map records each original with its copy, for OnCloned to use later.
std::shared_ptr<GameObject> GameObject::CloneHierarchy(const GameObject& src, CloneMap& map) {
  auto copy = std::make_shared<GameObject>(src.name());
  copy->tag_ = src.tag_;
  copy->layer_ = src.layer_;
  copy->active_self_ = src.active_self_;
  map.Add(&src, copy.get());
  for (const auto& c : src.components_) {
    if (c->IsDestroyed()) continue;
    std::shared_ptr<Component> cc;
    if (c.get() == src.transform_) {
      if (auto* rt = dynamic_cast<const RectTransform*>(c.get())) {
        cc = std::make_shared<RectTransform>(*rt);
      } else {
        cc = std::make_shared<Transform>(*src.transform_);
      }
    } else {
      cc = c->Clone();
      if (!cc) {
        // One component that can't be cloned doesn't fail the copy; it is left out with a warning.
        Debug::LogWarning("Object.Instantiate: component '" + c->TypeName() + "' of '" + src.name() +
                          "' can't be copied; left out");
        continue;
      }
    }
    map.Add(c.get(), cc.get());
    cc->game_object_ = copy.get();
    cc->Object::SetName(copy->name());
    // The Transform is first in the source list, so the first component copied is the one this
    // cast expects.
    if (!copy->transform_) copy->transform_ = static_cast<Transform*>(cc.get());
    copy->components_.push_back(std::move(cc));
  }
  for (const auto& child : src.transform_->children_) {
    if (child->IsDestroyed()) continue;
    auto cc = CloneHierarchy(*child, map);
    cc->transform_->parent_ = copy->transform_;
    copy->transform_->children_.push_back(std::move(cc));
  }
  return copy;
}

// Unlike Create, a destroyed parent makes this fail with null instead of producing a root.
GameObject* Object::Instantiate(const GameObject* original, Transform* parent, bool worldPositionStays) {
  if (!original || original->IsDestroyed() || original->destroying_) {
    Debug::LogError("Object.Instantiate: the GameObject to copy is null or destroyed");
    return nullptr;
  }
  if (parent && (parent->IsDestroyed() || !parent->gameObject())) {
    Debug::LogError("Object.Instantiate: the parent for the copy of '" + original->name() + "' is destroyed");
    return nullptr;
  }
  CloneMap map;
  std::shared_ptr<GameObject> copy = GameObject::CloneHierarchy(*original, map);
  copy->SetName(original->name() + "(Clone)");
  const Vector3 world_pos = original->transform()->position();
  const Quaternion world_rot = original->transform()->rotation();
  // The copy is detached (dormant) while references are fixed up, so nothing wakes half-built.
  std::function<void(GameObject*)> fix_up = [&](GameObject* go) {
    for (auto& c : go->components_) c->OnCloned(map);
    for (auto& child : go->transform_->children_) fix_up(child.get());
  };
  // Runs only once the whole tree is copied: a component in the first child may refer to an object
  // in the second, which isn't in the map any earlier.
  fix_up(copy.get());
  GameObject* raw = copy.get();
  Transform* t = raw->transform_;
  GameObject::NoteHierarchyChanged();
  if (parent) {
    t->parent_ = parent;
    parent->children_.push_back(std::move(copy));
    // Without this flag the copied local pose stands: a local position of (1, 0, 0) is now
    // measured from the new parent.
    if (worldPositionStays) t->SetPositionAndRotation(world_pos, world_rot);
  } else {
    const int handle = detail::CreationTargetScene();
    raw->scene_handle_ = handle;
    detail::FindScene(handle)->roots.push_back(std::move(copy));
    t->SetPositionAndRotation(world_pos, world_rot);
  }
  t->MarkChanged();
  // Comes last, so Awake and OnEnable see the final name, parent and pose.
  raw->UpdateActiveInHierarchy();
  return raw;
}

}  // namespace engine
