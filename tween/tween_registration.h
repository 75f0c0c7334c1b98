// The tween/ folder's registration entry: its component types and the interface tween components' event binders.
// TweenAnimation, UITweenAlpha, UITweenAnimation, UITweenParallel, UITweenPosition, UITweenRotation, UITweenScale;
// the interface animation behaviours (ui_anim_registration.h).
// Called once by registration::RegisterAllTypes() (apps/registration), never on its own by a game.
#pragma once

void RegisterTweenTypes();
