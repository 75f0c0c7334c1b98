/*
 * Loads a face description from its serialized form and answers lookups on it. Load fills parts
 * and anims in source order through nested DataAssetReaders, each carrying its own path for error
 * messages. It does not call Init, which sorts the animations, builds anim_map and links child
 * parts to their parents by index. GetAnim can be called before Init, as it builds the map itself
 * when that is empty. Parts are never reordered, because frames refer to them by index.
 */
#include "units/face_asset.h"

#include <algorithm>
#include <cmath>

#include "engine/content/asset_type_registry.h"
#include "units/data_asset_reader.h"

namespace GameUnit::Face {

void FaceSprite::CopyTo(FaceSprite& target) const {
  target.x = x;
  target.y = y;
  target.z = z;
  target.mirror = mirror;
  target.rect = rect;
  target.rot = rot;
}

void FaceFrame::CopyTo(FaceFrame& target) const {
  target.duration = duration;
  // Sprites already in the target survive the resize and keep their own eye_rect, which
  // FaceSprite::CopyTo leaves alone; added ones have the default.
  target.sprites.resize(sprites.size());
  for (size_t i = 0; i < sprites.size(); ++i) sprites[i].CopyTo(target.sprites[i]);
}

// A time on a boundary belongs to the earlier frame. With frames of 0.5 and 0.25, time 0.5 leaves
// 0 and gives the first; 0.6 leaves 0.1, then -0.15, and gives the second. Looping with duration
// 0.75, time 1.25 wraps to 0.5, the first again. The pointer is into frames, so changing that list
// can invalidate it.
const FaceFrame* FaceAnim::GetFrame(float time) const {
  if (frames.empty()) return nullptr;
  if (is_loop && duration > 0) time = std::fmod(time, duration);
  for (const FaceFrame& f : frames) {
    time -= f.duration;
    if (time <= 0) return &f;
  }
  return &frames.back();
}

bool FaceAsset::NameBefore(const std::string& a, const std::string& b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char la = lower(a[i]), lb = lower(b[i]);
    // Compared as unsigned so that bytes above 127 sort after ASCII even where char is signed.
    if (la != lb) return (unsigned char)la < (unsigned char)lb;
  }
  // Length is decided before case, so "Blink" goes before "blink2" although a lower-case letter
  // would win the tie-break below.
  if (a.size() != b.size()) return a.size() < b.size();
  // Equal but for case: at the first difference the lower-case letter goes first.
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] > b[i];
  return false;
}

void FaceAsset::BuildMap() {
  anim_map.clear();
  for (const auto& a : anims)
    if (a) anim_map[a->name] = a;
}

void FaceAsset::Init() {
  if (is_init) return;
  is_init = true;
  // Null entries go to the end. Two nulls compare as equal, which keeps the ordering valid for the
  // sort.
  std::stable_sort(anims.begin(), anims.end(), [](const auto& a, const auto& b) {
    return a && b ? NameBefore(a->name, b->name) : (a != nullptr && b == nullptr);
  });
  BuildMap();
  for (FacePart& p : parts) p.children.clear();
  // Links are stored as indices into parts, in ascending order. A parent_name that matches no part
  // adds no link, and one shared by several parts adds the child to each of them.
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].parent_name.empty()) continue;
    for (FacePart& p : parts)
      if (p.name == parts[i].parent_name) p.children.push_back(int(i));
  }
}

std::shared_ptr<FaceAnim> FaceAsset::GetAnim(const std::string& name) {
  // Before Init the map follows source order. Init's stable sort keeps animations of the same name
  // in that order, so the same one wins after it. Once Init has run the map is not rebuilt here,
  // so animations added later are not found.
  if (!is_init && anim_map.empty()) BuildMap();
  auto it = anim_map.find(name);
  return it == anim_map.end() ? nullptr : it->second;
}

namespace {

using engine::SerializedValue;

bool ReadSprite(const SerializedValue& v, const std::string& path, engine::AssetLoadContext& ctx,
                FaceSprite* s) {
  DataAssetReader r(v, path, ctx);
  return r.IsMap() && r.Int("x", &s->x) && r.Int("y", &s->y) && r.Int("z", &s->z) &&
         r.Bool("mirror", &s->mirror) && r.Rect("rect", &s->rect) && r.Float("rot", &s->rot) &&
         r.Rect("eye_rect", &s->eye_rect);
}

// Paths grow with each level, so a bad value is reported as, for example,
// "<asset>.anims[0].frames[2].sprites[1].x is not an integer".
bool ReadAnim(const SerializedValue& v, const std::string& path, engine::AssetLoadContext& ctx, FaceAnim* a) {
  DataAssetReader r(v, path, ctx);
  return r.IsMap() && r.String("name", &a->name) && r.Bool("is_loop", &a->is_loop) &&
         r.Float("duration", &a->duration) &&
         r.List("frames", [&](const SerializedValue& fv, const std::string& fp) {
           FaceFrame f;
           DataAssetReader fr(fv, fp, ctx);
           if (!fr.IsMap() || !fr.Float("duration", &f.duration)) return false;
           if (!fr.List("sprites", [&](const SerializedValue& sv, const std::string& sp) {
                 f.sprites.emplace_back();
                 return ReadSprite(sv, sp, ctx, &f.sprites.back());
               }))
             return false;
           a->frames.push_back(std::move(f));
           return true;
         });
}

bool ReadPart(const SerializedValue& v, const std::string& path, engine::AssetLoadContext& ctx, FacePart* p) {
  DataAssetReader r(v, path, ctx);
  int type = 0;
  const bool ok = r.IsMap() && r.String("name", &p->name) &&
                  r.List("mats",
                         [&](const SerializedValue& mv, const std::string& mp) {
                           FacePartMat m;
                           DataAssetReader mr(mv, mp, ctx);
                           if (!mr.IsMap() || !mr.Asset("mat", &m.mat) || !mr.Int("x_count", &m.x_count) ||
                               !mr.Int("y_count", &m.y_count))
                             return false;
                           // Checked after both reads, so the defaults of 4 pass when the keys are
                           // left out, while an explicit 0 or negative count fails the whole
                           // asset. The message is set by hand because it covers two keys.
                           if (m.x_count <= 0 || m.y_count <= 0) {
                             ctx.error = mp + ": x_count and y_count must be above 0";
                             return false;
                           }
                           p->mats.push_back(std::move(m));
                           return true;
                         }) &&
                  r.Rect("rect", &p->rect) && r.Bool("mirror", &p->mirror) && r.Float("rot", &p->rot) &&
                  r.Bool("is_eye", &p->is_eye) && r.Bool("is_feature", &p->is_feature) &&
                  r.Rect("eye_rect", &p->eye_rect) && r.String("parent_name", &p->parent_name) &&
                  r.Enum("type", {"normal", "eye", "eyeball", "eyeball_light"}, &type);
  // Enum writes only 0 to 3 here, and type stays 0 otherwise, so the cast yields a declared value
  // even when reading failed.
  p->type = FacePartType(type);
  return ok;
}

std::shared_ptr<engine::Object> Load(engine::AssetLoadContext& ctx) {
  return LoadDataAsset<FaceAsset>(ctx, [&](FaceAsset* face, DataAssetReader& r) {
    return r.List("parts",
                  [&](const SerializedValue& v, const std::string& path) {
                    face->parts.emplace_back();
                    return ReadPart(v, path, ctx, &face->parts.back());
                  }) &&
           r.List("anims",
                  [&](const SerializedValue& v, const std::string& path) {
                    auto anim = std::make_shared<FaceAnim>();
                    if (!ReadAnim(v, path, ctx, anim.get())) return false;
                    face->anims.push_back(std::move(anim));
                    return true;
                  }) &&
           r.Asset("base_tex", &face->base_tex) && r.Rect("base_rect", &face->base_rect);
  });
}

}  // namespace

void FaceAsset::RegisterAssetType() {
  // The same Load serves the game and the build check, so a rule added to the readers above
  // applies to both.
  engine::AssetTypeRegistry::Register<FaceAsset>("FaceAsset", Load, DataAssetBuild(Load));
}

}  // namespace GameUnit::Face
