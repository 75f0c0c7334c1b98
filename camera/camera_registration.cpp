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
      .Field("FollowUnit", &C::FollowUnit)
      .Field("LockUnit", &C::LockUnit)
      .Field("CanDrag", &C::CanDrag)
      .Field("PositionOffset", &C::PositionOffset)
      .Field("RotaionYOffset", &C::RotaionYOffset)
      .Field("LockDirection", &C::LockDirection)
      .Field("NotUpdate", &C::NotUpdate)
      .Field("LockUnitEnabled", &C::LockUnitEnabled)
      .Field("IsCloseUpMode", &C::IsCloseUpMode)
      .Field("LockRotationX", &C::LockRotationX)
      .Field("TweenCoefficient", &C::TweenCoefficient)
      .Field("Distance", &C::Distance)
      .Field("FollowUnitHeight", &C::FollowUnitHeight)
      .Field("RotationX", &C::RotationX)
      .Field("LockUnitDistance", &C::LockUnitDistance)
      .Field("LockUnitMinDistance", &C::LockUnitMinDistance)
      .Field("LockUnitMaxDistance", &C::LockUnitMaxDistance)
      .Field("LockUnitAngle", &C::LockUnitAngle)
      .Field("ScrollMinDistance", &C::ScrollMinDistance)
      .Field("ScrollMaxDistance", &C::ScrollMaxDistance)
      .Field("RotaCoefficient", &C::RotaCoefficient);
}
