// The asset types the engine itself provides, registered by AssetTypeRegistry on first use.
// Payload formats (all but TextAsset are one SerializedValue map):
//   TextAsset            the file's bytes as they are
//   Texture2D            {"image": bytes (PNG or JPEG), "filterMode", "wrapMode", "format", "mipChain"}
//   Sprite (sub-asset)   {"texture": asset ref, "rect": vector4 (x, y, w, h), "pivot": vector2 (0..1),
//                         "pixelsPerUnit", "border": vector4}
//   Material             {"shader": name text or asset ref, "renderQueue", "keywords": list, "tags": map,
//                         "floats", "ints", "colors", "vectors", "textures": maps, "textureST": map of vector4}
//   Shader               {"name", "renderQueue", "maximumLOD", "tags", "keywords", "properties": list}
//   Mesh                 {"vertices", "normals", "uv", "uv2", "uv3", "uv4": bytes of f32, "tangents", "colors",
//                         "boneWeights" (8 a vertex: indices then weights), "bindposes" (16 each): bytes of f32,
//                         "submeshes": list of bytes of i32, "topologies": list, "bounds": [center, size]}
//   AnimationClip        {"length", "frameRate", "wrapMode", "legacy", "curves": list, "events": list}
//   GameObject           an object tree (object_tree.h)
//   AssetBundleManifest  {"bundles": list of {"name", "dependencies": list}}
// Source forms are described in bundle_builder.h.
#pragma once

namespace engine {

void RegisterBuiltinAssetTypes();
void RegisterRenderAssetTypes();

}  // namespace engine
