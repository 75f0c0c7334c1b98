#pragma once
// RichText (namespace TextRich): a text whose string is written in the tag vocabulary of the tag engine
// (tag_engine.h). Setting the text parses it; building the mesh gives the generator the parsed text, takes
// the quad placeholders out of the visible mesh (kept in quadVertexDict under their handler's place) and
// hands every handler a VertexHandle. Each frame it runs the handlers' per-frame step and clears the
// handlers of texts set before (so an old text's emoji and link objects go the frame after the change).
//
//   auto* rt = go->AddComponent<TextRich::RichText>();   rt->SetFont(font);
//   rt->SetText(u"hi <emoji id=smile size=30> <a href=shop>shop</a>");   // scripts: rt.text = "..."
//   rt->onHyperlinkClick.Add([](const std::string& href) { ... });       // event 132 for the scripts
//
// The mesh holds one quad per visible rawText unit, in order (indexMap x 4 is a unit's first vertex);
// quads the generator makes beyond rawText (markup it shows as text) are drawn, unmatched. A failed
// parse (or rich text off) shows the text as set and runs no handler. Only the part of a text that can
// be shown (its first kMaxLength units, as written) is parsed: a tag it leaves open fails the parse. The generator's vertices are in
// the rect's local units already (text_generator.h), so no pixel scaling is applied here. Main thread
// only; setting a text is not re-entrant (the tag engine's shared state).
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/gui/text.h"
#include "text/tag_engine.h"

namespace TextRich {

using QuadVertices = std::array<engine::UIVertex, 4>;

class RichText : public engine::Text {
 public:
  RichText() = default;
  RichText(const RichText& other);

  std::map<int, QuadVertices> quadVertexDict;
  std::vector<std::shared_ptr<ParseResult>> oldParseResultList;
  engine::Event<const std::string&> onHyperlinkClick;

  const ParseResult* parseResult() const { return m_ParseResult.get(); }
  // Empty on an empty text does nothing; the same text again does nothing; else stores and parses.
  void SetText(std::u16string t) override;
  void ParseTag();
  void AddOldParseResult();
  void ClearOldParseResult();
  // What the generator gets: the parsed text with rich text on and a parsed result, else the text.
  std::u16string_view parsedText() const;
  void ClickHyperlink(const std::string& href) { onHyperlinkClick.Invoke(href); }

  float preferredWidth() const override;
  float preferredHeight() const override;
  void Update() override;
  void OnDestroy() override;

 protected:
  void OnPopulateMesh(engine::VertexHelper& vh) override;

 private:
  std::shared_ptr<ParseResult> m_ParseResult;
};

// A handler's view of the mesh being built (made fresh for each handler at each build).
class VertexHandle {
 public:
  using Action = std::function<void(QuadVertices& verts, int firstVertex, int contentIndex)>;
  VertexHandle(RichText* richText, engine::VertexHelper& vh, TagData& tagData)
      : textCmp(richText), vertexHelper(&vh), tagData(&tagData) {}

  RichText* textCmp;
  engine::VertexHelper* vertexHelper;
  TagData* tagData;

  // The text's line spacing x its font size, rounded up.
  int lineSpacing() const;
  // Each content character's quad (a copy, overwritten for the next); characters without a quad in the
  // mesh (cut off by the rectangle) are skipped.
  void ForEachContentVertex(const Action& action);
  void ForEachContentVertexSkipWhiteSpace(const Action& action);
  // The placeholder stored for handler place tagHandleIndex + offset; a negative offset counts back from
  // behind that handler's group (tagHandleIndex + tagHandleLength + 1). Null when none is stored.
  const QuadVertices* GetQuadVertex(int tagHandleIndex, int offset) const;
  const QuadVertices* GetQuadVertex(int offset) const { return GetQuadVertex(tagData->tagHandleIndex, offset); }
  TagHandleBase* GetTagHandle(int tagHandleIndex) const;
  bool SetUIVertex(const engine::UIVertex& v, int i) { return vertexHelper->SetUIVertex(v, i); }

 private:
  void Walk(const Action& action, bool skip_white_space);
  QuadVertices m_TempVerts;
};

}  // namespace TextRich
