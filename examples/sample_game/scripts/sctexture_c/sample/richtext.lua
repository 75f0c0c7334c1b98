-- Text on the arena's canvas: a chat line with an inline picture and a link (TextPic, event 112 once its
-- picture has a place), a rich text with an emoji from the game's atlas, outlined, and a typewriter reveal.
local log = require("sample.log")

local M = {}

-- A text component of `kind` on a new object of the canvas, in the font at 24 px.
local function add_text(ui, name, kind, font)
  local go = GameObject(name)
  go.transform:SetParent(ui.transform, false)
  local text = go:AddComponent(kind)
  text.font = font
  text.fontSize = 24
  return go, text
end

function M.show(wait_until)
  local done, font = false, nil
  GameResourceMgr.LoadAssetAsync("Fonts/DejaVuSans", "Font", function(f) done, font = true, f end)
  if not wait_until("rich text", 300, function() return done end) then return end
  local ui = GameObject.Find("ArenaUI")
  if not font or not ui then return log.failed("rich text", "no font or no ArenaUI canvas") end

  local line, pic = add_text(ui, "SampleChatLine", "TextPic", font)
  local mgr = GameEventMgr.GetInstance()
  mgr:RegisterUIEvent(line, GameEventMgr.ET_UITextPicPopulateMesh)
  local ids = pic:SetText("hp <quad id=heart size=24/> <a href=shop><color=#ffcc00>shop</color></a>")
  local populated = false
  if not wait_until("rich text", 60, function()
    for _, ev in ipairs(mgr:GetAllEvents()) do
      if ev.event_type == GameEventMgr.ET_UITextPicPopulateMesh and ev.event_tag == line:GetInstanceID() then populated = true end
    end
    return populated
  end) then return end
  mgr:UnRegisterUIEvent(line, GameEventMgr.ET_UITextPicPopulateMesh)
  local pos = pic:GetPosList()
  log.line("rich text", string.format("TextPic placed picture %s (%d id) and raised %d (ET_UITextPicPopulateMesh); its corner is at (%.1f, %.1f)",
    ids[1], #ids, GameEventMgr.ET_UITextPicPopulateMesh, pos[1], pos[2]))

  local label, rich = add_text(ui, "SampleRichText", "RichText", font)
  rich.text = "hi <b>there</b> <emoji id=smile size=24>"
  local outline = label:AddComponent("UIOutLine")
  outline:SetColor(Color(0, 0, 0, 1))
  if not wait_until("rich text", 60, function() return label.transform:Find("EmojiGo") ~= nil end) then return end
  log.line("rich text", "RichText drew \"hi there\" with emoji smile as EmojiGo under SampleRichText, outlined in black")

  local typer_go, typer_text = add_text(ui, "SampleTypewriter", "Text", font)
  typer_text.text = "one letter after another"
  local typer = typer_go:AddComponent("UIVerbatim")
  typer.speed = 400
  local revealed = false
  typer:SetAction(function() revealed = true end)
  typer:Play()
  if not wait_until("rich text", 120, function() return revealed end) then return end
  log.line("rich text", string.format("UIVerbatim revealed \"%s\" at %g units a second and called back", typer_text.text, typer.speed))
  Object.Destroy(line)
  Object.Destroy(label)
  Object.Destroy(typer_go)
end

return M
