/*
 * Registers a binder for each of three text widget events, so that a widget's own callback ends up
 * as a game event code raised with its arguments.
 */
#include "text/text_event_binders.h"

#include "host/game_event_mgr.h"
#include "text/rich_text.h"
#include "text/text_pic.h"

void RegisterTextUIEventBinders() {
  using M = GameEventMgr;
  using Go = engine::Ref<engine::GameObject>;
  using ui_event_binding::Raise;
  // Each TextPic callback is a single slot: binding overwrites what it held, and unbinding empties
  // it whoever set it.
  M::SetUIEventBinder(M::ET_UITextPicPopulateMesh, ui_event_binding::Field<TextPic>(
      "TextPic", [](TextPic& t, Go go, int code) { t.PopulateMeshCallBack = [go, code] { Raise(code, go); }; },
      [](TextPic& t) { t.PopulateMeshCallBack = nullptr; }));
  M::SetUIEventBinder(M::ET_UITextPicOnClickHref, ui_event_binding::Field<TextPic>(
      "TextPic",
      [](TextPic& t, Go go, int code) {
        // Captures by value, because the callback runs after the binder's parameters are gone.
        t.ClickHrefCallBack = [go, code](const std::string& key) { Raise(code, go, {key}); };
      },
      [](TextPic& t) { t.ClickHrefCallBack = nullptr; }));
  // The lambda only builds the argument list, one element holding the href.
  M::SetUIEventBinder(M::ET_UIHyperlinkClick,
                      ui_event_binding::ClearingListener(
                          "RichText", &TextRich::RichText::onHyperlinkClick,
                          [](const std::string& href) { return std::vector<GameEventValue>{href}; }));
}
