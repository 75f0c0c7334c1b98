#pragma once
// Registers the tween engine for the scripts (Tweening.Tween, Tweening.Tweener, the shortcuts as
// Tweening.TweenExtensions and as methods of Transform and RectTransform, the enumerations Ease, LoopType,
// RotateMode and UpdateMode) on a state prepared with engine::lua::OpenBinding, after the engine's classes.
//
// Tweens reach the scripts as userdata holding a reference (TweenPtr): a tween a script holds stays a
// valid, inactive object after it was killed; every call on it is then ignored as the settings say.
//
//   local t = transform:LocalMoveTween(Vector3(0, 2, 0), 0.5):SetEase(Tweening.Ease.OutBack)
//   t:OnComplete(function() print("done") end)
//   t.onUpdate = function() ... end          -- replaces every handler
//   t.onUpdate = t.onUpdate + f              -- adds a handler; `- f` removes it
//
// The callback fields (onPlay, onPause, onRewind, onUpdate, onStepComplete, onComplete, onKill) are
// write-only: reading one gives a handle that only supports + and - (and :Add, :Remove, :Clear).
// custom_ease_ is write-only too; reading it gives nil. A script callback that fails is logged by the binding layer and the tween goes on.
//
// The tweens go with the state: when a state with this registration closes (restart, quit), every tween
// is cleared (TweenManager::ClearAll, each onKill firing once while the state can still run it).
#include <lua.hpp>

#include <memory>
#include <string>

#include "engine/lua/lua_binding.h"
#include "tween/tween_ptr.h"

namespace engine::lua {

// A tween crosses as a userdata sharing ownership with the engine (one reference while Lua holds it).
template <class T>
struct Stack<Tweening::TweenPtr<T>> {
  static constexpr bool kConverts = true;
  static std::string ApiName() { return api_names::Name<T>(); }
  static void Push(lua_State* L, const Tweening::TweenPtr<T>& p) {
    if (!p) {
      lua_pushnil(L);
      return;
    }
    p->AddRef();
    PushShared<T>(L, std::shared_ptr<T>(p.get(), [](T* t) { t->ReleaseRef(); }));
  }
  static bool Is(lua_State* L, int idx) { return IsObject<T>(L, idx, true); }
  static Tweening::TweenPtr<T> Get(lua_State* L, int idx) {
    return Tweening::TweenPtr<T>(GetObject<T>(L, idx, true).ptr);
  }
};

}  // namespace engine::lua

void RegisterTweenApi(lua_State* L);
