/*
 * Parses a tagged string when it is set and, at mesh build, sorts the generator's quads into
 * visible vertices and stored placeholders before the tag handlers run. The parse result links the
 * steps: its parsed text feeds the generator, its raw text matches quads to characters, and its
 * index map leads a handler from a character back to its vertices. A replaced result waits in
 * oldParseResultList until Update or OnDestroy clears it. quadVertexDict is filled anew by each
 * build, before handlers read it.
 */
#include "text/rich_text.h"

#include <cmath>

#include "engine/gui/font.h"
#include "engine/gui/vertex_helper.h"

namespace TextRich {

// The copy parses the text again, so it owns its handlers instead of sharing those of `o`; waiting
// old results and click listeners are not taken over.
RichText::RichText(const RichText& o) : Text(o) {
  if (!text().empty()) m_ParseResult = std::make_shared<ParseResult>(TagParser::Parse(ShownPart(text())));
}

void RichText::SetText(std::u16string t) {
  if (t.empty()) {
    if (text().empty()) return;
    StoreText(std::u16string());
    ParseTag();
    SetVerticesDirty();
    return;
  }
  if (t == text()) return;
  StoreText(std::move(t));
  ParseTag();
}

void RichText::ParseTag() {
  // A successful result is set aside before it is replaced, as its handlers still need their clear
  // step; a failed one holds no handlers and is simply overwritten.
  AddOldParseResult();
  // Only what can be shown is parsed: the generator never lays out more than the shown part.
  m_ParseResult = std::make_shared<ParseResult>(TagParser::Parse(ShownPart(text())));
}

void RichText::AddOldParseResult() {
  if (!m_ParseResult || !m_ParseResult->isSuccess) return;
  if (oldParseResultList.empty() || oldParseResultList.back() != m_ParseResult) oldParseResultList.push_back(m_ParseResult);
  m_ParseResult.reset();
}

void RichText::ClearOldParseResult() {
  // Taken first: a handler's clear may set a text again.
  std::vector<std::shared_ptr<ParseResult>> old = std::move(oldParseResultList);
  oldParseResultList.clear();
  for (const auto& r : old) r->TagClear();
}

// The view points into the parse result or the stored text, so it must not be kept across a change
// of either.
std::u16string_view RichText::parsedText() const {
  if (supportRichText() && m_ParseResult && m_ParseResult->parsedText) return *m_ParseResult->parsedText;
  return text();
}

float RichText::preferredWidth() const {
  if (!font() || fontSize() <= 0) return 0;
  return cachedTextGeneratorForLayout().GetPreferredWidth(ShownPart(parsedText()), GetGenerationSettings(engine::Vector2()));
}

float RichText::preferredHeight() const {
  if (!font() || fontSize() <= 0) return 0;
  engine::RectTransform* rt = rectTransform();
  const float w = rt ? rt->rect().width : 0;
  return cachedTextGeneratorForLayout().GetPreferredHeight(ShownPart(parsedText()),
                                                           GetGenerationSettings(engine::Vector2(w, 0)));
}

void RichText::Update() {
  ClearOldParseResult();
  // The local pointer keeps the result alive if a handler sets a new text during its own step.
  if (std::shared_ptr<ParseResult> r = m_ParseResult) r->TagUpdate();
}

void RichText::OnDestroy() {
  ClearOldParseResult();
  if (std::shared_ptr<ParseResult> r = m_ParseResult) r->TagClear();
  m_ParseResult.reset();
  Text::OnDestroy();
}

namespace {

// The next "quad" handler after place `after`: its place (or -1) and rawText index.
std::pair<int, int> NextPlaceholder(const ParseResult& r, int after, int raw_length) {
  for (size_t i = static_cast<size_t>(after + 1); i < r.tagHandleList.size(); ++i)
    if (r.tagHandleList[i]->tagData.tag == u"quad") return {static_cast<int>(i), r.tagHandleList[i]->tagData.index};
  return {-1, raw_length};
}

}  // namespace

void RichText::OnPopulateMesh(engine::VertexHelper& vh) {
  quadVertexDict.clear();
  vh.Clear();
  if (!font() || fontSize() <= 0) return;
  const bool was_suppressed = engine::Font::rebuiltNoticeSuppressed();
  engine::Font::SetRebuiltNoticeSuppressed(true);
  engine::RectTransform* rt = rectTransform();
  const engine::Vector2 size = rt ? rt->rect().size() : engine::Vector2();
  engine::TextGenerator& gen = cachedTextGenerator();
  const bool ok = gen.Populate(ShownPart(parsedText()), GetGenerationSettings(size));
  // Puts the earlier value back rather than false, and does so before the failure return, so a
  // suppression begun by a caller stays in force.
  engine::Font::SetRebuiltNoticeSuppressed(was_suppressed);
  if (!ok) return;
  const std::vector<engine::UIVertex>& v = gen.verts();
  const int n = static_cast<int>(v.size());
  auto add = [&](int q) {
    const engine::UIVertex quad[4] = {v[q], v[q + 1], v[q + 2], v[q + 3]};
    vh.AddUIVertexQuad(quad);
  };
  const std::shared_ptr<ParseResult> result = m_ParseResult;
  if (!supportRichText() || !result || !result->isSuccess) {
    for (int q = 0; q + 3 < n; q += 4) add(q);
    return;
  }
  const std::u16string& raw = *result->rawText;
  const int raw_length = static_cast<int>(raw.size());
  auto [k, e] = NextPlaceholder(*result, -1, raw_length);
  int r = 0;
  for (int q = 0; q + 3 < n; q += 4) {
    if (v[q].position.y == v[q + 3].position.y) continue;  // an empty quad: white space or markup
    for (;;) {
      // Tested before white space is skipped, and without moving r, since a placeholder takes no
      // rawText unit. For "hi <quad size=20> x" rawText is "hi  x" and the placeholder's index is
      // 3: h and i take units 0 and 1, the third quad skips the space at 2 and is stored at r = 3,
      // and the fourth skips the space at 3 and is drawn as x.
      if (k >= 0 && r == e) {
        quadVertexDict[k] = {v[q], v[q + 1], v[q + 2], v[q + 3]};
        std::tie(k, e) = NextPlaceholder(*result, k, raw_length);
        break;
      }
      if (r < raw_length && IsWhiteSpace(raw[static_cast<size_t>(r)])) {
        ++r;
        continue;
      }
      if (r < raw_length) ++r;  // past rawText the quad shows, matched to nothing
      add(q);
      break;
    }
  }
  // Managers come last in the list: members finish their step first.
  for (const std::shared_ptr<TagHandleBase>& h : result->tagHandleList) {
    VertexHandle handle(this, vh, h->tagData);
    h->ModifyMesh(handle);
  }
}

// ---- VertexHandle ----

int VertexHandle::lineSpacing() const {
  return static_cast<int>(std::ceil(textCmp->lineSpacing() * static_cast<float>(textCmp->fontSize())));
}

// The action gets a copy of the four vertices, so changes reach the mesh only through SetUIVertex.
// White space shares the map entry of the visible unit before it, so without skipping, the action
// meets that unit's quad again; leading white space maps to -1 and is passed over by the w < 0
// test.
void VertexHandle::Walk(const Action& action, bool skip_white_space) {
  const ParseResult* r = textCmp->parseResult();
  if (!r || !r->indexMap) return;
  const std::vector<int>& map = *r->indexMap;
  const std::vector<engine::UIVertex>& verts = vertexHelper->vertices();
  const std::optional<std::u16string_view> content = tagData->contentView();
  for (int c = 0; c < tagData->length; ++c) {
    const int raw = tagData->index + c;
    if (raw < 0 || raw >= static_cast<int>(map.size())) break;
    if (skip_white_space && content && static_cast<size_t>(c) < content->size() &&
        IsWhiteSpace((*content)[static_cast<size_t>(c)]))
      continue;
    const int w = Util::RawTextIndex2Vertex0Index(map, raw);
    if (w < 0 || w + 3 >= static_cast<int>(verts.size())) continue;  // no quad in the mesh
    for (int k = 0; k < 4; ++k) m_TempVerts[static_cast<size_t>(k)] = verts[static_cast<size_t>(w + k)];
    action(m_TempVerts, w, c);
  }
}

void VertexHandle::ForEachContentVertex(const Action& action) { Walk(action, false); }
void VertexHandle::ForEachContentVertexSkipWhiteSpace(const Action& action) { Walk(action, true); }

const QuadVertices* VertexHandle::GetQuadVertex(int tagHandleIndex, int offset) const {
  int base = tagHandleIndex;
  if (offset < 0) {
    const TagHandleBase* h = GetTagHandle(tagHandleIndex);
    if (!h) return nullptr;
    // One place behind the group: for a handler at place 2 with one more handler in its group,
    // base is 4 and offset -1 finds place 3, the group's last.
    base = h->tagData.tagHandleIndex + h->tagData.tagHandleLength + 1;
  }
  auto it = textCmp->quadVertexDict.find(base + offset);
  return it == textCmp->quadVertexDict.end() ? nullptr : &it->second;
}

TagHandleBase* VertexHandle::GetTagHandle(int tagHandleIndex) const {
  const ParseResult* r = textCmp->parseResult();
  if (!r || tagHandleIndex < 0 || tagHandleIndex >= static_cast<int>(r->tagHandleList.size())) return nullptr;
  return r->tagHandleList[static_cast<size_t>(tagHandleIndex)].get();
}

}  // namespace TextRich
