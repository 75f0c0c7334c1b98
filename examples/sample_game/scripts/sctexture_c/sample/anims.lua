-- The interface animation behaviours of the template "UI/Prefab/SampleAnims": a panel shown and hidden by
-- its animator's progress (the controller's "show" and "hide" states), a badge on an arc and a button
-- whose look follows its flag.
local log = require("sample.log")
local sample_template = require("sample.template")

local M = {}

function M.play(wait_until)
  local copy = sample_template.copy("anims", "UI/Prefab/SampleAnims", wait_until)
  if not copy then return end
  local panel_go = copy.transform:Find("Panel").gameObject
  local panel = panel_go:GetComponent("UIShowHideAnim")
  local shown, hidden = 0, 0
  panel.onShowFinish = function() shown = shown + 1 end
  panel.onHideFinish = function() hidden = hidden + 1 end
  if not wait_until("anims", 300, function() return shown == 1 end) then return end
  panel:PlayHideAnim()
  if not wait_until("anims", 300, function() return hidden == 1 end) then return end

  local badge = copy.transform:Find("Panel/Badge")
  local arc = badge.gameObject:GetComponent("UIAnimPosition")
  arc:UpdateAnim(0.5)
  local p = badge.anchoredPosition3D
  local button = copy.transform:Find("Panel/Button").gameObject
  local look = button:GetComponent("UITransition")
  look.interactable = false
  local flag = button:GetComponent("Button").interactable
  log.line("anims", string.format(
      "panel shown (%d) and hidden (%d) by its animator's progress, badge at (%g, %g) half-way on its arc, button interactable %s",
      shown, hidden, p.x, p.y, tostring(flag)))
  Object.Destroy(copy)
end

return M
