-- Steps of the main road that use the game's designer data: the shaders by the names the framework's
-- services ask for, a font for a text, an animated unit and a button on the arena's canvas. Each step
-- takes the road's wait_until(what, frames, pred) and logs "sample: <step>: ...".
local log = require("sample.log")

local M = {}

-- The shaders the services find by name, with the passes and a property each of them sets.
local kShaders = {
  { "Game/Post process", 14, "_norm_dist_param" },
  { "Game/Post process/water", 2, "_Distortion" },
  { "Game/Post process/wave", 1, "_StartDist" },
  { "Game/Utility/copy", 1, "_uv_param" },
  { "Game/Effect/RimLight Blend", 1, "_ColorOut" },
  { "Game/UI/Wave", 1, "_WaveParamTb" },
  { "Game/Unit/CombineUnitTex", 1, "_AreaTex" },
  { "Game/Unit/NewFace", 1, "_BallTex" },
}
-- Not preloaded: the unit services load them with their bundle.
local kLoadedShaders = { "Shader/Unit/CombineUnitTex", "Shader/Unit/NewFace" }

-- Loads an asset by path and type name; the object once its callback ran, or nil (logged).
local function load(wait_until, what, path, kind)
  local done, asset = false, nil
  GameResourceMgr.LoadAssetAsync(path, kind, function(obj) done, asset = true, obj end)
  if not wait_until(what, 300, function() return done end) then return nil end
  if asset == nil then log.failed(what, path .. " did not load") end
  return asset
end
M.load = load

function M.shaders(wait_until)
  for _, path in ipairs(kLoadedShaders) do
    if not load(wait_until, "shaders", path, "Shader") then return end
  end
  -- The preload started with the game; it may still be on its way.
  if not wait_until("shaders", 300, function()
    for _, s in ipairs(kShaders) do
      if ShaderMgr.FindShader(s[1]) == nil then return false end
    end
    return true
  end) then return end
  local found = {}
  for _, s in ipairs(kShaders) do
    local shader = ShaderMgr.FindShader(s[1])
    if Shader.Find(s[1]) ~= shader then return log.failed("shaders", s[1] .. ": the engine finds another shader") end
    if shader.passCount ~= s[2] or shader:FindPropertyIndex(s[3]) < 0 then
      return log.failed("shaders", string.format("%s has %d passes and %s %s", s[1], shader.passCount,
        shader:FindPropertyIndex(s[3]) < 0 and "no" or "the property", s[3]))
    end
    found[#found + 1] = string.format("%s (%d passes, %s)", s[1], shader.passCount, s[3])
  end
  log.line("shaders", "found by their own names: " .. table.concat(found, ", "))
end

function M.text(wait_until)
  local font = load(wait_until, "text", "Fonts/DejaVuSans", "Font")
  local ui = GameObject.Find("ArenaUI")
  if not font or not ui then return log.failed("text", font and "the arena has no ArenaUI canvas" or "no font") end
  local go = GameObject("SampleLabel")
  go.transform:SetParent(ui.transform, false)
  local text = go:AddComponent("Text")
  text.font = font
  text.fontSize = 24
  text.text = "Hello from the sample game"
  log.line("text", string.format("\"%s\" in %s at %d px measures %.1f x %.1f px", text.text, font.name,
    text.fontSize, text.preferredWidth, text.preferredHeight))
end

-- The unit's ET_AnimEvent events of the queue: { [int parameter] = speed } of those tagged `guid`.
local function take_anim_events(guid, into)
  for _, ev in ipairs(GameEventMgr.GetInstance():GetAllEvents()) do
    if ev.event_type == GameEventMgr.ET_AnimEvent and ev.event_tag == guid then into[ev[1]] = ev[2] end
  end
end

function M.unit(wait_until)
  local template = load(wait_until, "unit", "Sample/Units/Walker", "GameObject")
  if not template then return end
  local walker = Object.Instantiate(template)
  local animator = walker:GetComponent("Animator")
  local guid = walker:GetComponent("GameUnitController").unit_guid
  local hips = walker.transform:Find("Hips")
  local events = {}
  local function state(layer) return animator:GetCurrentAnimatorStateInfo(layer) end
  -- A whole loop of the walk, with its clip event at the middle of the stride.
  local stride = 0  -- how far the walk's curve moved the hips forward
  local walked = wait_until("unit", 120, function()
    take_anim_events(guid, events)
    stride = math.max(stride, hips.localPosition.z)
    return state(0):IsName("walk") and state(0).normalizedTime >= 1 and events[1] ~= nil
  end)
  if not walked then Object.Destroy(walker) return end
  log.line("unit", string.format("%s walks: state walk of %.1f s loops (%s), the hips stepped %.2f forward; clip event %d (ET_AnimEvent) for unit %d with %d at speed %g",
    template.name, state(0).length, tostring(state(0).loop), stride, GameEventMgr.ET_AnimEvent, guid, 1, events[1]))
  -- The blow: the base layer and the upper body's masked layer play "hit" once.
  animator:Play("hit", 0, 0)
  animator:SetLayerWeight(1, 1)
  animator:Play("hit", 1, 0)
  local hit = wait_until("unit", 60, function()
    take_anim_events(guid, events)
    return state(0):IsName("hit") and state(0).normalizedTime >= 1 and events[2] ~= nil
  end)
  if hit then
    log.line("unit", string.format("%s hit: state hit of %.1f s, once (%s), on layers %s and %s (weight %.0f); clip event with %d",
      template.name, state(0).length, tostring(state(0).loop), animator:GetLayerName(0), animator:GetLayerName(1),
      animator:GetLayerWeight(1), 2))
  end
  Object.Destroy(walker)
end

-- The paged list of the designer's template, on the arena's canvas: a page of 20 entries binds pooled
-- objects to the ones near its window only (event 121 for each), placed by its designer paddings.
function M.list(wait_until)
  local config = require("sample.config")
  local template = load(wait_until, "list", config.list_template, "GameObject")
  local ui = GameObject.Find("ArenaUI")
  if not template or not ui then return log.failed("list", "no list template or no ArenaUI canvas") end
  local go = Object.Instantiate(template, ui.transform)
  local list = go:GetComponent("UIDynamicList")
  local mgr = GameEventMgr.GetInstance()
  mgr:RegisterUIEvent(go, GameEventMgr.ET_UIDynamicListItemUpdate)
  list:Init()
  local ids = {}
  for i = 1, 20 do ids[i] = 100 + i end
  list:AddPageListItem(ids)
  local bound, last = {}, nil
  for _, ev in ipairs(mgr:GetAllEvents()) do
    if ev.event_type == GameEventMgr.ET_UIDynamicListItemUpdate then
      bound[#bound + 1] = ev[2]
      last = ev[1]
    end
  end
  mgr:UnRegisterUIEvent(go, GameEventMgr.ET_UIDynamicListItemUpdate)
  if last == nil then
    Object.Destroy(go)
    return log.failed("list", "no entry was bound")
  end
  local pos = last:GetComponent("RectTransform").anchoredPosition
  log.line("list", string.format("%d of %d entries bound (ids %d to %d), entry %s at (%g, %g)", #bound,
    list.item_count, bound[1], bound[#bound], last.name, pos.x, pos.y))
  Object.Destroy(go)
end

-- The arena's button waits, hidden, until its listener is there; the tap (the client's --tap) then
-- goes through the event system to it.
function M.tap(wait_until)
  local ui = GameObject.Find("ArenaUI")
  local press = ui and ui.transform:Find("PressMe")
  local go = press and press.gameObject
  local button = go and go:GetComponent("Button")
  if not button or EventSystem.current == nil then
    return log.failed("tap", "the arena has no ArenaUI/PressMe button or no event system")
  end
  local pressed = false
  button.onClick:Add(function() pressed = true end)
  go:SetActive(true)
  if not wait_until("tap", 120, function() return pressed end) then return end
  log.line("tap", string.format("%s pressed by a tap through %s", go.name, EventSystem.current.gameObject.name))
end

return M
