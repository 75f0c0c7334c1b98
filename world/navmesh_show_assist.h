#pragma once
// NavmeshShowAssist: holds a navigation-mesh preview for designers (the vertices and line indices that
// GetNavMeshTrisAndLines gives, and the material to draw them with); it draws nothing by itself.
// Registered as "NavmeshShowAssist" (fields "material_", "verts_", "lines_") by RegisterNavmeshTypes().
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/math/vector3.h"
#include "engine/render/material.h"

class NavmeshShowAssist : public engine::Behaviour {
 public:
  std::shared_ptr<engine::Material> material_;
  std::vector<engine::Vector3> verts_;
  std::vector<int32_t> lines_;
};
