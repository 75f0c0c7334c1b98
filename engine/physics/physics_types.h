// The physics component types, by name, for object templates, scenes and scripts.
//
//   engine::RegisterPhysicsTypes();   // idempotent; engine::RegisterEngineTypes() calls it
//
// Registers with ComponentRegistry (create by name) and ComponentFields (designer values):
//   "Collider"            enabled, isTrigger (bool); a base, not created on its own
//   "BoxCollider"         the Collider fields, center, size (Vector3)
//   "SphereCollider"      the Collider fields, center (Vector3), radius (float)
//   "CapsuleCollider"     the Collider fields, center (Vector3), radius, height (float), direction (0, 1 or 2;
//                         others refused)
//   "MeshCollider"        the Collider fields, sharedMesh (a Mesh asset; a mesh without triangles or with an
//                         index out of range is refused)
//   "TerrainCollider"     the Collider fields, size (Vector3), heights (a square list of rows of numbers in
//                         [0, 1], rows along z; other shapes refused)
//   "CharacterController" the Collider fields, center (Vector3), radius, height, slopeLimit, stepOffset,
//                         skinWidth, minMoveDistance (float)
//   "Rigidbody"           no fields
//   "PolygonCollider2D"   enabled (bool), offset (Vector2), points (path 0), paths (list of lists of Vector2)
// Values go through the components' setters, so templates get the same checks as code.
#pragma once

namespace engine {

void RegisterPhysicsTypes();

}  // namespace engine
