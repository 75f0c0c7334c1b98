-- The scripts' scene-object helpers on a small unit the road builds itself: sorting orders packed in one
-- call, a material swap and its undo, and a ghost of the unit that fades out with the effect shader
-- "Game/Effect/RimLight Blend" and removes itself.
local log = require("sample.log")

local M = {}

local function part(name, parent, material, order)
  local go = GameObject.New(name)
  go:SetParent(parent, false)
  go:AddComponent("MeshFilter").sharedMesh = Mesh()
  local r = go:AddComponent("MeshRenderer")
  r.sharedMaterial = material
  r.sortingOrder = order
  return r
end

function M.helpers(wait_until)
  local unit_shader = ShaderMgr.FindShader("Game/Unit/GameUnit")
  if unit_shader == nil or ShaderMgr.FindShader("Game/Effect/RimLight Blend") == nil then
    return log.failed("objects", "the unit or the ghost shader is not loaded")
  end
  local unit = GameObject.New("SampleGhosted")
  local body = part("Body", unit, Material(unit_shader), 40)
  local cape = part("Cape", body.gameObject, Material(unit_shader), -7)
  unit:CompressSortOrder(0)
  local orders = string.format("%d, %d", body.sortingOrder, cape.sortingOrder)

  local cache, before = {}, body.material
  unit:ChangeMaterial(cache, "Game/Effect/RimLight Blend", { { 0, "_ColorOut", Color(1, 0, 0, 1) } })
  local swapped = body.material.shader.name
  unit:ChangeMaterial(cache)
  local restored = body.material == before and next(cache) == nil

  unit:CreateGhost(Color(1, 1, 1, 1), Color(0, 0.5, 1, 1), 0.5, 0.5)
  local ghost = GameObject.Find("SampleModel_Body")
  local made = ghost ~= nil and GameObject.Find("SampleModel_Cape") ~= nil
  local gone = made and wait_until("objects", 120, function() return IsNull(ghost) end)
  Object.Destroy(unit)
  if not (restored and made and gone) then
    return log.failed("objects", string.format("restored %s, ghosts made %s, gone %s", tostring(restored),
      tostring(made), tostring(gone)))
  end
  log.line("objects", string.format(
    "CompressSortOrder(0) packed 40, -7 into %s; ChangeMaterial to %s and back; CreateGhost made SampleModel_Body "
    .. "and SampleModel_Cape, which faded out and went", orders, swapped))
end

return M
