/*
 * Gives the scripts a GameObject class whose members act on an object's transform and on the
 * renderers, colliders and materials of its tree. `reg` binds the names, mostly as thin lambdas
 * over the C++ functions; calls that need the raw Lua stack push a success mark first and return
 * the number of results. The renderer operations share one scratch list, which the next
 * GatherRenderers call overwrites. ChangeMaterial splits its memory in two: the script's cache
 * table maps each renderer to its replaced material, and Remembered() holds the ownership, so both
 * must change together.
 */
#include "host/game_object_manual_wrap.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/core/detail/engine_state.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/lua/lua_binding.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/vector2.h"
#include "engine/math/vector4.h"
#include "engine/physics/collider.h"
#include "engine/physics/layer_mask.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/render/texture_2d.h"

using engine::Color;
using engine::GameObject;
using engine::Material;
using engine::Renderer;
using engine::Transform;
using engine::Vector3;
namespace lua = engine::lua;

namespace {

// Returns a reference so that the setter can assign through it. The hook starts empty, which
// callers test before use.
GameObjectManualWrap::FindShaderHook& FindShaderSlot() {
  static GameObjectManualWrap::FindShaderHook hook;
  return hook;
}
GameObjectManualWrap::DelayKillHook& DelayKillSlot() {
  static GameObjectManualWrap::DelayKillHook hook;
  return hook;
}

// One list for all calls: clearing it keeps its capacity, so repeated calls seldom allocate. It
// also means that two gatherings cannot be in use at the same time.
std::vector<Renderer*>& Scratch() {
  static std::vector<Renderer*> list;
  return list;
}

// Appends the object's own renderers first, then those of each child's subtree. No test for
// activity is made here, so the renderers of inactive objects are changed along with the others.
void CollectRenderers(const GameObject& go, std::vector<Renderer*>& out) {
  go.ForEachComponent([&out](engine::Component* c) {
    if (auto* r = dynamic_cast<Renderer*>(c)) out.push_back(r);
  });
  const Transform* t = go.transform();
  const int n = t->childCount();
  for (int i = 0; i < n; ++i) CollectRenderers(*t->GetChild(i)->gameObject(), out);
}

// Each child's subtree in child order; `before` runs on an object ahead of its children, `after` behind.
template <class Before, class After>
void Walk(GameObject& go, Before&& before, After&& after) {
  before(go);
  Transform* t = go.transform();
  // The child count is read again on every step, because a callback may alter the tree and a
  // stored count could then run past the end.
  for (int i = 0; i < t->childCount(); ++i) Walk(*t->GetChild(i)->gameObject(), before, after);
  after(go);
}

// The materials ChangeMaterial replaced, held until its undo (script handles are weak).
std::unordered_map<const Material*, std::shared_ptr<Material>>& Remembered() {
  static std::unordered_map<const Material*, std::shared_ptr<Material>> held;
  // The static initialiser runs once, so the reset hook is added once however often the map is
  // asked for. The hook empties the map, so no material outlives an engine reset through it.
  static bool hooked = [] {
    engine::detail::AddEngineResetHook([] { Remembered().clear(); });
    return true;
  }();
  (void)hooked;
  return held;
}

// The renderers clamp a sorting order into their 16-bit range, which would make distinct orders equal
// (or leave them where they were): a renumbering that would leave the range changes nothing and fails.
// `what` makes the message's middle only when it is refused: the calls that pass allocate nothing.
template <class What>
void RefuseOutsideSortRange(const char* op, What&& what, int64_t first, int64_t last) {
  // Testing the two ends is enough, since all the other new orders lie between them. The 64-bit
  // parameters let callers pass sums that an int could not hold.
  if (first >= Renderer::kMinSortingOrder && last <= Renderer::kMaxSortingOrder) return;
  throw engine::lua::ScriptError(std::string("GameObject.") + op + ": " + what() + " " + std::to_string(first) + ".." +
                                 std::to_string(last) + ", outside the sorting range " +
                                 std::to_string(Renderer::kMinSortingOrder) + ".." +
                                 std::to_string(Renderer::kMaxSortingOrder));
}

}  // namespace

void GameObjectManualWrap::SetFindShaderHook(FindShaderHook hook) { FindShaderSlot() = std::move(hook); }
void GameObjectManualWrap::SetDelayKillHook(DelayKillHook hook) { DelayKillSlot() = std::move(hook); }

std::shared_ptr<engine::Shader> GameObjectManualWrap::FindShader(std::string_view name) {
  // An installed hook replaces the engine's lookup completely: a null result from it is returned
  // as it is and not looked up again.
  if (FindShaderSlot()) return FindShaderSlot()(name);
  return engine::Shader::Find(name);
}

// The result is the shared scratch list, valid until the next call. Copy it before running
// anything that may gather renderers again, as ChangeMaterial does.
const std::vector<Renderer*>& GameObjectManualWrap::GatherRenderers(const GameObject& go) {
  auto& list = Scratch();
  list.clear();
  CollectRenderers(go, list);
  return list;
}

// No range check is needed to protect the drawing order here: all renderers receive the same
// value, so clamping has no differences to lose.
void GameObjectManualWrap::SetSortOrder(const GameObject& go, int order) {
  for (Renderer* r : GatherRenderers(go)) r->SetSortingOrder(order);
}

void GameObjectManualWrap::SetSortOrderOffset(const GameObject& go, int offset) {
  const auto& renderers = GatherRenderers(go);
  // With no renderers the search below would return the end iterator, which must not be
  // dereferenced.
  if (renderers.empty()) return;
  const auto [low, high] = std::minmax_element(renderers.begin(), renderers.end(), [](Renderer* a, Renderer* b) {
    return a->sortingOrder() < b->sortingOrder();
  });
  const int lowest = (*low)->sortingOrder(), highest = (*high)->sortingOrder();
  // Widened before the addition, so a huge offset cannot overflow. Orders 5 to 40 with offset 10
  // give first 15 and last 50.
  const int64_t first = int64_t(lowest) + offset;
  const int64_t last = int64_t(highest) + offset;
  RefuseOutsideSortRange(
      "SetSortOrderOffset",
      [&] {
        return "offset " + std::to_string(offset) + " would move the orders " + std::to_string(lowest) + ".." +
               std::to_string(highest) + " to";
      },
      first, last);
  // The range check has passed for the lowest and the highest order, so narrowing back to int
  // loses nothing.
  for (Renderer* r : renderers) r->SetSortingOrder(int(int64_t(r->sortingOrder()) + offset));
}

// Closes the gaps between orders and keeps their sequence; renderers that shared an order still
// share one. With start 5, the orders 10, 10, 40, 70 become 5, 5, 6, 7.
void GameObjectManualWrap::CompressSortOrder(const GameObject& go, int start) {
  const auto& renderers = GatherRenderers(go);
  std::map<int, int> ranks;  // distinct orders, ascending
  for (Renderer* r : renderers) ranks.emplace(r->sortingOrder(), 0);
  if (ranks.empty()) return;
  // The last number handed out: three distinct orders from start 5 end at 5 + 3 - 1 = 7. The empty
  // case has already returned, so last is never below start.
  const int64_t last = int64_t(start) + int64_t(ranks.size()) - 1;
  RefuseOutsideSortRange(
      "CompressSortOrder",
      [&] { return "start " + std::to_string(start) + " would number " + std::to_string(ranks.size()) + " distinct orders"; },
      start, last);
  int next = start;  // in range: start + k never passes `last`
  // The map iterates in ascending key order, so the numbers rise with the old orders.
  for (auto& [order, mapped] : ranks) mapped = next++;
  // The old order is read as the key before it is overwritten. The keys were collected from this
  // same list, so the lookup finds an existing entry and adds none.
  for (Renderer* r : renderers) r->SetSortingOrder(ranks[r->sortingOrder()]);
}

void GameObjectManualWrap::SetColor(const GameObject& go, const Color& color, std::string_view property) {
  // Covers every material slot of every renderer in the tree; empty slots are skipped.
  for (Renderer* r : GatherRenderers(go))
    for (const auto& m : r->materials())
      if (m) m->SetColor(property, color);
}

void GameObjectManualWrap::SetLayerRecursive(GameObject& go, int layer) {
  Walk(go, [layer](GameObject& g) { g.SetLayer(layer); }, [](GameObject&) {});
}

void GameObjectManualWrap::SetRenderEnable(GameObject& go, std::string_view new_layer, std::string_view current_layer) {
  // The names are resolved once, before the walk. Objects on other layers are left alone, so a
  // tree with mixed layers keeps the rest of its layout.
  const int to = engine::LayerMask::NameToLayer(new_layer);
  const int from = engine::LayerMask::NameToLayer(current_layer);
  Walk(go, [to, from](GameObject& g) { if (g.layer() == from) g.SetLayer(to); }, [](GameObject&) {});
}

void GameObjectManualWrap::SetActiveRecursive(GameObject& go, bool active) {
  // Works from the leaves up, the object itself last. On activation an inactive root thus holds
  // its tree back until everything below is set. Objects already in the wanted state are not set
  // again.
  Walk(go, [](GameObject&) {}, [active](GameObject& g) { if (g.activeSelf() != active) g.SetActive(active); });
}

Vector3 GameObjectManualWrap::ClosestPointToCollider(const GameObject& go, const Vector3& point) {
  if (auto* c = go.GetComponent<engine::Collider>()) return c->ClosestPoint(point);
  return go.transform()->position();
}

std::vector<GameObjectManualWrap::ColliderInfo> GameObjectManualWrap::GetColliderInfo(const GameObject& go) {
  std::vector<ColliderInfo> out;
  // The argument true includes colliders on inactive objects.
  for (auto* box : go.GetComponentsInChildren<engine::BoxCollider>(true)) {
    const Transform* t = box->transform();
    // The box is stored in local units, so each side is multiplied by the world scale of its axis:
    // size (2, 1, 1) under scale (3, 1, 1) is reported as (6, 1, 1). A negative scale gives a
    // negative side.
    const Vector3 scale = t->lossyScale();
    const Vector3 size = box->size();
    // The second value, type, is 0 in every entry, as only boxes are collected.
    out.push_back({box->GetInstanceID(), 0, t->TransformPoint(box->center()), t->rotation(),
                   Vector3(size.x * scale.x, size.y * scale.y, size.z * scale.z)});
  }
  return out;
}

// Works in two passes: first it collects the meshes of the matching renderers, then it makes one
// ghost for each. Returns the number of ghosts, 0 when nothing matched.
int GameObjectManualWrap::CreateGhost(const GameObject& go, const Color& color_out, const Color& color_in, float blend,
                                      float lifetime) {
  struct Source {
    Renderer* renderer;
    std::shared_ptr<engine::Mesh> mesh;
  };
  // A renderer takes part only when its shared material carries this tag value; one without a
  // material is left out.
  auto is_unit = [](const Renderer* r) {
    const auto m = r->sharedMaterial();
    return m && m->GetTag("RenderObjectType", true) == "GameUnit";
  };
  std::vector<Source> sources;
  // The argument false limits the search to active objects, here and for the plain mesh renderers
  // below.
  for (auto* r : go.GetComponentsInChildren<engine::SkinnedMeshRenderer>(false)) {
    if (!is_unit(r)) continue;
    // A skinned mesh is baked into a new mesh, which freezes the current pose; the shared mesh
    // would show the unposed model.
    auto baked = std::make_shared<engine::Mesh>();
    r->BakeMesh(*baked);
    baked->SetColors({});
    // The argument true gives up the mesh's readable copy, so this has to follow the last change
    // to its data.
    baked->UploadMeshData(true);
    sources.push_back({r, std::move(baked)});
  }
  for (auto* r : go.GetComponentsInChildren<engine::MeshRenderer>(false)) {
    if (!is_unit(r)) continue;
    auto* filter = r->gameObject()->GetComponent<engine::MeshFilter>();
    // A plain mesh is shared, not copied. Without a filter the mesh is null, yet the entry still
    // produces a ghost and is counted.
    sources.push_back({r, filter ? filter->sharedMesh() : nullptr});
  }
  // Returns ahead of the shader lookup, so an object with nothing to copy costs no material.
  if (sources.empty()) return 0;

  // One material serves all the ghosts of a call; a later change to it would show on each of them.
  auto material = std::make_shared<Material>(FindShader("Game/Effect/RimLight Blend"));
  material->SetName("RimLight Blend (Ghost)");
  material->SetColor("_ColorOut", color_out);
  material->SetColor("_ColorIn", color_in);
  material->SetFloat("_Blend", blend);
  for (const Source& s : sources) {
    const Transform* from = s.renderer->transform();
    GameObject* ghost = GameObject::Create("SampleModel_" + s.renderer->gameObject()->name());
    Transform* t = ghost->transform();
    // The ghost gets no parent, so it stays put when the source moves on. For the same reason the
    // source's world scale can serve as its local scale.
    t->SetPositionAndRotation(from->position(), from->rotation());
    t->SetLocalScale(from->lossyScale());
    ghost->AddComponent<engine::MeshFilter>()->SetSharedMesh(s.mesh);
    ghost->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(material);
    // An installed hook takes over the removal entirely; the engine's delayed destruction is used
    // only without one.
    if (DelayKillSlot()) DelayKillSlot()(*ghost, lifetime);
    else engine::Object::Destroy(ghost, lifetime);
  }
  return int(sources.size());
}

engine::Component* GameObjectManualWrap::GetOrAddComponent(GameObject& go, std::string_view type_name) {
  // An existing component wins, so repeated calls do not stack up duplicates.
  if (auto* c = go.GetComponent(type_name)) return c;
  // Tested before adding, so an unregistered name yields null, which leaves the object unchanged.
  if (!engine::ComponentRegistry::Contains(type_name)) return nullptr;
  return go.AddComponent(type_name);
}

// ---- the scripts' GameObject members ----------------------------------------------------------------

namespace {

using lua::ScriptError;

// Passes null through, so a missing parent or a failed search ends as an empty result and not as a
// crash.
GameObject* ObjectOf(Transform* t) { return t ? t->gameObject() : nullptr; }

// GameObject.New() / GameObject.New(name); two or more arguments make nothing.
int New(lua_State* L) {
  const int n = lua_gettop(L);
  lua::PushSuccess(L);
  if (n >= 2) return 1;
  GameObject* go = n == 0 ? GameObject::Create() : GameObject::Create(lua::Stack<std::string>::Get(L, 1));
  lua::PushValue(L, go);
  // Two results: the success mark and the object. The early return above hands back the mark
  // alone.
  return 2;
}

// The material parameters of ChangeMaterial: { {kind, name, value}, ... } applied in list order.
void ApplyParameters(lua_State* L, int list, Material& m) {
  // The raw length ignores metatables. A hole inside the counted range reads as nil and is refused
  // as not being a table.
  const lua_Unsigned count = lua_rawlen(L, list);
  for (lua_Unsigned i = 1; i <= count; ++i) {
    const std::string where = "GameObject.ChangeMaterial: parameter " + std::to_string(i);
    lua_rawgeti(L, list, lua_Integer(i));
    // An absolute index stays valid while the three fields are pushed above it; they land at entry
    // + 1 to entry + 3.
    const int entry = lua_gettop(L);
    if (!lua_istable(L, entry)) throw ScriptError(where + " is not a table");
    lua_rawgeti(L, entry, 1);
    lua_rawgeti(L, entry, 2);
    lua_rawgeti(L, entry, 3);
    const int code_at = entry + 1, name_at = entry + 2, value = entry + 3;
    // Strict on purpose of type: the float 1.0 and the text "1" are both refused, only the integer
    // 1 passes.
    if (!lua_isinteger(L, code_at)) throw ScriptError(where + ": the kind code is not an integer");
    const lua_Integer code = lua_tointeger(L, code_at);
    // Entries with any other code are skipped before their name and value are checked, so {5}
    // passes without effect.
    const bool applies = (code >= 0 && code <= 2) || (code >= 10 && code <= 12);
    if (applies) {
      if (lua_type(L, name_at) != LUA_TSTRING) throw ScriptError(where + ": the property name is not text");
      const std::string name(lua::detail::GetStringView(L, name_at));
      auto expect = [&](bool ok, const char* type) {
        if (!ok) throw ScriptError(where + " (" + name + "): the value is not a " + type);
      };
      // Codes 0 to 2 write a colour, a number or a vector to the property; 10 to 12 write its
      // texture, the texture's offset and its scale.
      switch (code) {
        case 0:
          expect(lua::StackOf<Color>::Is(L, value), "Color");
          m.SetColor(name, lua::StackOf<Color>::Get(L, value));
          break;
        case 1:
          // Compares the type itself because lua_isnumber would also accept text such as "1.5".
          expect(lua_type(L, value) == LUA_TNUMBER, "number");
          m.SetFloat(name, float(lua_tonumber(L, value)));
          break;
        case 2:
          expect(lua::StackOf<engine::Vector4>::Is(L, value), "Vector4");
          m.SetVector(name, lua::StackOf<engine::Vector4>::Get(L, value));
          break;
        case 10: {
          // Stays null when the value is nil, a destroyed texture or something else. Unlike the
          // other kinds this is no error: the property is then set to no texture.
          std::shared_ptr<engine::Texture2D> tex;
          if (lua::IsObject<engine::Texture2D>(L, value, false) && !lua::IsNull(L, value))
            tex = lua::Stack<std::shared_ptr<engine::Texture2D>>::Get(L, value);
          m.SetTexture(name, std::move(tex));
          break;
        }
        case 11:
          expect(lua::StackOf<engine::Vector2>::Is(L, value), "Vector2");
          m.SetTextureOffset(name, lua::StackOf<engine::Vector2>::Get(L, value));
          break;
        case 12:
          expect(lua::StackOf<engine::Vector2>::Is(L, value), "Vector2");
          m.SetTextureScale(name, lua::StackOf<engine::Vector2>::Get(L, value));
          break;
        default:
          break;
      }
    }
    // Drops the entry with its three fields, so a long list does not fill the Lua stack.
    lua_settop(L, entry - 1);
  }
}

// Step 1 of ChangeMaterial: every remembered renderer gets its material back; the table ends empty.
void RestoreMaterials(lua_State* L, int cache) {
  auto& held = Remembered();
  lua_pushnil(L);
  while (lua_next(L, cache) != 0) {
    const int key = lua_gettop(L) - 1, value = lua_gettop(L);
    // Stays null when the cached value is not a live material; the renderer is then given null.
    std::shared_ptr<Material> mat;
    if (lua::IsObject<Material>(L, value, false) && !lua::IsNull(L, value)) {
      mat = lua::Stack<std::shared_ptr<Material>>::Get(L, value);
    }
    std::shared_ptr<Material> remembered;
    if (mat) {
      if (auto it = held.find(mat.get()); it != held.end()) {
        // Ownership leaves the map together with its key. The key is a bare address, which a later
        // material could reuse, so it must not remain after the restore.
        remembered = std::move(it->second);
        held.erase(it);
      }
    }
    if (lua::IsObject<Renderer>(L, key, false) && !lua::IsNull(L, key)) {
      Renderer* r = lua::GetObject<Renderer>(L, key, false).ptr;
      r->SetSharedMaterial(mat);
      // The renderer takes back the ownership it gave up in ChangeMaterial, so the material's
      // lifetime is tied to it again.
      if (remembered) r->AdoptMaterial(remembered);
    } else if (remembered) {
      // Its renderer is gone: the copy would have died with it.
      engine::Object::DestroyImmediate(remembered.get());
    }
    // Clearing a field during the traversal is allowed; the key stays for lua_next.
    lua_pushvalue(L, key);
    lua_pushnil(L);
    lua_rawset(L, cache);
    lua_settop(L, key);
  }
}

// go:ChangeMaterial(cache) restores; go:ChangeMaterial(cache, shader_name, params) restores, then
// re-shades the opaque own materials and remembers the replaced ones in `cache`.
int ChangeMaterial(lua_State* L, GameObject& go) {
  // The object itself counts as an argument: 2 is the restoring form, 4 the changing one. Any
  // other number is reported as no matching overload.
  const int n = lua_gettop(L);
  if (n != 2 && n != 4) return lua::PushFailure(L, lua::kNoMatchMessage);
  // A nil cache is accepted by the restoring form, which then has nothing to do and succeeds.
  const bool has_cache = !lua_isnil(L, 2);
  if (has_cache && !lua_istable(L, 2)) throw ScriptError("GameObject.ChangeMaterial: the cache is not a table");
  // The arguments are checked before anything is restored, so a call refused here leaves the
  // renderers and the cache as they were.
  if (n == 4) {
    if (lua_type(L, 3) != LUA_TSTRING) throw ScriptError("GameObject.ChangeMaterial: the shader name is not text");
    if (!lua_istable(L, 4)) throw ScriptError("GameObject.ChangeMaterial: the parameter list is not a table");
    if (!has_cache) throw ScriptError("GameObject.ChangeMaterial: a change needs a cache table");
  }
  // Restoring comes first so that the loop below copies the originals. Otherwise a second change
  // would build on the copies of the first, and the originals could no longer be brought back.
  if (has_cache) RestoreMaterials(L, 2);
  if (n < 4) {
    lua::PushSuccess(L);
    return 1;
  }
  const std::string shader_name(lua::detail::GetStringView(L, 3));
  auto shader = GameObjectManualWrap::FindShader(shader_name);
  // The restore has already happened, so an unknown shader leaves the old materials in place and
  // the cache empty.
  if (!shader) throw ScriptError("GameObject.ChangeMaterial: no shader \"" + shader_name + "\"");
  auto& held = Remembered();
  // A copy of the scratch list: applying parameters reads script values, never our calls, but stay safe.
  const std::vector<Renderer*> renderers = GameObjectManualWrap::GatherRenderers(go);
  for (Renderer* r : renderers) {
    // Other kinds of renderer in the tree keep their material.
    if (!dynamic_cast<engine::MeshRenderer*>(r) && !dynamic_cast<engine::SkinnedMeshRenderer*>(r)) continue;
    std::shared_ptr<Material> own = r->material();
    // A queue of exactly 2500 is still changed, 2501 is not. A renderer without a material is
    // passed over.
    if (!own || own->renderQueue() > 2500) continue;  // transparent ones keep their material
    auto copy = std::make_shared<Material>(*own);
    copy->SetShader(shader);
    // If a parameter is refused here, this renderer and its cache entry are still untouched, while
    // the renderers before it are changed and recorded. A later restore with the same cache can
    // undo them.
    ApplyParameters(L, 4, *copy);
    lua::PushValue(L, r);
    lua::PushValue(L, own);
    // Stores cache[renderer] = original, the pair RestoreMaterials reads back.
    lua_rawset(L, 2);
    // Ownership moves into Remembered() before the renderer is given the copy. The script's handle
    // does not keep the original alive, so it could otherwise be gone by the time of the restore.
    held[own.get()] = r->ReleaseOwnedMaterial(own.get());
    r->SetSharedMaterial(copy);
    // The renderer becomes the owner of its copy, since the local pointer ends with this pass of
    // the loop.
    r->AdoptMaterial(copy);
  }
  lua::PushSuccess(L);
  return 1;
}

// go:GetColliderInfo(): { {id, type, pos, rot, size}, ... }
int GetColliderInfoLua(lua_State* L, GameObject& go) {
  const auto infos = GameObjectManualWrap::GetColliderInfo(go);
  // The result table follows the success mark; an object without box colliders yields an empty
  // table, not nil.
  lua::PushSuccess(L);
  lua_createtable(L, int(infos.size()), 0);
  lua_Integer i = 0;
  for (const auto& info : infos) {
    lua_createtable(L, 0, 5);
    lua_pushinteger(L, info.id);
    lua_setfield(L, -2, "id");
    lua_pushinteger(L, info.type);
    lua_setfield(L, -2, "type");
    lua::PushValue(L, info.pos);
    lua_setfield(L, -2, "pos");
    lua::PushValue(L, info.rot);
    lua_setfield(L, -2, "rot");
    lua::PushValue(L, info.size);
    lua_setfield(L, -2, "size");
    // Incremented before use, so the first entry lands at index 1, where Lua lists begin.
    lua_rawseti(L, -2, ++i);
  }
  return 2;
}

// go:GetOrAddComponent(type): a registered type name, or a class table of the scripts.
int GetOrAddComponentLua(lua_State* L, GameObject& go) {
  if (lua_gettop(L) != 2) return lua::PushFailure(L, lua::kNoMatchMessage);
  std::string name;
  if (lua_type(L, 2) == LUA_TSTRING) {
    name = lua::detail::GetStringView(L, 2);
  } else if (lua_istable(L, 2)) {
    // A class table: the component type registered under the global name that holds it.
    for (const std::string& type : engine::ComponentRegistry::Names()) {
      // The raw read avoids any metatable on the globals, so a name that is not defined gives nil
      // and no error.
      lua_pushglobaltable(L);
      lua_pushlstring(L, type.data(), type.size());
      lua_rawget(L, -2);
      // Compares by identity: a copy of a class table, even with equal contents, does not match.
      const bool same = lua_rawequal(L, -1, 2);
      // Removes the globals table and the value read from it, keeping the stack level through all
      // the names.
      lua_pop(L, 2);
      if (same) {
        name = type;
        break;
      }
    }
    if (name.empty()) throw ScriptError("GameObject.GetOrAddComponent: the table is not a component type");
  } else {
    throw ScriptError("GameObject.GetOrAddComponent: the type is neither a name nor a component type");
  }
  // An unregistered name given as text comes back as null without an error, whereas an unknown
  // table has already thrown above.
  engine::Component* c = GameObjectManualWrap::GetOrAddComponent(go, name);
  lua::PushSuccess(L);
  lua::PushValue(L, c);
  return 2;
}

// Dereferences without a null test, so the members built on it rely on the object having a
// transform.
Transform& T(const GameObject& go) { return *go.transform(); }

template <Vector3 (Transform::*Fn)(const Vector3&) const>
void Conversion(lua::Class<GameObject, engine::Object>& cls, const char* name) {
  // Registers the same name twice, so a script may pass three numbers or one vector. The transform
  // method is a template argument, which lets the lambdas work without captures.
  cls.Method(name, [](const GameObject& go, float x, float y, float z) { return (T(go).*Fn)(Vector3(x, y, z)); })
      .Args("x, y, z")
      .Method(name, [](const GameObject& go, const Vector3& v) { return (T(go).*Fn)(v); })
      .Args("v");
}

}  // namespace

// Several entries under one name are overloads told apart by their arguments, such as the three
// forms of SetParent. Most lambdas work on the transform through T.
void GameObjectManualWrap::reg(lua_State* L) {
  auto cls = lua::Class<GameObject, engine::Object>(L, "GameObject");
  cls.Manual("New_s", &New, true)
      .Args("name", "a new empty object (the default name when none)")
      .Method("GetChild",
              [](const GameObject& go, int64_t index) {
                const int count = T(go).childCount();
                // Checked as a 64-bit value before the cast: 4294967296 would become child 0 if it
                // were narrowed first. With no children every index is refused.
                if (index < 0 || index >= count)
                  throw ScriptError("GameObject.GetChild: index " + std::to_string(index) + " is outside 0.." +
                                    std::to_string(count - 1));
                return ObjectOf(T(go).GetChild(int(index)));
              })
      .Args("index", "the child at that index (from 0) of the object's transform")
      .Method("FindChild", [](const GameObject& go, std::string_view path) { return ObjectOf(T(go).Find(path)); })
      .Args("path", "the descendant by name or by a path of names separated by \"/\", nil when none")
      .Method("SetParent", [](GameObject& go) { T(go).SetParent(nullptr, true); })
      .Method("SetParent", [](GameObject& go, GameObject* parent) {
        T(go).SetParent(parent ? parent->transform() : nullptr, true);
      })
      .Args("parent", "re-parents keeping the world pose (nil: to the scene root)")
      .Method("SetParent", [](GameObject& go, GameObject* parent, bool world_stays) {
        T(go).SetParent(parent ? parent->transform() : nullptr, world_stays);
      })
      .Args("parent, world_stays", "re-parents, keeping the world pose only when world_stays is true")
      .Method("SetAsFirstSibling", [](GameObject& go) { T(go).SetAsFirstSibling(); })
      .Method("SetAsLastSibling", [](GameObject& go) { T(go).SetAsLastSibling(); })
      .Method("GetSiblingIndex", [](const GameObject& go) { return T(go).GetSiblingIndex(); })
      .Method("SetSiblingIndex", [](GameObject& go, int index) { T(go).SetSiblingIndex(index); })
      .Args("index", "moves the object to that index among its siblings")
      .Manual("GetOrAddComponent", &GetOrAddComponentLua)
      .Args("type", "the object's component of that type (a name or a component class), added when it has none")
      .Method("SetLayerRecursive", [](GameObject& go, int layer) { SetLayerRecursive(go, layer); })
      .Args("layer", "sets the layer number of the object and of every descendant")
      .Method("SetRenderEnable", [](GameObject& go, std::string_view new_layer, std::string_view current_layer) {
        SetRenderEnable(go, new_layer, current_layer);
      })
      .Args("new_layer, current_layer",
            "each object of the tree on the layer named current_layer moves to the layer named new_layer")
      .Method("SetActiveRecursive", [](GameObject& go, bool active) { SetActiveRecursive(go, active); })
      .Args("active", "activates or deactivates the object and every descendant")
      .Method("SetPosition", [](GameObject& go, const Vector3& p) { T(go).SetPosition(p); })
      .Args("position", "sets the world position");
  // Each line adds both overloads of one conversion; the Inverse ones go from world to local
  // space.
  Conversion<&Transform::TransformDirection>(cls, "TransformDirection");
  Conversion<&Transform::InverseTransformDirection>(cls, "InverseTransformDirection");
  Conversion<&Transform::TransformPoint>(cls, "TransformPoint");
  Conversion<&Transform::InverseTransformPoint>(cls, "InverseTransformPoint");
  Conversion<&Transform::TransformVector>(cls, "TransformVector");
  Conversion<&Transform::InverseTransformVector>(cls, "InverseTransformVector");
  cls.Method("CreateGhost",
             [](const GameObject& go, const Color& out, const Color& in, float blend, float lifetime) {
               // The count of ghosts is dropped here, so the script receives no number.
               CreateGhost(go, out, in, blend, lifetime);
             })
      .Args("color_out, color_in, blend, lifetime",
            "ghost copies of the object's unit meshes that fade out over lifetime seconds and remove themselves")
      .Manual("ChangeMaterial", &ChangeMaterial)
      .Args("cache, shader_name, params",
            "restores the materials remembered in cache; with a shader name, re-shades the opaque ones with params "
            "({kind, property, value} entries) and remembers them")
      .Method("ClosestPointToCollider", [](const GameObject& go, const Vector3& p) { return ClosestPointToCollider(go, p); })
      .Args("point", "the point of the object's own collider closest to point (its position when it has none)")
      .Method("SetSortOrder", [](const GameObject& go, int order) { SetSortOrder(go, order); })
      .Args("order", "sets the sorting order of all its renderers")
      .Method("SetSortOrderOffset", [](const GameObject& go, int offset) { SetSortOrderOffset(go, offset); })
      .Args("offset", "adds offset to the sorting order of each of its renderers")
      .Method("CompressSortOrder", [](const GameObject& go, int start) { CompressSortOrder(go, start); })
      .Args("start", "renumbers its renderers' sorting orders densely from start")
      .Method("SetColor", [](const GameObject& go, const Color& c, std::optional<std::string_view> property) {
        SetColor(go, c, property.value_or("_Color"));
      })
      .Args("color, property", "sets that colour property (default \"_Color\") on every material of its renderers")
      .Manual("GetColliderInfo", &GetColliderInfoLua)
      .Args("", "one {id, type, pos, rot, size} table per box collider of the object and below it");

  // The transform's members, read and written on the object itself.
  cls.Property("position", [](const GameObject& go) { return T(go).position(); },
               [](GameObject& go, const Vector3& v) { T(go).SetPosition(v); })
      .Property("localPosition", [](const GameObject& go) { return T(go).localPosition(); },
                [](GameObject& go, const Vector3& v) { T(go).SetLocalPosition(v); })
      .Property("eulerAngles", [](const GameObject& go) { return T(go).eulerAngles(); },
                [](GameObject& go, const Vector3& v) { T(go).SetEulerAngles(v); })
      .Property("localEulerAngles", [](const GameObject& go) { return T(go).localEulerAngles(); },
                [](GameObject& go, const Vector3& v) { T(go).SetLocalEulerAngles(v); })
      .Property("right", [](const GameObject& go) { return T(go).right(); },
                [](GameObject& go, const Vector3& v) {
                  // Replaces the whole rotation by the shortest turn from the world's right axis
                  // to v, so the former roll about that axis is lost. Setting right to (0, 1, 0)
                  // gives 90 degrees about z.
                  T(go).SetRotation(engine::Quaternion::FromToRotation(Vector3::right, v));
                })
      .Property("up", [](const GameObject& go) { return T(go).up(); },
                [](GameObject& go, const Vector3& v) {
                  // Works like `right`, from the world's up axis: setting up to (1, 0, 0) gives
                  // -90 degrees about z, and the former heading is not kept.
                  T(go).SetRotation(engine::Quaternion::FromToRotation(Vector3::up, v));
                })
      .Property("forward", [](const GameObject& go) { return T(go).forward(); },
                [](GameObject& go, const Vector3& v) { T(go).SetForward(v); })
      .Property("rotation", [](const GameObject& go) { return T(go).rotation(); },
                [](GameObject& go, const engine::Quaternion& q) { T(go).SetRotation(q); })
      .Property("localRotation", [](const GameObject& go) { return T(go).localRotation(); },
                [](GameObject& go, const engine::Quaternion& q) { T(go).SetLocalRotation(q); })
      .Property("localScale", [](const GameObject& go) { return T(go).localScale(); },
                [](GameObject& go, const Vector3& v) { T(go).SetLocalScale(v); })
      .Property("parent", [](const GameObject& go) { return ObjectOf(T(go).parent()); },
                [](GameObject& go, GameObject& parent) { T(go).SetParent(parent.transform(), true); })
      .Property("hasChanged", [](const GameObject& go) { return T(go).hasChanged(); },
                [](GameObject& go, bool v) { T(go).SetHasChanged(v); })
      .Property("layerName", [](const GameObject& go) { return engine::LayerMask::LayerToName(go.layer()); },
                [](GameObject& go, std::string_view name) {
                  // An unknown name is layer -1: refused here, where the script can see it, instead of only
                  // logged by the engine's SetLayer.
                  const int layer = engine::LayerMask::NameToLayer(name);
                  if (layer < 0)
                    throw engine::lua::ScriptError("GameObject.layerName: no layer is named \"" + std::string(name) +
                                                   "\" (object \"" + go.name() + "\")");
                  go.SetLayer(layer);
                })
      .Property("worldToLocalMatrix", [](const GameObject& go) { return T(go).worldToLocalMatrix(); })
      .Property("localToWorldMatrix", [](const GameObject& go) { return T(go).localToWorldMatrix(); })
      .Property("root", [](const GameObject& go) { return ObjectOf(T(go).root()); })
      .Property("childCount", [](const GameObject& go) { return T(go).childCount(); })
      .Property("lossyScale", [](const GameObject& go) { return T(go).lossyScale(); });
}
