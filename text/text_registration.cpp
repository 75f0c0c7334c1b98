#include "text/text_registration.h"

#include "engine/core/component.h"
#include "text/emoji_asset_type.h"
#include "text/rich_text.h"
#include "text/text_event_binders.h"
#include "text/text_pic.h"

void RegisterTextTypes() {
  EmojiAssetType::Register();
  engine::ComponentRegistry::Register<RichText>("RichText");
  engine::ComponentRegistry::Register<TextPic>("TextPic");
  RegisterTextUIEventBinders();
}
