/*
 * Binds the physics components to the names and fields used in serialized data.
 * RegisterPhysicsTypes runs RegisterAll once, which enters the types in ComponentRegistry and
 * their fields in ComponentFields. Plain values go straight to a component's setter through
 * Setter, while values that need conversion or checking go through the Read functions, which
 * return false and explain through why. Collider types take the shared fields by inheriting from
 * "Collider" by name.
 */
#include "engine/physics/physics_types.h"

#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/content/component_fields.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/polygon_collider_2d.h"
#include "engine/render/mesh.h"

namespace engine {
namespace {

using field_io::Setter;

bool ReadDirection(CapsuleCollider& c, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
  // Read as 64 bits and range-checked before narrowing; otherwise 4294967297 would become 1 in a
  // 32-bit int and pass as the y axis.
  int64_t axis = 0;
  if (!field_io::Read(v, ctx, &axis, why)) return false;
  if (axis < 0 || axis > 2) {
    *why = std::to_string(axis) + " is not an axis (0 x, 1 y, 2 z)";
    return false;
  }
  c.SetDirection(static_cast<int>(axis));
  return true;
}

bool ReadMesh(MeshCollider& c, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
  std::shared_ptr<Mesh> mesh;
  if (!field_io::Read(v, ctx, &mesh, why)) return false;
  // SetSharedMesh judges whether the mesh is usable; passing its refusal on makes it a failure of
  // the field.
  if (!c.SetSharedMesh(std::move(mesh))) {
    *why = "the mesh was refused (see the error above)";
    return false;
  }
  return true;
}

// Joins the rows into one list, row after row, so column x of row z lands at z * n + x, the layout
// the world reads when it builds the terrain. For [[0, 0.1], [0.2, 0.3]], row 1 column 0 is at
// index 2, which holds 0.2.
bool ReadHeights(TerrainCollider& c, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
  std::vector<std::vector<float>> rows;
  if (!field_io::Read(v, ctx, &rows, why)) return false;
  std::vector<float> flat;
  for (const auto& row : rows) {
    // Checked row by row because the flat list no longer shows its shape: rows of 1 and 3 values
    // add up to 4 and would pass for a 2 by 2 grid. The collider is untouched until every row has
    // passed.
    if (row.size() != rows.size()) {
      *why = "the grid is not square: " + std::to_string(rows.size()) + " rows, one of " + std::to_string(row.size()) +
             " values";
      return false;
    }
    flat.insert(flat.end(), row.begin(), row.end());
  }
  if (!c.SetHeights(static_cast<int>(rows.size()), std::move(flat))) {
    *why = "the grid was refused (see the error above)";
    return false;
  }
  return true;
}

bool ReadPaths(PolygonCollider2D& c, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
  std::vector<std::vector<Vector2>> paths;
  if (!field_io::Read(v, ctx, &paths, why)) return false;
  // The count is set before the paths so that each index given to SetPath lies below it. An empty
  // list sets the count to 0 and skips the loop. A value that cannot be read returns earlier and
  // leaves the collider as it was.
  c.SetPathCount(static_cast<int>(paths.size()));
  for (size_t i = 0; i < paths.size(); ++i) c.SetPath(static_cast<int>(i), std::move(paths[i]));
  return true;
}

void RegisterAll() {
  ComponentRegistry::Register<Collider>("Collider");
  ComponentFields::Register<Collider>("Collider")
      .Custom("enabled", Setter<Collider, bool, &Collider::SetEnabled>())
      .Custom("isTrigger", Setter<Collider, bool, &Collider::SetIsTrigger>());

  ComponentRegistry::Register<BoxCollider>("BoxCollider");
  ComponentFields::Register<BoxCollider>("BoxCollider")
      .Custom("center", Setter<BoxCollider, Vector3, &BoxCollider::SetCenter>())
      .Custom("size", Setter<BoxCollider, Vector3, &BoxCollider::SetSize>())
      .Inherit("Collider");

  ComponentRegistry::Register<SphereCollider>("SphereCollider");
  ComponentFields::Register<SphereCollider>("SphereCollider")
      .Custom("center", Setter<SphereCollider, Vector3, &SphereCollider::SetCenter>())
      .Custom("radius", Setter<SphereCollider, float, &SphereCollider::SetRadius>())
      .Inherit("Collider");

  ComponentRegistry::Register<CapsuleCollider>("CapsuleCollider");
  ComponentFields::Register<CapsuleCollider>("CapsuleCollider")
      .Custom("center", Setter<CapsuleCollider, Vector3, &CapsuleCollider::SetCenter>())
      .Custom("radius", Setter<CapsuleCollider, float, &CapsuleCollider::SetRadius>())
      .Custom("height", Setter<CapsuleCollider, float, &CapsuleCollider::SetHeight>())
      .Custom("direction", &ReadDirection)
      .Inherit("Collider");

  ComponentRegistry::Register<MeshCollider>("MeshCollider");
  ComponentFields::Register<MeshCollider>("MeshCollider").Custom("sharedMesh", &ReadMesh).Inherit("Collider");

  // Heights are fractions of size.y, multiplied in only when the world builds the shape: 0.5 under
  // a size.y of 20 stands at 10 on an unscaled object.
  ComponentRegistry::Register<TerrainCollider>("TerrainCollider");
  ComponentFields::Register<TerrainCollider>("TerrainCollider")
      .Custom("size", Setter<TerrainCollider, Vector3, &TerrainCollider::SetSize>())
      .Custom("heights", &ReadHeights)
      .Inherit("Collider");

  ComponentRegistry::Register<CharacterController>("CharacterController");
  ComponentFields::Register<CharacterController>("CharacterController")
      .Custom("center", Setter<CharacterController, Vector3, &CharacterController::SetCenter>())
      .Custom("radius", Setter<CharacterController, float, &CharacterController::SetRadius>())
      .Custom("height", Setter<CharacterController, float, &CharacterController::SetHeight>())
      .Custom("slopeLimit", Setter<CharacterController, float, &CharacterController::SetSlopeLimit>())
      .Custom("stepOffset", Setter<CharacterController, float, &CharacterController::SetStepOffset>())
      .Custom("skinWidth", Setter<CharacterController, float, &CharacterController::SetSkinWidth>())
      .Custom("minMoveDistance", Setter<CharacterController, float, &CharacterController::SetMinMoveDistance>())
      .Inherit("Collider");

  // Has no field table; the trigger step only asks whether one of two overlapping colliders has an
  // attached Rigidbody.
  ComponentRegistry::Register<Rigidbody>("Rigidbody");

  // Does not inherit from "Collider", so it declares its own enabled and has no isTrigger.
  ComponentRegistry::Register<PolygonCollider2D>("PolygonCollider2D");
  ComponentFields::Register<PolygonCollider2D>("PolygonCollider2D")
      .Custom("enabled", Setter<PolygonCollider2D, bool, &PolygonCollider2D::SetEnabled>())
      .Custom("offset", Setter<PolygonCollider2D, Vector2, &PolygonCollider2D::SetOffset>())
      .Custom("points", Setter<PolygonCollider2D, std::vector<Vector2>, &PolygonCollider2D::SetPoints>())
      .Custom("paths", &ReadPaths);
}

}  // namespace

void RegisterPhysicsTypes() {
  static std::once_flag once;
  // Concurrent callers wait here until the first has finished, so each returns with the types
  // registered. If RegisterAll throws, the flag stays unset and the next call runs it again.
  std::call_once(once, RegisterAll);
}

}  // namespace engine
