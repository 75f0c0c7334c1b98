-- The designer's tiled terrain "Sample/Terrain/SampleTerrain": a GameTerrain over its child Land's
-- Terrain (25 x 25 heights over 48 x 48 units: 3 x 3 tiles of 16), placed so that the main camera stands
-- over tile (1, 1). Its heights come from a grey height image (a ramp along x, sample x being 10 x of
-- 255); Land's TerrainCollider takes them from the terrain data. Its two shaders come in with the
-- template's bundle and are found by their names; the splat bake paints the atlas with the grass colour.
local log = require("sample.log")
local load = require("sample.content").load

local M = {}

local kGrass = { 64 / 255, 160 / 255, 48 / 255 }

local function is_grass(c)
  return math.abs(c.r - kGrass[1]) < 0.01 and math.abs(c.g - kGrass[2]) < 0.01 and math.abs(c.b - kGrass[3]) < 0.01
end

-- The shown tiles and the base mesh under the terrain's mesh parent.
local function shown_meshes(parent)
  local tiles, base, renderer = 0, 0, nil
  for i = 0, parent.childCount - 1 do
    local child = parent:GetChild(i)
    if child.gameObject.activeSelf then
      if child.name == "terrain_tile" then
        tiles = tiles + 1
        renderer = renderer or child.gameObject:GetComponent("MeshRenderer")
      elseif child.name == "terrain_base_mesh" then
        base = base + 1
      end
    end
  end
  return tiles, base, renderer
end

function M.run(wait_until)
  local camera = GameSceneMgr.mainCamera
  if not camera then return log.failed("terrain", "no main camera") end
  -- Held while the terrain starts: the shaders are found by name only while something holds them.
  local combine = load(wait_until, "terrain", "Shader/Terrain/TerrainCombine", "Shader")
  local simple = load(wait_until, "terrain", "Shader/Terrain/TerrainSimple", "Shader")
  local template = load(wait_until, "terrain", "Sample/Terrain/SampleTerrain", "GameObject")
  if not (combine and simple and template) then return end
  local copy = Object.Instantiate(template)
  local at = camera.transform.position
  copy.transform.position = Vector3(at.x - 20, 0, at.z - 20)
  local parent
  local tiles, base, renderer = 0, 0, nil
  if not wait_until("terrain", 300, function()
    parent = parent or copy.transform:Find("mesh_parent")
    if parent then tiles, base, renderer = shown_meshes(parent) end
    return tiles > 0
  end) then return Object.Destroy(copy) end
  local atlas = renderer.sharedMaterial.mainTexture
  local before = RenderTexture.active
  RenderTexture.active = atlas
  local pixels = Texture2D(atlas.width, atlas.height)
  pixels:ReadPixels(Rect(0, 0, atlas.width, atlas.height), 0, 0)
  RenderTexture.active = before
  -- A 16 x 16 sample of the atlas: every painted texel is grass.
  local painted, grass = 0, 0
  for j = 0, 15 do
    for i = 0, 15 do
      local c = pixels:GetPixel(i * atlas.width // 16 + 1, j * atlas.height // 16 + 1)
      if c.r + c.g + c.b > 0 then
        painted = painted + 1
        if is_grass(c) then grass = grass + 1 end
      end
    end
  end
  local land = copy.transform:Find("Land"):GetComponent("Terrain")
  -- The camera stands 20 units along x from the terrain's corner: sample 10, 100 of 255 of 4 units.
  local ok, hit = Physics.Raycast(Vector3(at.x, 100, at.z), Vector3(0, -1, 0))
  log.line("terrain", ok and string.format("a ray down at the camera hits %s at height %.2f",
    hit.collider.gameObject.name, hit.point.y) or "a ray down at the camera hits nothing")
  log.line("terrain", string.format("SampleTerrain around the camera: %d tiles and %d base mesh shown, the engine "
    .. "terrain drawing: %s; the %d x %d atlas baked with %s: %s", tiles, base, tostring(land.enabled),
    atlas.width, atlas.height, painted > 0 and "grass" or "nothing", tostring(painted > 0 and grass == painted)))
  Object.Destroy(copy)
end

return M
