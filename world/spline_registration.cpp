/*
 * Makes seven component types known to the engine by name and, for five of them, ties the keys
 * used in designer data to members. Plain fields are bound by member pointer, while two go through
 * custom readers that can run extra work or another parser. GameLoopSpace is also entered in a
 * separate table for animated values, so its offset can be driven one axis at a time.
 */
#include "world/spline_registration.h"

#include "engine/animation/animation_bindings.h"
#include "engine/content/component_fields.h"
#include "engine/core/component.h"
#include "world/dungeon_markers.h"
#include "world/game_loop_space.h"
#include "world/game_stand_platform.h"
#include "world/game_water.h"
#include "world/scene_auto_frame_show.h"

void RegisterSplineTypes() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  using engine::FieldContext;
  using engine::SerializedValue;

  ComponentRegistry::Register<GameWater>("GameWater");
  ComponentFields::Register<GameWater>("GameWater")
      .Custom("size_",
              [](GameWater& w, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
                // A failed read returns before OnValidate, so validation never runs on a size_
                // that could not be read.
                if (!engine::field_io::Read(v, ctx, &w.size_, why)) return false;
                // Runs straight after size_ is stored, so it works with the new size. The plain
                // fields below, such as bounds_ and grid_size_, do not trigger it.
                w.OnValidate();
                return true;
              })
      .Field("bounds_", &GameWater::bounds_)
      .Field("grid_size_", &GameWater::grid_size_)
      .Field("check_height_", &GameWater::check_height_)
      .Field("lod_threshold", &GameWater::lod_threshold)
      .Field("color", &GameWater::color)
      .Field("start_dist", &GameWater::start_dist)
      .Field("end_dist", &GameWater::end_dist);

  ComponentRegistry::Register<GameWaterEdge>("GameWaterEdge");
  ComponentFields::Register<GameWaterEdge>("GameWaterEdge")
      .Custom("curve_",
              [](GameWaterEdge& e, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
                // The curve's result is returned as it is, so a failure reaches the caller with
                // the reader's own text.
                return ReadBezierCurve(v, ctx, &e.curve_, why);
              })
      .Field("step", &GameWaterEdge::step)
      .Field("error", &GameWaterEdge::error)
      .Field("width", &GameWaterEdge::width)
      .Field("uv_tile", &GameWaterEdge::uv_tile);

  ComponentRegistry::Register<GameStandPlatform>("GameStandPlatform");
  ComponentFields::Register<GameStandPlatform>("GameStandPlatform").Field("bound", &GameStandPlatform::bound);

  ComponentRegistry::Register<SceneAutoFrameShow>("SceneAutoFrameShow");
  ComponentFields::Register<SceneAutoFrameShow>("SceneAutoFrameShow")
      .Field("show_frame_", &SceneAutoFrameShow::show_frame_)
      .Field("one_frame_show_count_", &SceneAutoFrameShow::one_frame_show_count_);

  ComponentRegistry::Register<GameLoopSpace>("GameLoopSpace");
  // Here m_offset is one authored vector, and reading it does not call UpdatePosition; only the
  // animation table below does that.
  ComponentFields::Register<GameLoopSpace>("GameLoopSpace")
      .Field("bounds_", &GameLoopSpace::bounds_)
      .Field("m_offset", &GameLoopSpace::m_offset);
  // Animated axes write the offset only; the applied hook moves the children once per evaluation.
  engine::AnimatedFields::Register<GameLoopSpace>("GameLoopSpace")
      .Float("m_offset.x", [](GameLoopSpace& c) { return c.m_offset.x; }, [](GameLoopSpace& c, float v) { c.m_offset.x = v; })
      .Float("m_offset.y", [](GameLoopSpace& c) { return c.m_offset.y; }, [](GameLoopSpace& c, float v) { c.m_offset.y = v; })
      .Float("m_offset.z", [](GameLoopSpace& c) { return c.m_offset.z; }, [](GameLoopSpace& c, float v) { c.m_offset.z = v; })
      .OnApplied([](GameLoopSpace& c) { c.UpdatePosition(); });

  // These last two types get a name but no field table. The names use a dot where C++ has the
  // namespace separator.
  ComponentRegistry::Register<DG::DungeonDoorway>("DG.DungeonDoorway");
  ComponentRegistry::Register<DG::DungeonTile>("DG.DungeonTile");
}
