#pragma once
// UIBlurScene: an interface component that captures one blurred, quarter-size copy of a camera's picture
// as a window's background, shown by the raw image on its object tinted with `color`.
//
//   blur->SetRenderCam(cam);   // then enable the component: one capture per enabling
//
// Enabling makes the engine's main camera render into an intermediate texture and starts listening to
// post-render notifications. After `render_cam` rendered: `rt` becomes a new (width / 4) × (height / 4)
// texture without depth of its picture, blurred by a Gaussian of 3 % of that height (no further
// down-sampling), and the main camera's intermediate-texture option is switched off again. Without a
// render camera (or while it renders into no texture) nothing is captured and the main camera keeps
// rendering into an intermediate texture. Destroying the component frees `rt`. Global namespace.
#include <memory>

#include "engine/core/behaviour.h"
#include "engine/math/color.h"
#include "engine/math/vector4.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/render_texture.h"

class UIBlurScene : public engine::Behaviour {
 public:
  static constexpr float kStandardRadius = 3.0f;
  static constexpr float kMaxRadius = 5.5f;

  engine::Color color{1, 1, 1, 1};

  UIBlurScene() = default;
  UIBlurScene(const UIBlurScene& other) : engine::Behaviour(other), color(other.color) {}
  ~UIBlurScene() override;

  void SetRenderCam(engine::Camera* cam) { render_cam = cam; }
  engine::Camera* renderCam() const { return render_cam.Get(); }
  const std::shared_ptr<engine::RenderTexture>& rt() const { return rt_; }
  void SetRt(std::shared_ptr<engine::RenderTexture> t) { rt_ = std::move(t); }
  const std::shared_ptr<engine::Material>& curMat() const { return cur_mat; }

  void OnCameraPostRender(engine::Camera* cam);
  void DownSample(const std::shared_ptr<engine::RenderTexture>& cur_rt,
                  const std::shared_ptr<engine::RenderTexture>& new_rt, int rate);
  static engine::Vector4 GetNormDistParam(float radius);
  static double NormDist(double a);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void StopListening();

  std::shared_ptr<engine::RenderTexture> rt_;
  std::shared_ptr<engine::Material> cur_mat;
  engine::Ref<engine::Camera> render_cam;
  int post_render_token_ = -1;
};
