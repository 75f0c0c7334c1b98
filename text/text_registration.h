// The text/ folder's registration entry: its asset types, component types and event binders.
// Asset type EmojiData; component types RichText, EmojiMeshRenderer, TextPic, the
// mesh effects UIOutLine, UIGradient, UIFadeColor, UITextSpacing, UITextUnderLine, UIVerbatim, TextEllipsis,
// UIFontController.
// Called once by registration::RegisterAllTypes() (apps/registration), never on its own by a game.
#pragma once

void RegisterTextTypes();
