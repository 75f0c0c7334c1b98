// The effects/ folder's registration entry: its component types.
// EffectDelayKill (time_, fade_, destroy_go_), EffectLightAnim (color_, light_, time_), EffectDelayPlay
// (delay_time_), EffectBillboard (type_, offset_), EffectLine (line_from_, curve_count_, curve_x_, curve_y_,
// scale_, scale_curve_by_dist_), EffectTextShow (interval, fade_time, delay_time, process); and the delayed
// removal of the scripts' ghost copies (GameObjectManualWrap).
// Called once by registration::RegisterAllTypes() (apps/registration), never on its own by a game.
#pragma once

void RegisterEffectsTypes();
