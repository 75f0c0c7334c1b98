// The floating texts' component types, registered from RegisterUiTypes (ui_registration.cpp): HudMgr
// (event_trigger, sorting_order and hud_setting_list, a list of hud types with the keys name, hud_type, font,
// total_time, offset, scale, offset_x_curve, offset_y_curve, scale_curve and alpha_curve; its dictionary is
// rebuilt once the list is read), UIHudText (total_time_, offset_, offset_x_, offset_y_, scale_, alpha_) and
// TipMsgItem (total_time, speed, scale, alpha); and how the rasteriser draws the floating texts' shader.
#pragma once

void RegisterUiHudTypes();
