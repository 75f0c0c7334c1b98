/*
 * Turns emoji tags into one child mesh per text. EmojiTag leaves a quad placeholder in the text,
 * and EmojiTagList later reads the placeholders' corners and EmojiUtil's entries into parallel
 * lists of positions, atlas coordinates and colours, four items per emoji. ModifyMesh only
 * collects and raises isUpdate; Update then creates the child from the template and passes it the
 * lists. EmojiMeshRenderer draws them as quads, and its registered picture behaviour samples the
 * sheet without using the vertex colour.
 */
#include "text/emoji_tag.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/debug.h"
#include "engine/core/utf16.h"
#include "engine/gui/vertex_helper.h"
#include "engine/render/material.h"
#include "engine/render/rasteriser.h"
#include "engine/render/render_settings.h"
#include "text/emoji_util.h"
#include "text/rich_text.h"
#include "text/text_color.h"
#include "text/ui_text_layout_effects.h"

// The lists come in by value and are moved into place, so the renderer has its own copies. Marking
// the vertices dirty asks for the mesh to be populated again.
void EmojiMeshRenderer::SetEmojiInfo(std::vector<engine::Vector3> v, std::vector<engine::Vector2> u,
                                     std::vector<engine::Color32> c) {
  verts = std::move(v);
  uv = std::move(u);
  vertColor = std::move(c);
  SetVerticesDirty();
}

void EmojiMeshRenderer::OnPopulateMesh(engine::VertexHelper& vh) {
  vh.Clear();
  if (verts.empty()) return;
  indices.clear();
  // A typewriter on the text shows the emoji it has reached only.
  size_t shown = verts.size();
  engine::Transform* parent = transform()->parent();
  if (UIVerbatim* typer = parent ? parent->gameObject()->GetComponent<UIVerbatim>() : nullptr)
    shown = std::min(shown, size_t(typer->ReachedQuads(verts)) * 4);
  // The positions decide how many vertices there are. A shorter colour or uv list is filled up
  // with white or zero instead of being read past its end.
  for (size_t i = 0; i < shown; ++i)
    vh.AddVert(verts[i], i < vertColor.size() ? vertColor[i] : engine::Color32(255, 255, 255, 255),
               i < uv.size() ? uv[i] : engine::Vector2());
  // Each group of four vertices becomes two triangles: the second quad, from 4, gives 4, 5, 6 and
  // 4, 6, 7. A last group with fewer than four vertices is skipped.
  for (int o = 0; o + 3 < static_cast<int>(shown); o += 4) {
    indices.insert(indices.end(), {o, o + 1, o + 2, o, o + 2, o + 3});
    vh.AddTriangle(o, o + 1, o + 2);
    vh.AddTriangle(o, o + 2, o + 3);
  }
}

std::shared_ptr<engine::Texture> EmojiMeshRenderer::OwnTexture() const {
  if (m_Texture) return m_Texture;
  return Graphic::OwnTexture();
}

void EmojiMeshRenderer::RegisterPictureBehaviour() {
  engine::ShaderBehaviours::Register(kPictureBehaviour, 0, [](const engine::DrawInput& in) {
    const engine::Texture* sheet = in.texture;
    // Keeps the material's texture alive for the whole draw, since sheet and the sampler work from
    // a raw pointer.
    std::shared_ptr<engine::Texture> own;
    if (!sheet && in.material) sheet = (own = in.material->GetTexture("_MainTex")).get();
    if (sheet && sheet->IsDestroyed()) sheet = nullptr;
    const engine::Sampler tex = engine::Sampler::Of(sheet);
    engine::Blend alpha;
    alpha.mode = engine::Blend::Mode::Alpha;
    // The vertex colour is the shader's animation data: the cell is drawn as the sheet has it.
    engine::DrawMeshTriangles(in, engine::Placement::Matrices,
                              in.material ? engine::MaterialBlend(*in.material, alpha) : alpha,
                              [&](float u, float v, const engine::Color&) {
                                engine::Color c = tex.Sample(u, v);
                                c.a *= in.alpha;
                                return c;
                              });
  });
}

namespace TextRich {

namespace {

// The whole text must be a number: "12" gives 12, "12x" fails. Empty text needs its own test, as
// strtol would stop at its end and look like a valid 0.
bool ParseInt(const std::u16string& s, int* out) {
  const std::string a = engine::Utf16ToUtf8(s);
  if (a.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(a.c_str(), &end, 10);
  if (*end != '\0') return false;
  *out = static_cast<int>(v);
  return true;
}

// Falls back to 0 for empty text, trailing characters, infinity and NaN, so "4.5" gives 4.5 but
// "4px" gives 0.
float ParseFloat(const std::u16string& s) {
  const std::string a = engine::Utf16ToUtf8(s);
  char* end = nullptr;
  const float v = std::strtof(a.c_str(), &end);
  return a.empty() || *end != '\0' || !std::isfinite(v) ? 0.0f : v;
}

}  // namespace

// Only size is copied to the placeholder. The id and y stay in this tag's own parameters, where
// the list reads them in ModifyMesh.
std::optional<ReplaceTagGroup> EmojiTag::GetLeftHalfTag() {
  ReplaceTagData quad(u"quad");
  if (const std::u16string* size = tagData.paramDict.Find(u"size")) quad.paramArr = {u"size", *size};
  return ReplaceTagGroup(std::move(quad));
}

// Nothing to do per emoji: EmojiTagList builds the mesh for all of them together.
void EmojiTag::ModifyMesh(VertexHandle&) {}

void EmojiTagList::ModifyMesh(VertexHandle& vh) {
  text_ = vh.textCmp;
  // Raised even if the walk below finds no emoji, so that the next Update still removes the child
  // of the previous build.
  isUpdate = true;
  emojiVerts.clear();
  uv.clear();
  vertColor.clear();
  // The keys "0", "1" and so on hold the members' places in the handler list. They are plain
  // digits, so widening them character by character is enough.
  for (int k = 0;; ++k) {
    const std::string key = std::to_string(k);
    const std::u16string* place = tagData.paramDict.Find(std::u16string(key.begin(), key.end()));
    int p = 0;
    if (!place || !ParseInt(*place, &p)) break;
    const QuadVertices* q = vh.GetQuadVertex(p, 1);
    const TagHandleBase* member = vh.GetTagHandle(p);
    if (!q || !member) break;
    const std::u16string* id = member->tagData.paramDict.Find(u"id");
    if (!id) break;
    const std::u16string* y_text = member->tagData.paramDict.Find(u"y");
    const float y = y_text ? ParseFloat(*y_text) : 0.0f;
    const EmojiInfo* info = EmojiUtil::Find(engine::Utf16ToUtf8(*id));
    if (!info) break;
    for (const engine::UIVertex& v : *q) emojiVerts.push_back(v.position + engine::Vector3(0, y, 0));
    uvSize = info->size;
    count = EmojiUtil::line_count();
    // With idx 10, 8 cells a line and size 0.125, the cell is column 2, row 1, and its corner lies
    // at r = 0.25, t = 0.125. A line count of 0 skips the division and puts every cell in row 0.
    const int col = count != 0 ? info->idx % count : info->idx;
    const int row = count != 0 ? info->idx / count : 0;
    const float s = info->size, r = s * static_cast<float>(col), t = s * static_cast<float>(row);
    uv.insert(uv.end(), {engine::Vector2(r, t + s), engine::Vector2(r + s, t + s), engine::Vector2(r + s, t),
                         engine::Vector2(r, t)});
    // The shader's data travels as colour fractions of 64: column 2 is 0.03125 and 4 frames are
    // 0.0625. All four corners carry the same colour, so it is constant across the quad.
    engine::Color c(static_cast<float>(col) / 64.0f, static_cast<float>(info->frame) / 64.0f,
                    static_cast<float>(info->speed) / 64.0f, 0.0f);
    if (engine::QualitySettings::activeColorSpace() == engine::ColorSpace::Linear) c = c.gamma();
    const engine::Color32 bytes = text_color::Truncated(c);
    vertColor.insert(vertColor.end(), {bytes, bytes, bytes, bytes});
  }
}

// Does its work once per build. While emoji wait for a template isUpdate stays set, which is what
// makes later calls try again; a build without emoji needs no template and goes on to remove the
// old child.
void EmojiTagList::Update() {
  RichText* text = text_.Get();
  if (!isUpdate || !text) return;
  engine::GameObject* tmpl = EmojiUtil::emoji_go();
  // No template (between a restart's clear and its preload, or a game that ships none, which the
  // start-up's preload says once): the emoji are drawn once one comes, and nothing is said per text.
  if (!emojiVerts.empty() && !tmpl) return;
  isUpdate = false;
  if (engine::GameObject* old = emojiGo.Get()) engine::Object::Destroy(old);
  emojiGo = nullptr;
  if (emojiVerts.empty()) return;
  engine::GameObject* go = engine::Object::Instantiate(tmpl, text->transform());
  go->SetLayer(text->gameObject()->layer());
  go->SetName("EmojiGo");
  // The corners were taken from the text's own mesh, so the child sits at the text's origin with
  // scale 1 for them to line up.
  go->transform()->SetLocalPosition(engine::Vector3());
  go->transform()->SetLocalScale(engine::Vector3(1, 1, 1));
  auto* rt = go->GetComponent<engine::RectTransform>();
  if (rt && text->rectTransform()) rt->SetSizeDelta(text->rectTransform()->sizeDelta());
  emojiGo = go;
  auto* renderer = go->GetComponent<EmojiMeshRenderer>();
  if (!renderer) {
    engine::Debug::LogError("EmojiTagList.Update: the emoji template has no EmojiMeshRenderer");
    return;
  }
  // Passed as copies; the tag's own lists stay filled until the next ModifyMesh.
  renderer->SetEmojiInfo(emojiVerts, uv, vertColor);
  // The template's material, shared by its instances; never the shared default interface material.
  std::shared_ptr<engine::Material> m = renderer->material();
  if (m == engine::Graphic::defaultGraphicMaterial()) {
    m = std::make_shared<engine::Material>(*m);
    renderer->SetMaterial(m);
  }
  // The count saved by ModifyMesh is used, not the table's present one, so it matches the atlas
  // coordinates computed with it.
  m->SetFloat("_LineCount", static_cast<float>(count));
  m->SetFloat("_UVSize", uvSize);
}

// Leaves isUpdate alone, so a build still pending is drawn by the next Update.
void EmojiTagList::Clear() {
  if (engine::GameObject* old = emojiGo.Get()) engine::Object::Destroy(old);
  emojiGo = nullptr;
}

}  // namespace TextRich
