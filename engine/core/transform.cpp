/*
 * Stores a local pose per transform and works out world values by walking up parent_ on each call.
 * World setters convert their argument into the parent's space, store it as local values and then
 * call MarkChanged, which flags the whole subtree. Hierarchy edits move the owning shared_ptr
 * between a parent's children_ and the scene's root list, both reached through SiblingList.
 * Callbacks go out after the lists and poses are updated, because listeners may read or change the
 * hierarchy again.
 */
#include "engine/core/transform.h"

#include <algorithm>

#include "engine/core/debug.h"
#include "engine/core/detail/engine_state.h"
#include "engine/core/game_object.h"

namespace engine {

// Copies the local pose only: parent, children, change flag and version keep their defaults, so
// the copy is in no hierarchy until it is linked.
Transform::Transform(const Transform& other)
    : Component(other),
      local_position_(other.local_position_),
      local_rotation_(other.local_rotation_),
      local_scale_(other.local_scale_) {}

Transform::~Transform() = default;

void Transform::DestroyNow() {
  // Only as part of its GameObject (Object::Destroy refuses a lone Transform).
  Component::DestroyNow();
}

TransformCallbacks* Transform::CallbacksOf(Component* c) {
  // The separate flag lets a null result be remembered too, so a component that is no listener
  // costs one dynamic_cast, not one per notification.
  if (!c->transform_callbacks_known_) {
    c->transform_callbacks_ = dynamic_cast<TransformCallbacks*>(c);
    c->transform_callbacks_known_ = true;
  }
  return c->transform_callbacks_;
}

void Transform::NotifyCallbacks(void (TransformCallbacks::*f)()) {
  GameObject* go = gameObject();
  if (!go) return;
  // A callback may add or remove components: call through a snapshot of the listeners, skipping destroyed
  // ones. An object has few: they fit on the stack, so a notification allocates nothing.
  constexpr size_t kInline = 8;
  Component* listeners[kInline];
  size_t n = 0;
  bool more = false;
  go->ForEachComponent([&](Component* c) {
    if (!CallbacksOf(c)) return;
    if (n < kInline) listeners[n++] = c;
    else more = true;
  });
  // The first pass only collects, so with a ninth listener nothing has been called yet, and
  // starting over on the full component list calls nobody twice.
  if (more) {
    for (Component* c : go->GetAllComponents()) {
      if (c->IsDestroyed()) continue;
      if (auto* cb = CallbacksOf(c)) (cb->*f)();
    }
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    // Tested right before each call, since an earlier callback may have destroyed this listener.
    if (listeners[i]->IsDestroyed()) continue;
    (CallbacksOf(listeners[i])->*f)();
  }
}

namespace {
// Notifies an object before its descendants. The child count is read again on each turn because a
// callback may add or remove children.
void NotifyParentChangedTree(Transform* t) {
  t->NotifyCallbacks(&TransformCallbacks::OnTransformParentChanged);
  for (int i = 0; i < t->childCount(); ++i) {
    if (Transform* c = t->GetChild(i)) NotifyParentChangedTree(c);
  }
}
}  // namespace

// Descendants are marked as well, since their world poses are composed from this one. The epoch
// rises once per transform visited: a parent with two leaf children adds 3. The cost of a pose
// write therefore grows with the size of the subtree.
void Transform::MarkChanged() {
  has_changed_ = true;
  ++pose_version_;
  ++pose_epoch_;
  for (auto& child : children_) {
    if (child->transform_) child->transform_->MarkChanged();
  }
}

// --- hierarchy ---

void Transform::DropDestroyedChildren() const { detail::DropDestroyed(children_, dead_children_); }

std::vector<std::shared_ptr<GameObject>>& Transform::SiblingList() const {
  // Stands in when there is no object or scene. Callers edit the returned list only after finding
  // their object in it, so this one stays empty.
  static std::vector<std::shared_ptr<GameObject>> none;
  if (parent_) {
    parent_->DropDestroyedChildren();
    return parent_->children_;
  }
  GameObject* go = gameObject();
  if (!go) return none;
  detail::SceneData* s = detail::FindScene(go->scene_handle_);
  if (!s) return none;
  detail::DropDestroyed(s->roots, s->dead_roots);
  return s->roots;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  GameObject* go = gameObject();
  if (!go || IsDestroyed()) return;
  if (parent == parent_) return;
  if (parent && (parent->IsDestroyed() || !parent->gameObject())) {
    Debug::LogError("Transform.SetParent: the new parent of '" + name() + "' is destroyed");
    return;
  }
  // IsChildOf also counts the transform itself, so this covers parent == this. A cycle would make
  // the walks up parent_ in root() and the world getters endless.
  if (parent && parent->IsChildOf(this)) {
    Debug::LogError("Transform.SetParent: '" + parent->name() + "' is '" + name() +
                    "' or one of its children; a transform can't be its own ancestor");
    return;
  }
  Transform* old_parent = parent_;
  // The world pose is only kept when asked for: a reparenting that keeps the local values (pooled
  // objects moving between holders) needs no matrices.
  Vector3 world_pos, world_scale;
  Quaternion world_rot;
  // Has to be read before parent_ changes, because these getters go through the current parent.
  if (worldPositionStays) {
    world_pos = position();
    world_rot = rotation();
    world_scale = lossyScale();
  }
  const int old_scene = go->scene().handle();

  auto& list = SiblingList();
  auto it = std::find_if(list.begin(), list.end(), [go](const auto& p) { return p.get() == go; });
  if (it == list.end()) {
    Debug::LogError("Transform.SetParent: '" + name() + "' is not in its parent's list");
    return;
  }
  // Keeps the object alive between the two lists: erase drops the share that the old list held.
  std::shared_ptr<GameObject> self = *it;
  list.erase(it);
  GameObject::NoteHierarchyChanged();
  if (parent) {
    parent_ = parent;
    parent->children_.push_back(std::move(self));
  } else {
    parent_ = nullptr;
    detail::SceneData* s = detail::FindScene(old_scene);
    // The object's former scene may no longer be found; the new root then goes to the scene where
    // new objects are created.
    if (!s) s = detail::FindScene(detail::CreationTargetScene());
    go->scene_handle_ = s->handle;
    s->roots.push_back(std::move(self));
  }
  if (worldPositionStays) {
    // Runs after parent_ is switched, so the world values are converted into the new parent's
    // space.
    SetPositionAndRotation(world_pos, world_rot);
    if (parent) {
      const Vector3 ps = parent->lossyScale();
      // Undoes the parent's scale per axis: world scale 2 under a parent scale of 4 gives a local
      // 0.5. An axis where the parent's scale is 0 can't be undone and takes the world value.
      auto div = [](float a, float b) { return b == 0.0f ? a : a / b; };
      local_scale_ = Vector3(div(world_scale.x, ps.x), div(world_scale.y, ps.y), div(world_scale.z, ps.z));
    } else {
      local_scale_ = world_scale;
    }
  }
  // Needed even when the local pose is kept, as the new parent changes the world pose; it also
  // covers the scale written directly above.
  MarkChanged();
  go->UpdateActiveInHierarchy();
  NotifyParentChangedTree(this);
  if (old_parent && !old_parent->IsDestroyed()) old_parent->NotifyCallbacks(&TransformCallbacks::OnTransformChildrenChanged);
  // Reads parent_ again instead of using the argument, so if a callback has moved this transform
  // once more, its current parent is told.
  if (parent_) parent_->NotifyCallbacks(&TransformCallbacks::OnTransformChildrenChanged);
}

Transform* Transform::root() const {
  const Transform* t = this;
  while (t->parent_) t = t->parent_;
  return const_cast<Transform*>(t);
}

Transform* Transform::GetChild(int index) const {
  DropDestroyedChildren();
  if (index < 0 || index >= childCount()) {
    Debug::LogError("Transform.GetChild: index " + std::to_string(index) + " is out of range for '" + name() +
                    "' with " + std::to_string(childCount()) + " children");
    return nullptr;
  }
  return children_[static_cast<size_t>(index)]->transform_;
}

void Transform::GetChildren(std::vector<Transform*>* out) const {
  DropDestroyedChildren();
  out->clear();
  for (const auto& child : children_) out->push_back(child->transform_);
}

int Transform::GetSiblingIndex() const {
  const auto& list = SiblingList();
  GameObject* go = gameObject();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].get() == go) return static_cast<int>(i);
  }
  // Also the answer for an object without a sibling list, so 0 does not prove that it is the first
  // sibling.
  return 0;
}

void Transform::SetSiblingIndex(int index) {
  auto& list = SiblingList();
  GameObject* go = gameObject();
  auto it = std::find_if(list.begin(), list.end(), [go](const auto& p) { return p.get() == go; });
  if (it == list.end()) return;
  std::shared_ptr<GameObject> self = *it;
  list.erase(it);
  // Clamped after the removal, so the index is the final position. Moving A to 2 in A B C D leaves
  // B C D and gives B C A D; an index of 9 becomes 3, the end.
  const int clamped = std::clamp(index, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + clamped, std::move(self));
  GameObject::NoteHierarchyChanged();
  // Reordering roots notifies nobody, as they have no parent.
  if (parent_) parent_->NotifyCallbacks(&TransformCallbacks::OnTransformChildrenChanged);
}

void Transform::SetAsLastSibling() {
  // The size still counts this object and so lies one past the last index; the clamp in
  // SetSiblingIndex turns it into the end.
  SetSiblingIndex(static_cast<int>(SiblingList().size()));
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* t = this;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    // For "A/B" the first turn takes "A" and leaves "B"; the second finds no slash, takes the rest
    // and empties the path, which ends the loop.
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    // Skips empty parts, so "/A//B/" finds the same as "A/B".
    if (part.empty()) continue;
    const Transform* next = nullptr;
    for (const auto& child : t->children_) {
      // The list is not compacted here, hence the destroyed test. There is no backtracking: if two
      // children are named A and only the second has a B, "A/B" gives null.
      if (!child->IsDestroyed() && child->name() == part) {
        next = child->transform_;
        break;
      }
    }
    if (!next) return nullptr;
    t = next;
  }
  return const_cast<Transform*>(t);
}

bool Transform::IsChildOf(const Transform* parent) const {
  if (!parent) return false;
  for (const Transform* t = this; t; t = t->parent_) {
    if (t == parent) return true;
  }
  return false;
}

void Transform::DetachChildren() {
  // Works on a copy because SetParent erases each child from children_ during the loop.
  auto children = children_;
  for (auto& child : children) {
    if (child->transform_) child->transform_->SetParent(nullptr, true);
  }
}

// --- local pose ---

Vector3 Transform::localPosition() const {
  return ComputedLocalPosition();
}

void Transform::SetLocalPosition(const Vector3& p) {
  // Goes through the virtual store so that a RectTransform can turn the position into its layout
  // fields.
  StoreLocalPosition(p);
  MarkChanged();
}

void Transform::SetLocalRotation(const Quaternion& q) {
  local_rotation_ = Quaternion::Normalize(q);
  MarkChanged();
}

void Transform::SetLocalScale(const Vector3& s) {
  local_scale_ = s;
  MarkChanged();
}

void Transform::SetLocalPositionAndRotation(const Vector3& p, const Quaternion& q) {
  // Both parts are stored before a single MarkChanged, so the subtree is walked once.
  StoreLocalPosition(p);
  local_rotation_ = Quaternion::Normalize(q);
  MarkChanged();
}

// --- world pose ---

Matrix4x4 Transform::localToWorldMatrix() const {
  const Matrix4x4 local = Matrix4x4::TRS(localPosition(), local_rotation_, local_scale_);
  // With the parent's matrix on the left, a point passes through the local pose first and then up
  // the ancestors.
  return parent_ ? parent_->localToWorldMatrix() * local : local;
}

Matrix4x4 Transform::worldToLocalMatrix() const {
  return localToWorldMatrix().inverse();
}

Vector3 Transform::position() const {
  // The own rotation and scale don't affect the own position, so the parent's matrix is enough.
  // Under an unrotated parent at x = 10 with scale 2, a local x of 1 gives 12.
  return parent_ ? parent_->localToWorldMatrix().MultiplyPoint3x4(localPosition()) : localPosition();
}

void Transform::SetPosition(const Vector3& p) {
  StoreLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
  MarkChanged();
}

Quaternion Transform::rotation() const {
  return parent_ ? parent_->rotation() * local_rotation_ : local_rotation_;
}

void Transform::SetRotation(const Quaternion& q) {
  // World rotation is parent * local, so the local one is the parent's inverse * world.
  local_rotation_ = Quaternion::Normalize(parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q);
  MarkChanged();
}

void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
  // Each call marks the subtree, so poseVersion rises by 2 here.
  SetPosition(p);
  SetRotation(q);
}

Vector3 Transform::lossyScale() const {
  return parent_ ? Vector3::Scale(parent_->lossyScale(), local_scale_) : local_scale_;
}

void Transform::SetForward(const Vector3& direction) {
  // A zero vector has no direction to look along, so the rotation stays as it is.
  if (direction.sqrMagnitude() == 0.0f) return;
  SetRotation(Quaternion::LookRotation(direction));
}

// --- conversions ---

Vector3 Transform::TransformPoint(const Vector3& p) const {
  return localToWorldMatrix().MultiplyPoint3x4(p);
}
Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
  return worldToLocalMatrix().MultiplyPoint3x4(p);
}
Vector3 Transform::TransformDirection(const Vector3& d) const {
  return rotation() * d;
}
Vector3 Transform::InverseTransformDirection(const Vector3& d) const {
  return Quaternion::Inverse(rotation()) * d;
}
Vector3 Transform::TransformVector(const Vector3& v) const {
  return localToWorldMatrix().MultiplyVector(v);
}
Vector3 Transform::InverseTransformVector(const Vector3& v) const {
  return worldToLocalMatrix().MultiplyVector(v);
}

// --- motion ---

void Transform::Translate(const Vector3& translation, Space relativeTo) {
  // Only the rotation is applied to a Self translation: one unit along forward moves one world
  // unit, whatever the scale.
  SetPosition(position() + (relativeTo == Space::World ? translation : TransformDirection(translation)));
}

void Transform::Translate(const Vector3& translation, const Transform* relativeTo) {
  SetPosition(position() + (relativeTo ? relativeTo->TransformDirection(translation) : translation));
}

void Transform::Rotate(const Vector3& eulers, Space relativeTo) {
  const Quaternion q = Quaternion::Euler(eulers);
  if (relativeTo == Space::Self) {
    // Multiplying on the right turns around the transform's own axes; on the left, as in the World
    // branch, around the world axes.
    SetLocalRotation(local_rotation_ * q);
  } else {
    SetRotation(q * rotation());
  }
}

void Transform::Rotate(const Vector3& axis, float angle, Space relativeTo) {
  if (relativeTo == Space::Self) {
    SetLocalRotation(local_rotation_ * Quaternion::AngleAxis(angle, axis));
  } else {
    SetRotation(Quaternion::AngleAxis(angle, axis) * rotation());
  }
}

void Transform::RotateAround(const Vector3& point, const Vector3& axis, float angle) {
  const Quaternion q = Quaternion::AngleAxis(angle, axis);
  // Turns the offset from the point: around the origin, 180 degrees about up takes (1, 0, 0) to
  // (-1, 0, 0). The rotation below turns by the same amount, so the same side keeps facing the
  // point.
  SetPosition(point + q * (position() - point));
  SetRotation(q * rotation());
}

void Transform::LookAt(const Vector3& worldPosition, const Vector3& worldUp) {
  const Vector3 forward = worldPosition - position();
  // This is a squared length, so targets closer than 1e-6 units are ignored; their direction would
  // be mostly rounding error.
  if (forward.sqrMagnitude() < 1e-12f) return;
  SetRotation(Quaternion::LookRotation(forward, worldUp));
}

void Transform::LookAt(const Transform* target, const Vector3& worldUp) {
  if (!target) return;
  LookAt(target->position(), worldUp);
}

}  // namespace engine
