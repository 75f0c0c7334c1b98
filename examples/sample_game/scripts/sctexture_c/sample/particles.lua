-- The particle effects of the template "UI/Prefab/SampleParticles" (its designer values): rain that a
-- ParticleSpaceRepeater keeps inside a repeating box, and sparks that a UIParticleSystem draws and runs
-- on unscaled time, so they go on while the game is paused.
local log = require("sample.log")
local sample_template = require("sample.template")

local M = {}

function M.run(wait_until)
  local copy = sample_template.copy("particles", "UI/Prefab/SampleParticles", wait_until)
  if not copy then return end

  local rain_go = copy.transform:Find("Rain").gameObject
  local rain = rain_go:GetComponent("ParticleSystem")
  rain:Simulate(3, false, true, true)  -- restarted, 3 s in fixed steps, then paused
  local origin = rain_go.transform.position
  local far = 0
  for _, p in ipairs(rain:GetParticles()) do far = math.max(far, p.position.z - origin.z) end
  -- The repeater starts with the next frame and wraps after that frame's particle step.
  coroutine.yield()
  coroutine.yield()
  local inside = true
  for _, p in ipairs(rain:GetParticles()) do
    local z = p.position.z - origin.z
    if z < 0 or z >= 10 then inside = false end
  end
  log.line("particles", string.format("Rain simulated 3 s holds %d particles, the farthest %.1f ahead; a frame later all are inside its 10-unit box: %s",
      rain.particleCount, far, tostring(inside)))

  local sparks = copy.transform:Find("Sparks").gameObject:GetComponent("ParticleSystem")
  coroutine.yield()
  local scale = Time.timeScale
  Time.timeScale = 0
  local before = sparks.time
  for _ = 1, 3 do coroutine.yield() end
  local running = sparks.time ~= before and sparks.particleCount > 0
  Time.timeScale = scale
  log.line("particles", string.format("Sparks drawn by UIParticleSystem run on while the game is paused: %s; the system's own unscaled switch is off: %s",
      tostring(running), tostring(not sparks.useUnscaledTime)))
  Object.Destroy(copy)
end

return M
