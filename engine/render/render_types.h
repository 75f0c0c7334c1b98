// The render folder's component types, by name, for object templates, scenes and scripts.
//
//   engine::RegisterRenderTypes();   // idempotent; engine::RegisterEngineTypes calls it
//
// Registers with ComponentRegistry and ComponentFields (designer values through the setters):
//   "Renderer"             a base: enabled, sharedMaterials (list of material assets), sortingOrder,
//                          sortingLayerName, lightmapIndex, lightmapScaleOffset (Vector4),
//                          shadowCastingMode (0 to 3), receiveShadows
//   "MeshFilter"           sharedMesh (mesh asset)
//   "MeshRenderer"         the Renderer fields
//   "SkinnedMeshRenderer"  the Renderer fields, sharedMesh, bones (list of references), rootBone,
//                          updateWhenOffscreen, quality
//   "LineRenderer"         the Renderer fields, positions, useWorldSpace, loop, startWidth, endWidth,
//                          widthMultiplier, startColor, endColor, numCornerVertices, numCapVertices,
//                          widthCurve, colorGradient
//   "TrailRenderer"        the Renderer fields, time, startWidth, endWidth, widthMultiplier, minVertexDistance,
//                          emitting, autodestruct, startColor, endColor, widthCurve, colorGradient
//   "Camera"               fieldOfView, nearClipPlane, farClipPlane, orthographic, orthographicSize, depth,
//                          rect, clearFlags (1 to 4), backgroundColor, cullingMask, depthTextureMode,
//                          forceIntoRenderTexture, allowHDR, allowMSAA
//   "Light"                type (0 to 3), color, intensity, bounceIntensity, range, spotAngle,
//                          shadows (0 to 2), shadowStrength, cullingMask, renderMode (0 to 2)
// Enumeration values outside their range are refused (logged), the field keeps its value.
#pragma once

namespace engine {

void RegisterRenderTypes();

}  // namespace engine
