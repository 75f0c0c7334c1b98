-- The environment of the template "UI/Prefab/SampleEnvironment": a camera with its environment manager
-- inside a cave volume (fog and a torch switched on by the volume's setting), a night skybox shown by a
-- script setting that also tints the light and grades the picture, and a window background blurred from
-- the camera's picture.
local log = require("sample.log")
local sample_template = require("sample.template")

local M = {}

local function wait_frames(n)
  for _ = 1, n do coroutine.yield() end
end

local function rgb(c) return string.format("%g %g %g", c.r, c.g, c.b) end

function M.environment(wait_until)
  local copy = sample_template.copy("environment", "UI/Prefab/SampleEnvironment", wait_until)
  if not copy then return end
  copy.name = "SampleEnvironment"  -- the volume's object switch names its torch by this path
  local find = function(path) return copy.transform:Find(path).gameObject end
  local cam = find("EnvCamera"):GetComponent("Camera")
  local mgr = find("EnvCamera"):GetComponent("GameEnvironment.GameEnvironmentMgr")
  local cave = find("Cave"):GetComponent("GameEnvironment.EnvironmentTrigger")
  local flare = find("Night"):GetComponent("LensFlare")

  mgr:AddEnvironmentSetting({ tag = "dusk", priority = 10, weight = 1,
    DirectLightSetting = { light_color = Color(1, 0.5, 0.25, 1) },
    PostProcessSetting = { color_value = 1.25, color_saturation = 0.5 },
    SkyboxSetting = { skybox_name = "night" } }, 0.2, -1, 0.2)
  wait_frames(10)
  local light = Shader.GetGlobalColor("_GameLightColor")
  local fog_on, fog_end = RenderSettings.fog, RenderSettings.fogEndDistance
  local torch = find("Torch").activeSelf
  local flare_on = flare.enabled
  local into_texture = cam.forceIntoRenderTexture  -- only while the grading is on
  local bad = pcall(function() mgr:UpdateEnvironmentSetting({ tag = "dusk", weight = "full" }) end)
  local weight = mgr:GetEnvironmentSetting("dusk").weight

  local blur_go = find("Background")
  local blur = blur_go:GetComponent("UIBlurScene")
  blur:SetRenderCam(cam)
  blur_go:SetActive(true)
  if not wait_until("environment", 60, function() return blur.rt ~= nil end) then return end

  mgr:RemoveEnvironmentSetting("dusk", false)
  if not wait_until("environment", 60, function() return mgr:GetEnvironmentSetting("dusk") == nil end) then return end
  wait_frames(1)
  log.line("environment", string.format(
    "cave volume weight %g with fog %s to %g and the torch %s; dusk light %s, night skybox flare %s, picture drawn into a texture %s; a bad update refused (%s), weight still %g; background %dx%d; after dusk faded out the flare is %s",
    cave.envSetting.weight, fog_on and "on" or "off", fog_end, torch and "on" or "off", rgb(light),
    flare_on and "on" or "off", into_texture and "yes" or "no", bad and "accepted" or "a Lua error",
    weight, blur.rt.width, blur.rt.height, flare.enabled and "on" or "off"))
  Object.Destroy(copy)
  RenderSettings.fog = false
end

return M
