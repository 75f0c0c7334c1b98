#include "text/text_registration.h"

#include "text/emoji_asset_type.h"
#include "text/text_event_binders.h"

void RegisterTextTypes() {
  EmojiAssetType::Register();
  RegisterTextUIEventBinders();
}
