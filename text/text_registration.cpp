/*
 * Enters the text types in the engine's registries under string names. A component takes two calls
 * with the same string: one ties the name to the class, the other lists the members that can be
 * reached by name. The asset type goes first and the event binders last, and the function keeps no
 * state of its own.
 */
#include "text/text_registration.h"

#include "engine/animation/animation_fields.h"
#include "engine/content/component_fields.h"
#include "engine/core/component.h"
#include "text/emoji_asset_type.h"
#include "text/emoji_tag.h"
#include "text/rich_text.h"
#include "text/text_event_binders.h"
#include "text/text_pic.h"
#include "text/ui_fade_color.h"
#include "text/ui_gradient.h"
#include "text/ui_out_line.h"
#include "text/ui_text_layout_effects.h"

void RegisterTextTypes() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  EmojiAssetType::Register();
  ComponentRegistry::Register<TextRich::RichText>("RichText");
  // The parent is given by name, not by C++ type, so the compiler does not catch a misspelling.
  // The empty list means that the type adds no named fields to those of its parent.
  ComponentFields::Register<TextRich::RichText>("RichText").Inherit("Text");
  ComponentRegistry::Register<EmojiMeshRenderer>("EmojiMeshRenderer");
  ComponentFields::Register<EmojiMeshRenderer>("EmojiMeshRenderer")
      .Field("m_Texture", &EmojiMeshRenderer::m_Texture)
      .Inherit("MaskableGraphic");
  EmojiMeshRenderer::RegisterPictureBehaviour();
  ComponentRegistry::Register<TextPic>("TextPic");
  ComponentFields::Register<TextPic>("TextPic").Inherit("Text");
  ComponentRegistry::Register<UIOutLine>("UIOutLine");
  // offset_pos_list is left out because OnEnable derives it from quality and offset.
  ComponentFields::Register<UIOutLine>("UIOutLine")
      .Field("color", &UIOutLine::color)
      .Field("offset", &UIOutLine::offset)
      .Field("quality", &UIOutLine::quality);
  ComponentRegistry::Register<UIGradient>("UIGradient");
  // Only settings are listed; raw_verts and new_verts are working buffers refilled by a mesh
  // build. The member pointers are checked by the compiler, the strings beside them are not, so
  // renaming a member leaves its registered name as it was.
  ComponentFields::Register<UIGradient>("UIGradient")
      .Field("gradient_color", &UIGradient::gradient_color)
      .Field("is_vertical", &UIGradient::is_vertical)
      .Field("is_multiply_text_color", &UIGradient::is_multiply_text_color)
      .Field("is_gradient_global", &UIGradient::is_gradient_global);
  ComponentRegistry::Register<UIFadeColor>("UIFadeColor");
  ComponentFields::Register<UIFadeColor>("UIFadeColor")
      .Field("is_whole_rect", &UIFadeColor::is_whole_rect)
      .Field("start_color", &UIFadeColor::start_color)
      .Field("end_color", &UIFadeColor::end_color)
      .Field("angle", &UIFadeColor::angle);
  ComponentRegistry::Register<UITextSpacing>("UITextSpacing");
  ComponentFields::Register<UITextSpacing>("UITextSpacing").Field("spacing", &UITextSpacing::spacing);
  ComponentRegistry::Register<UITextUnderLine>("UITextUnderLine");
  ComponentFields::Register<UITextUnderLine>("UITextUnderLine")
      .Field("color", &UITextUnderLine::color)
      .Field("thickness", &UITextUnderLine::thickness);
  ComponentRegistry::Register<UIVerbatim>("UIVerbatim");
  // A Means call follows the Field it describes, so a new field must not be put between the two.
  // The play position is not listed, as Play resets it to zero.
  ComponentFields::Register<UIVerbatim>("UIVerbatim")
      .Field("speed", &UIVerbatim::speed)
      .Means("how fast the text is revealed: summed glyph widths a second", "pixels a second")
      .Field("isUnscaled", &UIVerbatim::isUnscaled)
      .Means("counts real time, not the game's scaled time");
  ComponentRegistry::Register<TextEllipsis>("TextEllipsis");
  ComponentFields::Register<TextEllipsis>("TextEllipsis")
      .Field("m_Suffix", &TextEllipsis::m_Suffix)
      .Field("m_IsReplaceSpace", &TextEllipsis::m_IsReplaceSpace)
      .Field("m_IsMoveToTop", &TextEllipsis::m_IsMoveToTop);
  ComponentRegistry::Register<UIFontController>("UIFontController");
  ComponentFields::Register<UIFontController>("UIFontController")
      .Field("m_additional_font_roughness", &UIFontController::m_additional_font_roughness);
  RegisterTextUIEventBinders();
}
