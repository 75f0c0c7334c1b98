-- The smallest game: the main script "GameEntry" (pack sctexture_s). It loads its one template by asset
-- path, makes a copy, loads its scene additively and quits. Every line it logs starts with "minimal: ".
local step = "template"
local template_done, template = false, nil
local frames = 0

function GameInit()
  Debug.Log("minimal: GameInit")
  -- "Minimal/Prefabs/Hello" is asset Hello of bundle minimal.prefabs.abd (the folder, lower case, "." for "/").
  GameResourceMgr.LoadAssetAsync("Minimal/Prefabs/Hello", "GameObject", function(obj)
    template_done, template = true, obj
  end)
end

function GameUpdate(dt, unscaled_dt)
  frames = frames + 1
  if step == "template" and template_done then
    if template == nil then
      Debug.LogError("minimal: Minimal/Prefabs/Hello did not load")
      step = "quit"
      return
    end
    local hello = Object.Instantiate(template)
    Debug.Log("minimal: made " .. hello.name .. " from Minimal/Prefabs/Hello")
    -- The scene "MinimalScene" is in bundle _map.minimalscene.abd.
    GameResourceMgr.LoadSceneAsync("MinimalScene", true, nil)
    step = "scene"
  elseif step == "scene" and GameObject.Find("MinimalRoot") ~= nil then
    Debug.Log("minimal: scene MinimalScene loaded")
    step = "quit"
  elseif step == "quit" then
    Debug.Log("minimal: quitting after " .. frames .. " frames")
    GameEntry.QuitApplication()
    step = "done"
  end
end

function GameAppEvent(name, value)
  if name == "OnQuitting" then Debug.Log("minimal: OnQuitting") end
end
