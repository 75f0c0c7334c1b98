// The interface animation behaviours' component types and designer fields: UIAnimAlpha, UIAnimPosition,
// UIAnimScale, UIAnimSize, UIButtonAnim, UITransition, UIControlAnim, UIShowHideAnim, UIEffectScale.
// Part of the tween/ folder's entry (RegisterTweenTypes), never called on its own.
#pragma once

void RegisterUIAnimTypes();
