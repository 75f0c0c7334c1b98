#pragma once
// RichText (least form): tag-based rich text; `onHyperlinkClick` is a multi-listener notification
// raised with the "href" value of a clicked hyperlink tag.
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"

class RichText : public engine::Behaviour {
 public:
  engine::Event<const std::string&> onHyperlinkClick;

  void ClickHyperlink(const std::string& href) { onHyperlinkClick.Invoke(href); }
};
