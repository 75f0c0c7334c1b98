// The animation classes as scripts see them: the animator and its controller's clips, masks, and graph
// handles that read invalid once destroyed; script values are checked.
#include <gtest/gtest.h>

#include <string>

#include "engine/animation/animator.h"
#include "engine/animation/avatar_mask.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/lua/lua_binding.h"
#include "lua_api/lua_api.h"
#include "tests/engine/lua/lua_eval.h"

namespace {

using lua_test::Eval;

// A clip with one curve, which moves local x from 0 to 1. Nothing sets the length directly: it
// follows from the curve's last key, so Clip("walk", 1.2f, ...) reads back as 1.2 in the scripts.
std::shared_ptr<engine::AnimationClip> Clip(const char* name, float length, engine::WrapMode wrap) {
  auto c = std::make_shared<engine::AnimationClip>();
  c->SetName(name);
  // Scripts see the mode as isLooping: Loop gives the "L" after walk's length, Once gives nothing
  // after hit's.
  c->SetWrapMode(wrap);
  c->SetCurve("", "Transform", "localPosition.x", engine::AnimationCurve::Linear(0, 0, length, 1));
  return c;
}

// Builds one animator with two states and one mask, then runs a table of chunks against them. No
// frame is stepped, so time moves only where a chunk evaluates a graph itself.
TEST(EngineAnimationApi, ScriptsDriveAnimatorsMasksAndGraphHandles) {
  using namespace engine;
  FrameLoop loop;
  lua::LuaState state;
  lua_api::RegisterEngine(state);
  auto controller = std::make_shared<AnimatorController>();
  int base = controller->AddLayer("Base Layer");
  // The order of the two states matters: the animator starts in the first one added, walk, and
  // animationClips lists its clip first.
  controller->AddState(base, {"walk", Clip("walk", 1.2f, WrapMode::Loop)});
  controller->AddState(base, {"hit", Clip("hit", 0.6f, WrapMode::Once)});
  GameObject::Create("Hero")->AddComponent<Animator>()->SetRuntimeAnimatorController(controller);
  auto mask = std::make_shared<AvatarMask>();
  // A mask belongs to no game object that a script could look up by name, so it is handed over as
  // a global.
  lua::PushValue(state, mask);
  lua_setglobal(state, "mask");
  // Locals end with their chunk, so each case that needs the animator looks it up again. The
  // trailing space separates this from the code appended to it.
  const std::string a = "local a = GameObject.Find('Hero'):GetComponent('Animator') ";
  // The cases share one scene and run in order. The cross-fade to hit is still going on when the
  // next case asks for the current state, which is why that is still walk. select(2, pcall(...))
  // picks out the error message. Transform paths count from 0, so index 1 is 'Leg', added
  // inactive, while animationClips[1] is a Lua table's first entry, walk. After its graph is
  // destroyed, the mixer ignores SetTime(2) and reads 0.0.
  struct Case {
    std::string code;
    const char* expected;
  } cases[] = {
      {a + "return a.layerCount", "1"},
      {a + "local t = {} for _, c in ipairs(a.runtimeAnimatorController.animationClips) do"
           " t[#t + 1] = string.format('%s=%.1f%s', c.name, c.length, c.isLooping and 'L' or '') end"
           " return table.concat(t, ',')",
       "walk=1.2L,hit=0.6"},
      {a + "a:CrossFadeInFixedTime('hit', 0.1, 0, 0.25) local s = a:GetNextAnimatorStateInfo(0)"
           " return string.format('%.2f %s', s.normalizedTime * s.length, tostring(a:IsInTransition(0)))",
       "0.25 true"},
      {a + "return tostring(a:GetCurrentAnimatorStateInfo(0):IsName('walk'))", "true"},
      {"return Animator.StringToHash('walk')", "-1919845803"},
      {a + "return select(2, pcall(a.Play, a, 'hit', 5)):match('layer 5 is out of range') ~= nil", "true"},
      {a + "return select(2, pcall(function() a.updateMode = 7 end)):match('not an update mode') ~= nil", "true"},
      {a + "return select(2, pcall(function() a.speed = 0/0 end)):match('not a finite number') ~= nil", "true"},
      {"local m = mask m:AddTransformPath('Hips') m:AddTransformPath('Leg', false)"
       " return m.transformCount .. tostring(m:GetTransformActive(1))",
       "2false"},
      {"local g = PlayableGraph.Create('x') local m = AnimationMixerPlayable.Create(g, 1) g:Destroy()"
       " m:SetTime(2) return tostring(g:IsValid()) .. tostring(m:IsValid()) .. m:GetTime()",
       "falsefalse0.0"},
      {a + "local g = PlayableGraph.Create('y')"
           " local c = AnimationClipPlayable.Create(g, a.runtimeAnimatorController.animationClips[1])"
           " local o = AnimationPlayableOutput.Create(g, 'o', a) o:SetSourcePlayable(c) g:Evaluate(0.6)"
           " local r = string.format('%.1f %s %s', c:GetTime(), tostring(a.hasBoundPlayables), tostring(o:GetSourcePlayable() == c))"
           " g:Destroy() return r .. ' ' .. tostring(a.hasBoundPlayables)",
       "0.6 true true false"},
      {"local g = PlayableGraph.Create('z') g:SetTimeUpdateMode(DirectorUpdateMode.UnscaledGameTime)"
       " local r = g:GetTimeUpdateMode() g:Destroy() return r",
       "2"},
  };
  // One line serves the whole table, so a failure prints the chunk it came from.
  for (const auto& c : cases) EXPECT_EQ(Eval(state, c.code), c.expected) << c.code;
}

}  // namespace
