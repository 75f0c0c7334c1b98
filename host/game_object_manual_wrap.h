#pragma once
// GameObjectManualWrap: operations on a whole scene-object hierarchy that scripts would otherwise walk
// renderer by renderer (sorting orders, colours, material swaps and their undo, ghost copies, collider
// reports, layers, activation), plus short forms of the transform's members. `reg` adds them to the
// scripts' "GameObject" class; the C++ forms below are what the scripts' calls run.
//
//   GameObjectManualWrap::SetSortOrderOffset(*go, 10);     // every renderer below go, inactive ones too
//   go:ChangeMaterial(cache, "Game/Unit/Frozen", { {0, "_Color", Color(0, 0, 1, 1)} })   -- Lua
//   go:ChangeMaterial(cache)                                                              -- undo
//
// Renderers of an object: every renderer component on it and on all its descendants, inactive ones
// included, depth first (an object before its children, children in order). One static list is reused
// for every walk, so the hierarchy calls allocate no list: main thread only, valid for one call.
//
// ChangeMaterial's undo: the cache table remembers renderer -> replaced material. Script handles are
// weak, so the replaced materials (the renderers' own copies) are held here until the undo gives them
// back to their renderers (or finds the renderer gone, or the engine resets). A table that is dropped
// without an undo keeps its materials alive until the engine resets.
//
// Hooks (host can't name the folders above it): the shader lookup (ShaderMgr.FindShader, which assets/
// installs; the engine's Shader::Find until then) and the ghosts' delayed removal (an EffectDelayKill
// fading out and destroying the ghost, which effects/ installs; a plain delayed Destroy until then).
//
// Errors: bad arguments and failures become script errors naming the operation; the C++ forms throw
// std::runtime_error (or engine::lua::ScriptError).
#include <lua.hpp>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

namespace engine {
class Component;
class GameObject;
class Renderer;
class Shader;
}  // namespace engine

class GameObjectManualWrap {
 public:
  using FindShaderHook = std::function<std::shared_ptr<engine::Shader>(std::string_view name)>;
  // Makes `ghost` fade out over `lifetime` seconds and then destroy itself.
  using DelayKillHook = std::function<void(engine::GameObject& ghost, float lifetime)>;
  static void SetFindShaderHook(FindShaderHook hook);
  static void SetDelayKillHook(DelayKillHook hook);
  static std::shared_ptr<engine::Shader> FindShader(std::string_view name);

  // The object's renderers (see above), in the shared scratch list.
  static const std::vector<engine::Renderer*>& GatherRenderers(const engine::GameObject& go);

  static void SetSortOrder(const engine::GameObject& go, int order);
  // These two keep distinct orders distinct: a result outside the renderers' range
  // (Renderer::kMinSortingOrder..kMaxSortingOrder) throws ScriptError and changes no renderer.
  static void SetSortOrderOffset(const engine::GameObject& go, int offset);
  // Renumbers the distinct sorting orders densely from `start`, keeping their order.
  static void CompressSortOrder(const engine::GameObject& go, int start);
  // Sets the colour property on every own material (renderer.materials) of every renderer.
  static void SetColor(const engine::GameObject& go, const engine::Color& color, std::string_view property = "_Color");

  // The object's layer first, then each child's subtree in child order.
  static void SetLayerRecursive(engine::GameObject& go, int layer);
  // Every object (object before children) whose layer is the current layer's number gets the new one;
  // an unknown name is layer -1.
  static void SetRenderEnable(engine::GameObject& go, std::string_view new_layer, std::string_view current_layer);
  // Children's subtrees first, then the object; only states that differ are set.
  static void SetActiveRecursive(engine::GameObject& go, bool active);

  // The point of the object's own collider closest to `point`; its position without a collider.
  static engine::Vector3 ClosestPointToCollider(const engine::GameObject& go, const engine::Vector3& point);

  struct ColliderInfo {
    int id = 0;    // the collider's instance id
    int type = 0;  // 0: a box (the only kind reported)
    engine::Vector3 pos;
    engine::Quaternion rot;
    engine::Vector3 size;  // box size times the object's world scale
  };
  // One entry per box collider of the object and its descendants (inactive ones included).
  static std::vector<ColliderInfo> GetColliderInfo(const engine::GameObject& go);

  // Ghost copies of the active unit meshes (material tag "RenderObjectType" = "GameUnit"): skinned ones
  // baked in their current pose, then plain ones; each a root named "SampleModel_<object name>" sharing
  // one material of "Game/Effect/RimLight Blend" ("_ColorOut", "_ColorIn", "_Blend"), fading out and
  // removing itself after `lifetime`. Returns how many ghosts it made.
  static int CreateGhost(const engine::GameObject& go, const engine::Color& color_out, const engine::Color& color_in,
                         float blend, float lifetime);

  // The object's component of that registered type name; added when it has none; null for a name no
  // component type has.
  static engine::Component* GetOrAddComponent(engine::GameObject& go, std::string_view type_name);

  // Adds the members above (and ChangeMaterial, New, GetChild, FindChild, SetParent, the sibling calls,
  // the transform's conversions and properties) to the scripts' "GameObject".
  static void reg(lua_State* L);
};
