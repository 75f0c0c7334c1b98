/*
 * Turns layered sprite animations into a drawn face. PlayAnim and StopAnim change the list of
 * layer states and UpdateAnims steps it; when the result may differ, Compose merges the layers
 * into frame_ and Render sends that to the non-static targets. All drawing ends in the
 * render-texture overload of RenderFrame, which lays down the base picture and lets DrawParts put
 * the parts over it. One part index is the key to the face's parts, configs_, a frame's sprites
 * and the layer masks. Set the face and fill configs_ before playing with targets present, because
 * PlayAnim draws before it returns.
 */
#include "units/face_player.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "assets/shader_mgr.h"
#include "engine/core/debug.h"
#include "engine/math/quaternion.h"
#include "engine/render/graphics.h"

namespace GameUnit::Face {

using engine::GL;
using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

namespace {

// fetch_add hands out the value before the addition, so the first player gets 1, and two players
// built at the same moment still get different numbers.
std::atomic<int> g_next_hash{1};

// Texture coordinate (0, 1) at (-1, -1): with the face transform's flipped y that is the upper left
// of the target, so a cell is drawn upright.
void DrawUnitQuad() {
  // The corners lie at -1 and 1, so a scale given to Place is half the drawn width: 0.25 makes a
  // quad 0.5 wide.
  GL::Begin(GL::QUADS);
  GL::TexCoord2(0, 1);
  GL::Vertex3(-1, -1, 0);
  GL::TexCoord2(1, 1);
  GL::Vertex3(1, -1, 0);
  GL::TexCoord2(1, 0);
  GL::Vertex3(1, 1, 0);
  GL::TexCoord2(0, 0);
  GL::Vertex3(-1, 1, 0);
  GL::End();
}

// Draws at once with the material's present values, so a caller sets textures, colours and offsets
// first. The push and pop keep the projection and modelview set here from reaching later drawing.
void DrawWith(engine::Material& mat, const Matrix4x4& modelview) {
  mat.SetPass(0);
  GL::PushMatrix();
  GL::LoadOrtho();
  GL::SetModelview(modelview);
  DrawUnitQuad();
  GL::PopMatrix();
}

// Scales the quad about its centre, then turns it about z, then moves the centre to pos.
Matrix4x4 Place(Vector2 pos, float degrees, Vector2 scale) {
  return Matrix4x4::TRS(Vector3(pos.x, pos.y, 0), Quaternion::Euler(0, 0, degrees),
                        Vector3(scale.x, scale.y, 1));
}

// Cell and child indices come from data, so a bad one gives null and the caller decides whether to
// skip or throw. The sign is tested before the cast, which would turn -1 into a huge index. The
// pointer lasts only until the vector is resized.
template <class T>
const T* At(const std::vector<T>& v, int i) {
  return i >= 0 && size_t(i) < v.size() ? &v[size_t(i)] : nullptr;
}

std::string Where(const FaceAsset& face) {
  return face.name().empty() ? std::string("(face)") : face.name();
}

}  // namespace

FacePlayer::FacePlayer() : hash_code_(g_next_hash.fetch_add(1)) {}

// Layer states, the composed frame and the configs stay as they are; each state shares ownership
// of its animation. A null face is accepted: PlayAnim, UpdateAnims and Render(target) then return
// without doing anything.
void FacePlayer::SetFaceAsset(std::shared_ptr<FaceAsset> face) {
  face_ = std::move(face);
  if (face_) face_->Init();
}

// Makes a new material on each call, so one fetched earlier through base_mat() does not follow the
// change. The rectangle is in texture coordinates: (0.5, 0, 0.5, 0.5) gives offset (0.5, 0) and
// scale (0.5, 0.5). Nothing is redrawn here; the next render shows it.
void FacePlayer::SetBaseTex(std::shared_ptr<engine::Texture> tex, const engine::Rect& rect) {
  base_mat_ = std::make_shared<engine::Material>(ShaderMgr::FindShader("Game/Unit/NewFace"));
  base_mat_->SetMainTexture(std::move(tex));
  base_mat_->SetTextureOffset("_MainTex", Vector2(rect.x, rect.y));
  base_mat_->SetTextureScale("_MainTex", Vector2(rect.width, rect.height));
}

// The checks come before the first change, so a refused animation leaves the layers untouched. The
// start time counts from frame 0 and may pass several frames: 2.5 with frames of one second ends
// in frame 2, 0.5 seconds in, when UpdateAnims(0) runs below.
void FacePlayer::PlayAnim(const std::string& anim_name, float speed, float start_time, int layer,
                          const std::optional<std::vector<std::string>>& part_filter) {
  if (!face_) return;
  std::shared_ptr<FaceAnim> anim;
  for (const auto& a : face_->anims)
    if (a && a->name == anim_name) {
      anim = a;
      break;
    }
  if (!anim) {
    engine::Debug::LogError("can't find face anim: " + anim_name + " in " + Where(*face_), face_.get());
    return;
  }
  // UpdateAnims counts on finite values: an infinite speed times the zero step at the end of this
  // method would already be NaN.
  if (!std::isfinite(speed) || !std::isfinite(start_time)) {
    engine::Debug::LogWarning("FacePlayer.PlayAnim: " + anim_name + ": the speed and the start time must be finite numbers; refused");
    return;
  }
  // FaceAnimState::frame() indexes the frames without a check, so an empty animation must not get
  // into a state.
  if (anim->frames.empty()) throw std::runtime_error("FacePlayer.PlayAnim: " + anim_name + " has no frames");
  FaceAnimState* state = nullptr;
  for (auto it = anim_states_.rbegin(); it != anim_states_.rend(); ++it)
    if (it->layer == layer) {
      state = &*it;
      break;
    }
  // Inserts before the first higher layer: with layers 0 and 2 present, layer 1 goes to index 1.
  // Compose depends on this ascending order. The insertion can move the states, so the pointer is
  // taken from the iterator it returns.
  if (!state) {
    size_t at = anim_states_.size();
    for (size_t i = 0; i < anim_states_.size(); ++i)
      if (anim_states_[i].layer > layer) {
        at = i;
        break;
      }
    state = &*anim_states_.insert(anim_states_.begin() + std::ptrdiff_t(at), FaceAnimState{});
  }
  state->speed = speed;
  state->time = start_time;
  state->is_playing = true;
  state->anim_name = anim_name;
  state->anim = anim;
  // The old index may lie beyond the new animation's last frame.
  state->frame_index = 0;
  state->layer = layer;
  // A fresh mask drops the filter left by the layer's previous animation. An absent filter covers
  // all parts, an empty list covers none. Unknown names are passed over, and of parts with the
  // same name the first is taken.
  state->part_mask = FacePartMask{};
  if (part_filter) {
    state->part_mask.all = false;
    for (const std::string& name : *part_filter)
      for (size_t p = 0; p < face_->parts.size(); ++p)
        if (face_->parts[p].name == name) {
          state->part_mask.parts.insert(int(p));
          break;
        }
  }
  // Raised by hand, since UpdateAnims raises it only when a frame index changes and the new
  // animation may stay at frame 0.
  anim_updated_ = true;
  UpdateAnims(0);
}

// Removing a state uncovers the layers below it at once. If it was the last one, UpdateAnims
// returns early and the picture stays as it was.
void FacePlayer::StopAnim(int layer) {
  for (auto it = anim_states_.rbegin(); it != anim_states_.rend(); ++it)
    if (it->layer == layer) {
      // base() of a reverse iterator points one past its element, so it is advanced first: for the
      // last state, next(it).base() is end() - 1.
      anim_states_.erase(std::next(it).base());
      break;
    }
  anim_updated_ = true;
  UpdateAnims(0);
}

// Steps every playing layer first and composes once afterwards, so layers that change together
// cost one redraw. With a negative speed the time runs down, but the index does not step back.
void FacePlayer::UpdateAnims(float delta_time) {
  if (!face_ || anim_states_.empty()) return;
  if (!std::isfinite(delta_time)) {
    engine::Debug::LogWarning("FacePlayer.UpdateAnims: the time step is not a finite number; refused");
    return;
  }
  // A frame whose duration is negative or no number takes no time.
  auto length = [](const FaceFrame& f) { return f.duration > 0 ? f.duration : 0.0f; };
  for (FaceAnimState& s : anim_states_) {
    if (!s.is_playing || !s.anim || s.anim->frames.empty()) continue;
    const auto& frames = s.anim->frames;
    float total = 0;
    for (const FaceFrame& f : frames) total += length(f);
    float time = s.time + s.speed * delta_time;
    // For example, frames of 1 and 2 seconds, frame 0 at 0.5 and a step of 7 give 7.5; fmod by 3
    // leaves 1.5, and the loop below ends in frame 1 at 0.5.
    if (s.anim->is_loop && total > 0 && !(time <= total)) {
      // Whole turns of the loop come back to this frame: they go at once, or a long time (or one too large
      // for a frame's length to change it) would take a pass per frame. Speed and step are finite floats,
      // so their product is finite in double.
      time = float(std::fmod(double(s.time) + double(s.speed) * double(delta_time), double(total)));
    } else if (!std::isfinite(time)) {
      // An overflowing sum is held at the largest finite float with its sign, so the next call
      // starts from a finite time.
      time = time > 0 ? FLT_MAX : -FLT_MAX;
    }
    s.time = time;
    int index = s.frame_index;
    // Frames of no length in all would never use the time up.
    while (total > 0 && s.time > length(frames[size_t(index)])) {
      s.time -= length(frames[size_t(index)]);
      if (size_t(index) + 1 < frames.size()) {
        ++index;
      } else if (s.anim->is_loop) {
        index = 0;
      } else {
        // Run past its end: the last frame stays, the state stops.
        s.is_playing = false;
        s.time = frames[size_t(index)].duration;
        break;
      }
    }
    // Compared after all steps, so a loop that comes round to the same frame causes no redraw.
    if (index != s.frame_index) {
      s.frame_index = index;
      anim_updated_ = true;
    }
  }
  // The flag starts true, so the first update with a state composes. It is cleared last: if
  // composing or drawing throws, the next update tries again.
  if (anim_updated_) {
    Compose();
    Render(false);
    anim_updated_ = false;
  }
}

// Walks the states from the back, so the highest layer covering a part is found first. frame_ is
// reused from call to call, which is how an uncovered part keeps its cell.
void FacePlayer::Compose() {
  if (!frame_) frame_ = std::make_unique<FaceFrame>();
  for (size_t p = 0; p < face_->parts.size(); ++p) {
    for (auto it = anim_states_.rbegin(); it != anim_states_.rend(); ++it) {
      if (!it->anim || !it->part_mask.Has(int(p))) continue;
      const FaceFrame& f = it->frame();
      // The covering layer decides even when its frame is too short to hold the part: lower layers
      // are not asked and the old cell stays.
      if (p >= f.sprites.size()) break;
      // Growing for part 3 first gives four sprites, with default ones at 0 to 2.
      if (frame_->sprites.size() <= p) frame_->sprites.resize(p + 1);
      f.sprites[p].CopyTo(frame_->sprites[p]);
      break;
    }
  }
}

// Keeps names unique: a target with a known name takes the old one's place in the list and so its
// turn in drawing.
void FacePlayer::AddTarget(RenderTarget target) {
  for (RenderTarget& t : render_targets_)
    if (t.name == target.name) {
      t = std::move(target);
      return;
    }
  render_targets_.push_back(std::move(target));
}

void FacePlayer::AddTex(const std::string& name, std::shared_ptr<engine::Texture2D> tex, bool is_static,
                        const engine::Rect& rect) {
  // With auto_release false, removing the target leaves the caller's texture unreleased; AddRT
  // does the same.
  AddTarget(RenderTarget{name, nullptr, std::move(tex), rect, 0, is_static, false});
}

void FacePlayer::AddRT(const std::string& name, std::shared_ptr<engine::RenderTexture> rt, bool is_static,
                       const engine::Rect& rect) {
  AddTarget(RenderTarget{name, std::move(rt), nullptr, rect, 0, is_static, false});
}

void FacePlayer::CreateTex(const std::string& name, int size, bool is_static) {
  RenderTarget t;
  t.name = name;
  // size stays 0 on purpose of the rule in RenderFrame: a positive size without a render texture
  // would make it create one beside this texture.
  t.tex = std::make_shared<engine::Texture2D>(size, size, engine::TextureFormat::RGB24, true);
  t.tex->SetName("face_" + name + "_" + std::to_string(size));
  t.is_static = is_static;
  t.auto_release = true;
  AddTarget(std::move(t));
}

void FacePlayer::CreateRT(const std::string& name, int size, bool is_static) {
  RenderTarget t;
  t.name = name;
  t.rt = std::make_shared<engine::RenderTexture>(size, size, 0);
  t.rt->SetUseMipMap(true);
  t.rt->SetAutoGenerateMips(true);
  t.rt->SetAnisoLevel(4);
  t.rt->SetName("face_" + name + "_" + std::to_string(size));
  t.size = size;
  t.is_static = is_static;
  t.auto_release = true;
  AddTarget(std::move(t));
}

// The pointer leads into the target vector, so adding or removing targets can invalidate it.
RenderTarget* FacePlayer::GetRenderTarget(const std::string& name) {
  for (RenderTarget& t : render_targets_)
    if (t.name == name) return &t;
  return nullptr;
}

namespace {
void ReleaseOwned(RenderTarget& t) {
  if (!t.auto_release || !t.rt) return;
  // The texture must not remain the active drawing target once it is released.
  if (engine::RenderTexture::active() == t.rt) engine::RenderTexture::SetActive(nullptr);
  t.rt->Release();
}
}  // namespace

void FacePlayer::RemoveRenderTarget(const std::string& name) {
  for (auto it = render_targets_.begin(); it != render_targets_.end(); ++it)
    if (it->name == name) {
      // Released before the erase, which destroys the entry and its reference.
      ReleaseOwned(*it);
      render_targets_.erase(it);
      return;
    }
}

void FacePlayer::RemoveAllRenderTarget() {
  for (RenderTarget& t : render_targets_) ReleaseOwned(t);
  render_targets_.clear();
}

// Reads face_ unchecked; Render(target) tests it first. If the first "idle" has no frames the
// answer is null, and no later one is tried.
const FaceFrame* FacePlayer::DefaultFrame() const {
  for (const auto& a : face_->anims)
    if (a && a->name == "idle") return a->frames.empty() ? nullptr : &a->frames.front();
  return nullptr;
}

void FacePlayer::Render(bool update_static) {
  // By index: a target list changed by a draw (none does today) cannot invalidate the loop.
  for (size_t i = 0; i < render_targets_.size(); ++i)
    if (!render_targets_[i].is_static || update_static) Render(render_targets_[i]);
}

void FacePlayer::Render(RenderTarget& target) {
  if (!face_) return;
  // Before the first composition a non-static target shows the default frame too.
  const FaceFrame* frame = !target.is_static && frame_ ? frame_.get() : DefaultFrame();
  if (frame) RenderFrame(target, *frame);
}

// A target may hold both kinds of texture, and each is then drawn. DrawParts reads face_
// unchecked, so a face must be set.
void FacePlayer::RenderFrame(RenderTarget& target, const FaceFrame& frame) {
  if (target.size > 0 && !target.rt) {
    target.rt = std::make_shared<engine::RenderTexture>(target.size, target.size, 0);
    target.rt->SetUseMipMap(true);
    target.rt->SetAutoGenerateMips(true);
  }
  if (target.rt) RenderFrame(target.rt, target.rect, frame);
  if (target.tex) RenderFrame(target.tex, target.rect, frame);
}

// Draws over what the texture holds, without clearing, so other blocks of a shared texture
// survive. It leaves rt active on return.
void FacePlayer::RenderFrame(const std::shared_ptr<engine::RenderTexture>& rt, const engine::Rect& r,
                             const FaceFrame& frame) {
  if (!rt) return;
  const bool srgb = GL::sRGBWrite();
  if (srgb != rt->sRGB()) GL::SetSRGBWrite(rt->sRGB());
  engine::RenderTexture::SetActive(rt);
  // Maps face space, -1 to 1, to 0 to 1 with y flipped, then into the rectangle; the right-hand
  // factor acts first. For the rectangle (0.5, 0, 0.5, 0.5), the point (-1, -1) becomes (0, 1) and
  // then (0.5, 0.5).
  const Matrix4x4 face_to_unit =
      Matrix4x4::TRS(Vector3(0.5f, 0.5f, 0), Quaternion::identity, Vector3(0.5f, -0.5f, 1));
  const Matrix4x4 unit_to_rect =
      Matrix4x4::TRS(Vector3(r.x, r.y, 0), Quaternion::identity, Vector3(r.width, r.height, 1));
  const Matrix4x4 base = unit_to_rect * face_to_unit;
  if (base_mat_) DrawWith(*base_mat_, base);
  try {
    DrawParts(base, frame);
  } catch (...) {
    GL::SetSRGBWrite(srgb);
    throw;
  }
  // Restored so that later drawing into other targets is not converted by this one's flag.
  GL::SetSRGBWrite(srgb);
}

// Goes by part index, so later parts cover earlier ones.
void FacePlayer::DrawParts(const Matrix4x4& base, const FaceFrame& frame) {
  const auto& parts = face_->parts;
  for (size_t i = 0; i < parts.size(); ++i) {
    const FacePart& part = parts[i];
    // A part with a parent gets no quad of its own; the parent's loop over its children feeds it
    // into the parent's material.
    if (!part.parent_name.empty()) continue;
    const FaceConfig* config = At(configs_, int(i));
    if (!config)
      throw std::runtime_error("FacePlayer: no config for part " + std::to_string(i) + " (" + part.name +
                               ")");
    const FaceSprite* s = At(frame.sprites, int(i));
    if (!s)
      throw std::runtime_error("FacePlayer: the frame has no sprite for part " + std::to_string(i) + " (" +
                               part.name + ")");
    const FacePartMat* sheet = At(part.mats, s->z);
    const std::shared_ptr<engine::Material>* mat_slot = At(config->mats, s->z);
    engine::Material* mat = mat_slot ? mat_slot->get() : nullptr;
    // A negative cell hides the part, and with it its children. This test precedes the sheet
    // check, so a hidden part needs no sheet.
    if (s->x < 0 || s->y < 0 || !mat) continue;
    if (!sheet)
      throw std::runtime_error("FacePlayer: part " + std::to_string(i) + " (" + part.name +
                               ") has no sheet " + std::to_string(s->z));
    // Positions and angles of part, config and sprite add up, while sizes multiply: widths 0.5, 1
    // and 0.5 give 0.25.
    Vector2 pos(part.rect.x + config->rect.x + s->rect.x, part.rect.y + config->rect.y + s->rect.y);
    const Vector2 size(part.rect.width * config->rect.width * s->rect.width,
                       part.rect.height * config->rect.height * s->rect.height);
    float rot = part.rot + config->rot + s->rot;
    const float xc = float(sheet->x_count), yc = float(sheet->y_count);
    // Two equal flags cancel out. With 4 columns and x = 1, the plain cell has scale 0.25 and
    // offset 0.25, running from 0.25 to 0.5; the mirrored one has -0.25 and 0.5, running from 0.5
    // to 0.25. Position and angle are negated as well, reflecting the part across x = 0.
    if (s->mirror == part.mirror) {
      mat->SetTextureScale("_MainTex", Vector2(1 / xc, 1 / yc));
      mat->SetTextureOffset("_MainTex", Vector2(float(s->x) / xc, float(s->y) / yc));
    } else {
      mat->SetTextureScale("_MainTex", Vector2(-1 / xc, 1 / yc));
      mat->SetTextureOffset("_MainTex", Vector2(float(s->x + 1) / xc, float(s->y) / yc));
      pos.x = -pos.x;
      rot = -rot;
    }
    const Matrix4x4 p = Place(pos, rot, size);
    mat->SetColor("_Color", config->color);
    if (part.type == FacePartType::eye) mat->SetColor("_Color2", config->color2);
    for (int c : part.children) {
      const FacePart* child = At(parts, c);
      const FaceConfig* cc = At(configs_, c);
      const FaceSprite* cs = At(frame.sprites, c);
      if (!child) continue;
      if (!cc)
        throw std::runtime_error("FacePlayer: no config for part " + std::to_string(c) + " (" + child->name +
                                 ")");
      if (!cs)
        throw std::runtime_error("FacePlayer: the frame has no sprite for part " + std::to_string(c) + " (" +
                                 child->name + ")");
      const std::shared_ptr<engine::Material>* cm = At(cc->mats, cs->z);
      if (!cm || !*cm) continue;
      if (child->type == FacePartType::eyeball) {
        const Vector3& off = eye_ball_offset_;
        // The place inside the eye scales with the eye's size and moves with it. The offset's z is
        // a strength for x and y: (0.2, 0.1, 0.5) shifts by (0.1, 0.05).
        const Vector2 cpos((child->rect.x + cc->rect.x + cs->rect.x) * size.x + pos.x + off.x * off.z,
                           (child->rect.y + cc->rect.y + cs->rect.y) * size.y + pos.y + off.z * off.y);
        // The eye's size is left out, so the ball keeps its own size when the eye's cell changes.
        const Vector2 csize(child->rect.width * cc->rect.width * cs->rect.width * base_eyeball_scale,
                            child->rect.height * cc->rect.height * cs->rect.height * base_eyeball_scale);
        const Matrix4x4 e = Place(cpos, 0, Vector2(csize.x, -csize.y));
        mat->SetTexture("_BallTex", (*cm)->mainTexture());
        // Takes a point of the eye's quad to face space, then into the ball's quad. With both
        // centred and unturned, eye size 0.4 and ball size 0.2, the eye's edge x = 1 becomes 2,
        // outside the ball's -1 to 1.
        mat->SetMatrix("_EyeMat", e.inverse() * p);
        mat->SetColor("_Color3", cc->color);
        mat->SetColor("_Color4", cc->color2);
      } else if (child->type == FacePartType::eyeball_light) {
        mat->SetTexture("_BallMaskTex", (*cm)->mainTexture());
      }
    }
    // Comes after the children, whose textures, colours and matrix were written into this same
    // material.
    DrawWith(*mat, base * p);
  }
}

void FacePlayer::RenderFrame(const std::shared_ptr<engine::Texture2D>& tex, const engine::Rect& r,
                             const FaceFrame& frame) {
  if (!tex || tex->width() <= 0 || tex->height() <= 0) return;
  // Saved before anything is drawn, because the other overload leaves its own target active.
  const auto previous = engine::RenderTexture::active();
  auto tmp = engine::RenderTexture::GetTemporary(tex->width(), tex->height(), 0);
  // A pooled target keeps its old pixels; they would be read back where the frame draws nothing.
  engine::RenderTexture::SetActive(tmp);
  GL::Clear(false, true, engine::Color(0, 0, 0, 0));
  auto done = [&] {
    engine::RenderTexture::SetActive(previous);
    engine::RenderTexture::ReleaseTemporary(tmp);
  };
  try {
    RenderFrame(tmp, r, frame);
  } catch (...) {
    done();
    throw;
  }
  const float w = float(tex->width()), h = float(tex->height());
  // Rounds outwards so that partly covered pixels are included: with width 10, x 0.25 and width
  // 0.5, the edges 2.5 and 7.5 become 2 and 8, six pixels.
  const int x0 = int(std::floor(r.x * w)), y0 = int(std::floor(r.y * h));
  const int x1 = int(std::ceil((r.x + r.width) * w)), y1 = int(std::ceil((r.y + r.height) * h));
  engine::RenderTexture::SetActive(tmp);
  tex->ReadPixels(engine::Rect(float(x0), float(y0), float(x1 - x0), float(y1 - y0)), x0, y0);
  tex->Apply();
  done();
}

// Redraws the frame already composed, without stepping any layer; static targets keep the offset
// they were last drawn with.
void FacePlayer::SetEyeBallOffset(const Vector3& v) {
  eye_ball_offset_ = v;
  Render(false);
}

}  // namespace GameUnit::Face
