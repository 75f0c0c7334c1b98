-- The arena as the screen shows it: the walker (an orange body box on its hips) in front of the main
-- camera, and on the arena's canvas a panel behind the PressMe button with its text. The screen capture
-- (UICaptureScreen) reads the whole screen at the end of a frame; the step then looks at the pixels where
-- each of them should be. Everything it added goes again before the next step.
local log = require("sample.log")
local content = require("sample.content")

local M = {}

-- A box of size (x, y, z) centred on its object: 8 corners, 12 triangles.
local function box(x, y, z)
  local m = Mesh()
  local v = {}
  for k = 0, 7 do
    v[#v + 1] = Vector3(((k & 1) ~= 0 and 0.5 or -0.5) * x, ((k & 2) ~= 0 and 0.5 or -0.5) * y,
      ((k & 4) ~= 0 and 0.5 or -0.5) * z)
  end
  m.vertices = v
  m.triangles = { 0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5 }
  return m
end

local function near(c, r, g, b) return math.abs(c.r - r) < 0.02 and math.abs(c.g - g) < 0.02 and math.abs(c.b - b) < 0.02 end

function M.capture(wait_until)
  local camera = GameSceneMgr.mainCamera
  local ui = GameObject.Find("ArenaUI")
  local press = ui and ui.transform:Find("PressMe")
  local shader = ShaderMgr.FindShader("Game/Unit/GameUnit")
  if not (camera and press and shader) then
    return log.failed("picture", "no main camera, no ArenaUI/PressMe button or no unit shader")
  end
  local template = content.load(wait_until, "picture", "Sample/Units/Walker", "GameObject")
  local font = content.load(wait_until, "picture", "Fonts/DejaVuSans", "Font")
  if not (template and font) then return end

  local walker = Object.Instantiate(template)
  walker.transform.position = Vector3(-4, 0, 0)
  local body = GameObject.New("PictureBody")
  body:SetParent(walker.transform:Find("Hips").gameObject, false)
  body:AddComponent("MeshFilter").sharedMesh = box(0.8, 1.6, 0.5)
  local skin = Material(shader)
  skin:SetColor("_Color", Color(1, 0.5, 0, 1))
  body:AddComponent("MeshRenderer").sharedMaterial = skin

  local panel = GameObject("PicturePanel")
  panel:AddComponent("RectTransform")
  panel.transform:SetParent(ui.transform, false)
  panel.transform:SetAsFirstSibling()  -- behind the button
  local panel_image = panel:AddComponent("Image")
  panel_image.color = Color(0.2, 0.2, 0.2, 1)
  panel_image.raycastTarget = false
  panel.transform.sizeDelta = Vector2(480, 240)
  local label = GameObject("PictureLabel")
  label:AddComponent("RectTransform")
  label.transform:SetParent(press, false)
  local text = label:AddComponent("Text")
  text.font = font
  text.fontSize = 28
  text.color = Color(1, 1, 1, 1)
  text.raycastTarget = false
  text.text = "Press me"
  label.transform.sizeDelta = Vector2(160, 60)

  local shooter = GameObject.New("PictureCapture")
  local capture = shooter:AddComponent("UICaptureScreen")
  capture:StartScreenShoot()
  local shot = wait_until("picture", 10, function() return capture:IsShoot() end) and capture:GetTexture()
  local function done()
    for _, go in ipairs({ walker, panel, label, shooter }) do Object.Destroy(go) end
    coroutine.yield()  -- gone before the next step looks at the arena
  end
  if not shot then return done() end

  -- The walker: body pixels round the screen point of its hips.
  local hips = camera:WorldToScreenPoint(walker.transform:Find("Hips").position)
  local hx, hy = math.floor(hips.x), math.floor(hips.y)
  local body_pixels = 0
  for y = hy - 20, hy + 20 do
    for x = hx - 20, hx + 20 do
      if near(shot:GetPixel(x, y), 1, 0.5, 0) then body_pixels = body_pixels + 1 end
    end
  end
  -- The canvas: the screen centre is the button's, its corners' outside is the panel's.
  local cx, cy = shot.width // 2, shot.height // 2
  local panel_shown = near(shot:GetPixel(cx - 200, cy), 0.2, 0.2, 0.2) and near(shot:GetPixel(cx + 200, cy + 100), 0.2, 0.2, 0.2)
  -- The button's blue (#3080FF, under whatever tint its state gives it) at a corner clear of the text.
  local corner = shot:GetPixel(cx - 75, cy - 26)
  local button_shown = corner.b > 0.8 and corner.r < 0.3 and corner.g > 0.35 and corner.g < 0.6
  local ink = 0
  for y = cy - 30, cy + 29 do
    for x = cx - 80, cx + 79 do
      local c = shot:GetPixel(x, y)
      if c.r > 0.6 and c.g > 0.6 then ink = ink + 1 end  -- white over the blue button
    end
  end
  if body_pixels == 0 or not panel_shown or not button_shown or ink == 0 then
    log.failed("picture", string.format("walker %d pixels at (%d, %d), panel %s, button %s, text ink %d", body_pixels,
      hx, hy, tostring(panel_shown), tostring(button_shown), ink))
    return done()
  end
  log.line("picture", string.format("the %d x %d screen shows the walker (its body round (%d, %d)), the panel, "
    .. "the button %s and its text \"%s\" (%d pixels of ink)", shot.width, shot.height, hx, hy, press.name, text.text, ink))
  done()
end

return M
