-- The main road of the sample game: one step after another, each logging what it did as
-- "sample: <step>: ...". Steps that need a service the framework does not offer yet log "skipped".
-- The road ends with a quit request that the game first refuses and then allows.
local log = require("sample.log")
local config = require("sample.config")
local content = require("sample.content")
local cutscene = require("sample.cutscene")
local input = require("sample.input")
local units = require("sample.units")
local lists = require("sample.lists")
local environment = require("sample.environment")
local objects = require("sample.objects")
local areas = require("sample.areas")
local richtext = require("sample.richtext")
local paint = require("sample.paint")
local anchors = require("sample.anchors")
local hud = require("sample.hud")
local effects = require("sample.effects")
local ground = require("sample.ground")
local particles = require("sample.particles")
local effect_anims = require("sample.effect_anims")
local map = require("sample.map")
local graphics = require("sample.graphics")
local tracks = require("sample.tracks")
local guide = require("sample.guide")
local unit_parts = require("sample.unit_parts")
local anims = require("sample.anims")
local pointers = require("sample.pointers")
local terrain = require("sample.terrain")
local picture = require("sample.picture")

local M = {}

local road     -- the coroutine walking the steps
local calls    -- entry-call counters of GameEntry.lua
local frame = 0
local started_at = 0  -- wall clock of the start, for the safety net
local quit_asked = false
local quit_refused = false

local function wait_frames(n)
  for _ = 1, n do coroutine.yield() end
end

-- Waits until pred() is true; false (and a logged failure) when it is not after `frames` frames and 10 s
-- of wall clock both (frames may run much faster than real time, and loads may take real time).
local function wait_until(what, frames, pred)
  local started = NativeAppUtils.GetTimeStamp()
  local n = 0
  while not pred() do
    n = n + 1
    if n > frames and NativeAppUtils.GetTimeStamp() - started > 10 then
      log.failed(what, "nothing happened within " .. frames .. " frames")
      return false
    end
    coroutine.yield()
  end
  return true
end

local function step_require()
  local lpeg = require("lpeg")
  local lz4 = require("lz4")
  local version = require("sample.version")
  local parts = version.parse("1.2.3")
  if not parts or #parts ~= 3 or parts[3] ~= 3 then return log.failed("require", "lpeg did not parse 1.2.3") end
  local text = string.rep("the sample game ", 64)
  local packed = lz4.compress(text)
  if lz4.decompress(packed) ~= text then return log.failed("require", "lz4 did not give the text back") end
  local lpeg_version = type(lpeg.version) == "function" and lpeg.version() or tostring(lpeg.version)
  log.line("require", string.format(
    "sample.log, sample.road, sample.config, sample.version; native lpeg %s parsed 1.2.3, native lz4 packed %d bytes into %d",
    lpeg_version, #text, #packed))
end

local function step_server_config()
  local text = log.api("SDK", "server_config_string")
  if text == nil then return log.skipped("server configuration", "SDK.server_config_string is not there yet") end
  if not string.find(text, "hello from the configuration server", 1, true) then
    return log.failed("server configuration", "unexpected text: " .. text)
  end
  log.line("server configuration", "downloaded at start-up: " .. text)
end

-- The patch: when the server configuration names a patch server, the game reads the version there into
-- the download catalogue, measures the patch, downloads it (logging the bytes still to come) and, once
-- the switch is done, restarts so that the new version's scripts run. Returns true when it restarts. A
-- pass that fails (a file that cannot be had or does not match its MD5) switches nothing: the game says
-- so and goes on with the version it has, rather than restarting into the same patch again.
local function step_patch()
  local text = log.api("SDK", "server_config_string") or ""
  local base = string.match(text, '"patch_url"%s*:%s*"([^"]+)"')
  if base == nil then return log.line("patch", "the server offers none (data version " .. config.data_version .. ")") end
  local version_text = NativeAppUtils.ReadFile(base .. "_AssetBundleSetVersion.txt")
  local set_text = NativeAppUtils.ReadFile(base .. "_AssetBundleSet.txt")
  if version_text == "" or set_text == "" then return log.failed("patch", "cannot read the catalogue at " .. base) end
  local target = GameResourceMgr.GetDownloadSet()
  target:ReadVersion(version_text)
  target:ReadSet(set_text)
  GameResourceMgr.SetDownloadURL(base)
  local size = GameResourceMgr.GetPatchSize(config.language, config.patch_priority_limit)
  local server_version = string.match(version_text, "^%s*(%d+)") or "?"
  if size == 0 then
    return log.line("patch", "up to date with the server's data version " .. server_version)
  end
  log.line("patch", string.format("data version %s on %s: %d bytes to download", server_version, base, size))
  local switched, patched = false, false
  GameResourceMgr.DownloadMinPatch(config.language, config.patch_priority_limit, function(ok)
    switched, patched = true, ok
  end)
  -- Downloads take real time however fast the frames run, so the wait is measured on the wall clock;
  -- progress is logged when it changes, and at least once a second.
  local started = NativeAppUtils.GetTimeStamp()
  local last_remain, last_logged = nil, 0
  while not switched do
    local now = NativeAppUtils.GetTimeStamp()
    local remain = GameResourceMgr.GetDownloadRemainSize()
    if remain ~= last_remain or now - last_logged >= 1 then
      log.line("patch", string.format("%d of %d bytes still to come", remain, size))
      last_remain, last_logged = remain, now
    end
    if now - started > config.patch_seconds then
      return log.failed("patch", "the download did not finish within " .. config.patch_seconds .. " s")
    end
    coroutine.yield()
  end
  if not patched then
    return log.failed("patch", "the pass to data version " .. server_version ..
      " did not complete; going on with data version " .. config.data_version)
  end
  log.line("patch", "switched to data version " .. server_version .. "; restarting")
  GameEntry.Restart(1)
  return true
end

local function step_entry()
  wait_frames(5)
  if calls.update == 0 or calls.fixed == 0 or calls.late == 0 then
    return log.failed("entry functions", "an entry function was never called")
  end
  log.line("entry functions", string.format("GameUpdate %d, GameFixedUpdate %d, GameLateUpdate %d calls so far",
    calls.update, calls.fixed, calls.late))
end

-- Loads an asset by path; returns the object (or nil) once its callback ran. `kind` is the type's name.
local function load_asset(what, path, kind)
  local load = log.api("GameResourceMgr", "LoadAssetAsync")
  local done, asset = false, nil
  local ok, err = pcall(load, path, kind, function(obj) done, asset = true, obj end)
  if not ok then
    log.skipped(what, "GameResourceMgr.LoadAssetAsync(path, type name, callback) is not callable: " .. tostring(err))
    return nil, true
  end
  if not wait_until(what, 300, function() return done end) then return nil end
  if asset == nil then log.failed(what, path .. " did not load") end
  return asset
end

local function step_assets()
  if not log.api("GameResourceMgr", "LoadAssetAsync") then
    return log.skipped("assets", "GameResourceMgr.LoadAssetAsync is not there yet")
  end
  local texture, skipped = load_asset("assets", config.crate_texture, "Texture2D")
  if skipped or not texture then return end
  local material = load_asset("assets", config.crate_material, "Material")
  local template = load_asset("assets", config.crate_template, "GameObject")
  local crate = template and Object.Instantiate(template)
  log.line("assets", string.format("loaded %s, %s (with its shader and texture), %s; instantiated %s",
    config.crate_texture, config.crate_material, config.crate_template, crate and crate.name or "nothing"))
  local release = log.api("GameResourceMgr", "ReleaseAsset")
  for _, obj in ipairs({ texture, material, template }) do
    if obj then release(obj, -1) end
  end
  if crate then Object.Destroy(crate) end
  log.line("assets", "released the three assets")
end

-- The scene's GameSceneMgr placed its objects (the crate) when the scene woke; the game starts its level
-- switching once the main camera is there and hears of each object through event 902.
local function step_scene_objects()
  local mgr = log.api("GameSceneMgr", "instance")
  if not mgr then return log.skipped("scene objects", "the scene has no GameSceneMgr") end
  mgr:DoInitByLua()
  if not wait_until("scene objects", 300, function() return mgr.loadokCount == mgr.loadTotalCount end) then return end
  local camera = GameSceneMgr.mainCamera
  log.line("scene objects", string.format("DoInitByLua with main camera %s; %d of %d loads answered",
    camera and camera.gameObject.name or "none", mgr.loadokCount, mgr.loadTotalCount))
  for _, ev in ipairs(GameEventMgr.GetInstance():GetAllEvents()) do
    if ev.event_type == GameEventMgr.ET_SceneGoLoadedOk then
      local go = ev[1]
      log.line("scene objects", string.format("%d (ET_SceneGoLoadedOk) for %s at %s", ev.event_type, go.name,
        tostring(go.transform.position)))
    end
  end
end

local function step_scene()
  local load_scene = log.api("GameResourceMgr", "LoadSceneAsync")
  if not load_scene then
    return log.skipped("scene", "GameResourceMgr.LoadSceneAsync is not there yet")
  end
  local ok, err = pcall(load_scene, config.scene, true, nil)
  if not ok then return log.failed("scene", err) end
  if wait_until("scene", 300, function() return GameObject.Find(config.scene_root) ~= nil end) then
    local spawn = GameObject.Find(config.scene_root .. "/SpawnPoint")
    log.line("scene", string.format("%s loaded additively; %s/SpawnPoint at %s", config.scene,
      config.scene_root, spawn and tostring(spawn.transform.position) or "?"))
    step_scene_objects()
  end
end

-- The arena's navigation mesh: its floor (NavMeshVolume: a unit square scaled by its transform) and
-- its block (NavMeshBlock: a box of its Size), built by the map library and asked for a path across.
local function step_navmesh()
  local ok, mm = pcall(require, "map_manager")
  if not ok then return log.failed("navmesh", mm) end
  local root = GameObject.Find(config.scene_root)
  local floor = root and root.transform:Find("Floor")
  local block = root and root.transform:Find("NavBlock")
  local volume = floor and floor.gameObject:GetComponent("NavMeshVolume")
  local nav_block = block and block.gameObject:GetComponent("NavMeshBlock")
  if not (volume and nav_block) then
    return log.failed("navmesh", "the arena has no Floor with a NavMeshVolume or NavBlock with a NavMeshBlock")
  end
  local p, s = floor.position, floor.lossyScale
  local plane = { type = 0, area = 0, tris = { 1, 3, 2, 2, 3, 4 }, verts = {
    p.x - s.x / 2, p.y, p.z - s.z / 2, p.x + s.x / 2, p.y, p.z - s.z / 2,
    p.x - s.x / 2, p.y, p.z + s.z / 2, p.x + s.x / 2, p.y, p.z + s.z / 2 } }
  local c, size = block.position, nav_block.Size
  local box = { type = 1, verts = {}, tris = { 1, 2, 4, 1, 4, 3, 5, 7, 8, 5, 8, 6, 1, 5, 6, 1, 6, 2,
                                              3, 4, 8, 3, 8, 7, 1, 3, 7, 1, 7, 5, 2, 6, 8, 2, 8, 4 } }
  for k = 0, 7 do
    local v = box.verts
    v[#v + 1] = c.x + ((k & 1) ~= 0 and 0.5 or -0.5) * size.x
    v[#v + 1] = c.y + ((k & 2) ~= 0 and 0.5 or -0.5) * size.y
    v[#v + 1] = c.z + ((k & 4) ~= 0 and 0.5 or -0.5) * size.z
  end
  local data, err = mm.BuildNavMesh({ plane, box }, { cell_size = 0.1, cell_height = 0.05, agent_radius = 0.3 })
  if not data then return log.failed("navmesh", err) end
  local from, to = config.nav_from, config.nav_to
  local path, perr = mm.GetStraightPath(data, from[1], from[2], from[3], to[1], to[2], to[3], 1)
  if not path then return log.failed("navmesh", perr) end
  local length = 0
  for i = 4, #path, 3 do
    length = length + math.sqrt((path[i] - path[i - 3]) ^ 2 + (path[i + 1] - path[i - 2]) ^ 2 + (path[i + 2] - path[i - 1]) ^ 2)
  end
  log.line("navmesh", string.format("built %d bytes from Floor and NavBlock of size %s; the path round the block"
    .. " has %d points and is %.2f long; the straight walk is blocked: %s", #data, tostring(size), #path // 3, length,
    tostring(mm.IsPosInBlock(data, from[1], from[2], from[3], to[1], to[2], to[3]))))
end

-- The arena's pond (GameWater, a box hanging below its origin): the main camera dips into it and back out,
-- and the water tells of each change through event 851, with its colour and distances on entering.
local function step_water()
  local root = GameObject.Find(config.scene_root)
  local pond = root and root.transform:Find("Pond")
  local water = pond and pond.gameObject:GetComponent("GameWater")
  local camera = GameSceneMgr.mainCamera
  if not (water and camera) then return log.failed("water", "the arena has no Pond with a GameWater or no main camera") end
  local mgr = GameEventMgr.GetInstance()
  mgr:GetAllEvents()
  local function water_events()
    local found = {}
    for _, ev in ipairs(mgr:GetAllEvents()) do
      if ev.event_type == GameEventMgr.ET_Trigger and ev[1] == "Water" and ev[2] == water then found[#found + 1] = ev end
    end
    return found
  end
  local home = camera.transform.position
  camera.transform.position = Vector3(pond.position.x, pond.position.y - 1, pond.position.z)
  if not wait_until("water", 60, function() return water.is_active end) then return end
  local entered = water_events()
  camera.transform.position = home
  if not wait_until("water", 60, function() return not water.is_active end) then return end
  local left = water_events()
  local e = entered[1]
  if #entered ~= 1 or #left ~= 1 then return log.failed("water", #entered .. " entering and " .. #left .. " leaving events") end
  log.line("water", string.format("the camera entered Pond: %d (ET_Trigger) %s with %d values, start %g, end %g;"
    .. " it left: %d values", e.event_type, e[1], #e, e[4], e[5], #left[1]))
end

-- The shortcut that moves a transform, in whichever form the tween API offers it.
local function move_tween(transform, target, seconds)
  local ok, method = pcall(function() return transform.MoveTween end)
  if ok and method then return pcall(method, transform, target, seconds) end
  return false, nil
end

local function step_tween()
  local mover = GameObject("Mover")
  local target = Vector3(config.mover_target[1], config.mover_target[2], config.mover_target[3])
  local ok, tween = move_tween(mover.transform, target, config.mover_seconds)
  if not ok or tween == nil then
    Object.Destroy(mover)
    return log.skipped("tween", "no MoveTween shortcut for the scripts yet")
  end
  local completed = false
  local set_ok, err = pcall(function() tween:OnComplete(function() completed = true end) end)
  if not set_ok then
    Object.Destroy(mover)
    return log.failed("tween", "OnComplete: " .. tostring(err))
  end
  local start = frame
  if wait_until("tween", 120, function() return completed end) then
    log.line("tween", string.format("Mover moved to %s in %d frames; OnComplete called",
      tostring(mover.transform.position), frame - start))
  end
  Object.Destroy(mover)
end

-- Two events through the queue: the SDK bridge's CallLua (ET_SDK), and a script replaced by an override
-- file, which the host reports when asked to look for changed scripts (ET_LuaReload); the module is
-- then required again and comes from the override.
local function step_events()
  local dir = Application.persistentDataPath .. "/LuaScript/sample"
  local path = dir .. "/greeting.lua"
  local before = require("sample.greeting")
  NativeAppUtils.CreateDirectory(dir)
  NativeAppUtils.WriteFile(path, 'return { text = "hello from the override file", version = 2 }\n')
  GameEntry.Reload()
  local sdk = log.api("SDK", "Instance")
  local sdk_code = GameEventMgr.ET_SDK
  if sdk then sdk:CallLua('{"sdk_name":"Sample","func_name":"Hello","param":{"from":"the sample game"}}') end
  local mgr = GameEventMgr.GetInstance()
  local reloaded, sdk_kind, seen = nil, nil, 0
  wait_until("events", 30, function()
    for _, ev in ipairs(mgr:GetAllEvents()) do
      seen = seen + 1
      if ev.event_type == GameEventMgr.ET_LuaReload then reloaded = ev[1] end
      if ev.event_type == sdk_code then sdk_kind = ev[1] end
    end
    return reloaded ~= nil and (sdk == nil or sdk_kind ~= nil)
  end)
  if reloaded ~= "sample.greeting" then
    NativeAppUtils.DeleteFile(path)
    return log.failed("events", "no ET_LuaReload for sample.greeting")
  end
  package.loaded[reloaded] = nil
  local after = require(reloaded)  -- the pack's entry was handed out once: this one is the override
  NativeAppUtils.DeleteFile(path)
  log.line("events", string.format("drained %d event(s): ET_LuaReload (%d) for %s; version %d -> %d: %s",
    seen, GameEventMgr.ET_LuaReload, reloaded, before.version, after.version, after.text))
  if sdk then
    log.line("events", string.format("ET_SDK (%d) of kind %s from SDK.CallLua", sdk_code, tostring(sdk_kind)))
  else
    log.skipped("events", "SDK.CallLua is not there yet")
  end
end

local function step_log()
  Debug.LogWarning("sample: log: a warning from the scripts (expected)")
  wait_frames(1)  -- the log file is flushed after the frame's late update
  local file = Application.persistentDataPath .. "/gamelog.txt"
  if not NativeAppUtils.IsFileExists(file) then return log.failed("log", file .. " was not written") end
  log.line("log", "lines go to stderr and to " .. file)
end

local function step_quit()
  quit_asked = true
  log.line("quit", "asking to quit (the game refuses the first request)")
  Application.Quit()
  if not wait_until("quit", 10, function() return quit_refused end) then return end
  log.line("quit", "first request refused; quitting with GameEntry.QuitApplication")
  GameEntry.QuitApplication()
  wait_frames(10)
end

-- The designer data's steps (sample.content), each given the road's wait.
local function content_step(name) return function() return content[name](wait_until) end end

local steps = { step_require, step_server_config, step_patch, step_entry, step_assets, step_scene, step_navmesh, step_water, step_tween,
  content_step("shaders"), content_step("text"), content_step("unit"),
  function() return units.playable(wait_until) end, content_step("list"), content_step("tap"),
  function() return picture.capture(wait_until) end, input.relay,
  function() return objects.helpers(wait_until) end,
  function() return lists.views(wait_until) end,
  function() return graphics.radar(wait_until) end,
  function() return anims.play(wait_until) end,
  function() return tracks.popup(wait_until) end,
  function() return guide.run(wait_until) end,
  function() return environment.environment(wait_until) end,
  function() return areas.stream(wait_until) end,
  function() return richtext.show(wait_until) end,
  function() return paint.run(wait_until) end,
  function() cutscene.play(wait_until) end,
  function() return anchors.follow(wait_until) end,
  function() return hud.show(wait_until) end,
  function() return effects.run(wait_until) end,
  function() return particles.run(wait_until) end,
  function() return effect_anims.run(wait_until) end,
  function() return ground.run(wait_until) end,
  map.map,
  function() return map.lod(wait_until) end,
  function() return terrain.run(wait_until) end,
  function() return unit_parts.combine(wait_until) end,
  function() return unit_parts.shapes(wait_until) end,
  function() return pointers.run(wait_until) end,
  step_events, step_log, step_quit }

function M.start(call_counters)
  calls = call_counters
  frame = 0
  started_at = NativeAppUtils.GetTimeStamp()
  log.line("data", "running data version " .. config.data_version)
  road = coroutine.create(function()
    for _, step in ipairs(steps) do
      if step() == true then return end  -- a restart follows: the new start walks the road again
    end
  end)
end

function M.update()
  frame = frame + 1
  if road and coroutine.status(road) == "suspended" then
    local ok, err = coroutine.resume(road)
    if not ok then
      road = nil
      error("the main road failed: " .. tostring(err))
    end
  end
  if started_at > 0 and frame > config.quit_after_frames
      and NativeAppUtils.GetTimeStamp() - started_at > config.quit_after_seconds then
    started_at = 0
    log.failed("quit", "the road did not end within " .. config.quit_after_frames .. " frames and "
      .. config.quit_after_seconds .. " s")
    GameEntry.QuitApplication()
  end
end

function M.app_event(name)
  -- The framework answers the first request with "no" (its allow_quit flag is not set yet).
  if name == "OnWantsToQuit" and quit_asked then quit_refused = true end
end

function M.stop()
  road = nil
end

return M
