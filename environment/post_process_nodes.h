#pragma once
// The eight effect nodes of the post-processing chain, in chain order. Radii and sizes of the blur
// effects are fractions of the image height (a radius r is r × height pixels). Every blur works on a
// level small enough that its radius is at most kMaxRadius (5.5) pixels: a larger radius is first reduced
// by down-sampling (4× while half the pixel radius is still above 5.5, else 2×). Working textures are
// pooled temporaries returned within the run; only the LUT bake target stays.
//
//   bloom           layers matched by position and summed by weight (the common rule); layers of
//                   brightness 0 dropped; sorted by radius they share their down-sampling levels, each
//                   blurred, thresholded and blended up into the next smaller one, then onto the picture
//   blur            Gaussian of the blended radius
//   direction blur  two passes along the blended screen direction
//   under water     at a blended weight of 1 or more the blended distortion (pass 0), below it a fade
//                   of weight × 0.05 (pass 1) with shader "Game/Post process/water"
//   depth of field  blurred copy composited over the sharp one by depth; the radius blends as w³ × r
//   colour          value and saturation, the sums weighted again by the summed weight (capped at 1)
//   LUT             the first setting with a texture and a positive weight, baked once per step
//   wave            a ring that runs for the blended wave time and restarts after 1 s more, with
//                   shader "Game/Post process/wave"
#include <memory>
#include <vector>

#include "engine/render/texture_2d.h"
#include "environment/post_process_base.h"

namespace GameEnvironment {

using PostProcessSettings = std::vector<const PostProcessSetting*>;

class PostProcessBloom : public PostProcessBase {
 public:
  struct RTLayer {
    float rate = 0;  // down-sampling factor from the previous level
    int width = 0, height = 0;
    std::shared_ptr<engine::RenderTexture> rt;
    RTLayer() = default;
    RTLayer(int w, int h, float r, std::shared_ptr<engine::RenderTexture> t)
        : rate(r), width(w), height(h), rt(std::move(t)) {}
    // The next level: each side the previous one's divided by `rate`, rounded up, with a new temporary.
    RTLayer(const RTLayer& pre_layer, float rate);
  };
  struct BloomInfo {
    BloomSetting* set = nullptr;  // none for the first level
    float rate = 0;
  };

  bool NeedPingPong() const override { return false; }
  void UpdateSetting(const PostProcessSettings& setting_list, const std::vector<float>& weight_list) override;
  void OnRenderImage(const std::shared_ptr<engine::RenderTexture>& source,
                     const std::shared_ptr<engine::RenderTexture>& destination) override;

  using PostProcessBase::DownSample;
  void DownSample(const RTLayer& pre_layer, const RTLayer& layer, bool to_linear_color);
  void SetBloom(const RTLayer& layer, BloomSetting& bloom, float radius);
  void Blend(const std::shared_ptr<engine::RenderTexture>& src, const std::shared_ptr<engine::RenderTexture>& dst);

  const std::vector<BloomSetting>& bloomSettingList() const { return bloom_setting_list; }

 private:
  std::vector<BloomSetting> bloom_setting_list;
  std::vector<std::shared_ptr<engine::RenderTexture>> rt_tex_list;
  std::vector<BloomInfo> bloom_info_list;
};

class PostProcessBlur : public PostProcessBase {
 public:
  void UpdateSetting(const PostProcessSettings& setting_list, const std::vector<float>& weight_list) override;
  void OnRenderImage(const std::shared_ptr<engine::RenderTexture>& source,
                     const std::shared_ptr<engine::RenderTexture>& destination) override;
  float curBlurRadius() const { return cur_blur_radius; }

 private:
  float cur_blur_radius = 0;
};

class PostProcessDirectionBlur : public PostProcessBase {
 public:
  void UpdateSetting(const PostProcessSettings& setting_list, const std::vector<float>& weight_list) override;
  void OnRenderImage(const std::shared_ptr<engine::RenderTexture>& source,
                     const std::shared_ptr<engine::RenderTexture>& destination) override;
  const DirectionBlurSetting& directionBlurSetting() const { return direction_blur_setting; }

 private:
  DirectionBlurSetting direction_blur_setting;
};

class PostProcessUnderWater : public PostProcessBase {
 public:
  PostProcessUnderWater();
  void UpdateSetting(const PostProcessSettings& setting_list, const std::vector<float>& weight_list) override;
  void OnRenderImage(const std::shared_ptr<engine::RenderTexture>& source,
                     const std::shared_ptr<engine::RenderTexture>& destination) override;
  float curWaterDistortion() const { return cur_water_distortion; }
  float totalWeight() const { return total_weight; }

 private:
  float cur_water_distortion = 0;
  float total_weight = 0;
};

class PostProcessDOF : public PostProcessBase {
 public:
  static constexpr int kRadiusPow = 3;
  void UpdateSetting(const PostProcessSettings& setting_list, const std::vector<float>& weight_list) override;
  void OnRenderImage(const std::shared_ptr<engine::RenderTexture>& source,
                     const std::shared_ptr<engine::RenderTexture>& destination) override;
  void UpSampleDOF(const std::shared_ptr<engine::RenderTexture>& cur_rt,
                   const std::shared_ptr<engine::RenderTexture>& source,
                   const std::shared_ptr<engine::RenderTexture>& destination, int rate);
  const DOFSetting& curDofSetting() const { return cur_dof_setting; }

 private:
  DOFSetting cur_dof_setting;
};

class PostProcessColor : public PostProcessBase {
 public:
  void UpdateSetting(const PostProcessSettings& setting_list, const std::vector<float>& weight_list) override;
  void OnRenderImage(const std::shared_ptr<engine::RenderTexture>& source,
                     const std::shared_ptr<engine::RenderTexture>& destination) override;
  float curColorValue() const { return cur_color_value; }
  float curColorSaturation() const { return cur_color_saturation; }

 private:
  float cur_color_value = 1;
  float cur_color_saturation = 1;
};

class PostProcessLUT : public PostProcessBase {
 public:
  void UpdateSetting(const PostProcessSettings& setting_list, const std::vector<float>& weight_list) override;
  void OnRenderImage(const std::shared_ptr<engine::RenderTexture>& source,
                     const std::shared_ptr<engine::RenderTexture>& destination) override;
  const std::shared_ptr<engine::RenderTexture>& targetRenderTex() const { return target_render_tex; }
  float curLutWeight() const { return cur_lut_weight; }

 private:
  std::shared_ptr<engine::RenderTexture> target_render_tex;
  float cur_lut_weight = 0;
};

class PostProcessWave : public PostProcessBase {
 public:
  static constexpr float kLoopWaitTime = 1.0f;
  PostProcessWave();
  void Update(float delta_time) override;
  void UpdateSetting(const PostProcessSettings& setting_list, const std::vector<float>& weight_list) override;
  void OnRenderImage(const std::shared_ptr<engine::RenderTexture>& source,
                     const std::shared_ptr<engine::RenderTexture>& destination) override;
  float waveTime() const { return wave_time; }
  float passTime() const { return pass_time; }

 private:
  float wave_time = 0;
  float pass_time = 0;
};

}  // namespace GameEnvironment
