#include "camera/camera_registration.h"

#include "camera/camera_controller.h"
#include "engine/content/component_fields.h"
#include "engine/core/component.h"

void RegisterCameraTypes() {
  using C = CameraController;
  engine::ComponentRegistry::Register<C>("CameraController");
  engine::ComponentFields::Register<C>("CameraController")
      .Field("player_prefab_", &C::player_prefab_)
      .Field("player_init_pos_", &C::player_init_pos_)
      .Field("CtrlType", &C::CtrlType)
      .Means(
          "0 (CT_Normal): the controller leaves the camera alone; 1 (CT_FollowUnit): it follows FollowUnit")
      .Field("FollowUnit", &C::FollowUnit)
      .Means("the unit followed while CtrlType is 1")
      .Field("LockUnit", &C::LockUnit)
      .Field("CanDrag", &C::CanDrag)
      .Means("one finger (or the left button) orbits the camera")
      .Field("PositionOffset", &C::PositionOffset)
      .Means("added to the placed camera's position last", "world units")
      .Field("RotaionYOffset", &C::RotaionYOffset)
      .Field("LockDirection", &C::LockDirection)
      .Field("NotUpdate", &C::NotUpdate)
      .Means("nothing moves and the look point is forgotten")
      .Field("LockUnitEnabled", &C::LockUnitEnabled)
      .Field("IsCloseUpMode", &C::IsCloseUpMode)
      .Field("LockRotationX", &C::LockRotationX)
      .Field("TweenCoefficient", &C::TweenCoefficient)
      .Field("Distance", &C::Distance)
      .Means("the distance from the look point the camera eases to", "world units")
      .Field("FollowUnitHeight", &C::FollowUnitHeight)
      .Means("the look point's height above the unit", "world units")
      .Field("RotationX", &C::RotationX)
      .Means("the pitch the camera eases to", "degrees")
      .Field("LockUnitDistance", &C::LockUnitDistance)
      .Field("LockUnitMinDistance", &C::LockUnitMinDistance)
      .Field("LockUnitMaxDistance", &C::LockUnitMaxDistance)
      .Field("LockUnitAngle", &C::LockUnitAngle)
      .Field("ScrollMinDistance", &C::ScrollMinDistance)
      .Field("ScrollMaxDistance", &C::ScrollMaxDistance)
      .Field("RotaCoefficient", &C::RotaCoefficient);
}
