-- The ground meshes of the template "UI/Prefab/SampleGround" (its designer values): a ring sector built
-- from its fields and rebuilt wider by the script, and an attack range drawn at a position.
local log = require("sample.log")
local sample_template = require("sample.template")

local M = {}

function M.run(wait_until)
  local copy = sample_template.copy("ground", "UI/Prefab/SampleGround", wait_until)
  if not copy then return end
  local sector = copy:GetComponent("SectorRenderer")
  local filter = copy:GetComponent("MeshFilter")
  local built = filter.sharedMesh.vertexCount
  sector.angle_end = 20
  sector:ReCalMesh()
  log.line("ground", string.format("SectorRenderer from %g to 10 degrees by %g built %d vertices, %d once widened to %g",
      sector.angle_start, sector.angle_step, built, filter.sharedMesh.vertexCount, sector.angle_end))
  local range = copy.transform:Find("Range").gameObject
  range:GetComponent("DrawMesh"):DrawSector(Vector3(1, 0, 2), 4, 1, 90)
  local p = range.transform.position
  log.line("ground", string.format("DrawSector of 90 degrees: %d vertices, the range at (%g, %g, %g)",
      range:GetComponent("MeshFilter").sharedMesh.vertexCount, p.x, p.y, p.z))
  Object.Destroy(copy)
end

return M
