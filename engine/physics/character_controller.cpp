#include "engine/physics/character_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/physics/physics_world.h"

namespace engine {

struct CharacterController::Capsule {
  Vector3 bottom, top;  // sphere centres
  float radius;
};

CharacterController::CharacterController() : Collider(ColliderGeometry::Kind::Capsule) {}

void CharacterController::SetSlopeLimit(float degrees) {
  if (std::isfinite(degrees)) slope_limit_ = std::clamp(degrees, 0.0f, 180.0f);
}
void CharacterController::SetStepOffset(float offset) {
  if (std::isfinite(offset)) step_offset_ = std::max(offset, 0.0f);
}
void CharacterController::SetSkinWidth(float width) {
  if (std::isfinite(width)) skin_width_ = std::max(width, 0.0001f);
}
void CharacterController::SetMinMoveDistance(float distance) {
  if (std::isfinite(distance)) min_move_distance_ = std::max(distance, 0.0f);
}

CharacterController::Capsule CharacterController::ShapeAt(Vector3 position) const {
  const Vector3 s = transform()->lossyScale();
  const Vector3 as(std::fabs(s.x), std::fabs(s.y), std::fabs(s.z));
  const float r = std::fabs(radius()) * std::max(as.x, as.z);
  const float half = std::max(std::fabs(height()) * as.y, 2.0f * r) * 0.5f - r;
  const Vector3 c = position + transform()->rotation() * Vector3::Scale(s, center());
  return {c - Vector3::up * half, c + Vector3::up * half, r};
}

bool CharacterController::Sweep(Vector3 position, Vector3 dir, float distance, RaycastHit* hit) const {
  if (!(distance > 0.0f)) return false;
  const Capsule cap = ShapeAt(position);
  detail::QueryFilter filter;
  filter.hitTriggers = false;
  filter.ignore = this;
  return detail::PhysicsWorld::Cast({cap.bottom, cap.top, cap.radius}, dir, distance, filter, hit, nullptr);
}

int CharacterController::Classify(Vector3 positionAtContact, const RaycastHit& hit) const {
  const Capsule cap = ShapeAt(positionAtContact);
  const float tolerance = 1e-4f;
  if (hit.point.y < cap.bottom.y - tolerance) return static_cast<int>(CollisionFlags::Below);
  if (hit.point.y > cap.top.y + tolerance) return static_cast<int>(CollisionFlags::Above);
  return static_cast<int>(CollisionFlags::Sides);
}

// The face under a contact: a short ray down just beside it, towards the capsule's axis. A rounded capsule
// touching the edge of a ledge reports a slanted normal; the ray finds the flat face it really stands on.
Vector3 CharacterController::GroundNormal(const RaycastHit& contact, Vector3 axisPoint) const {
  Vector3 toward(axisPoint.x - contact.point.x, 0.0f, axisPoint.z - contact.point.z);
  const Vector3 from = contact.point + toward * 0.02f + Vector3::up * 0.05f;
  detail::QueryFilter filter;
  filter.hitTriggers = false;
  filter.ignore = this;
  RaycastHit under;
  if (detail::PhysicsWorld::Cast({from, from, 0.0f}, Vector3::down, 0.2f, filter, &under, nullptr)) return under.normal;
  return contact.normal;
}

CollisionFlags CharacterController::Move(Vector3 motion) {
  Transform* t = transform();
  if (!t || !counts() || !std::isfinite(motion.x) || !std::isfinite(motion.y) || !std::isfinite(motion.z)) return CollisionFlags::None;
  if (motion.magnitude() < min_move_distance_) return flags_;
  const Vector3 start = t->position();
  if (!std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(start.z)) return CollisionFlags::None;
  if (!MoveFrom(start, motion, true)) MoveFrom(start, motion, false);
  const float dt = Time::deltaTime();
  velocity_ = dt > 0.0f ? (t->position() - start) / dt : Vector3::zero;
  return flags_;
}

// One try of the three phases; false (nothing changed) when the step lifted the capsule onto ground
// too steep to stand on, so that the caller tries again without the step.
bool CharacterController::MoveFrom(Vector3 start, Vector3 motion, bool useStep) {
  Transform* t = transform();
  Vector3 pos = start;
  int flags = 0;
  const float skin = skin_width_;
  const float min_walkable_y = std::cos(slope_limit_ * Mathf::Deg2Rad);
  Vector3 horizontal(motion.x, 0.0f, motion.z);
  RaycastHit hit;

  // 1. Up by the rising part of the motion and the step.
  const float rise = std::max(motion.y, 0.0f);
  const float step = useStep && horizontal.sqrMagnitude() > 0.0f ? step_offset_ : 0.0f;
  float up = rise + step;
  if (up > 0.0f) {
    if (Sweep(pos, Vector3::up, up + skin, &hit)) {
      up = std::max(hit.distance - skin, 0.0f);
      if (rise > 0.0f && up < rise) flags |= static_cast<int>(CollisionFlags::Above);
    }
    pos.y += up;
  }
  const float stepped = std::max(up - rise, 0.0f);

  // 2. Sideways, sliding along what is hit. On walkable ground the motion follows the ground's plane;
  // everything met on the way is a wall (rounded edges of ledges would otherwise read as slopes).
  Vector3 remaining = horizontal;
  if (isGrounded() && ground_normal_.y >= min_walkable_y && ground_normal_.y < 1.0f)
    remaining.y = -Vector3::Dot(horizontal, ground_normal_) / ground_normal_.y;
  for (int pass = 0; pass < 3; ++pass) {
    const float len = remaining.magnitude();
    if (len < 1e-5f) break;
    const Vector3 dir = remaining / len;
    if (!Sweep(pos, dir, len + skin, &hit)) {
      pos += remaining;
      break;
    }
    const float advance = std::clamp(hit.distance - skin, 0.0f, len);
    flags |= Classify(pos + dir * hit.distance, hit);
    pos += dir * advance;
    remaining = dir * (len - advance);
    Vector3 wall(hit.normal.x, 0.0f, hit.normal.z);
    if (wall.sqrMagnitude() < 1e-8f) break;
    wall = wall.normalized();
    remaining -= wall * Vector3::Dot(remaining, wall);
  }

  // 3. Down by the step and the falling part of the motion.
  Vector3 ground = Vector3::up;
  const float down = stepped + std::max(-motion.y, 0.0f);
  if (down > 0.0f) {
    if (Sweep(pos, Vector3::down, down + skin, &hit)) {
      const float drop = std::clamp(hit.distance - skin, 0.0f, down);
      const int where = Classify(pos + Vector3::down * hit.distance, hit);
      flags |= where;
      if (where == static_cast<int>(CollisionFlags::Below)) ground = GroundNormal(hit, ShapeAt(pos).bottom);
      pos.y -= drop;
      if (stepped > 0.0f && ground.y < min_walkable_y && pos.y > start.y + rise + 1e-4f) return false;
    } else {
      pos.y -= down;
    }
  }

  t->SetPosition(pos);
  flags_ = static_cast<CollisionFlags>(flags);
  ground_normal_ = ground;
  return true;
}

}  // namespace engine
