// The tween/ folder's registration entry: its component types and the interface tween components' event binders.
// UITweenAlpha, UITweenAnimation, UITweenParallel, UITweenPosition, UITweenScale.
// Called once by registration::RegisterAllTypes() (apps/registration), never on its own by a game.
#pragma once

void RegisterTweenTypes();
