#pragma once
// TextPic: a text with inline pictures and clickable links, driven by the scripts.
//
//   auto ids = pic->SetTextPicValue(u"hp <quad id=heart size=24/> 3 <a href=shop><color=#ffcc00>buy</color></a>");
//   // ids == {"heart"}; after the next mesh build: ImgPosList() == {x, y} of the picture's bottom-left
//   // corner (PopulateMeshCallBack once), and a click in the link's boxes calls ClickHrefCallBack("shop").
//
// Markup: a picture is "<quad id=ID size=SIZE/>", a link "<a href=KEY><color=#COLOR>TEXT</color></a>"
// (KEY without white space or ">"). SetTextPicValue turns both into markers and back into the output
// text (the component's text), recording for each picture and link where its quad sits among the mesh
// vertices, in two counts: multi-line (every unit of the output text, markup included, 4 vertices
// each) and single-line (only what is left after stripping colour, bold and italic tags and white
// space; a picture as one unit, a link's text in full). The generator takes the link markup as
// markup (shown as its text), so the multi-line count holds whenever the mesh has more vertices than
// the single-line count.
// Mesh build: each picture's placeholder quad is collapsed to one point (drawing nothing) after its
// bottom-left corner was recorded (once per SetTextPicValue); a link gets boxes in the text's local
// space, a new one wherever the walk over its vertices goes back left (so its first box is always a
// zero-size box at its first vertex). A text that itself holds "[1][id]#size#[1]" or
// "[2][key]#text#[colour]" markers gets them as pictures or links too; a marker of another kind stays
// as written. Text set through `text` (not SetTextPicValue) keeps the old records. Main thread only.
// Markup is found in one linear pass (text_markup.h), and only in the part of a value a text can show
// (its first kMaxLength units); a longer value's rest is kept in the text as written.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/gui/event_system.h"
#include "engine/gui/text.h"
#include "engine/math/rect.h"

// Vertex indices of a picture (only the starts) or a link, in both counts.
struct CharVertexRange {
  int MultiLineStartIndex = 0;
  int MultiLineEndIndex = 0;
  int SingleLineStartIndex = 0;
  int SingleLineEndIndex = 0;
};

struct CharVertexInfo : CharVertexRange {
  std::string pic_id;
};

struct HrefInfo : CharVertexRange {
  std::string Key;
  std::vector<engine::Rect> Boxes;
};

class TextPic : public engine::Text, public engine::PointerClickHandler {
 public:
  using NoParamCallBack = std::function<void()>;
  using StringParamCallBack = std::function<void(const std::string&)>;

  std::vector<CharVertexInfo> img_vertex_list;
  std::optional<std::vector<float>> img_pos_list;  // none until the first SetTextPicValue
  NoParamCallBack PopulateMeshCallBack;
  int single_line_totle_index = 0;
  bool update_img_flag = false;
  std::vector<std::string> img_id_list;
  std::vector<HrefInfo> href_infos;
  StringParamCallBack ClickHrefCallBack;

  TextPic();
  TextPic(const TextPic& other);

  // Sets the text from markup (above); the picture ids in text order.
  std::vector<std::string> SetTextPicValue(std::u16string_view value);
  // x1, y1, x2, y2, ... of the recorded pictures (empty before the first SetTextPicValue).
  std::vector<float> ImgPosList() const { return img_pos_list.value_or(std::vector<float>()); }

  void OnPointerClick(engine::PointerEventData& e) override;

  // The two passes of SetTextPicValue, for tests: markup to markers (recording picture ids), and
  // markers to the output text (recording the vertex indices).
  std::u16string ReplaceMatchText(std::u16string_view str);
  std::u16string GetOutputText(std::u16string_view input);

 protected:
  void OnPopulateMesh(engine::VertexHelper& vh) override;
};
