// Transform: position, rotation and scale of a GameObject, and its place in the hierarchy.
//
// Every GameObject has exactly one (GameObject::transform()); it is created and destroyed with its object.
// Conventions (engine/math): left-handed, +Y up, +Z forward; Euler angles in degrees, applied Z, then X,
// then Y, read back each in [0, 360). World values are composed from the local pose up the parents on each
// call (no caching), so a read costs one matrix product per ancestor.
//
// Children are ordered: the sibling index is the position among the parent's children (or among the scene's
// roots for a root). SetParent appends as last child. A Transform owns its children's GameObjects.
//
// hasChanged turns true whenever the local pose of this transform or of any ancestor is set, or the parent
// changes; nothing clears it except the user (SetHasChanged(false)).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

namespace engine {

enum class Space { World, Self };

// Hierarchy callbacks for components that implement this interface (the interface toolkit's layouts,
// graphics and widgets): every live component of the objects concerned that derives from it is called.
//   OnTransformParentChanged     on the moved object and all its descendants, after SetParent
//   OnTransformChildrenChanged   on the old and the new parent after SetParent, on a parent that gets a
//                                new child (GameObject::Create) or whose children were reordered
//   OnRectTransformDimensionsChange  on an object whose RectTransform rect changed (size or placement
//                                around the pivot), and on descendants whose stretched anchors follow it
class TransformCallbacks {
 public:
  virtual ~TransformCallbacks() = default;
  virtual void OnTransformParentChanged() {}
  virtual void OnTransformChildrenChanged() {}
  virtual void OnRectTransformDimensionsChange() {}
};

class Transform : public Component {
 public:
  Transform() = default;
  Transform(const Transform& other);
  ~Transform() override;

  // --- hierarchy ---
  Transform* parent() const { return parent_; }
  // Moves under `parent` (null: becomes a root of its scene) as last child. With worldPositionStays the
  // world pose is kept (the local one is recomputed), else the local pose is kept. A parent that is this
  // transform or one of its descendants is refused (logged). Activation follows the new parent.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  Transform* root() const;
  int childCount() const {
    DropDestroyedChildren();
    return static_cast<int>(children_.size());
  }
  // The child at index; null (logged) when out of range.
  Transform* GetChild(int index) const;
  // All children in order into *out (cleared first): one pass for code that walks them all.
  void GetChildren(std::vector<Transform*>* out) const;
  // Sibling order among the parent's children (or the scene's roots).
  int GetSiblingIndex() const;
  // Clamped to the valid range.
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  // A descendant by slash path of child names ("SafeArea/NoNetwork"), inactive ones included; the first
  // child with a matching name is taken at each level. Empty path: this transform. Null when none.
  Transform* Find(std::string_view path) const;
  // True for this transform itself and for descendants of `parent`.
  bool IsChildOf(const Transform* parent) const;
  void DetachChildren();

  // --- local pose ---
  Vector3 localPosition() const;
  void SetLocalPosition(const Vector3& p);
  Quaternion localRotation() const { return local_rotation_; }
  void SetLocalRotation(const Quaternion& q);
  Vector3 localScale() const { return local_scale_; }
  void SetLocalScale(const Vector3& s);
  Vector3 localEulerAngles() const { return local_rotation_.eulerAngles(); }
  void SetLocalEulerAngles(const Vector3& e) { SetLocalRotation(Quaternion::Euler(e)); }
  void SetLocalPositionAndRotation(const Vector3& p, const Quaternion& q);

  // --- world pose ---
  Vector3 position() const;
  void SetPosition(const Vector3& p);
  Quaternion rotation() const;
  void SetRotation(const Quaternion& q);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void SetEulerAngles(const Vector3& e) { SetRotation(Quaternion::Euler(e)); }
  void SetPositionAndRotation(const Vector3& p, const Quaternion& q);
  // World scale as the product of the local scales (exact without rotated non-uniform scale).
  Vector3 lossyScale() const;
  Vector3 forward() const { return rotation() * Vector3::forward; }
  Vector3 right() const { return rotation() * Vector3::right; }
  Vector3 up() const { return rotation() * Vector3::up; }
  // Rotates so that forward points along `direction` (zero direction ignored).
  void SetForward(const Vector3& direction);
  Matrix4x4 localToWorldMatrix() const;
  Matrix4x4 worldToLocalMatrix() const;

  // --- conversions ---
  Vector3 TransformPoint(const Vector3& p) const;
  Vector3 InverseTransformPoint(const Vector3& p) const;
  // Rotation only.
  Vector3 TransformDirection(const Vector3& d) const;
  Vector3 InverseTransformDirection(const Vector3& d) const;
  // Rotation and scale, no translation.
  Vector3 TransformVector(const Vector3& v) const;
  Vector3 InverseTransformVector(const Vector3& v) const;

  // --- motion ---
  void Translate(const Vector3& translation, Space relativeTo = Space::Self);
  void Translate(const Vector3& translation, const Transform* relativeTo);
  void Rotate(const Vector3& eulers, Space relativeTo = Space::Self);
  void Rotate(const Vector3& axis, float angle, Space relativeTo = Space::Self);
  void RotateAround(const Vector3& point, const Vector3& axis, float angle);
  void LookAt(const Vector3& worldPosition, const Vector3& worldUp = Vector3::up);
  void LookAt(const Transform* target, const Vector3& worldUp = Vector3::up);

  bool hasChanged() const { return has_changed_; }
  void SetHasChanged(bool changed) { has_changed_ = changed; }

  // Counts the changes that mark hasChanged (own pose, an ancestor's pose, the parent); never cleared.
  // Caches of world poses (the physics world) compare it instead of recomputing matrices.
  uint64_t poseVersion() const { return pose_version_; }
  // Counts those changes over every transform since start-up: unchanged means no world pose moved.
  static uint64_t PoseEpoch() { return pose_epoch_; }
  // Calls `f` on every live component of this object that implements TransformCallbacks (see above).
  void NotifyCallbacks(void (TransformCallbacks::*f)());

 protected:
  void DestroyNow() override;
  // The rect of this transform in its own local space, for RectTransform children; zero for a plain one.
  virtual bool IsRect() const { return false; }
  void MarkChanged();

  // For RectTransform: its local position xy is derived from the layout fields.
  virtual Vector3 ComputedLocalPosition() const { return local_position_; }
  virtual void StoreLocalPosition(const Vector3& p) { local_position_ = p; }

  Vector3 local_position_;
  Quaternion local_rotation_ = Quaternion::identity;
  Vector3 local_scale_ = Vector3::one;

 private:
  friend class GameObject;
  friend class Object;
  friend class SceneManager;
  friend class RectTransform;
  // The parent's children or the scene's roots, compacted (no destroyed entries).
  std::vector<std::shared_ptr<GameObject>>& SiblingList() const;
  void RemoveFromParentList();
  void DropDestroyedChildren() const;
  // The component as a listener of transform callbacks, or null; found once per component (its type
  // does not change once it is on an object).
  static TransformCallbacks* CallbacksOf(Component* c);

  Transform* parent_ = nullptr;
  // Destroyed children keep their entry until enough gathered (engine_state.h, NoteDestroyed); what counts or
  // indexes the children compacts first.
  mutable std::vector<std::shared_ptr<GameObject>> children_;
  mutable size_t dead_children_ = 0;
  bool has_changed_ = true;
  uint64_t pose_version_ = 0;
  static inline uint64_t pose_epoch_ = 0;  // main thread only, like every transform write
};

}  // namespace engine
