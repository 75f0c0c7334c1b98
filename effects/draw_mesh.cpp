/*
 * Builds each shape as a fresh flat mesh: a draw call goes through NewMesh, which swaps the new
 * mesh in and moves the object, and then fills in vertices, triangles and bounds. The points are
 * relative to the object, so its own rotation still turns the shape.
 */
#include "effects/draw_mesh.h"

#include <cmath>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/math/quaternion.h"
#include "engine/render/renderer.h"

using engine::Quaternion;
using engine::Vector3;

engine::Mesh& DrawMesh::NewMesh(Vector3 pos) {
  mesh_ = std::make_shared<engine::Mesh>();
  mesh_->SetName("areaMesh");
  if (auto* filter = GetComponent<engine::MeshFilter>()) filter->SetMesh(mesh_);
  transform()->SetPosition(pos + Vector3(0.0f, 0.1f, 0.0f));
  return *mesh_;
}

void DrawMesh::DrawRect(Vector3 pos, float width, float height) {
  engine::Mesh& m = NewMesh(pos);
  const float h = width / 2.0f;
  m.SetVertices({Vector3(h, 0, 0), Vector3(-h, 0, 0), Vector3(-h, 0, height), Vector3(h, 0, height)});
  m.SetTriangles({0, 1, 2, 0, 2, 3});
  m.RecalculateBounds();
}

void DrawMesh::DrawLine(Vector3 pos, float length) { DrawRect(pos, 0.1f, length); }

void DrawMesh::DrawSector(Vector3 pos, float long_radius, float short_radius, float angle) {
  engine::Mesh& m = NewMesh(pos);
  // Only angles above 360, infinity included, pass both halves of this test. NaN fails the second
  // half and, like 0, leaves just the two starting points and so no triangles.
  if (!(angle <= kMaxSectorAngle) && angle > 0.0f) {
    engine::Debug::LogError("DrawMesh.DrawSector: angle " + std::to_string(angle) + " is more than a full turn; " +
                            "drawn as 360");
    angle = kMaxSectorAngle;
  }
  Vector3 a(short_radius, 0, 0), b(long_radius, 0, 0);
  std::vector<Vector3> points = {a, b};
  if (angle > 0.0f) {
    const Quaternion step = Quaternion::Euler(0, 1, 0);
    for (int n = 1;; ++n) {
      a = step * a;
      b = step * b;
      points.push_back(a);
      points.push_back(b);
      // A fractional angle takes one more whole step: 2.5 stops at n = 3, giving eight points and
      // six triangles.
      if (static_cast<float>(n) >= angle) break;
    }
  }
  // The unturned arc starts on +x, and 270 degrees would carry that edge to +z; taking off half
  // the angle puts the arc's middle there instead. For 90 the turn is 225, with the edges 45
  // degrees either side of +z.
  const Quaternion turn = Quaternion::Euler(0, 270.0f - angle / 2.0f, 0);
  std::vector<Vector3> verts;
  std::vector<int> tris;
  for (size_t i = 2; i < points.size(); ++i) {
    const int t = static_cast<int>(i) - 2;
    for (size_t k = i - 2; k <= i; ++k) verts.push_back(turn * points[k]);
    if (t % 2 == 0) {
      tris.insert(tris.end(), {3 * t, 3 * t + 1, 3 * t + 2});
    } else {
      tris.insert(tris.end(), {3 * t + 2, 3 * t + 1, 3 * t});
    }
  }
  m.SetVertices(std::move(verts));
  m.SetTriangles(std::move(tris));
  m.RecalculateBounds();
}
