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
//   "Terrain"              enabled
// Enumeration values outside their range are refused (logged), the field keeps its value.
//
// Asset types (render_asset_types.cpp), with their source forms for the bundle builder (options go on
// the asset entry, content in the file):
//   Texture2D      PNG or JPEG; options "filterMode" (Point, Bilinear, Trilinear), "wrapMode" (Repeat,
//                  Clamp, Mirror, MirrorOnce), "format" (RGBA32, RGB24, Alpha8), "mipChain", "anisoLevel",
//                  "sprites": [{"name", "rect": [x, y, w, h], "pivot": [x, y], "pixelsPerUnit", "border"}]
//                  (sprite sub-assets; rects in pixels from the bottom-left)
//   Sprite         as Texture2D, stored as a texture with one whole-image sprite of the asset's name
//                  unless "sprites" says otherwise
//   Material       {"shader": "Name" or {"$asset": ...}, "renderQueue": n or "Geometry"..., "keywords": [],
//                   "tags": {}, "properties": {"_Color": {"$color": [...]}, "_Cutoff": 0.5,
//                   "_MainTex": {"$asset": "Stone", "type": "Texture2D"}, "_Params": {"$vec4": [...]}},
//                   "ints": {}, "textureScale": {"_MainTex": [1, 1]}, "textureOffset": {}}
//   Shader         {"name": "Custom/Unit", "renderQueue", "maximumLOD", "tags", "keywords",
//                   "passes": ["Copy", "Blur", ...] (1 to 64 names, pass i is the i-th; without the key any
//                   pass is accepted), "properties": [{"name", "type": Color|Vector|Float|Range|Texture|Int,
//                   "default", "range"}]}
//   Mesh           {"vertices": [[x, y, z]...], "normals", "tangents", "uv", "uv2", "uv3", "uv4", "colors",
//                   "boneWeights": [[bone0, bone1, bone2, bone3, weight0, weight1, weight2, weight3]...],
//                   "bindposes": [[16 numbers, column by column]...],
//                   "triangles": [...] or "submeshes": [[...], ...]}
// Payload formats (one SerializedValue map each):
//   Texture2D            {"image": bytes (PNG or JPEG), "filterMode", "wrapMode", "format", "mipChain"}
//   Sprite (sub-asset)   {"texture": asset ref, "rect": vector4 (x, y, w, h), "pivot": vector2 (0..1),
//                         "pixelsPerUnit", "border": vector4}
//   Material             {"shader": name text or asset ref, "renderQueue", "keywords": list, "tags": map,
//                         "floats", "ints", "colors", "vectors", "textures": maps, "textureST": map of vector4}
//   Shader               {"name", "renderQueue", "maximumLOD", "tags", "keywords", "passes" (list of names,
//                         only when the source lists them), "properties": list}
//   Mesh                 {"vertices", "normals", "uv", "uv2", "uv3", "uv4": bytes of f32, "tangents", "colors",
//                         "boneWeights" (8 a vertex: indices then weights), "bindposes" (16 each): bytes of f32,
//                         "submeshes": list of bytes of i32, "topologies": list, "bounds": [center, size]}
// A shader is found by the name it declares (Shader::Find), not by its asset's path.
#pragma once

namespace engine {

void RegisterRenderTypes();
// The asset types alone; RegisterRenderTypes calls it.
void RegisterRenderAssetTypes();

}  // namespace engine
