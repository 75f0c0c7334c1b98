// The particle system as the scripts drive it: the controls, the main settings and bad input.
#include <gtest/gtest.h>

#include <string>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/lua/lua_binding.h"
#include "lua_api/lua_api.h"
#include "tests/engine/lua/lua_eval.h"

namespace {

using lua_test::Eval;

TEST(ParticleSystemScript, PlaysSimulatesStopsAndClears) {
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  EXPECT_EQ(Eval(state, R"(
    local go = GameObject("Fx")
    ps = go:AddComponent("ParticleSystem")
    ps.rateOverTime = 4
    ps.simulationSpeed = 2
    ps.useUnscaledTime = true
    ps.maxParticles = -3
    local capped = ps.maxParticles
    ps.maxParticles = 100
    ps:Simulate(1, false, true, true)
    local out = {capped, ps.particleCount, tostring(ps.isPaused), tostring(ps:IsAlive())}
    ps:Stop(true, ParticleSystemStopBehavior.StopEmitting)
    out[#out + 1] = tostring(ps.isEmitting) .. "/" .. ps.particleCount
    ps:Clear()
    out[#out + 1] = ps.particleCount .. "/" .. tostring(ps:IsAlive(false))
    return table.concat(out, " "))"),
            "0 8 true true false/8 0/false");
  EXPECT_NE(Eval(state, "ps:Stop(true, 7)").find("not a stop behaviour"), std::string::npos);
  // Particles come out as copies and go back as a list.
  EXPECT_EQ(Eval(state, R"(
    ps:Simulate(1, false, true, true)
    local list = ps:GetParticles()
    local first = list[1]
    local z = first.position.z
    first.position = Vector3(1, 2, 3)
    local untouched = ps:GetParticles()[1].position.z == z
    ps:SetParticles({first, Particle()})
    local back = ps:GetParticles()
    return string.format("%d %s %d %g %g", #list, tostring(untouched), #back, back[1].position.y, back[2].remainingLifetime))"),
            "8 true 2 2 1");
}

// A duration that is not a finite number is a script error and the old one stays; the system still plays.
TEST(ParticleSystemScript, ADurationThatIsNotAFiniteNumberIsRefused) {
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  ASSERT_EQ(Eval(state, "ps = GameObject('Fx'):AddComponent('ParticleSystem') ps.duration = 2 return ps.duration"), "2.0");
  for (const char* v : {"0/0", "1/0", "-1/0", "1e300"}) {
    const std::string set = std::string("ps.duration = ") + v;
    EXPECT_NE(Eval(state, set.c_str()).find("ParticleSystem.duration: the value is not a finite number"),
              std::string::npos)
        << v;
    EXPECT_EQ(Eval(state, "return ps.duration"), "2.0") << v;
  }
  EXPECT_EQ(Eval(state, "ps:Play() ps:Simulate(1, false, false, true) return ps.particleCount"), "10");
}

}  // namespace
