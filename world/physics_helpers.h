#pragma once
// PhysicsHelpers: the step-by-step movement queries that unit scripts ask the physics engine
// (PhysicsManualWrap gives them to the scripts as Physics.<Name>). "from" and "to" are the unit's current
// and wanted positions, radius and height its probe shape, mask the layers that count. Every cast uses
// the default trigger handling (QueryTriggerInteraction::UseGlobal).
//
// Descent direction c of a surface normal n: the world x axis turned by the rotation looking along n
// with up as near world up as may be, crossed with world up: the horizontal unit vector along which the
// surface goes down (for a wall, its outward direction; on level ground some horizontal unit vector).
//
//   FallDownOffset  ray from (from - dir * radius) along the horizontal move dir over 2 radius; a wall
//                   pulls the target's x and z back to (hit - dir * radius); then a ray down from
//                   (target + height up) over 2 height. -> grounded, target, ground height (else target.y)
//   CheckFallDown   a capsule swept down onto `to` and two half-radius probes half a radius downhill and
//                   uphill of it; rise over the probes' spacing above 1 (steeper than 45 degrees) is a
//                   slope: (true, p.y, c, move not downhill). Nothing below: (true, from.y, move); no
//                   ground downhill: (true, p.y, move); standing: (false, p.y).
//   MoveNewPos      the unit's capsule swept along the move; an obstacle whose top lies within radius of
//                   the contact (or whose normal is within 45 degrees of up) is walkable: (false, to);
//                   a wall pushes the unit out to radius + 0.01 and slides it along the wall by the share
//                   of the move that runs along it, or stops it when the slide is blocked.
//   TraceDown       ray down from (position + lift up) over distance: (true, hit y) or (false, position.y).
//   CheckBlock      anything on the mask on the segment from..to.
//   SortByDistance  hits ordered by distance, ascending; equal distances keep their order.
// Main thread only, like every physics query.
#include <vector>

#include "engine/math/vector3.h"
#include "engine/core/raycast_hit.h"

namespace physics_helpers {

engine::Vector3 DescentDirection(const engine::Vector3& normal);

struct FallDownOffsetResult {
  bool grounded = false;
  engine::Vector3 target;
  float height = 0;
};
FallDownOffsetResult FallDownOffset(engine::Vector3 from, engine::Vector3 to, float radius, float height, int mask);

struct CheckFallDownResult {
  enum class Kind { kFalls, kEdge, kSlope, kStands } kind = Kind::kFalls;
  float height = 0;
  engine::Vector3 move;       // kFalls, kEdge
  engine::Vector3 descent;    // kSlope
  bool against_descent = false;  // kSlope: the move does not go down the slope
};
CheckFallDownResult CheckFallDown(engine::Vector3 from, engine::Vector3 to, float radius, float height, int mask);

struct MoveNewPosResult {
  bool adjusted = false;
  engine::Vector3 target;
};
MoveNewPosResult MoveNewPos(engine::Vector3 from, engine::Vector3 to, float radius, float height, int mask);

struct TraceDownResult {
  bool hit = false;
  float height = 0;
};
TraceDownResult TraceDown(engine::Vector3 position, float lift, float distance, int mask);

bool CheckBlock(engine::Vector3 from, engine::Vector3 to, int mask);

void SortByDistance(std::vector<engine::RaycastHit>& hits);

}  // namespace physics_helpers
