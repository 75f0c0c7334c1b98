#include "text/text_registration.h"

#include "engine/content/component_fields.h"
#include "engine/core/component.h"
#include "text/emoji_asset_type.h"
#include "text/emoji_tag.h"
#include "text/rich_text.h"
#include "text/text_event_binders.h"
#include "text/text_pic.h"
#include "text/ui_out_line.h"

void RegisterTextTypes() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  EmojiAssetType::Register();
  ComponentRegistry::Register<TextRich::RichText>("RichText");
  ComponentFields::Register<TextRich::RichText>("RichText").Inherit("Text");
  ComponentRegistry::Register<EmojiMeshRenderer>("EmojiMeshRenderer");
  ComponentFields::Register<EmojiMeshRenderer>("EmojiMeshRenderer")
      .Field("m_Texture", &EmojiMeshRenderer::m_Texture)
      .Inherit("MaskableGraphic");
  ComponentRegistry::Register<TextPic>("TextPic");
  ComponentFields::Register<TextPic>("TextPic").Inherit("Text");
  ComponentRegistry::Register<UIOutLine>("UIOutLine");
  ComponentFields::Register<UIOutLine>("UIOutLine")
      .Field("color", &UIOutLine::color)
      .Field("offset", &UIOutLine::offset)
      .Field("quality", &UIOutLine::quality);
  RegisterTextUIEventBinders();
}
