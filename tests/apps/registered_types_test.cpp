// Every component type and interface-event code the client registers, reached the way a game reaches
// them: a template built by bundletool carries every type, and the game's script registers every code,
// through the real client's boot.
//
// THE TABLES BELOW ARE THE ONE LIST. A folder (or engine subfolder) that registers a new component type
// or a new event binder adds its line here: the test fails on a registered name or code missing from
// them, and on a line the client does not have.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/component.h"
#include "engine/core/frame_loop.h"
#include "host/game_event_mgr.h"
#include "tests/assets/shipped_game.h"
#include "tests/command_run.h"

namespace {

namespace fs = std::filesystem;

// Decides how TemplateJson writes a row's child node. The scenario then looks all rows up the same
// way, by GetComponent with the row's own name, so the form changes only what the child carries
// and never what is asked of it.
enum class Form {
  // The row's name is itself written as the component's "type", so the client must be able to
  // create the type by that name.
  kComponent,  // listed in the object's "components"
  // No "components" entry is written for such a row, so its `fields` and `via` are not read.
  kPose,       // every object has it: "transform" / "rectTransform"
  // For example, the child named "Graphic" carries an Image, and GetComponent("Graphic") has to
  // find that Image through its base type. Writing "Graphic" as the component would ask the client
  // to create the base itself.
  kBase,       // a base that is not created on its own: found through the type named in `via`
};

// One row feeds both tests: the comparison with the registry in this process, and in the client
// run the template's child, the script's lookup and the expected output line. A new row therefore
// needs no other edit in the tests.
struct ComponentTypeCase {
  // Serves as registry key, child name, JSON component type and Lua string at once. It is pasted
  // between quotes without escaping, so it must hold no quote or backslash, and it must be unique
  // because the script finds the child by it.
  const char* name;
  Form form;
  // Pasted into the template as it stands, so it must be a complete JSON object. Null leaves the
  // "fields" key out, while `{}`, as for MeshFilter, writes an empty object. A kBase row keeps
  // null here, because its child takes the fields of the row named in `via`.
  const char* fields;  // designer values the template gives it (JSON object), or null
  // Required for kBase and left null for the other forms. It must match the name of a kComponent
  // row in this table: TemplateJson writes it as the component type and searches the table for
  // that row to get its fields, relying on the search to succeed.
  const char* via = nullptr;
};

// clang-format off
const ComponentTypeCase kComponentTypes[] = {
    // engine/core
    {"Transform", Form::kPose, nullptr},
    {"RectTransform", Form::kPose, nullptr},
    // engine/gui
    {"CanvasGroup", Form::kComponent, R"({"alpha": 0.5, "interactable": false, "blocksRaycasts": true})"},
    {"Graphic", Form::kBase, nullptr, "Image"},
    {"Image", Form::kComponent, R"({"type": 3, "fillMethod": 4, "fillAmount": 0.25, "raycastTarget": false})"},
    {"MaskableGraphic", Form::kBase, nullptr, "RawImage"},
    {"RawImage", Form::kComponent, R"({"uvRect": [0, 0, 0.5, 0.5], "maskable": false})"},
    {"Canvas", Form::kComponent, R"({"renderMode": 2, "scaleFactor": 2, "sortingOrder": 3})"},
    {"GraphicRaycaster", Form::kComponent, nullptr},
    {"EventSystem", Form::kComponent, R"({"pixelDragThreshold": 12})"},
    {"Mask", Form::kComponent, R"({"showMaskGraphic": false})"},
    {"RectMask2D", Form::kComponent, R"({"padding": [1, 2, 3, 4]})"},
    {"Selectable", Form::kComponent, R"({"interactable": false})"},
    {"Button", Form::kComponent, R"({"interactable": true})"},
    {"Toggle", Form::kComponent, R"({"isOn": false})"},
    {"ToggleGroup", Form::kComponent, R"({"allowSwitchOff": true})"},
    {"Slider", Form::kComponent, R"({"minValue": 1, "maxValue": 10, "value": 4, "wholeNumbers": true, "direction": 2})"},
    {"ScrollRect", Form::kComponent, R"({"horizontal": false, "movementType": 2, "elasticity": 0.2})"},
    {"EventTrigger", Form::kComponent, nullptr},
    {"LayoutElement", Form::kComponent, R"({"minWidth": 10, "preferredHeight": 40, "layoutPriority": 2})"},
    {"HorizontalLayoutGroup", Form::kComponent, R"({"spacing": 4, "padding": [1, 2, 3, 4], "childAlignment": 4})"},
    {"VerticalLayoutGroup", Form::kComponent, R"({"childControlHeight": false, "reverseArrangement": true})"},
    {"HorizontalOrVerticalLayoutGroup", Form::kBase, nullptr, "HorizontalLayoutGroup"},
    {"GridLayoutGroup", Form::kComponent, R"({"cellSize": [20, 30], "constraint": 1, "constraintCount": 3})"},
    {"ContentSizeFitter", Form::kComponent, R"({"verticalFit": 2})"},
    {"Text", Form::kComponent, R"({"text": "Hi <b>there</b>", "fontSize": 20, "alignment": 4})"},
    {"InputField", Form::kComponent, R"({"text": "42x", "characterLimit": 8, "contentType": 2, "lineType": 0})"},
    {"Dropdown", Form::kComponent, R"({"options": ["A", {"text": "B"}], "value": 1})"},
    // engine/render
    {"Renderer", Form::kBase, nullptr, "MeshRenderer"},
    {"MeshFilter", Form::kComponent, R"({})"},
    {"MeshRenderer", Form::kComponent, R"({"sortingOrder": 3, "receiveShadows": false})"},
    {"SkinnedMeshRenderer", Form::kComponent, R"({"quality": 2, "updateWhenOffscreen": true})"},
    {"LineRenderer", Form::kComponent, R"({"positions": [[0, 0, 0], [1, 1, 1]], "startWidth": 0.5})"},
    {"TrailRenderer", Form::kComponent, R"({"time": 2, "emitting": false})"},
    {"Camera", Form::kComponent, R"({"fieldOfView": 45, "depth": -1, "clearFlags": 2})"},
    {"Light", Form::kComponent, R"({"type": 1, "intensity": 1.5})"},
    {"LensFlare", Form::kComponent, R"({"brightness": 0.5, "enabled": false})"},
    {"Terrain", Form::kComponent, R"({"enabled": false})"},
    {"Grid", Form::kComponent, R"({"cellSize": [2, 2, 0], "cellSwizzle": 1})"},
    {"Tilemap", Form::kComponent, nullptr},
    // engine/video
    // engine/sdks
    {"SkeletalAnimationGraphic", Form::kComponent, R"({"unscaledTime": true, "timeScale": 0.5, "startingAnimation": "idle"})"},
    {"VideoPlayer", Form::kComponent, R"({"url": "https://cdn.example.invalid/intro.mp4", "length": 2, "isLooping": true, "playOnAwake": false})"},
    // engine/particles
    {"ParticleSystem", Form::kComponent, R"({"main": {"maxParticles": 50, "playOnAwake": false}, "emission": {"rateOverTime": 5}, "noise": {"enabled": true}})"},
    {"ParticleSystemRenderer", Form::kComponent, R"({"renderMode": 0, "sortingOrder": 2})"},
    // engine/animation
    {"Animator", Form::kComponent, R"({"speed": 1.5, "updateMode": 2})"},
    {"Animation", Form::kComponent, R"({"playAutomatically": false})"},
    // engine/physics
    {"Collider", Form::kBase, nullptr, "BoxCollider"},
    {"BoxCollider", Form::kComponent, R"({"center": [0, 1, 0], "size": [2, 2, 2], "isTrigger": true})"},
    {"SphereCollider", Form::kComponent, R"({"radius": 2, "enabled": false})"},
    {"CapsuleCollider", Form::kComponent, R"({"radius": 0.25, "height": 3, "direction": 2})"},
    {"MeshCollider", Form::kComponent, nullptr},
    {"TerrainCollider", Form::kComponent, R"({"size": [4, 1, 4], "heights": [[0, 1], [1, 0]]})"},
    {"CharacterController", Form::kComponent, R"({"stepOffset": 0.4, "slopeLimit": 50})"},
    {"Rigidbody", Form::kComponent, nullptr},
    {"PolygonCollider2D", Form::kComponent, R"({"offset": [1, 0], "points": [[0, 0], [0, 1], [1, 1]]})"},
    // host
    {"IntValue", Form::kComponent, R"({"value": 7})"},
    {"AmbientSound", Form::kComponent, R"({"sound_id_": 3, "volume_": 80, "min_distance_": 1, "max_distance_": 20})"},
    {"GameEventInput", Form::kComponent, nullptr},
    // assets
    {"PrefabPreloader", Form::kComponent, R"({"preload_prefabs_": []})"},
    // world
    {"NavMeshBlock", Form::kComponent, R"({"Size": [2, 3, 4]})"},
    {"NavMeshVolume", Form::kComponent, nullptr},
    {"NavmeshShowAssist", Form::kComponent, R"({"verts_": [[0, 0, 0], [1, 0, 1]], "lines_": [0, 1]})"},
    {"NavmeshMainRoadAssist", Form::kComponent, R"({"point_id_": 4, "neighbor_points_": [null]})"},
    {"GameSceneMgr", Form::kComponent, R"({"prefab_infos": [], "m_lod_info_list": [{"path": "Nowhere", "instance_list": []}]})"},
    {"GameLOD", Form::kComponent, R"({"levels_": [{"height_ratio": 0.5, "prefab_path": "a/Tree.json"}], "bounds_": {"center": [0, 1, 0], "size": [2, 2, 2]}})"},
    {"GameLODNode", Form::kComponent, nullptr},
    {"GameWater", Form::kComponent, R"({"size_": [4, 2, 4], "color": [0, 0.5, 1, 1], "start_dist": -10, "end_dist": 40})"},
    {"GameWaterEdge", Form::kComponent, R"({"curve_": {"nodes_": [{"pos": [0, 0, 0]}, {"pos": [5, 0, 0]}]}, "step": 3, "width": 2})"},
    {"GameStandPlatform", Form::kComponent, R"({"bound": {"center": [0, 1, 0], "size": [4, 2, 4]}})"},
    {"SceneAutoFrameShow", Form::kComponent, R"({"show_frame_": 3, "one_frame_show_count_": 1})"},
    {"GameLoopSpace", Form::kComponent, R"({"bounds_": {"center": [0, 0, 0], "size": [10, 10, 10]}, "m_offset": [1, 0, 0]})"},
    {"DG.DungeonDoorway", Form::kComponent, nullptr},
    {"DG.DungeonTile", Form::kComponent, nullptr},
    {"KAREA.KAREA_Area", Form::kComponent,
     R"({"bounds_update_mode_": 3, "_total_bounds_": {"center": [0, 0, 0], "size": [10, 10, 10]}, "regions_": [{"bounds_extend_": [2, 2, 2]}]})"},
    {"KAREA.KAREA_DynamicMember", Form::kComponent, R"({"bounds_update_mode_": 1, "bounds_extra_amount_": [1, 1, 1]})"},
    {"KAREA.KAREA_Chunk", Form::kComponent, R"({"chunk_root_name_": "Root", "must_recenter_": true})"},
    {"KAREA.KAREA_ChunkRef", Form::kComponent, nullptr},
    {"KAREA.KAREA_RegionLoader", Form::kComponent, nullptr},
    {"WorldMap", Form::kComponent, R"({"width": 16, "height": 8, "layer_list": [{"name": "terrain", "layer_data_list": [{"width": 2, "height": 2, "data_width": 2, "data_height": 2, "data": [1, 0]}]}]})"},
    {"GameTerrain", Form::kComponent, R"({"tex_border_": 8})"},
    {"GameGridMgr", Form::kComponent, R"({"center_offset": [0.5, 0.5, 0]})"},
    {"GameGridBlockMgr", Form::kComponent, R"({"block_size": [2, 2, 1], "block_list": [{"x": 1, "y": 2}]})"},
    {"KAREA.KAREA_LightmapRef", Form::kComponent, R"({"_lightmapinfo_list_": [{"lightmap_index_": 2}]})"},
    // units
    {"GameDitherFadeControl", Form::kComponent, nullptr},
    {"GameUnitController", Form::kComponent, R"({"unit_guid": 7})"},
    {"PlayableAnimator", Form::kComponent, nullptr},
    {"MaterialModifier", Form::kComponent, R"({"_change_uv": true, "_uv": [0, 0, 0.5, 0.5], "_change_other_float": [{"name": "_Glow", "value": 2}]})"},
    {"TrailRendererHierarchyScale", Form::kComponent, nullptr},
    {"RendererOrderModifyer", Form::kComponent, R"({"sortingLayerName": "FX", "sortingOrder": 2})"},
    {"GameCharacterController", Form::kComponent, R"({"move_speed_": 4})"},
    // camera
    {"CameraController", Form::kComponent, R"({"Distance": 8, "RotationX": 20, "CtrlType": 0, "LockUnitAngle": 90})"},
    {"RTBlockMgrTest", Form::kComponent, nullptr},
    // effects
    {"EffectAnimBase", Form::kBase, nullptr, "EffectScaleAnim"},
    {"EffectMaterialAnimBase", Form::kBase, nullptr, "EffectColorAnim"},
    {"EffectCanvasFadeAnim", Form::kComponent, R"({"start_fade_": 1, "end_fade_": 0, "auto_play_": false})"},
    {"EffectColorAnim", Form::kComponent, R"({"param_name_": "_TintColor", "use_hdr_": true, "material_id_": 0})"},
    {"EffectMaterialAnim", Form::kComponent, R"({"param_name_": "_Dissolve", "end_float_": 0.5})"},
    {"EffectPositionAnim", Form::kComponent, R"({"end_posotion_": [0, 2, 0], "is_loop_": false})"},
    {"EffectRotationAnim", Form::kComponent, R"({"end_rotation_": [0, 0, 180], "time_": 2})"},
    {"EffectScaleAnim", Form::kComponent, R"({"end_scale_": [3, 3, 3], "loop_start_": 0.25, "speed_": 2})"},
    {"EffectSpriteAnim", Form::kComponent, R"({"x_count_": 4, "y_count_": 2, "support_ui_": false})"},
    {"EffectUVAnim", Form::kComponent, R"({"end_offset_": [0, 1], "start_scale_": [2, 2], "use_unscale_time": true})"},
    {"EffectDelayKill", Form::kComponent, R"({"time_": 2, "fade_": true, "destroy_go_": false})"},
    {"EffectLightAnim", Form::kComponent, R"({"time_": 0.5})"},
    {"EffectRandomPlay", Form::kComponent, R"({"min_time": 0.5, "max_time": 1.5})"},
    {"EffectDelayPlay", Form::kComponent, R"({"delay_time_": 0.5})"},
    {"EffectBillboard", Form::kComponent, R"({"type_": 1, "offset_": [0, 90, 0]})"},
    {"EffectLine", Form::kComponent, R"({"curve_count_": 2, "scale_": [2, 1], "scale_curve_by_dist_": true})"},
    {"EffectTextShow", Form::kComponent, R"({"interval": 0.2, "fade_time": 0.3, "delay_time": 0.1})"},
    {"DrawMesh", Form::kComponent, nullptr},
    {"EffectAlertArea", Form::kComponent, R"({"angle_": 0.5, "hole_": 0.25, "border_": [0.1, 0, 0.1, 0]})"},
    {"EffectGroundDecal", Form::kComponent, R"({"ground_offset": 0.2, "model_shape": 1, "inner_circle_ratio": 0.5})"},
    {"SectorRenderer", Form::kComponent, R"({"radius": 2, "angle_start": 0, "angle_end": 30, "angle_step": 5})"},
    {"ParticleSpaceRepeater", Form::kComponent, R"({"space_size": [20, 10, 10], "space_offset": [-10, -5, 0]})"},
    // timeline
    {"TL.TimelinePlayer", Form::kComponent, R"({"is_playing_": false, "time_": 1.5})"},
    {"GameCutscene.CutsceneHandle", Form::kComponent, R"({"fields": ["speed"], "display_names": ["Speed"], "values": [2]})"},
    // tween
    {"UIAnimAlpha", Form::kComponent, R"({"time_": 0.5, "repeat_count": 2})"},
    {"UIAnimPosition", Form::kComponent, R"({"time_": 1, "end_pos_": [100, 0, 0], "arc_height_": -20, "arc_pct_": 0.5})"},
    {"UIAnimScale", Form::kComponent, R"({"time_": 1, "start_scale_": [1, 1, 1], "end_scale_": [2, 2, 2]})"},
    {"UIAnimSize", Form::kComponent, R"({"time_": 1, "end_size_": [10, 10]})"},
    {"UIButtonAnim", Form::kComponent, R"({"use_custom_": true})"},
    {"UIControlAnim", Form::kComponent, R"({"runing_time_": 1, "anim_speed_": 2})"},
    {"UIEffectScale", Form::kComponent, R"({"default_width_": 100, "default_height_": 50})"},
    {"UIShowHideAnim", Form::kComponent, R"({"show_duration": 0.5, "hide_duration": 0.5})"},
    {"UITransition", Form::kComponent, R"({"m_interactable": false, "disabled_color": [0.5, 0.5, 0.5, 1]})"},
    {"UITweenAlpha", Form::kComponent, R"({"from_": 0.5, "to_": 1, "duration_": 0.3})"},
    {"TweenAnimation", Form::kComponent, R"({"anim_list_": [{"anim_type_": 4, "to_vector3_": [0, 1, 0]}]})"},
    {"UITweenAnimation", Form::kComponent, R"({"is_auto_play_": false, "anim_list_": [{"anim_type_": 3, "duration_": 0.3, "ease_curve_": {"$curve": {"keys": [[0, 0], [1, 1]]}}}]})"},
    {"UITweenParallel", Form::kComponent, R"({"tween_groups_": [{"tween_data_list_": [{"tween_action_": 3, "from_": [0], "to_": [1]}]}]})"},
    {"UITweenPosition", Form::kComponent, nullptr},
    {"UITweenRotation", Form::kComponent, R"({"to_": [0, 0, 90], "loops_": 2})"},
    {"UITweenScale", Form::kComponent, nullptr},
    // ui
    {"CustomEventTrigger", Form::kComponent, nullptr},
    {"HorizontalLayoutGroupWithMax", Form::kComponent, R"({"m_MaxWidth": 300, "spacing": 2})"},
    {"HorizontalOrVerticalLayoutGroupWithMax", Form::kBase, nullptr, "HorizontalLayoutGroupWithMax"},
    {"HudMgr", Form::kComponent, R"({"sorting_order": 2, "hud_setting_list": [{"hud_type": "damage", "total_time": 0.8, "alpha_curve": {"$curve": {"keys": [[0, 1], [1, 0]]}}}]})"},
    {"LayoutElementByChild", Form::kComponent, R"({"m_TypePreferredWidth": 1, "m_DeltaPreferredWidth": 120})"},
    {"MultiRowLayoutGroup", Form::kComponent, R"({"m_StartCorner": 2, "m_RowSpacing": 4, "childAlignment": 1})"},
    {"ScrollGridLayoutGroup", Form::kComponent, R"({"cellSize": [50, 50], "constraint": 1, "constraintCount": 2, "totalCount": 10})"},
    {"SliderWithRangeLimit", Form::kComponent, R"({"m_UseLimit": true, "m_LimitRangeMax": 0.8, "maxValue": 1})"},
    {"TipMsgItem", Form::kComponent, R"({"total_time": 1.5, "speed": {"$curve": {"keys": [[0, 2]]}}})"},
    {"UIAdaptPos", Form::kComponent, R"({"x_offset": 1, "y_offset": -1, "origin_pos": [10, 0], "max_delta": 0.05})"},
    {"UICamera", Form::kComponent, nullptr},
    {"UICaptureScreen", Form::kComponent, nullptr},
    {"UIChatSwipeView", Form::kComponent, nullptr},
    {"UIColorLayer", Form::kComponent, R"({"is_vertical": true, "colors_": [[1, 0, 0, 1], [0, 0, 1, 1]]})"},
    {"UIColorPicker", Form::kComponent, nullptr},
    {"UIDragEventTrigger", Form::kComponent, R"({"is_drag_self": false, "scroll_rect": null})"},
    {"UIEmpty", Form::kComponent, nullptr},
    {"UIDynamicList", Form::kComponent, R"({"padding_top": 10, "padding_left": 4, "padding_space": 5, "more_item_anim": null})"},
    {"UIEventListener", Form::kComponent, nullptr},
    {"UIEventTrigger", Form::kComponent, R"({"_long_press_time": 0.5})"},
    {"UIFollowTarget", Form::kComponent, R"({"offset": [0, 40], "is_avoid_overlap": false})"},
    {"UIFollowTarget2D", Form::kComponent, R"({"offset_": [0, 20]})"},
    {"UIFollowTargetWorld", Form::kComponent, R"({"offset_": [0, 2, 0]})"},
    {"UIGuideMask", Form::kComponent, R"({"m_is_show_grphic": true, "color": [0, 0, 0, 0.5]})"},
    {"UIHudText", Form::kComponent, R"({"total_time_": 2, "offset_": [0, 60]})"},
    {"UIImageScrawl", Form::kComponent, R"({"brush_scale": 2, "is_update": true})"},
    {"UIInfoAvoid", Form::kComponent, R"({"interval_offset": 20})"},
    {"UIInfoSort", Form::kComponent, R"({"interval_time_": 0.5})"},
    {"UIJoystick", Form::kComponent, R"({"is_pos_fixed_": true, "canvas_": null})"},
    {"UILoopListView", Form::kComponent, R"({"show_count_": 4, "anim_time_": 0.5, "scale_curve_": {"$curve": {"keys": [[0, 1]]}}})"},
    {"UIMeshRenderer", Form::kComponent, R"({"m_UVRect": [0, 0, 0.5, 0.5], "color": [1, 0, 0, 1]})"},
    {"UIObjectSwitch", Form::kComponent, R"({"continue_time": 4, "alpha_time": 0.25})"},
    {"UIParticleSystem", Form::kComponent, R"({"useUnscaledTime": false, "raycastTarget": false})"},
    {"UIPassEvent", Form::kComponent, R"({"_switch_pass": false})"},
    {"UIPolygon", Form::kComponent, R"({"rot_": 45})"},
    {"UIPolygonImage", Form::kComponent, R"({"fillAmount": 0.5, "raycastTarget": true})"},
    {"UIScrollListView", Form::kComponent, R"({"padding_bottom_": 10, "is_vertical_": false, "offsetX_": 20})"},
    {"UISpellCooldown", Form::kComponent, nullptr},
    {"UISwipeView", Form::kComponent, R"({"is_vertical_": true, "end_drag_offset": 0.3, "prefab_path_": "Item"})"},
    {"UITreeView", Form::kComponent, R"({"cell_padding_": 5, "is_one_open_": false, "level_tree_node_": []})"},
    {"UIWaveController", Form::kComponent, R"({"m_process": 0.5, "m_wave_speed": 0.3, "m_process_offset": [0, 1]})"},
    {"UIWireFrame", Form::kComponent, R"({"width": 0.5, "angle_interp_count": 8, "vertex_list": [[0, 0], [1, 1]], "index_list": [0, 1]})"},
    {"VerticalLayoutGroupWithMax", Form::kComponent, R"({"m_MaxHeight": 200})"},
    // text
    {"RichText", Form::kComponent, R"({"text": "hi <b>there</b> <emoji id=smile>", "fontSize": 20})"},
    {"EmojiMeshRenderer", Form::kComponent, R"({"raycastTarget": false})"},
    {"TextPic", Form::kComponent, R"({"fontSize": 18, "lineSpacing": 1.5})"},
    {"UIOutLine", Form::kComponent, R"({"color": [1, 0, 0, 1], "offset": [-1, -1], "quality": 3})"},
    {"UIGradient", Form::kComponent, R"({"is_vertical": false, "is_gradient_global": true})"},
    {"UIFadeColor", Form::kComponent, R"({"angle": 45, "start_color": [0, 0, 1, 1]})"},
    {"UITextSpacing", Form::kComponent, R"({"spacing": 2})"},
    {"UITextUnderLine", Form::kComponent, R"({"thickness": 0.1})"},
    {"UIVerbatim", Form::kComponent, R"({"speed": 50, "isUnscaled": false})"},
    {"TextEllipsis", Form::kComponent, R"({"m_Suffix": "~"})"},
    {"UIFontController", Form::kComponent, R"({"m_additional_font_roughness": 0.2})"},
    // environment
    {"GameEnvironment.GameEnvironmentMgr", Form::kComponent, nullptr},
    {"GameEnvironment.EnvironmentTrigger", Form::kComponent, R"({"fade_dist": 2, "env_setting": {"tag": "cave", "priority": 3, "use_go_active_setting": true, "go_active_setting": [{"go_path": "Cave/Door", "is_active": false}], "use_fog_setting": true, "fog_setting": {"color": [0, 0, 0, 1], "end_distance": 20}, "use_post_process_setting": true, "post_process_setting": {"use_bloom": true, "bloom_setting_list": [{"radius": 0.02, "bright": 1}]}}})"},
    {"GameEnvironment.EnvironmentSkybox", Form::kComponent, R"({"skybox_name": "night", "is_follow_move": false})"},
    {"UIBlurScene", Form::kComponent, R"({"color": [1, 1, 1, 0.5]})"},
    // platform
    {"MIROKUP.WebRequest", Form::kComponent, nullptr},
    {"VoiceChatMgr", Form::kComponent, nullptr},
};

// The codes with a binder: the GameEventMgr constant, its value, and the component that serves it.
struct BinderCase {
  // Must be spelled exactly as the constant is, since the script reads GameEventMgr[name] with it
  // and the first test compares it with the name in GameEventMgr::Constants().
  const char* name;
  // The value is kept here apart from the name so that the two can be checked against each other.
  // The script registers with this number but reports the one it reads from GameEventMgr, so a
  // constant whose value has moved shows up in the output line.
  int code;
  // Used in two ways by the script: as the name of the template child on which the code is
  // registered, and as the text that the refusal on a bare object has to contain. It therefore
  // needs a row of its own in kComponentTypes.
  const char* component;
};

// A component may serve several codes, as UIEventTrigger does for 103 to 106, 113 and 114, but a
// code may appear only once. The order of the rows is free: the first test sorts the codes before
// comparing them, and the scenario registers each one independently.
const BinderCase kBinderCodes[] = {
    // ui
    {"ET_UIPress", 103, "UIEventTrigger"},
    {"ET_UIRelease", 104, "UIEventTrigger"},
    {"ET_UIEnter", 105, "UIEventTrigger"},
    {"ET_UIExit", 106, "UIEventTrigger"},
    {"ET_UIDrag", 107, "UIDragEventTrigger"},
    {"ET_UITreeViewChange", 108, "UITreeView"},
    {"ET_UITreeViewSelect", 109, "UITreeView"},
    {"ET_UISwipeViewChange", 110, "UISwipeView"},
    {"ET_UISwipeViewSelect", 111, "UISwipeView"},
    {"ET_UILongPress", 113, "UIEventTrigger"},
    {"ET_UIPointerClick", 114, "UIEventTrigger"},
    {"ET_UIChatViewUpdate", 118, "UIChatSwipeView"},
    {"ET_UILoopListItemSelect", 119, "UILoopListView"},
    {"ET_UIDynamicListItemSelect", 120, "UIDynamicList"},
    {"ET_UIDynamicListItemUpdate", 121, "UIDynamicList"},
    {"ET_UIDynamicListItemRequest", 122, "UIDynamicList"},
    {"ET_UIScrollListViewChange", 124, "UIScrollListView"},
    {"ET_CustomEvent", 201, "CustomEventTrigger"},
    // text
    {"ET_UITextPicPopulateMesh", 112, "TextPic"},
    {"ET_UITextPicOnClickHref", 117, "TextPic"},
    {"ET_UIHyperlinkClick", 132, "RichText"},
    // host, for the engine's own widgets and video player
    {"VideoPlayer_PrepareCompleted", 40, "VideoPlayer"},
    {"VideoPlayer_LoopPointReached", 41, "VideoPlayer"},
    {"VideoPlayer_ErrorReceived", 42, "VideoPlayer"},
    {"ET_UIOnClicked", 101, "Button"},
    {"ET_UIToggle", 102, "Toggle"},
    {"ET_UISliderValueChange", 115, "Slider"},
    {"ET_UIInputFieldValueChange", 116, "InputField"},
    {"ET_UIScrollRectValueChange", 128, "ScrollRect"},
    {"ET_UIDropdownValueChange", 129, "Dropdown"},
    {"ET_UIInputFieldEndEdit", 131, "InputField"},
    // tween
    {"ET_UITweenComplete", 123, "UITweenAnimation"},
    {"ET_UITweenPositionComplete", 125, "UITweenPosition"},
    {"ET_UITweenScaleComplete", 126, "UITweenScale"},
    {"ET_UITweenAlphaComplete", 127, "UITweenAlpha"},
};
// clang-format on

TEST(RegisteredTypes, TheTablesListEveryRegisteredTypeAndBinderCode) {
  // Has to come first: the registry, the binder codes and the OnGUI driver read below are those of
  // this test process, not of a client started by the other test.
  registration::RegisterAllTypes();
  // Filled completely by the first loop before anything looks names up in it. The reverse check
  // and the check of the binder components both depend on that.
  std::set<std::string> table;
  for (const auto& t : kComponentTypes) {
    // insert() reports false in `second` when the name is already in the set. These are EXPECTs,
    // not ASSERTs, so one run lists all the rows that are wrong instead of stopping at the first.
    EXPECT_TRUE(table.insert(t.name).second) << t.name << " is listed twice";
    EXPECT_TRUE(engine::ComponentRegistry::Contains(t.name)) << t.name << " is listed but not registered";
  }
  // The reverse direction of the check above. The first loop finds rows without a registered type,
  // this one finds registered types without a row; only both together show that the table and the
  // registry hold the same names.
  for (const auto& name : engine::ComponentRegistry::Names())
    EXPECT_TRUE(table.count(name)) << name << " is registered: add it to kComponentTypes";

  // A set, because it gives the codes back in ascending order whatever the order of the rows. For
  // example, 112 stands after 201 in the table but comes out between 111 and 113.
  std::set<int> codes;
  for (const auto& b : kBinderCodes) {
    EXPECT_TRUE(codes.insert(b.code).second) << b.code << " is listed twice";
    // The script takes the template child named after this component as the carrier. Without a row
    // in kComponentTypes there would be no such child, and the client run would fail in the
    // script, far from the cause.
    EXPECT_TRUE(table.count(b.component)) << b.name << ": " << b.component << " is not in kComponentTypes";
  }
  // Compared as a whole vector, so order and repeats count too: the manager has to return its
  // codes ascending and without duplicates to equal the list made from the set.
  const std::vector<int> served = GameEventMgr::UIEventBinderCodes();
  EXPECT_EQ(std::vector<int>(codes.begin(), codes.end()), served)
      << "kBinderCodes and the codes with a binder differ";
  // Matches by value and then compares names. A constant whose value has no row is passed over,
  // since not every constant needs a binder. A row whose name belongs to another value is caught
  // here: if 103 were listed as ET_UIRelease, the constant that holds 103 would not match it. Two
  // constants with different names sharing a listed code could not both pass.
  for (const auto& [name, value] : GameEventMgr::Constants()) {
    for (const auto& b : kBinderCodes)
      if (b.code == value) EXPECT_EQ(std::string(b.name), name) << value;
  }
  // The driver is a single pointer and not a named entry, so neither table can cover it. Without
  // this line a registration list that leaves it out would still pass all the comparisons above.
  EXPECT_NE(engine::FrameLoop::guiDriver(), nullptr) << "the registration list installs the OnGUI passes";
}

using ClientRun = test_support::CommandRun;

// Runs the real client binary as a separate process, so nothing registered by the other test can
// leak into it. `args` is appended after one space as a single string, written as on a command
// line; the result holds the exit status and the output that the checks search.
ClientRun RunClient(const std::string& args) {
  return test_support::RunCommand(std::string(GAMECLIENT_PATH) + " " + args);
}

// A plain substring search. Callers pin a whole value by including what stands before and after
// it: "type Text true\n" is not found in the line for TextPic, and "type Graphic true\n" is not
// found in the line for MaskableGraphic.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The template: a root "RegisteredTypes" with one child per type, named after it, carrying it.
std::string TemplateJson() {
  std::string children;
  for (const auto& t : kComponentTypes) {
    // The separator goes in front of each child except the first, because JSON allows no comma
    // after the last element.
    if (!children.empty()) children += ",\n";
    // The object is left open here; its closing brace is added at the end of the loop, after the
    // optional "rectTransform" and "components" keys.
    std::string node = std::string(R"({"name": ")") + t.name + "\"";
    // The Transform row needs no key and stays {"name": "Transform"}. RectTransform has to be
    // asked for, and an empty object is enough: {"name": "RectTransform", "rectTransform": {}}.
    if (t.form == Form::kPose && std::string(t.name) == "RectTransform") node += R"(, "rectTransform": {})";
    const char* carried = t.form == Form::kBase ? t.via : t.form == Form::kComponent ? t.name : nullptr;
    if (carried) {
      node += std::string(R"(, "components": [{"type": ")") + carried + "\"";
      // The row whose designer values go with the carried component. That is this row, unless the
      // component was borrowed through `via`.
      const ComponentTypeCase* own = &t;
      // A base row carries another type, so the values must come from that type's row. The child
      // "Collider", for example, gets a BoxCollider with the center, size and isTrigger listed
      // under BoxCollider. The pointer leads into the constant table, so it stays valid after the
      // search.
      if (t.form == Form::kBase)
        own = &*std::find_if(std::begin(kComponentTypes), std::end(kComponentTypes),
                             [&](const ComponentTypeCase& c) { return std::string(c.name) == t.via; });
      // With this key the child for Graphic reads {"name": "Graphic", "components": [{"type":
      // "Image", "fields": {"type": 3, ...}}]}. When the row has null the key is left out
      // altogether.
      if (own->fields) node += std::string(R"(, "fields": )") + own->fields;
      node += "}]";
    }
    children += node + "}";
  }
  // The children sit directly under the root, which is what lets the script reach each of them
  // from the copy's transform by its bare name.
  return "{\"name\": \"RegisteredTypes\", \"children\": [\n" + children + "]}";
}

// The scenario: loads the template by path, instantiates it, reports each type found on its child and,
// for each code, whether registering it on the child that carries the component works and whether
// registering it on a bare object is refused (a code without a binder is silently accepted there).
std::string ScenarioLua() {
  // Both tables are written out as Lua source and spliced into the script below, so the script
  // checks exactly the rows that the test later expects in the output.
  std::string types, codes;
  // Each name is followed by a comma, the last one included: Lua accepts a trailing comma in a
  // table constructor, so the separator handling of TemplateJson is not needed.
  for (const auto& t : kComponentTypes) types += std::string("\"") + t.name + "\", ";
  // One row becomes, for example, {"ET_UIPress", 103, "UIEventTrigger"}, which the script unpacks
  // as c[1], c[2] and c[3].
  for (const auto& b : kBinderCodes)
    codes += std::string("{\"") + b.name + "\", " + std::to_string(b.code) + ", \"" + b.component + "\"},\n";
  // init starts the load and its callback does the checks; update waits until the callback has set
  // `copy`, then quits on the second frame it counts. If the template does not load, `copy` stays
  // nil and the script never quits, leaving the end to the client's frame limit. Each registration
  // runs in pcall, so a failure becomes a false in its own record and the loop goes on.
  // ET_CustomEvent takes another call and has no refusal to test, so the script sets values that
  // make `refused` true. The raw string ends at the first parenthesis followed by a double quote,
  // so the Lua text must not contain that pair.
  return R"(
    local M = {}
    local types = {)" + types + R"(}
    local codes = {)" + codes + R"(}
    local copy
    local frames = 0
    function M.init(record)
      record.add("layer", "Land", LayerMask.NameToLayer("Land"), "CameraBlock", LayerMask.NameToLayer("CameraBlock"))
      -- Scripts add a framework type by name, as templates do.
      record.add("add", "IntValue", GameObject("Added"):AddComponent("IntValue") ~= nil)
      -- The host's script helpers: a scene-object member, and the export, refused here before it looks
      -- for its folder: that lies outside the game's folders.
      record.add("helper", "GetOrAddComponent", GameObject.New("Helped"):GetOrAddComponent("IntValue") ~= nil)
      local ok, err = pcall(CsvTool.ExportLogicData, {})
      record.add("csv", ok, string.find(tostring(err), "is outside the game's folders", 1, true) ~= nil)
      GameResourceMgr.LoadAssetAsync("UI/Prefab/RegisteredTypes", "GameObject", function(template)
        if not template then record.add("template", "none") return end
        copy = Object.Instantiate(template)
        for _, name in ipairs(types) do
          local child = copy.transform:Find(name)
          record.add("type", name, child ~= nil and child.gameObject:GetComponent(name) ~= nil)
        end
        local mgr = GameEventMgr.GetInstance()
        local bare = GameObject("Bare")
        for _, c in ipairs(codes) do
          local name, code, component = c[1], c[2], c[3]
          local carrier = copy.transform:Find(component).gameObject
          local ok, bare_ok, bare_err
          if code == GameEventMgr.ET_CustomEvent then
            ok = pcall(mgr.RegisterCustomEvent, mgr, carrier)
            bare_ok, bare_err = false, "missing component " .. component  -- nothing to refuse there
          else
            ok = pcall(mgr.RegisterUIEvent, mgr, carrier, code)
            bare_ok, bare_err = pcall(mgr.RegisterUIEvent, mgr, bare, code)
          end
          local refused = not bare_ok and string.find(tostring(bare_err), component, 1, true) ~= nil
          record.add("code", name, GameEventMgr[name], ok, refused)
        end
      end)
    end
    function M.update(record)
      if not copy then return end
      frames = frames + 1
      if frames == 2 then
        -- The copy's AmbientSound woke enabled: its event reached the queue.
        local seen = false
        for _, e in ipairs(GameEventMgr.GetInstance():GetAllEvents()) do
          if e.event_type == GameEventMgr.ET_PlaySound and e[1] == true then seen = true end
        end
        record.add("sound", seen)
        GameEntry.QuitApplication()
      end
    end
    return M)";
}

// Takes the same tables through the whole chain: bundletool packs the template and script, the
// client boots with them, and the script's records come back as "testgame:" lines in the output.
// The checks below compare only text, since the client is another process.
TEST(RegisteredTypes, TheClientBuildsATemplateOfEveryTypeAndServesEveryCode) {
  // The process id keeps test processes that run at the same time out of each other's folders.
  const fs::path root = fs::temp_directory_path() / ("registered_types_" + std::to_string(::getpid()));
  // Process ids are reused, and an earlier run with this id may have ended before its own
  // clean-up. Leftover game or data files would otherwise mix with the new ones.
  fs::remove_all(root);
  // Filled by the build through the pointer passed below. It explains a failed build and is also
  // searched after a successful one.
  std::string log;
  // An ASSERT, because without a built game there is nothing to run. The name given here has to
  // agree with the last part of the path the scenario loads, "UI/Prefab/RegisteredTypes".
  ASSERT_TRUE(shipped_game::BuildTestGameWithTemplate(root, "RegisteredTypes", TemplateJson(), ScenarioLua(), &log))
      << log;
  // bundletool knows every type too: building the template named none it lacks.
  EXPECT_FALSE(Has(log, "unknown component type")) << log;

  // The data folder lies under the root emptied above, so the client meets no overrides or
  // catalogue from an earlier run. The time-out and the frame limit bound a run in which the
  // script never gets as far as quitting; a good run ends by itself long before 300 frames.
  const ClientRun r = RunClient("--game-dir " + (root / "game").string() + " --data-dir " + (root / "data").string() +
                                " --startup-timeout 5 --frames 300");
  // Not enough alone: a missing type or a failed registration only turns a value in a record to
  // false, and the script still quits normally. The line checks below find those.
  EXPECT_EQ(r.status, 0) << r.output;
  // The type lines show only that a component exists, not that its designer values were taken. For
  // the `fields` column this test relies on neither of these two names turning up anywhere in the
  // output.
  EXPECT_FALSE(Has(r.output, "ObjectTree.Build")) << r.output;
  EXPECT_FALSE(Has(r.output, "ComponentFields.Apply")) << r.output;
  // Expects, for example, "testgame: type Image true". The value is true only if the child was
  // found and GetComponent returned something for the row's name, which for a base row is the base
  // and not the type it was created through.
  for (const auto& t : kComponentTypes)
    EXPECT_TRUE(Has(r.output, std::string("testgame: type ") + t.name + " true\n")) << t.name << "\n" << r.output;
  // Expects, for example, "testgame: code ET_UIPress 103 true true". The number is the client's
  // own constant, the first true says that registering on the carrier worked, and the second that
  // the bare object was refused with an error naming the component.
  for (const auto& b : kBinderCodes)
    EXPECT_TRUE(Has(r.output, std::string("testgame: code ") + b.name + " " + std::to_string(b.code) + " true true\n"))
        << b.name << "\n" << r.output;
  // Shows that the template's AmbientSound did more than exist: by the second counted frame the
  // script has found an ET_PlaySound event in the queue whose first value is true.
  EXPECT_TRUE(Has(r.output, "testgame: sound true\n")) << r.output;
  EXPECT_TRUE(Has(r.output, "testgame: add IntValue true\n")) << r.output;
  EXPECT_TRUE(Has(r.output, "testgame: helper GetOrAddComponent true\n")) << r.output;
  // Here false is the wanted first value: the export has to fail. The true after it says that it
  // failed for the expected reason, the folder outside the game's own, and not through some other
  // error.
  EXPECT_TRUE(Has(r.output, "testgame: csv false true\n")) << r.output;
  EXPECT_TRUE(Has(r.output, "testgame: layer Land 8 CameraBlock 9\n")) << r.output;  // the client names its layers
  // Reached even when checks above have failed, since EXPECT records a failure and carries on. The
  // messages already hold the client's output, so the folder is not needed to read them.
  fs::remove_all(root);
}

}  // namespace
