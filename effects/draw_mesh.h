#pragma once
// DrawMesh: flat area shapes the scripts draw at a position (attack ranges, markers). Each call makes a
// new mesh "areaMesh" for the object's mesh filter (the previous one is dropped) and moves the object to
// pos + (0, 0.1, 0); the shape lies in the object's local x-z plane.
//
//   draw->DrawRect(pos, 2, 5);         // x from -1 to 1, z from 0 to 5 (forward from the object)
//   draw->DrawLine(pos, 5);            // DrawRect(pos, 0.1, 5)
//   draw->DrawSector(pos, 4, 1, 90);   // a ring sector from radius 1 to 4, 90 degrees centred on +z
//
// DrawSector turns the two points (short_radius, 0, 0) and (long_radius, 0, 0) by one degree at a time
// about the vertical axis, ceil(angle) times, keeping both after each turn; every three consecutive points
// make one triangle with its own three vertices (odd triangles reversed, so all face up), and the whole is
// turned by (0, 270 - angle / 2, 0). angle 90: 91 point pairs, 180 triangles, 540 vertices. An angle of 0
// or less, or NaN, gives an empty mesh; an angle above 360 (or infinite) is built as 360, logged, as the
// turns would otherwise never end.
#include <memory>

#include "engine/core/behaviour.h"
#include "engine/math/vector3.h"
#include "engine/render/mesh.h"

class DrawMesh : public engine::Behaviour {
 public:
  static constexpr float kMaxSectorAngle = 360.0f;

  DrawMesh() = default;
  // A copy draws its own meshes.
  DrawMesh(const DrawMesh& other) : engine::Behaviour(other) {}

  void DrawRect(engine::Vector3 pos, float width, float height);
  void DrawLine(engine::Vector3 pos, float length);
  void DrawSector(engine::Vector3 pos, float long_radius, float short_radius, float angle);

  // The mesh the last call built.
  const std::shared_ptr<engine::Mesh>& mesh() const { return mesh_; }

 private:
  engine::Mesh& NewMesh(engine::Vector3 pos);
  std::shared_ptr<engine::Mesh> mesh_;
};
