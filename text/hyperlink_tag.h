#pragma once
// The link tags of the rich text: "<a href=target>shown text</a>" ("href" is required: without it the
// whole parse fails).
//   HyperlinkTag     records, in play mode, one rectangle per line of its content in the text's local
//                    space (a glyph whose bottom lies at least lineSpacing below the box starts a line).
//   HyperlinkMgrTag  the manager: the frame after a build it puts the invisible click catcher
//                    "HyperlinkClickEvent (Auto Create)" over the text (replacing the one before; Clear
//                    destroys it). A left click, press or release on it looks for the link under the
//                    pointer (the last point and its link are cached, so one tap tests the rectangles
//                    once); a click on a link raises RichText::onHyperlinkClick with its "href". Over no
//                    link, or when the text is no raycast target, the event goes on to the first hit of a
//                    ray cast at the pointer below the catcher and the text (or its nearest ancestor
//                    handling that kind); with none it is dropped.
#include <memory>
#include <vector>

#include "engine/core/event.h"
#include "engine/gui/event_system.h"
#include "engine/gui/graphic.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "text/tag_engine.h"

namespace TextRich {

class RichText;

class HyperlinkTag : public TagHandleBase, public ICheckIsTagInvalid {
 public:
  HyperlinkTag() : ICheckIsTagInvalid(this) {}
  std::vector<engine::Rect> rectList;
  void ModifyMesh(VertexHandle& vh) override;
  bool IsTagInvalid() override { return !tagData.paramDict.Contains(u"href"); }
  // Whether a rectangle holds the point (minimum edges inclusive, maximum exclusive).
  bool Contains(engine::Vector2 clickPoint) const;
};

class HyperlinkMgrTag : public TagHandleBase, public ITagUpdate, public ITagClear,
                        public std::enable_shared_from_this<HyperlinkMgrTag> {
 public:
  HyperlinkMgrTag() : ITagUpdate(this), ITagClear(this) {}
  // The catcher's graphic: draws nothing, forwards left-button clicks, presses and releases.
  class Hyperlink : public engine::MaskableGraphic, public engine::PointerClickHandler,
                    public engine::PointerDownHandler, public engine::PointerUpHandler {
   public:
    engine::Event<engine::PointerEventData&> onClick, onDown, onUp;
    void OnPointerClick(engine::PointerEventData& e) override;
    void OnPointerDown(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;

   protected:
    void OnPopulateMesh(engine::VertexHelper& vh) override;
  };

  engine::Ref<engine::GameObject> go;
  bool isUpdate = false;
  engine::Vector2 lastClickPoint{3.4028235e38f, 3.4028235e38f};
  std::weak_ptr<HyperlinkTag> lastClickHandle;

  void ModifyMesh(VertexHandle& vh) override;
  void Update() override;
  void Clear() override;

  void OnClick(engine::PointerEventData& e);
  void OnDown(engine::PointerEventData& e);
  void OnUp(engine::PointerEventData& e);

 private:
  enum class Kind { Click, Down, Up };
  std::shared_ptr<HyperlinkTag> Find(engine::PointerEventData& e, Kind kind);
  void PassOn(engine::PointerEventData& e, Kind kind);
  engine::Ref<RichText> text_;
  std::vector<std::weak_ptr<HyperlinkTag>> members_;
};

}  // namespace TextRich
