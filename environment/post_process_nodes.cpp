/*
 * Implements the single image effects of the post-processing chain. Each works in two steps:
 * UpdateSetting reduces the weighted settings to values kept in the node and decides whether it is
 * enabled, and OnRenderImage later sends those values to the material and draws. Where an effect
 * needs several draws, they pass through pooled temporaries that are taken and returned within the
 * same call. Bloom, blur and depth of field share the pixel-radius limit of the base class. The
 * wave also advances with time in Update, and the colour table is already baked in UpdateSetting.
 */
#include "environment/post_process_nodes.h"

#include <algorithm>
#include <cmath>

#include "assets/shader_mgr.h"
#include "engine/core/screen.h"
#include "engine/math/mathf.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/quaternion.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"

namespace GameEnvironment {

using engine::RenderTexture;
using engine::Vector4;
using RT = std::shared_ptr<RenderTexture>;

namespace {
// Blended values below this count as no effect and leave a node disabled.
constexpr float kTiny = 0.000001f;
}

// ---- bloom ----------------------------------------------------------------------------------------

PostProcessBloom::RTLayer::RTLayer(const RTLayer& pre_layer, float r)
    : rate(r),
      width(int(std::ceil(float(pre_layer.width) / r))),
      height(int(std::ceil(float(pre_layer.height) / r))),
      rt(RenderTexture::GetTemporary(width, height, 0)) {}

void PostProcessBloom::UpdateSetting(const PostProcessSettings& setting_list, const std::vector<float>& weight_list) {
  // The layers are reused from call to call, so the sums start over here, and the order left by
  // the sort in OnRenderImage does not matter.
  for (auto& b : bloom_setting_list) b.Clear();
  CommonBlend(setting_list, weight_list, &PostProcessSetting::use_bloom, [&](const PostProcessSetting& s, float w) {
    for (size_t j = 0; j < s.bloom_setting_list.size(); ++j) {
      // Layers are matched by index; a setting with more layers than are held so far adds cleared
      // ones, so their sums start from the same state.
      if (j >= bloom_setting_list.size()) {
        BloomSetting zero;
        zero.Clear();
        bloom_setting_list.push_back(zero);
      }
      BloomSetting& layer = bloom_setting_list[j];
      layer.bright += w * s.bloom_setting_list[j].bright;
      layer.radius += w * s.bloom_setting_list[j].radius;
      layer.threshold += w * s.bloom_setting_list[j].threshold;
    }
  });
  std::erase_if(bloom_setting_list, [](const BloomSetting& b) { return b.bright == 0; });
  enabled = !bloom_setting_list.empty();
}

void PostProcessBloom::DownSample(const RTLayer& pre, const RTLayer& layer, bool to_linear_color) {
  // Layer sizes are rounded up: 1001 at rate 4 gives 251 and x = 4 * 251 / 1001 = 1.003, so the
  // last column reaches slightly past the source. Rounding up also keeps a layer at one pixel or
  // more.
  const float x = layer.rate * float(layer.width) / float(pre.width);
  const float y = layer.rate * float(layer.height) / float(pre.height);
  cur_mat->SetVector("_uv_param", Vector4(x, y, x / float(pre.width), y / float(pre.height)));
  Draw(pre.rt, layer.rt, 2 * (layer.rate == 4 ? 1 : 0) + (to_linear_color ? 1 : 0));
}

void PostProcessBloom::SetBloom(const RTLayer& layer, BloomSetting& b, float r) {
  const Vector4 p = GetNormDistParam(r);
  SetNormDistParam(p, layer.width);
  RT t1 = RenderTexture::GetTemporary(layer.width, layer.height, 0);
  Draw(layer.rt, t1, 4);
  SetNormDistParam(p, layer.height);
  cur_mat->SetFloat("_bright", b.bright);
  // Threshold 0.2 gives scale 1.25 and offset -0.25, which take 0.2 to 0 and leave 1 at 1. The
  // blended threshold must stay below 1.
  const float s = 1 / (1 - b.threshold);
  cur_mat->SetFloat("_threshold_scale", s);
  cur_mat->SetFloat("_threshold_offset", -b.threshold * s);
  RT t2 = RenderTexture::GetTemporary(layer.width, layer.height, 0);
  Draw(t1, t2, 5);
  Release(t1);
  // The layer keeps this temporary until OnRenderImage has blended and released it.
  b.rt = t2;
}

void PostProcessBloom::Blend(const RT& src, const RT& dst) {
  if (dst) {
    // Recovers the power-of-two step between the levels. Rounded-up sizes make the quotient fall
    // short: 251 / 63 is 3, which goes up to 4, and the scale becomes 251 / 252 = 0.996.
    const int d = engine::Mathf::NextPowerOfTwo(dst->width() / src->width());
    cur_mat->SetVector("_uv_param", Vector4(float(dst->width()) / float(d * src->width()),
                                            float(dst->height()) / float(d * src->height()), 0, 0));
  } else {
    const engine::Rect r = camera_ ? camera_->rect() : engine::Rect(0, 0, 1, 1);
    cur_mat->SetVector("_uv_param", Vector4(r.width * float(engine::Screen::width()),
                                            r.height * float(engine::Screen::height()), 0, 0));
  }
  Draw(src, dst, 6);
}

void PostProcessBloom::OnRenderImage(const RT& source, const RT& destination) {
  rt_tex_list.clear();
  bloom_info_list.clear();
  const RTLayer l0(source->width(), source->height(), 0, source);
  RTLayer level(l0, 4);
  rt_tex_list.push_back(level.rt);
  // A placeholder without a layer, so that the first bloom layer has index 1; the blending below
  // stops there.
  bloom_info_list.push_back({nullptr, 4});
  DownSample(l0, level, true);
  // Ascending radii let one descent serve all layers, because each starts at the level where the
  // one before stopped. The sort must come before the pointers to the layers are stored.
  std::stable_sort(bloom_setting_list.begin(), bloom_setting_list.end(),
                   [](const BloomSetting& a, const BloomSetting& b) { return a.radius < b.radius; });
  for (BloomSetting& b : bloom_setting_list) {
    // With a level 270 pixels high a radius of 0.05 is 13.5 pixels; half of it exceeds 5.5, so the
    // next level is a quarter, 68 pixels high, where the radius is 3.4.
    float r = b.radius * float(level.height);
    while (r > kMaxRadius) {
      // The smallest level stops the descent (a radius larger than the picture).
      if (level.width <= 1 && level.height <= 1) break;
      RTLayer next(level, r * 0.5f > kMaxRadius ? 4.0f : 2.0f);
      rt_tex_list.push_back(next.rt);
      DownSample(level, next, false);
      level = next;
      r = b.radius * float(level.height);
    }
    SetBloom(level, b, r);
    bloom_info_list.push_back({&b, level.rate});
  }
  // Larger radii blend up into the next smaller one's texture.
  for (size_t i = bloom_info_list.size(); i-- > 2;) {
    BloomSetting* larger = bloom_info_list[i].set;
    BloomSetting* smaller = bloom_info_list[i - 1].set;
    // Going down the list, each texture already holds the larger ones when it is passed on: 3 into
    // 2, 2 into 1, and 1 into the destination at the end.
    Blend(larger->rt, smaller->rt);
    Release(larger->rt);
    larger->rt = nullptr;
  }
  // This copy must precede the last blend, or it would cover the bloom; when source and
  // destination are the same, the picture is already there.
  if (source != destination) engine::Graphics::Blit(source, destination);
  if (bloom_info_list.size() > 1) {
    BloomSetting* smallest = bloom_info_list[1].set;
    Blend(smallest->rt, destination);
    Release(smallest->rt);
    smallest->rt = nullptr;
  }
  // The levels are kept until here because later layers may blur from the same ones.
  for (const auto& t : rt_tex_list) Release(t);
  rt_tex_list.clear();
  bloom_info_list.clear();
}

// ---- blur -----------------------------------------------------------------------------------------

void PostProcessBlur::UpdateSetting(const PostProcessSettings& setting_list, const std::vector<float>& weight_list) {
  cur_blur_radius = 0;
  CommonBlend(setting_list, weight_list, &PostProcessSetting::use_blur,
              [&](const PostProcessSetting& s, float w) { cur_blur_radius += w * s.blur_radius; });
  enabled = cur_blur_radius >= kTiny;
}

void PostProcessBlur::OnRenderImage(const RT& source, const RT& destination) {
  int rate = 1;
  float pixel_radius = 0;
  RT cur = ReduceRadius(source, cur_blur_radius, &rate, &pixel_radius);
  const Vector4 p = GetNormDistParam(pixel_radius);
  SetNormDistParam(p, cur->width());
  RT t = RenderTexture::GetTemporary(cur->width(), cur->height(), 0, cur->format());
  Draw(cur, t, 4);
  SetNormDistParam(p, t->height());
  // The second draw goes back into cur. When no down-sampling was needed that is the source
  // itself, so its content is overwritten.
  Draw(t, cur, 7);
  Release(t);
  UpSample(cur, destination, rate);
  if (cur != source) Release(cur);
}

// ---- direction blur -------------------------------------------------------------------------------

void PostProcessDirectionBlur::UpdateSetting(const PostProcessSettings& setting_list,
                                             const std::vector<float>& weight_list) {
  engine::Vector3 dir(0, 0, 0);
  CommonBlend(setting_list, weight_list, &PostProcessSetting::use_direction_blur,
              [&](const PostProcessSetting& s, float w) { dir += s.direction_blur_setting.dir * w; });
  direction_blur_setting.dir = dir;
  // Opposite directions of equal weight cancel out and switch the effect off.
  enabled = dir.magnitude() >= kTiny;
}

void PostProcessDirectionBlur::OnRenderImage(const RT& source, const RT& destination) {
  const engine::Vector3& d = direction_blur_setting.dir;
  const Vector4 v(d.x * 0.1f, d.y * 0.1f, d.z * 0.2f, 0);
  RT t = RenderTexture::GetTemporary(source->width(), source->height(), 0, source->format());
  cur_mat->SetVector("_uv_param", v);
  Draw(source, t, 8);
  // The second draw repeats the blur on the first result with a fifth of the reach: dir.x = 1
  // gives 0.1 and then 0.02.
  cur_mat->SetVector("_uv_param", Vector4(v.x / 5, v.y / 5, v.z / 5, v.w / 5));
  Draw(t, destination, 8);
  Release(t);
}

// ---- under water ----------------------------------------------------------------------------------

PostProcessUnderWater::PostProcessUnderWater() {
  cur_mat = std::make_shared<engine::Material>(ShaderMgr::FindShader("Game/Post process/water"));
}

void PostProcessUnderWater::UpdateSetting(const PostProcessSettings& setting_list,
                                          const std::vector<float>& weight_list) {
  cur_water_distortion = 0;
  total_weight = 0;
  for (size_t i = 0; i < setting_list.size() && i < weight_list.size(); ++i) {
    if (!setting_list[i]->use_under_water) continue;
    cur_water_distortion += weight_list[i] * setting_list[i]->under_water_distortion;
    total_weight += weight_list[i];
    // Unlike in the common blend the sum is kept, because OnRenderImage picks its pass by it.
    if (total_weight >= 1) break;
  }
  enabled = total_weight >= kTiny;
}

void PostProcessUnderWater::OnRenderImage(const RT& source, const RT& destination) {
  if (total_weight >= 1) {
    cur_mat->SetFloat("_Distortion", cur_water_distortion);
    Draw(source, destination, 0);
  } else {
    // Below full weight the strength follows the weight, not the blended distortion: 0.5 gives
    // 0.025.
    cur_mat->SetFloat("_Distortion", total_weight * 0.05f);
    Draw(source, destination, 1);
  }
}

// ---- depth of field -------------------------------------------------------------------------------

void PostProcessDOF::UpdateSetting(const PostProcessSettings& setting_list, const std::vector<float>& weight_list) {
  cur_dof_setting = DOFSetting{0, 0, 0, 0};
  CommonBlend(setting_list, weight_list, &PostProcessSetting::use_dof, [&](const PostProcessSetting& s, float w) {
    const DOFSetting& d = s.dof_setting;
    cur_dof_setting.dist += w * d.dist;
    cur_dof_setting.start_range += w * d.start_range;
    cur_dof_setting.blend_range += w * d.blend_range;
    // The weight is applied to the cube root of the radius, inside the outer power, so radii do
    // not add up like the other fields.
    cur_dof_setting.radius += std::pow(w * std::pow(d.radius, 0.33333334f), float(kRadiusPow));
  });
  enabled = cur_dof_setting.radius >= kTiny;
}

void PostProcessDOF::OnRenderImage(const RT& source, const RT& destination) {
  int rate = 1;
  float pixel_radius = 0;
  RT cur = ReduceRadius(source, cur_dof_setting.radius, &rate, &pixel_radius);
  const Vector4 p = GetNormDistParam(pixel_radius);
  SetNormDistParam(p, cur->width());
  RT t1 = RenderTexture::GetTemporary(cur->width(), cur->height(), 0, cur->format());
  Draw(cur, t1, 4);
  if (cur != source) Release(cur);
  SetNormDistParam(p, t1->height());
  // A second temporary, unlike in the plain blur, because UpSampleDOF still needs the source
  // sharp.
  RT t2 = RenderTexture::GetTemporary(t1->width(), t1->height(), 0, t1->format());
  Draw(t1, t2, 7);
  Release(t1);
  UpSampleDOF(t2, source, destination, rate);
  Release(t2);
}

void PostProcessDOF::UpSampleDOF(const RT& cur_rt, const RT& source, const RT& destination, int rate) {
  SetUpSampleParam(cur_rt, destination, rate);
  cur_mat->SetTexture("_BaseTex", source);
  cur_mat->SetFloat("_dof_dist", cur_dof_setting.dist);
  cur_mat->SetFloat("_dof_start_range", cur_dof_setting.start_range);
  cur_mat->SetFloat("_dof_blend_range", cur_dof_setting.blend_range);
  Draw(cur_rt, destination, 10);
  // The sharp picture is only borrowed for this draw.
  cur_mat->SetTexture("_BaseTex", nullptr);
}

// ---- colour ---------------------------------------------------------------------------------------

void PostProcessColor::UpdateSetting(const PostProcessSettings& setting_list, const std::vector<float>& weight_list) {
  float s = 0, sat = 0, val = 0;
  for (size_t i = 0; i < setting_list.size() && i < weight_list.size(); ++i) {
    if (!setting_list[i]->use_color) continue;
    const float w = weight_list[i];
    s += w;
    sat += w * setting_list[i]->color_saturation;
    val += w * setting_list[i]->color_value;
    if (s >= 1) break;
  }
  // With no colour setting k is 0, both results are 1 and the node stays disabled.
  const float k = std::min(s, 1.0f);
  cur_color_value = 1 + (val - 1) * k;
  cur_color_saturation = 1 + (sat - 1) * k;
  enabled = std::fabs(cur_color_value - 1) > kTiny || std::fabs(cur_color_saturation - 1) > kTiny;
}

void PostProcessColor::OnRenderImage(const RT& source, const RT& destination) {
  cur_mat->SetFloat("_color_s", cur_color_saturation);
  cur_mat->SetFloat("_color_v", cur_color_value);
  Draw(source, destination, 11);
}

// ---- LUT ------------------------------------------------------------------------------------------

void PostProcessLUT::UpdateSetting(const PostProcessSettings& setting_list, const std::vector<float>& weight_list) {
  enabled = false;
  const PostProcessSetting* chosen = nullptr;
  for (size_t i = 0; i < setting_list.size() && i < weight_list.size(); ++i) {
    // One setting is chosen, not a blend: the first usable one in list order, with its weight left
    // here when the loop breaks.
    cur_lut_weight = weight_list[i];
    const PostProcessSetting* s = setting_list[i];
    if (s->use_lut && s->lut_setting.tex && weight_list[i] > 0) {
      chosen = s;
      break;
    }
  }
  if (!chosen) return;
  const LutSetting& lut = chosen->lut_setting;
  const float v = lut.color_v;
  // Turning about (1, 1, 1) shifts the hue and leaves greys in place; an offset_h of 0.25 is 90
  // degrees. The uniform scale v changes the brightness.
  cur_mat->SetMatrix("_color_matrix",
                     engine::Matrix4x4::TRS(engine::Vector3(0, 0, 0),
                                            engine::Quaternion::AngleAxis(lut.offset_h * 360, engine::Vector3(1, 1, 1)),
                                            engine::Vector3(v, v, v)));
  cur_mat->SetFloat("_hsv_offset_s", lut.color_s);
  if (!target_render_tex) {
    target_render_tex = std::make_shared<RenderTexture>(lut.tex->width(), lut.tex->height(), 0,
                                                        engine::RenderTextureFormat::ARGB32,
                                                        engine::RenderTextureReadWrite::sRGB);
    target_render_tex->SetFilterMode(engine::FilterMode::Bilinear);
    target_render_tex->SetWrapMode(engine::TextureWrapMode::Clamp);
  }
  // sRGB writing is global engine state, so the old value is put back after the bake.
  const bool srgb = engine::GL::sRGBWrite();
  engine::GL::SetSRGBWrite(true);
  engine::Graphics::Blit(lut.tex, target_render_tex, cur_mat, 13);
  engine::GL::SetSRGBWrite(srgb);
  enabled = true;
}

void PostProcessLUT::OnRenderImage(const RT& source, const RT& destination) {
  cur_mat->SetFloat("_lut_lerp_v", cur_lut_weight);
  cur_mat->SetTexture("_LUTTex", target_render_tex);
  Draw(source, destination, 12);
}

// ---- wave -----------------------------------------------------------------------------------------

PostProcessWave::PostProcessWave() {
  cur_mat = std::make_shared<engine::Material>(ShaderMgr::FindShader("Game/Post process/wave"));
}

void PostProcessWave::UpdateSetting(const PostProcessSettings& setting_list, const std::vector<float>& weight_list) {
  wave_time = 0;
  CommonBlend(setting_list, weight_list, &PostProcessSetting::use_wave,
              [&](const PostProcessSetting& s, float w) { wave_time += w * s.wave_time; });
  enabled = wave_time >= kTiny;
}

void PostProcessWave::Update(float delta_time) {
  // The clock stands still while the effect is off and goes on from there later.
  if (!enabled) return;
  pass_time += delta_time;
  if (pass_time > wave_time + kLoopWaitTime) pass_time = 0;
}

void PostProcessWave::OnRenderImage(const RT& source, const RT& destination) {
  // The two distances stay wave_time apart: with wave_time 2 they are 0.5 and -1.5 after 0.5
  // seconds, then 1.5 and -0.5 after 1.5.
  cur_mat->SetFloat("_StartDist", pass_time);
  cur_mat->SetFloat("_EndDist", pass_time - wave_time);
  Draw(source, destination, 0);
}

}  // namespace GameEnvironment
