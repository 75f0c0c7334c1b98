// The effects/ folder's registration entry: its component types.
// The effect animations (effect_anim_base.h): EffectAnimBase (time_, start_time_, is_loop_, loop_start_,
// auto_play_, use_unscale_time, process_, speed_), EffectMaterialAnimBase (material_id_), EffectCanvasFadeAnim,
// EffectColorAnim, EffectMaterialAnim, EffectPositionAnim, EffectRotationAnim, EffectScaleAnim,
// EffectSpriteAnim, EffectUVAnim, EffectLightAnim, EffectDelayKill, EffectRandomPlay (their designer
// fields and their bases'); EffectDelayPlay
// (delay_time_), EffectBillboard (type_, offset_), EffectLine (line_from_, curve_count_, curve_x_, curve_y_,
// scale_, scale_curve_by_dist_), EffectTextShow (interval, fade_time, delay_time, process); and the delayed
// removal of the scripts' ghost copies (GameObjectManualWrap).
// Called once by registration::RegisterAllTypes() (apps/registration), never on its own by a game.
#pragma once

void RegisterEffectsTypes();
