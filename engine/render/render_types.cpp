/*
 * Ties the render components' names to their C++ types and ties each field name to a setter, so
 * values loaded from data go through the same checks as values set from code. Each type is entered
 * under one string in two tables: ComponentRegistry for the type and ComponentFields for its
 * fields. Most fields use the generic Setter or EnumSetter, while three small readers handle
 * material lists, bones and the root bone. RegisterRenderTypes is the way in and runs the whole
 * sequence once per process. The strings are the names that stored data uses, so renaming one cuts
 * off data already written with it.
 */
#include "engine/render/render_types.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>

#include "engine/animation/animation_fields.h"
#include "engine/content/component_fields.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/rasteriser.h"
#include "engine/render/renderer.h"
#include "engine/render/terrain.h"
#include "engine/render/tilemap.h"

namespace engine {
namespace {

using field_io::EnumSetter;
using field_io::Setter;

// Renderer's own setter takes a vector by value.
bool ReadMaterials(Renderer& r, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
  // The list is read into a local first, so a failed read returns before the renderer is touched
  // and its old materials stay. On success the whole list is replaced, which also destroys private
  // copies that no longer sit in a slot.
  std::vector<std::shared_ptr<Material>> mats;
  if (!field_io::Read(v, ctx, &mats, why)) return false;
  r.SetSharedMaterials(std::move(mats));
  return true;
}

// Reads the whole bone list or changes nothing. Order matters: BakeMesh pairs bones[i] with bind
// pose i, and the vertex weights name bones by the same index.
bool ReadBones(SkinnedMeshRenderer& r, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
  std::vector<Ref<Transform>> bones;
  if (!field_io::Read(v, ctx, &bones, why)) return false;
  r.SetBones(std::move(bones));
  return true;
}

// The reference is resolved here, because SetRootBone is given a plain pointer. When it resolves
// to null, SkinnedMeshRenderer::bounds falls back to the renderer's own transform.
bool ReadRootBone(SkinnedMeshRenderer& r, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
  Ref<Transform> t;
  if (!field_io::Read(v, ctx, &t, why)) return false;
  r.SetRootBone(t.Get());
  return true;
}

// Enters every component type of this folder. The string given to ComponentRegistry and to
// ComponentFields must match for a type, and the renderer kinds below pull in the common fields by
// naming "Renderer" in Inherit, so that string must stay in step too.
void RegisterAll() {
  ComponentRegistry::Register<Renderer>("Renderer");
  // The two numbers of an EnumSetter are the lowest and highest values accepted, both included: a
  // shadowCastingMode of 3 is taken, 4 is refused and the field keeps its value. sortingOrder
  // behaves differently, as its setter clamps to the nearest limit instead of refusing.
  ComponentFields::Register<Renderer>("Renderer")
      .Custom("enabled", Setter<Renderer, bool, &Renderer::SetEnabled>())
      .Custom("sharedMaterials", ReadMaterials)
      .Custom("sortingOrder", Setter<Renderer, int, &Renderer::SetSortingOrder>())
      .Custom("sortingLayerName", Setter<Renderer, std::string, &Renderer::SetSortingLayerName>())
      .Custom("lightmapIndex", Setter<Renderer, int, &Renderer::SetLightmapIndex>())
      .Custom("lightmapScaleOffset", Setter<Renderer, const Vector4&, &Renderer::SetLightmapScaleOffset>())
      .Custom("shadowCastingMode",
              EnumSetter<Renderer, ShadowCastingMode, &Renderer::SetShadowCastingMode, 0, 3>())
      .Custom("receiveShadows", Setter<Renderer, bool, &Renderer::SetReceiveShadows>());

  ComponentRegistry::Register<MeshFilter>("MeshFilter");
  // Goes through SetSharedMesh, so loading a mesh over a private copy made by mesh() destroys that
  // copy.
  ComponentFields::Register<MeshFilter>("MeshFilter")
      .Custom("sharedMesh", Setter<MeshFilter, std::shared_ptr<Mesh>, &MeshFilter::SetSharedMesh>());

  ComponentRegistry::Register<MeshRenderer>("MeshRenderer");
  // Has no fields of its own: the mesh it draws comes from the MeshFilter on the same object.
  ComponentFields::Register<MeshRenderer>("MeshRenderer").Inherit("Renderer");

  ComponentRegistry::Register<SkinnedMeshRenderer>("SkinnedMeshRenderer");
  // The mesh is held by this component itself, with no MeshFilter involved. Setting it also fills
  // the local bounds if they are still zero.
  ComponentFields::Register<SkinnedMeshRenderer>("SkinnedMeshRenderer")
      .Custom("sharedMesh", Setter<SkinnedMeshRenderer, std::shared_ptr<Mesh>, &SkinnedMeshRenderer::SetSharedMesh>())
      .Custom("bones", ReadBones)
      .Custom("rootBone", ReadRootBone)
      .Custom("updateWhenOffscreen", Setter<SkinnedMeshRenderer, bool, &SkinnedMeshRenderer::SetUpdateWhenOffscreen>())
      .Custom("quality", Setter<SkinnedMeshRenderer, int, &SkinnedMeshRenderer::SetQuality>())
      .Inherit("Renderer");

  using LR = LineRenderer;
  ComponentRegistry::Register<LR>("LineRenderer");
  // positions replaces the whole list, so the point count follows from the data and needs no
  // field. A list longer than kMaxPositions is logged and the earlier points stay.
  ComponentFields::Register<LR>("LineRenderer")
      .Custom("positions", Setter<LR, std::vector<Vector3>, &LR::SetPositions>())
      .Custom("useWorldSpace", Setter<LR, bool, &LR::SetUseWorldSpace>())
      .Custom("loop", Setter<LR, bool, &LR::SetLoop>())
      .Custom("startWidth", Setter<LR, float, &LR::SetStartWidth>())
      .Custom("endWidth", Setter<LR, float, &LR::SetEndWidth>())
      .Custom("widthMultiplier", Setter<LR, float, &LR::SetWidthMultiplier>())
      .Custom("startColor", Setter<LR, const Color&, &LR::SetStartColor>())
      .Custom("endColor", Setter<LR, const Color&, &LR::SetEndColor>())
      .Custom("numCornerVertices", Setter<LR, int, &LR::SetNumCornerVertices>())
      .Custom("numCapVertices", Setter<LR, int, &LR::SetNumCapVertices>())
      .Custom("widthCurve", Setter<LR, AnimationCurve, &LR::SetWidthCurve>())
      .Custom("colorGradient", Setter<LR, Gradient, &LR::SetColorGradient>())
      .Inherit("Renderer");

  using TR = TrailRenderer;
  ComponentRegistry::Register<TR>("TrailRenderer");
  // There is no positions field, because the points are gathered while running, in
  // TrailRenderer::Advance. time is the age past which a point is dropped, and minVertexDistance
  // is the gap needed before the next one is added.
  ComponentFields::Register<TR>("TrailRenderer")
      .Custom("time", Setter<TR, float, &TR::SetTime>())
      .Custom("startWidth", Setter<TR, float, &TR::SetStartWidth>())
      .Custom("endWidth", Setter<TR, float, &TR::SetEndWidth>())
      .Custom("widthMultiplier", Setter<TR, float, &TR::SetWidthMultiplier>())
      .Custom("minVertexDistance", Setter<TR, float, &TR::SetMinVertexDistance>())
      .Custom("emitting", Setter<TR, bool, &TR::SetEmitting>())
      .Custom("autodestruct", Setter<TR, bool, &TR::SetAutodestruct>())
      .Custom("startColor", Setter<TR, const Color&, &TR::SetStartColor>())
      .Custom("endColor", Setter<TR, const Color&, &TR::SetEndColor>())
      .Custom("widthCurve", Setter<TR, AnimationCurve, &TR::SetWidthCurve>())
      .Custom("colorGradient", Setter<TR, Gradient, &TR::SetColorGradient>())
      .Inherit("Renderer");

  ComponentRegistry::Register<Camera>("Camera");
  // The clip planes and the orthographic size use the Checked setters, unlike the other numbers
  // here. clearFlags starts at 1, so a stored 0 is refused.
  ComponentFields::Register<Camera>("Camera")
      .Custom("fieldOfView", Setter<Camera, float, &Camera::SetFieldOfView>())
      .Custom("nearClipPlane", Setter<Camera, float, &Camera::SetNearClipPlaneChecked>())
      .Custom("farClipPlane", Setter<Camera, float, &Camera::SetFarClipPlaneChecked>())
      .Custom("orthographic", Setter<Camera, bool, &Camera::SetOrthographic>())
      .Custom("orthographicSize", Setter<Camera, float, &Camera::SetOrthographicSizeChecked>())
      .Custom("depth", Setter<Camera, float, &Camera::SetDepth>())
      .Custom("rect", Setter<Camera, const Rect&, &Camera::SetRect>())
      .Custom("clearFlags", EnumSetter<Camera, CameraClearFlags, &Camera::SetClearFlags, 1, 4>())
      .Custom("backgroundColor", Setter<Camera, const Color&, &Camera::SetBackgroundColor>())
      .Custom("cullingMask", Setter<Camera, int, &Camera::SetCullingMask>())
      .Custom("depthTextureMode", Setter<Camera, int, &Camera::SetDepthTextureMode>())
      .Custom("forceIntoRenderTexture", Setter<Camera, bool, &Camera::SetForceIntoRenderTexture>())
      .Custom("allowHDR", Setter<Camera, bool, &Camera::SetAllowHDR>())
      .Custom("allowMSAA", Setter<Camera, bool, &Camera::SetAllowMSAA>());

  ComponentRegistry::Register<Terrain>("Terrain");
  // Terrain does not inherit the Renderer fields, so enabled and the two lightmap fields are
  // listed again and bound to Terrain's own setters. A field added to Renderer above will not
  // appear here by itself.
  ComponentFields::Register<Terrain>("Terrain")
      .Custom("enabled", Setter<Terrain, bool, &Terrain::SetEnabled>())
      .Custom("terrainData", Setter<Terrain, std::shared_ptr<TerrainData>, &Terrain::SetTerrainData>())
      .Custom("lightmapIndex", Setter<Terrain, int, &Terrain::SetLightmapIndex>())
      .Custom("lightmapScaleOffset", Setter<Terrain, const Vector4&, &Terrain::SetLightmapScaleOffset>())
      .Custom("drawHeightmap", Setter<Terrain, bool, &Terrain::SetDrawHeightmap>())
      .Custom("detailObjectDensity", Setter<Terrain, float, &Terrain::SetDetailObjectDensity>())
      .Custom("materialTemplate", Setter<Terrain, std::shared_ptr<Material>, &Terrain::SetMaterialTemplate>());

  ComponentRegistry::Register<Grid>("Grid");
  // cellSwizzle accepts six values, 0 to 5; a new enumerator needs the upper bound raised as well.
  ComponentFields::Register<Grid>("Grid")
      .Custom("cellSize", Setter<Grid, const Vector3&, &Grid::SetCellSize>())
      .Custom("cellGap", Setter<Grid, const Vector3&, &Grid::SetCellGap>())
      .Custom("cellSwizzle", EnumSetter<Grid, CellSwizzle, &Grid::SetCellSwizzle, 0, 5>());
  ComponentRegistry::Register<Tilemap>("Tilemap");
  // Entered with an empty field list, so the name is known but no field can be set through this
  // table.
  ComponentFields::Register<Tilemap>("Tilemap");

  ComponentRegistry::Register<Light>("Light");
  // Each of the three enumerations has its own range: type 0 to 3, shadows and renderMode 0 to 2.
  // The bounds are written by hand and must follow the enum declarations.
  ComponentFields::Register<Light>("Light")
      .Custom("type", EnumSetter<Light, LightType, &Light::SetType, 0, 3>())
      .Custom("color", Setter<Light, const Color&, &Light::SetColor>())
      .Custom("intensity", Setter<Light, float, &Light::SetIntensity>())
      .Custom("bounceIntensity", Setter<Light, float, &Light::SetBounceIntensity>())
      .Custom("range", Setter<Light, float, &Light::SetRange>())
      .Custom("spotAngle", Setter<Light, float, &Light::SetSpotAngle>())
      .Custom("shadows", EnumSetter<Light, LightShadows, &Light::SetShadows, 0, 2>())
      .Custom("shadowStrength", Setter<Light, float, &Light::SetShadowStrength>())
      .Custom("cullingMask", Setter<Light, int, &Light::SetCullingMask>())
      .Custom("renderMode", EnumSetter<Light, LightRenderMode, &Light::SetRenderMode, 0, 2>());

  ComponentRegistry::Register<LensFlare>("LensFlare");
  // Carries its own enabled field, since it does not inherit from "Renderer".
  ComponentFields::Register<LensFlare>("LensFlare")
      .Custom("enabled", Setter<LensFlare, bool, &LensFlare::SetEnabled>())
      .Custom("brightness", Setter<LensFlare, float, &LensFlare::SetBrightness>())
      .Custom("color", Setter<LensFlare, const Color&, &LensFlare::SetColor>());
}

}  // namespace

// May be called repeatedly and from several threads: call_once lets one caller do the work while
// others wait until it has finished. If a step throws, the flag stays unset and the next call
// starts again from the first step. Nothing called from the lambda may call this function, as it
// would wait on itself.
void RegisterRenderTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterRenderAssetTypes();
    RegisterAll();
    RegisterBuiltinShaderBehaviours();
  });
}

}  // namespace engine
