-- Steps of the main road that build a unit from the designer's part objects: the model combiner
-- merges the body and the legs (the face part is left out) into one skinned mesh on the walker's
-- skeleton with one baked texture, over several frames; and the designer's face and skeleton sliders. Each step takes the road's
-- wait_until(what, frames, pred) and logs "sample: <step>: ...".
local log = require("sample.log")

local M = {}

-- Loads an asset by path and type name (sample.content's loader).
local load = require("sample.content").load

function M.combine(wait_until)
  local parts_template = load(wait_until, "combine", "Sample/UnitParts/UnitParts", "GameObject")
  local walker_template = load(wait_until, "combine", "Sample/Units/Walker", "GameObject")
  if not parts_template or not walker_template then return end
  local parts = Object.Instantiate(parts_template)
  local walker = Object.Instantiate(walker_template)
  local objs, names = {}, {}
  for i, name in ipairs({ "Body", "Face", "Legs" }) do
    objs[i] = parts.transform:Find(name).gameObject
    names[i] = "mesh"
  end
  -- The body takes the lower half of the crate picture into the left half of the bake, the legs the
  -- whole picture into the upper right quarter.
  local from = { Vector4(0, 0, 1, 0.5), Vector4(0, 0, 1, 1), Vector4(0, 0, 1, 1) }
  local to = { Vector4(0, 0, 0.5, 1), Vector4(0, 0, 0, 0), Vector4(0.5, 0.5, 0.5, 0.5) }
  local ok, mc = pcall(ModelCombine.New, objs, names, from, to, {}, { 2 })
  if not ok then
    Object.Destroy(parts)
    Object.Destroy(walker)
    return log.failed("combine", mc)
  end
  local updates, finished = 0, false
  wait_until("combine", 10, function()
    local _, done = mc:Update(0)
    updates = updates + 1
    finished = done
    return done
  end)
  if finished then
    local skin = mc:Apply(walker, "Hips")
    local renderer = skin:GetComponent("SkinnedMeshRenderer")
    local tex = renderer.sharedMaterial.mainTexture
    log.line("combine", string.format(
      "body and legs of %d parts (face part 2 left out) merged into %d vertices over %d bones in %d updates; %s on %s with root bone %s and a %d x %d bake",
      #objs, renderer.sharedMesh.vertexCount, #renderer.bones, updates, skin.name, skin.transform.parent.name,
      renderer.rootBone.name, tex.width, tex.height))
  end
  mc:Release()
  Object.Destroy(parts)
  Object.Destroy(walker)
end

-- The designer's face and skeleton sliders load as their own asset types; the scripts read the
-- sliders and may replace them.
function M.shapes(wait_until)
  local face = load(wait_until, "shapes", "Sample/UnitParts/SampleFace", "FaceAsset")
  local skeleton = load(wait_until, "shapes", "Sample/UnitParts/SampleSkeleton", "SkeletonAsset")
  if not face or not skeleton then return end
  local sets = skeleton.blend_sets
  local first = sets[1]
  local mine = GameUnit.Skeleton.SkeletonAsset()
  local width = GameUnit.Skeleton.BoneBlendSet()
  width.name = "width"
  mine.blend_sets = { first, width }
  log.line("shapes", string.format(
    "%s and %s loaded; %d slider set %s (default %g) over %d bone %s, %d display part set; a skeleton of the scripts' own holds %s and %s",
    face.name, skeleton.name, #sets, first.name, first.default_value, #first.blends, first.blends[1].bone_name,
    #skeleton.display_part_sets, mine.blend_sets[1].name, mine.blend_sets[2].name))
end

return M
