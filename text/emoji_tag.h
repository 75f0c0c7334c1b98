#pragma once
// The emoji tags of the rich text: "<emoji id=smile [size=30] [y=4]>".
//   EmojiTag       writes the generator's quad placeholder "<quad size=30>" (or "<quad>"); the engine puts
//                  a "quad" handler right behind it, whose placeholder RichText keeps.
//   EmojiTagList   the manager: after every member's step it walks them ("0", "1", ...) and builds one
//                  mesh of all emoji of the text: the placeholder's corners (shifted up by "y"; 0 when it
//                  does not parse), the atlas cell of the emoji's first frame (cell idx, line_count cells
//                  a row, rows counted from the bottom), and a colour for the shader's animation
//                  (column / 64, frame count / 64, speed / 64, 0; converted linear -> gamma when the
//                  project renders linear; bytes truncated). A member without a placeholder, without
//                  "id" or with an id not in the atlas ends the walk (it and the ones after it are not
//                  drawn). The next frame's step makes the child "EmojiGo" from EmojiUtil's template
//                  (replacing the one before) and hands it the mesh; Clear destroys it. While there is no
//                  template (as during a restart) later steps try again, saying nothing.
//   EmojiMeshRenderer  the template's graphic: draws the lists it was given as quads (texture m_Texture,
//                  or white), with "_LineCount" and "_UVSize" on its material. Its colours are the
//                  emoji shader's data, not colours, so pictures (screen, captures) draw it with the
//                  behaviour kPictureBehaviour whatever its material: each quad shows its first frame's
//                  cell of the sheet as it is (alpha blended, times the canvas groups' alpha). A typewriter
//                  (UIVerbatim) on the text shows only the emoji it has reached.
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/gui/graphic.h"
#include "engine/math/color.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "text/tag_engine.h"

class EmojiMeshRenderer : public engine::MaskableGraphic {
 public:
  EmojiMeshRenderer() = default;
  EmojiMeshRenderer(const EmojiMeshRenderer& other) = default;

  std::vector<engine::Vector3> verts;
  std::vector<engine::Vector2> uv;
  std::vector<int> indices;
  std::vector<engine::Color32> vertColor;
  std::shared_ptr<engine::Texture> m_Texture;

  void SetEmojiInfo(std::vector<engine::Vector3> v, std::vector<engine::Vector2> u, std::vector<engine::Color32> c);

  static constexpr const char* kPictureBehaviour = "EmojiMeshRenderer/first frame";
  const char* pictureBehaviour() const override { return kPictureBehaviour; }
  // Registers that behaviour with the rasteriser (the text layer's registration does).
  static void RegisterPictureBehaviour();

 protected:
  void OnPopulateMesh(engine::VertexHelper& vh) override;
  std::shared_ptr<engine::Texture> OwnTexture() const override;
};

namespace TextRich {

class RichText;

class EmojiTag : public TagHandleBase, public IReplaceHalfTagLeft {
 public:
  EmojiTag() : IReplaceHalfTagLeft(this) {}
  void ModifyMesh(VertexHandle& vh) override;
  std::optional<ReplaceTagGroup> GetLeftHalfTag() override;
};

class EmojiTagList : public TagHandleBase, public ITagClear, public ITagUpdate {
 public:
  EmojiTagList() : ITagClear(this), ITagUpdate(this) {}
  bool isUpdate = false;
  std::vector<engine::Vector3> emojiVerts;
  std::vector<engine::Vector2> uv;
  std::vector<engine::Color32> vertColor;
  float uvSize = 0.25f;
  int count = 4;
  engine::Ref<engine::GameObject> emojiGo;

  void ModifyMesh(VertexHandle& vh) override;
  void Clear() override;
  void Update() override;

 private:
  engine::Ref<RichText> text_;  // the text of the last build
};

}  // namespace TextRich
