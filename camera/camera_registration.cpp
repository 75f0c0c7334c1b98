/*
 * Makes the follow camera known to the engine under a text name and describes its designer values,
 * so that templates can set them. One function does two registrations: the component type first,
 * then the table that ties each field name to a member pointer, a meaning and, where one applies,
 * a unit. The run-time state, such as the tweens, the tracked fingers and the smoothed distance,
 * stays out of the table, so it is no designer value.
 */
#include "camera/camera_registration.h"

#include "camera/camera_controller.h"
#include "engine/content/component_fields.h"
#include "engine/core/component.h"

void RegisterCameraTypes() {
  using C = CameraController;
  // The same text name goes to both registries and stands for one type in each; change the two
  // together.
  engine::ComponentRegistry::Register<C>("CameraController");
  // Each Means describes the Field just before it, so a pair must stay together when entries are
  // moved or added. The names repeat the members' spelling letter for letter, odd ones like
  // RotaionYOffset included; correcting one here alone would part it from its member and from data
  // that uses it.
  engine::ComponentFields::Register<C>("CameraController")
      .Field("player_prefab_", &C::player_prefab_)
      .Means("an optional stand-alone player object, made when the controller is enabled")
      .Field("player_init_pos_", &C::player_init_pos_)
      .Means("the player object's position", "world units")
      .Field("CtrlType", &C::CtrlType)
      .Means(
          "0 (CT_Normal): the controller leaves the camera alone; 1 (CT_FollowUnit): it follows FollowUnit")
      .Field("FollowUnit", &C::FollowUnit)
      .Means("the unit followed while CtrlType is 1")
      .Field("LockUnit", &C::LockUnit)
      .Means("the unit the camera may turn towards")
      .Field("CanDrag", &C::CanDrag)
      .Means("one finger (or the left button) orbits the camera")
      .Field("PositionOffset", &C::PositionOffset)
      .Means("added to the placed camera's position last", "world units")
      .Field("RotaionYOffset", &C::RotaionYOffset)
      .Means("added to the computed yaw (the rotation tweens write it)", "degrees")
      .Field("LockDirection", &C::LockDirection)
      .Means("the yaw does not turn by itself towards the look point")
      .Field("NotUpdate", &C::NotUpdate)
      .Means("nothing moves and the look point is forgotten")
      .Field("LockUnitEnabled", &C::LockUnitEnabled)
      .Means("turning towards LockUnit is allowed")
      .Field("IsCloseUpMode", &C::IsCloseUpMode)
      .Means("single-finger and mouse drags are ignored")
      .Field("LockRotationX", &C::LockRotationX)
      .Means("drags do not change the pitch")
      .Field("TweenCoefficient", &C::TweenCoefficient)
      .Means("the look point's catch-up rate", "per second per unit of gap")
      .Field("Distance", &C::Distance)
      .Means("the distance from the look point the camera eases to", "world units")
      .Field("FollowUnitHeight", &C::FollowUnitHeight)
      .Means("the look point's height above the unit", "world units")
      .Field("RotationX", &C::RotationX)
      .Means("the pitch the camera eases to", "degrees")
      .Field("LockUnitDistance", &C::LockUnitDistance)
      .Means("the distance SetLockUnit gives", "world units")
      .Field("LockUnitMinDistance", &C::LockUnitMinDistance)
      .Means("the lock-on's lower distance bound", "world units")
      .Field("LockUnitMaxDistance", &C::LockUnitMaxDistance)
      .Means("the lock-on's upper distance bound", "world units")
      .Field("LockUnitAngle", &C::LockUnitAngle)
      .Means("the lock-on angle for close targets", "degrees")
      .Field("ScrollMinDistance", &C::ScrollMinDistance)
      .Means("the zoom's lower bound", "world units")
      .Field("ScrollMaxDistance", &C::ScrollMaxDistance)
      .Means("the zoom's upper bound", "world units")
      .Field("RotaCoefficient", &C::RotaCoefficient)
      .Means("the free yaw's interpolation factor (1 or more snaps)");
}
