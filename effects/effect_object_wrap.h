#pragma once
// EffectObjectWrap: the operations the scripts call on a whole effect object (go:FastForwardEffect(1.5)
// and the like, added to "GameObject" by lua_api/effects_api.cpp). Each works on the object and its
// descendants: "all" includes inactive ones, "active" only objects active in the hierarchy.
//
//   SetUseUnscaledTime(b)   all: effect animations' use_unscale_time, particle systems' main unscaled-time
//                           flag, interface particle graphics' useUnscaledTime, animators' update mode (unscaled or normal), playable animators'
//                           SetUseUnscaledTime, skeletal-animation graphics' unscaledTime
//   SetEffectPlaySpeed(s)   all: effect animations' speed_, particle systems' simulation speed, animators'
//                           speed, every state layer of a playable animator that has a controller; a
//                           speed that is not a finite number changes nothing (one warning)
//   ResetEffect             active: trail renderers and particle systems (with their children) cleared
//   FastForwardEffect(t)    active: playing particle systems restarted, simulated t seconds in fixed steps
//                           (not their child systems) and playing on; playing effect animations SetTime(t)
//                           (an absolute clock); animators advanced by t seconds
//   CheckParticleAlive      an enabled mesh or skinned mesh renderer on an active object, else an active
//                           particle system holding particles and alive: true; else false
//   BeginDelayKill          starts the end of life and returns the seconds it needs: every renderer (all)
//                           whose object has an EffectDelayKill plays it, the wait being the largest
//                           time_ * speed_; other renderers are disabled unless a particle system sits on
//                           their object; interface graphics (active) the same way; active particle
//                           systems stop emitting, and the remaining life of the last particle of each
//                           (under 100 s) counts towards the wait
//   ClearDelayKill          undoes it: the EffectDelayKills reset, the other renderers (but those of
//                           particle systems) and graphics enabled; particle systems are left as they are
// Missing parts are skipped.
namespace engine {
class GameObject;
}

class EffectObjectWrap {
 public:
  static void SetUseUnscaledTime(engine::GameObject& go, bool use_unscaled_time);
  static void SetEffectPlaySpeed(engine::GameObject& go, float speed);
  static void ResetEffect(engine::GameObject& go);
  static void FastForwardEffect(engine::GameObject& go, float time);
  static bool CheckParticleAlive(engine::GameObject& go);
  static float BeginDelayKill(engine::GameObject& go);
  static void ClearDelayKill(engine::GameObject& go);
};
