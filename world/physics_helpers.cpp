/*
 * Answers movement questions for a unit with ray and capsule casts: where a step lands, whether
 * the ground there holds, slopes or drops away, and how a blocked move slides along a wall. The
 * movement queries keep no state and move nothing; they return a proposed position or a verdict,
 * and the caller acts on it. CheckFallDown and MoveNewPos both turn a contact normal into a
 * downhill direction and probe on either side of, or behind, the contact to judge its shape.
 */
#include "world/physics_helpers.h"

#include <algorithm>

#include "engine/core/physics.h"
#include "engine/math/quaternion.h"

namespace physics_helpers {

using engine::Physics;
using engine::RaycastHit;
using engine::Vector3;

namespace {

Vector3 Horizontal(Vector3 v) {
  v.y = 0;
  return v.normalized();
}

}  // namespace

Vector3 DescentDirection(const Vector3& normal) {
  const Vector3 side = engine::Quaternion::LookRotation(normal, Vector3::up) * Vector3(1, 0, 0);
  return Vector3::Cross(side, Vector3::up);
}

FallDownOffsetResult FallDownOffset(Vector3 from, Vector3 to, float radius, float height, int mask) {
  const Vector3 dir = Horizontal(to - from);
  Vector3 target = to;
  RaycastHit hit;
  // The ray starts one radius behind from, so a wall the unit already touches is still ahead of
  // the origin. It ends one radius past from, however long the move is.
  if (Physics::Raycast(from - dir * radius, dir, &hit, 2 * radius, mask)) {
    // The pulled-back point replaces the horizontal coordinates; the target keeps its own height.
    const Vector3 back = hit.point - dir * radius;
    target.x = back.x;
    target.z = back.z;
  }
  FallDownOffsetResult r;
  r.target = target;
  r.grounded = Physics::Raycast(target + Vector3(0, height, 0), Vector3::down, &hit, 2 * height, mask);
  r.height = r.grounded ? hit.point.y : target.y;
  return r;
}

CheckFallDownResult CheckFallDown(Vector3 from, Vector3 to, float radius, float height, int mask) {
  using Kind = CheckFallDownResult::Kind;
  CheckFallDownResult r;
  const Vector3 move = to - from;
  // The two ends are interchangeable to the cast. With height 2 and radius 0.5 the centres lie 2.5
  // and 3.5 above to, so the capsule spans 2 to 4 and the sweep of 4 takes its foot down to 2
  // below to.
  const Vector3 top(to.x, to.y + height + radius, to.z);
  const Vector3 bottom(to.x, to.y + 2 * height - radius, to.z);
  RaycastHit hit;
  if (!Physics::CapsuleCast(top, bottom, radius, Vector3::down, &hit, 2 * height, mask)) {
    r.kind = Kind::kFalls;
    r.height = from.y;
    r.move = move;
    return r;
  }
  const Vector3 p = hit.point;
  const Vector3 c = DescentDirection(hit.normal);
  const Vector3 m = c * (radius * 0.5f);
  const Vector3 lift(0, 2 * height, 0);
  RaycastHit down;
  if (!Physics::CapsuleCast(top + m + lift, bottom + m + lift, radius * 0.5f, Vector3::down, &down, 4 * height, mask)) {
    r.kind = Kind::kEdge;
    r.height = p.y;
    r.move = move;
    return r;
  }
  RaycastHit up;
  float rise, limit;
  // The uphill and downhill probes are one radius apart, so a rise above radius means steeper than
  // 45 degrees: at radius 0.5, 0.6 is a slope and 0.4 is not. Without an uphill hit the first
  // contact takes its place, at half the spacing and so half the limit.
  if (Physics::CapsuleCast(top - m + lift, bottom - m + lift, radius * 0.5f, Vector3::down, &up, 4 * height, mask)) {
    rise = up.point.y - down.point.y;
    limit = radius;
  } else {
    rise = p.y - down.point.y;
    limit = radius * 0.5f;
  }
  r.height = p.y;
  if (rise > limit) {
    r.kind = Kind::kSlope;
    r.descent = c;
    // Zero counts as well, so a move straight across the slope, or no move, is flagged like an
    // uphill one.
    r.against_descent = Vector3::Dot(c, move) <= 0;
    return r;
  }
  r.kind = Kind::kStands;
  return r;
}

MoveNewPosResult MoveNewPos(Vector3 from, Vector3 to, float radius, float height, int mask) {
  const Vector3 move = to - from;
  const float len = move.magnitude();
  const Vector3 dir = Horizontal(move);
  // The capsule's foot is 0.3 above from, so obstacles wholly below that pass under the sweep.
  Vector3 p1(from.x, from.y + radius + 0.3f, from.z);
  Vector3 p2(from.x, from.y + height - radius + 0.3f, from.z);
  RaycastHit hit;
  if (!Physics::CapsuleCast(p1, p2, radius, dir, &hit, len + radius, mask)) return {false, to};
  const Vector3 p = hit.point, n = hit.normal;
  const Vector3 c = DescentDirection(n);
  // How high the obstacle goes just behind the contact decides between a step and a wall.
  RaycastHit top;
  float s;
  if (Physics::Raycast(p - c * radius + Vector3(0, 10 * height, 0), Vector3::down, &top, 20 * height, mask)) {
    // The two constants only need to fall on either side of the 0.7071 test below, which is about
    // the cosine of 45 degrees.
    s = top.point.y - p.y > radius ? 0.6f : 0.708f;
  } else {
    s = n.y;
  }
  if (static_cast<double>(s) >= 0.7071) return {false, to};
  Vector3 w = p - from;
  w.y = 0;
  // k is the horizontal distance to the contact, scaled by how squarely the move meets the wall.
  // At radius 0.5, a head-on contact 0.45 away gives k = 0.45 and a push of 0.06; p1 and p2 shift
  // too, so the slide is tested from the corrected place.
  const float k = Vector3::Dot(-dir, c) * w.magnitude();
  if (k < radius + 0.01f) {
    const Vector3 e = c * (radius + 0.01f - k);
    from += e;
    p1 += e;
    p2 += e;
  }
  Vector3 t(-n.z, 0, n.x);
  if (Vector3::Dot(t, dir) < 0) t = -t;
  t.y = 0;
  t.Normalize();
  if (Physics::CapsuleCast(p1, p2, radius, t, &hit, len + radius, mask)) return {true, from};
  // Only the part of the move along the wall is kept: a move of 2 at 60 degrees to the wall slides
  // 1.
  return {true, from + t * (Vector3::Dot(t, dir) * len)};
}

TraceDownResult TraceDown(Vector3 position, float lift, float distance, int mask) {
  RaycastHit hit;
  if (Physics::Raycast(position + Vector3(0, lift, 0), Vector3::down, &hit, distance, mask)) return {true, hit.point.y};
  return {false, position.y};
}

bool CheckBlock(Vector3 from, Vector3 to, int mask) { return Physics::Linecast(from, to, mask); }

void SortByDistance(std::vector<RaycastHit>& hits) {
  std::stable_sort(hits.begin(), hits.end(),
                   [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
}

}  // namespace physics_helpers
