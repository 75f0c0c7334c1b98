/*
 * Works in two stages joined by vertex indices. SetTextPicValue clears the old records, lets
 * ReplaceMatchText rewrite the markup as markers, and has GetOutputText turn these into the
 * component's text while noting where each picture and link will sit. OnPopulateMesh then looks
 * those indices up in the built mesh to collapse picture quads and to box the links, and
 * OnPointerClick tests the pointer against the boxes of the latest build. The indices fit only the
 * text they were made with, so records and text have to change together.
 */
#include "text/text_pic.h"

#include <algorithm>

#include "engine/core/utf16.h"
#include "engine/gui/rect_transform_utility.h"
#include "engine/gui/vertex_helper.h"
#include "text/text_markup.h"

namespace {

// Compacts in place with a read and a write index, in one pass. Text that closes up around a
// removal is not looked at again: taking "<b>" out of "<<b>b>" leaves "<b>". `what` must not be
// empty, or r would never advance.
void EraseAll(std::u16string& s, std::u16string_view what) {
  size_t w = 0, r = 0;
  while (r < s.size()) {
    if (s.compare(r, what.size(), what) == 0) {
      r += what.size();
      continue;
    }
    s[w++] = s[r++];
  }
  s.resize(w);
}

// The counted form of a stretch of text: what the single-line indices count.
std::u16string Stripped(std::u16string_view s) {
  std::u16string out;
  size_t at = 0;
  text_markup::Scanner colours(text_markup::Form::ColourOpen, s);
  for (text_markup::Match m; colours.Next(m); at = m.end) out.append(s.substr(at, m.start - at));
  out.append(s.substr(at));
  // The literals go one after another, tags before white space, so "a <b>x</b>" ends as "ax": two
  // units, eight vertices.
  for (std::u16string_view lit : {u"</color>", u"<b>", u"</b>", u"<i>", u"</i>", u"\t", u"\r", u" ", u"\n"})
    EraseAll(out, lit);
  return out;
}

// Replaces each match of `form` in `text` by make(match), in order.
template <class F>
std::u16string ReplaceEach(text_markup::Form form, std::u16string_view text, F make) {
  std::u16string out;
  size_t at = 0;
  text_markup::Scanner scan(form, text);
  for (text_markup::Match m; scan.Next(m); at = m.end) {
    out.append(text.substr(at, m.start - at));
    out += make(m);
  }
  out.append(text.substr(at));
  return out;
}

int Vertices(size_t units) { return static_cast<int>(units * 4); }

}  // namespace

TextPic::TextPic() { SetLinkMarkup(true); }

// Neither callback is copied, so a copy reports to nobody until it is given its own.
TextPic::TextPic(const TextPic& o)
    : Text(o),
      img_vertex_list(o.img_vertex_list),
      img_pos_list(o.img_pos_list),
      single_line_totle_index(o.single_line_totle_index),
      update_img_flag(o.update_img_flag),
      img_id_list(o.img_id_list),
      href_infos(o.href_infos) {}

std::u16string TextPic::ReplaceMatchText(std::u16string_view str) {
  using Form = text_markup::Form;
  // "<quad id=heart size=24/>" becomes "[1][heart]#24#[1]". The id list is appended to here and
  // cleared only by SetTextPicValue.
  const std::u16string pictures = ReplaceEach(Form::Picture, str, [&](const text_markup::Match& m) {
    const std::u16string_view id = m.group[0];
    img_id_list.push_back(engine::Utf16ToUtf8(id));
    return u"[1][" + std::u16string(id) + u"]#" + std::u16string(m.group[1]) + u"#[1]";
  });
  // The groups change places, text before colour: "[2][shop]#buy#[ffcc00]".
  return ReplaceEach(Form::Link, pictures, [](const text_markup::Match& m) {
    return u"[2][" + std::u16string(m.group[0]) + u"]#" + std::u16string(m.group[2]) + u"#[" +
           std::u16string(m.group[1]) + u"]";
  });
}

std::u16string TextPic::GetOutputText(std::u16string_view input) {
  std::u16string out, counted;
  size_t at = 0;
  text_markup::Scanner markers(text_markup::Form::Marker, input);
  for (text_markup::Match m; markers.Next(m);) {
    const std::u16string_view before = input.substr(at, m.start - at);
    at = m.end;
    const std::u16string_view kind = m.group[0];
    const std::u16string g2(m.group[1]), g3(m.group[2]), g4(m.group[3]);
    if (kind == u"1") {
      out += before;
      counted += Stripped(before);
      CharVertexInfo info;
      info.pic_id = engine::Utf16ToUtf8(g2);
      // Both starts are taken before the picture's markup is appended, so they point at its first
      // unit. After "hp " the output holds 3 units and the stripped text 2, giving 12 and 8.
      info.MultiLineStartIndex = Vertices(out.size());
      info.SingleLineStartIndex = Vertices(counted.size());
      img_vertex_list.push_back(std::move(info));
      out += u"<quad id=" + g2 + u" size=" + g3 + u"/>";
      // Added after the stripping, so this space survives as the picture's one unit.
      counted += u' ';
    } else if (kind == u"2") {
      out += before;
      counted += Stripped(before);
      // The multi-line range runs from "<a" to the end of "</a>". For key shop, colour ffcc00 and
      // text buy that is 43 units, or 172 vertices, against 3 units and 12 vertices in the
      // single-line count.
      const size_t o = out.size(), c = counted.size();
      out += u"<a href=" + g2 + u"><color=#" + g4 + u">" + g3 + u"</color></a>";
      counted += g3;
      HrefInfo h;
      h.Key = engine::Utf16ToUtf8(g2);
      h.MultiLineStartIndex = Vertices(o);
      h.MultiLineEndIndex = Vertices(out.size());
      h.SingleLineStartIndex = Vertices(c);
      h.SingleLineEndIndex = Vertices(c) + Vertices(g3.size());
      href_infos.push_back(std::move(h));
    } else {
      // Not a kind of ours: the marker stays as written, and so does the text before it.
      const std::u16string_view whole = input.substr(m.start, m.end - m.start);
      out += before;
      out += whole;
      counted += Stripped(before);
      counted += Stripped(whole);
    }
  }
  const std::u16string_view rest = input.substr(at);
  out += rest;
  counted += Stripped(rest);
  single_line_totle_index = Vertices(counted.size());
  return out;
}

std::vector<std::string> TextPic::SetTextPicValue(std::u16string_view value) {
  img_id_list.clear();
  img_vertex_list.clear();
  href_infos.clear();
  if (img_pos_list)
    img_pos_list->clear();
  else
    img_pos_list.emplace();
  // With the list present and this flag down, the next mesh build records the corners anew.
  update_img_flag = false;
  // Only the part a text can show is parsed; the rest is kept as written.
  const std::u16string_view shown = ShownPart(value);
  std::u16string out = GetOutputText(ReplaceMatchText(shown));
  out.append(value.substr(shown.size()));
  Text::SetText(std::move(out));
  // Asked for even when the output equals the old text, since the cleared links have no boxes
  // until a build.
  SetVerticesDirty();
  return img_id_list;
}

void TextPic::OnPopulateMesh(engine::VertexHelper& vh) {
  Text::OnPopulateMesh(vh);
  std::vector<engine::UIVertex>& verts = vh.editVertices();
  const int n = static_cast<int>(verts.size());
  const int total = single_line_totle_index;
  if (img_pos_list) {
    for (const CharVertexInfo& info : img_vertex_list) {
      // Example: with a single-line total of 12, a mesh of 12 vertices uses the single-line start,
      // one of 40 the multi-line start. An index whose quad does not fit in the mesh is skipped.
      const int a = total < n && info.MultiLineStartIndex <= n ? info.MultiLineStartIndex : info.SingleLineStartIndex;
      if (a < 0 || a + 3 >= n) continue;
      const engine::Vector3 corner = verts[a + 3].position;
      if (!update_img_flag) {
        img_pos_list->push_back(corner.x);
        img_pos_list->push_back(corner.y);
      }
      // Repeated at each build, because the base class lays the placeholder out afresh; only the
      // recording is done once.
      for (int k = 0; k < 4; ++k) verts[a + k].position = corner;
    }
    if (!update_img_flag && !img_pos_list->empty()) {
      // Raised before the call, so a callback that sets a new value keeps the lowered flag that
      // SetTextPicValue leaves.
      update_img_flag = true;
      const NoParamCallBack cb = PopulateMeshCallBack;
      if (cb) cb();
    }
  }
  for (HrefInfo& h : href_infos) {
    h.Boxes.clear();
    const bool multi = total < n;
    const int start = multi ? h.MultiLineStartIndex : h.SingleLineStartIndex;
    const int end = multi ? h.MultiLineEndIndex : h.SingleLineEndIndex;
    if (start < 0 || start >= n) continue;
    float x0 = verts[start].position.x, y0 = verts[start].position.y, x1 = x0, y1 = y0;
    for (int i = start; i < end && i < n; ++i) {
      const engine::Vector3 p = verts[i].position;
      // Vertex x values 0, 10, 10, 0, 12, 20, 20, 12 give boxes 0..0, 0..10 and 0..20: the fourth
      // vertex returns to the left edge and restarts the box, and later glyphs widen it.
      if (p.x <= x0) {
        h.Boxes.push_back(engine::Rect::MinMaxRect(x0, y0, x1, y1));
        x0 = x1 = p.x;
        y0 = y1 = p.y;
      } else {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
      }
    }
    // The box still open when the walk ends.
    h.Boxes.push_back(engine::Rect::MinMaxRect(x0, y0, x1, y1));
  }
}

void TextPic::OnPointerClick(engine::PointerEventData& e) {
  engine::Vector2 local;
  if (!engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(rectTransform(), e.position,
                                                                        e.pressEventCamera(), &local))
    return;
  for (const HrefInfo& h : href_infos) {
    for (const engine::Rect& box : h.Boxes) {
      if (!box.Contains(local)) continue;
      // Copies: the callback may change the text or destroy it.
      const StringParamCallBack cb = ClickHrefCallBack;
      const std::string key = h.Key;
      if (cb) cb(key);
      // Leaves at once: after the callback the list being walked may be gone.
      return;
    }
  }
}
