/*
 * Holds the drawing steps the image effects share: shrinking a picture, describing a Gaussian blur
 * and stretching the result back. ReduceRadius calls DownSample until a blur fits the few samples
 * that GetNormDistParam describes, and SetUpSampleParam undoes the scale at the end. Parameters
 * travel through the node's own material, so each must be set before the Draw that uses it.
 */
#include "environment/post_process_base.h"

#include <cmath>

#include "assets/shader_mgr.h"
#include "engine/core/screen.h"
#include "engine/math/mathf.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"

namespace GameEnvironment {

using engine::RenderTexture;

PostProcessBase::PostProcessBase() : cur_mat(std::make_shared<engine::Material>(ShaderMgr::FindShader(kShaderName))) {}

void PostProcessBase::Draw(const std::shared_ptr<RenderTexture>& src, const std::shared_ptr<RenderTexture>& dst,
                           int pass) {
  src->SetFilterMode(engine::FilterMode::Bilinear);
  engine::Graphics::Blit(src, dst, cur_mat, pass);
}

void PostProcessBase::Release(const std::shared_ptr<RenderTexture>& rt) {
  if (rt) RenderTexture::ReleaseTemporary(rt);
}

std::shared_ptr<RenderTexture> PostProcessBase::DownSample(const std::shared_ptr<RenderTexture>& cur_rt, int rate) {
  const int w = cur_rt->width() / rate, h = cur_rt->height() / rate;
  auto dest = RenderTexture::GetTemporary(w, h, 0, cur_rt->format());
  // Sizes are cut to whole pixels: 1001 at rate 2 gives 500, so x = 2 * 500 / 1001 = 0.999 and the
  // leftover source column stays out.
  const float x = float(rate) * float(dest->width()) / float(cur_rt->width());
  const float y = float(rate) * float(dest->height()) / float(cur_rt->height());
  cur_mat->SetVector("_uv_param", engine::Vector4(x, y, x / float(cur_rt->width()), y / float(cur_rt->height())));
  Draw(cur_rt, dest, rate == 4 ? 2 : 0);
  return dest;
}

void PostProcessBase::SetUpSampleParam(const std::shared_ptr<RenderTexture>& cur_rt,
                                       const std::shared_ptr<RenderTexture>& destination, int rate) {
  float dw = 0, dh = 0;
  if (destination) {
    dw = float(destination->width());
    dh = float(destination->height());
  } else {
    const engine::Rect r = camera_ ? camera_->rect() : engine::Rect(0, 0, 1, 1);
    dw = r.width * float(engine::Screen::width());
    dh = r.height * float(engine::Screen::height());
  }
  // The inverse of the down-sampling scale: 500 pixels at rate 2 drawn to 1001 give 1001 / 1000 =
  // 1.001, so the picture is not stretched over the lost column.
  cur_mat->SetVector("_uv_param", engine::Vector4(dw / (float(rate) * float(cur_rt->width())),
                                                  dh / (float(rate) * float(cur_rt->height())), 0, 0));
}

void PostProcessBase::UpSample(const std::shared_ptr<RenderTexture>& cur_rt,
                               const std::shared_ptr<RenderTexture>& destination, int rate) {
  SetUpSampleParam(cur_rt, destination, rate);
  Draw(cur_rt, destination, 0);
}

std::shared_ptr<RenderTexture> PostProcessBase::ReduceRadius(const std::shared_ptr<RenderTexture>& source,
                                                             float radius, int* rate, float* pixel_radius) {
  *rate = 1;
  std::shared_ptr<RenderTexture> cur = source;
  while (float(cur->height()) * radius > kMaxRadius) {
    // At height 1080 a radius of 0.02 is 21.6 pixels; half is still above 5.5, so the factor is 4,
    // the height 270 and the radius 5.4, which ends the loop.
    const int factor = float(cur->height()) * radius * 0.5f > kMaxRadius ? 4 : 2;
    // A radius larger than the picture stops at the last level of at least one pixel.
    if (cur->width() / factor < 1 || cur->height() / factor < 1) break;
    auto next = DownSample(cur, factor);
    // Intermediate levels go back to the pool; the source belongs to the caller.
    if (cur != source) Release(cur);
    cur = next;
    *rate *= factor;
  }
  *pixel_radius = float(cur->height()) * radius;
  return cur;
}

void PostProcessBase::SetNormDistParam(const engine::Vector4& p, int size) {
  cur_mat->SetVector("_norm_dist_param", engine::Vector4(p.x / float(size), p.y / float(size), p.z, p.w));
}

double PostProcessBase::NormDist(double a) {
  // A polynomial approximation of the standard normal distribution function, worked out for |a|
  // and mirrored for negative a.
  const double t = 1.0 / (1.0 + 0.2316419 * std::fabs(a));
  const double p = t * (0.31938153 + t * (-0.356563782 + t * (1.781477937 + t * (-1.821255978 + t * 1.330274429))));
  const double phi = 1.0 - 0.3989422804014327 * std::exp(-a * a / 2.0) * p;
  return a >= 0 ? phi : 1.0 - phi;
}

engine::Vector4 PostProcessBase::GetNormDistParam(float radius) {
  // k is one pixel in standard deviations. w0 is half the centre pixel, w1 to w3 the next three,
  // and dividing by n makes up for the tail cut at 3.5 pixels. Radius 3 gives taps near 0.56 and
  // 2.09 pixels with weights of about 0.43 and 0.07.
  const double k = double(kStandardRadius / radius);
  const float p0 = float(NormDist(0)), p1 = float(NormDist(-0.5 * k)), p2 = float(NormDist(-1.5 * k)),
              p3 = float(NormDist(-2.5 * k)), p4 = float(NormDist(-3.5 * k));
  const float n = 1 - 2 * p4;
  const float w0 = (p0 - p1) / n, w1 = (p1 - p2) / n, w2 = (p2 - p3) / n, w3 = (p3 - p4) / n;
  return engine::Vector4(engine::Mathf::Clamp(w1 / (w0 + w1), 0.0f, 1.0f), engine::Mathf::Clamp(2 + w3 / (w2 + w3), 2.0f, 3.0f),
                         w0 + w1, w2 + w3);
}

}  // namespace GameEnvironment
