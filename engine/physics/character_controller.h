// CharacterController: a capsule that walks by collide-and-slide instead of passing through colliders.
//
//   auto* cc = player->AddComponent<CharacterController>();
//   CollisionFlags f = cc->Move(direction * speed * Time::deltaTime() + Vector3(0, -9.81f, 0) * dt);
//   if (cc->isGrounded()) ...
//
// The capsule stands upright at the object's position + center (radius 0.5, height 2, scaled as a
// CapsuleCollider along y); queries see it as such a capsule. Move(motion):
//   1. Up: the upward part of the motion plus, when the motion has a horizontal part, stepOffset (0.3),
//      as far as a ceiling allows.
//   2. Sideways: the horizontal part by collide-and-slide, at most three capsule sweeps: each moves up to
//      skinWidth (0.08) short of what it hits, then the rest of the motion slides along it as along a wall
//      (projected onto the plane of its horizontal normal). Standing on ground no steeper than slopeLimit
//      (45 degrees), the motion first follows the ground's plane, so slopes are walked up and down.
//   3. Down: back by the step and by the downward part of the motion, again stopping skinWidth short.
//      When the step lifted the capsule onto ground steeper than slopeLimit, the move is made again
//      without the step, so steep slopes are not climbed stepwise.
// So ledges up to stepOffset are climbed and higher ones block. The flags say where the capsule touched:
// Below (under its lower sphere centre), Above (over its upper one), Sides otherwise; isGrounded is Below
// of the last Move. Triggers and the controller itself are never hit; every layer is. A motion shorter
// than minMoveDistance (0.001), or a controller that does not count (disabled, inactive), does not move.
#pragma once

#include "engine/core/raycast_hit.h"
#include "engine/physics/collider.h"

namespace engine {

// Where a move touched something; a combination of bits.
enum class CollisionFlags { None = 0, Sides = 1, Above = 2, Below = 4 };
inline CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
  return static_cast<CollisionFlags>(static_cast<int>(a) | static_cast<int>(b));
}
inline bool operator&(CollisionFlags a, CollisionFlags b) {
  return (static_cast<int>(a) & static_cast<int>(b)) != 0;
}

class CharacterController final : public Collider {
 public:
  CharacterController();

  Vector3 center() const { return geometry().center; }
  void SetCenter(Vector3 c) { MutableGeometry().center = c; }
  float radius() const { return geometry().radius; }
  void SetRadius(float r) { MutableGeometry().radius = r; }
  float height() const { return geometry().height; }
  void SetHeight(float h) { MutableGeometry().height = h; }
  float slopeLimit() const { return slope_limit_; }
  void SetSlopeLimit(float degrees);
  float stepOffset() const { return step_offset_; }
  void SetStepOffset(float offset);
  float skinWidth() const { return skin_width_; }
  void SetSkinWidth(float width);
  float minMoveDistance() const { return min_move_distance_; }
  void SetMinMoveDistance(float distance);

  CollisionFlags Move(Vector3 motion);
  bool isGrounded() const { return flags_ & CollisionFlags::Below; }
  CollisionFlags collisionFlags() const { return flags_; }
  // The displacement of the last Move over the frame's time step (zero before any).
  Vector3 velocity() const { return velocity_; }

 private:
  struct Capsule;
  Capsule ShapeAt(Vector3 position) const;
  bool Sweep(Vector3 position, Vector3 dir, float distance, RaycastHit* hit) const;
  int Classify(Vector3 positionAtContact, const RaycastHit& hit) const;
  Vector3 GroundNormal(const RaycastHit& contact, Vector3 axisPoint) const;
  bool MoveFrom(Vector3 start, Vector3 motion, bool useStep);

  float slope_limit_ = 45.0f;
  float step_offset_ = 0.3f;
  float skin_width_ = 0.08f;
  float min_move_distance_ = 0.001f;
  CollisionFlags flags_ = CollisionFlags::None;
  Vector3 velocity_;
  Vector3 ground_normal_ = Vector3::up;  // of the ground the last Move ended on
};

}  // namespace engine
