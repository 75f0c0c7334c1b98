#pragma once
// PostProcessBase: one image effect of the post-processing chain (post_process_player.h). Before the
// camera culls, UpdateSetting blends the node's parameters from the post-processing settings that carry
// it (with their weights, index by index) and sets `enabled`; after the camera rendered, OnRenderImage
// draws source into destination with the shader "Game/Post process" (or the node's own shader).
//
// The common blend rule (nodes say where they differ): remaining starts at 1; each setting that carries
// the effect adds weight × value and takes its whole weight from remaining; the blend stops once
// remaining ≤ 0. The last weight is not cut, so the weights used may add up to more than 1.
//
// Shared sampling: DownSample (rate 2: pass 0, rate 4: pass 2) returns a new pooled temporary that the
// caller releases; UpSample draws with pass 0. GetNormDistParam(radius in pixels) gives the offsets (in
// pixels) and weights of two bilinear taps per side of a Gaussian with standard deviation radius / 3,
// each side's weights adding up to 0.5; the nodes divide the offsets by the size of the texture they blur.
#include <memory>
#include <vector>

#include "engine/math/vector4.h"
#include "engine/render/material.h"
#include "engine/render/render_texture.h"
#include "environment/environment_setting.h"

namespace engine {
class Camera;
}

namespace GameEnvironment {

class PostProcessBase {
 public:
  static constexpr float kStandardRadius = 3.0f;
  static constexpr float kMaxRadius = 5.5f;
  static constexpr const char* kShaderName = "Game/Post process";

  PostProcessBase();
  virtual ~PostProcessBase() = default;
  PostProcessBase(const PostProcessBase&) = delete;
  PostProcessBase& operator=(const PostProcessBase&) = delete;

  bool isEnabled() const { return enabled; }
  void SetIsEnabled(bool v) { enabled = v; }
  const std::shared_ptr<engine::Material>& curMat() const { return cur_mat; }

  virtual void Update(float delta_time) { (void)delta_time; }
  virtual void OnRenderImage(const std::shared_ptr<engine::RenderTexture>& source,
                             const std::shared_ptr<engine::RenderTexture>& destination) = 0;
  virtual void UpdateSetting(const std::vector<const PostProcessSetting*>& setting_list,
                             const std::vector<float>& weight_list) = 0;
  virtual bool NeedPingPong() const { return true; }

  std::shared_ptr<engine::RenderTexture> DownSample(const std::shared_ptr<engine::RenderTexture>& cur_rt, int rate);
  void UpSample(const std::shared_ptr<engine::RenderTexture>& cur_rt,
                const std::shared_ptr<engine::RenderTexture>& destination, int rate);
  static engine::Vector4 GetNormDistParam(float radius);
  static double NormDist(double a);

  // The camera whose picture the chain works on (for drawing to the screen); set by the player.
  void SetCamera(engine::Camera* cam) { camera_ = cam; }

 protected:
  // Draws src into dst (null: the screen buffer) with this node's material, bilinear.
  void Draw(const std::shared_ptr<engine::RenderTexture>& src, const std::shared_ptr<engine::RenderTexture>& dst,
            int pass);
  static void Release(const std::shared_ptr<engine::RenderTexture>& rt);
  // Down-samples source until `radius` (a fraction of the height) is at most kMaxRadius pixels: gives
  // the level (source itself when none was needed), the product of the factors and the pixel radius.
  std::shared_ptr<engine::RenderTexture> ReduceRadius(const std::shared_ptr<engine::RenderTexture>& source,
                                                      float radius, int* rate, float* pixel_radius);
  // "_uv_param" for drawing cur_rt, down-sampled by `rate`, into destination (null: the camera's part
  // of the screen).
  void SetUpSampleParam(const std::shared_ptr<engine::RenderTexture>& cur_rt,
                        const std::shared_ptr<engine::RenderTexture>& destination, int rate);
  // "_norm_dist_param" for a blur along a side of `size` pixels.
  void SetNormDistParam(const engine::Vector4& p, int size);
  // The common blend rule over the settings whose `flag` is set: add(setting, weight) for each.
  template <class F>
  static void CommonBlend(const std::vector<const PostProcessSetting*>& setting_list,
                          const std::vector<float>& weight_list, bool PostProcessSetting::*flag, F&& add) {
    float remaining = 1;
    for (size_t i = 0; i < setting_list.size() && i < weight_list.size(); ++i) {
      if (!(setting_list[i]->*flag)) continue;
      add(*setting_list[i], weight_list[i]);
      remaining -= weight_list[i];
      if (remaining <= 0) break;
    }
  }

  std::shared_ptr<engine::Material> cur_mat;
  bool enabled = false;
  engine::Camera* camera_ = nullptr;
};

}  // namespace GameEnvironment
