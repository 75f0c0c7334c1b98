-- Static data of the sample game. patch/scripts/ holds the same file for data version 2.
return {
  data_version = 1,
  crate_texture = "Sample/Textures/Crate",
  crate_material = "Sample/Materials/Crate",
  crate_template = "Sample/Prefabs/Crate",
  list_template = "Sample/Prefabs/List",
  cutscene = "Sample/Cutscenes/Intro",  -- a timeline of one unit and a camera path, 1 s long  -- a paged list of 200 x 50 entries in a 300 high window
  scene = "SampleArena",
  scene_root = "ArenaRoot",
  nav_from = { -4, 0, 0 },   -- a walk across the arena, straight through its block
  nav_to = { 4, 0, 0 },
  mover_target = { 3, 0, 1 },
  mover_seconds = 0.5,
  -- A safety net for a road that hangs: it trips only after both, so a slow machine (a sanitizer build
  -- sharing its cores) that takes longer in wall time is not taken for a hang.
  quit_after_seconds = 120,
  quit_after_frames = 5000,
  patch_seconds = 60,        -- how long the patch download may take
  language = "chs",
  patch_priority_limit = 10000,
}
