-- The effect animations of the template "UI/Prefab/SampleEffectAnims": a 4 x 2 sprite sheet driven by
-- the script, a one-shot scale fast-forwarded past its end, a light colour posted as event 501, and the
-- end-of-life fade of the whole effect begun and cleared again.
local log = require("sample.log")
local sample_template = require("sample.template")

local M = {}

local function fmt(v) return string.format("%g", v) end

function M.run(wait_until)
  local fx = sample_template.copy("effect anims", "UI/Prefab/SampleEffectAnims", wait_until)
  if not fx then return end
  coroutine.yield()

  local sheet = fx.transform:Find("Sheet").gameObject
  local sprite = sheet:GetComponent("EffectSpriteAnim")
  sprite:Play()
  sprite:SetTime(0.3)
  local uv = sheet:GetComponent("RawImage").uvRect
  local grow = fx:GetComponent("EffectScaleAnim")
  fx:FastForwardEffect(1.5)
  log.line("effect anims", string.format(
      "EffectSpriteAnim 4 x 2 at 0.3 shows (%s, %s, %s, %s); FastForwardEffect(1.5) ends EffectScaleAnim at scale %s (playing %s)",
      fmt(uv.x), fmt(uv.y), fmt(uv.width), fmt(uv.height), fmt(fx.transform.localScale.x), tostring(grow.is_play_)))

  local light = fx:GetComponent("EffectLightAnim")
  light:SetAnim(0, 0.5)
  local lit = nil
  for _, ev in ipairs(GameEventMgr.GetInstance():GetAllEvents()) do
    if ev.event_type == GameEventMgr.ET_EffectEvent and ev.event_tag == "LightAnim" and ev[1] == light:GetInstanceID() then
      lit = ev[2]
    end
  end
  if not lit then log.failed("effect anims", "no 501 LightAnim event") return Object.Destroy(fx) end

  local wait = fx:BeginDelayKill()
  local body = fx.transform:Find("Body").gameObject:GetComponent("MeshRenderer")
  local spark = fx.transform:Find("Spark").gameObject:GetComponent("MeshRenderer")
  local spark_hidden = not spark.enabled
  if not wait_until("effect anims", 300, function() return not body.enabled end) then return Object.Destroy(fx) end
  fx:ClearDelayKill()
  log.line("effect anims", string.format(
      "501 LightAnim (%s, %s, %s, %s); BeginDelayKill waits %s s, hides Spark at once (%s) and Body after its fade; ClearDelayKill shows both (%s)",
      fmt(lit.r), fmt(lit.g), fmt(lit.b), fmt(lit.a), fmt(wait), tostring(spark_hidden),
      tostring(body.enabled and spark.enabled)))
  Object.Destroy(fx)
end

return M
