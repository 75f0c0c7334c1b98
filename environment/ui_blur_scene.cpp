/*
 * Captures one blurred, quarter-size picture of a camera and hands it to the raw image on the same
 * object. Enabling registers a post-render callback; the first call for the chosen camera with a
 * texture to read shrinks that picture into rt_, blurs it through a temporary texture and back,
 * and ends the listening. The captured texture survives disabling and is released by the next
 * capture or on destruction.
 */
#include "environment/ui_blur_scene.h"

#include "assets/shader_mgr.h"
#include "engine/core/game_object.h"
#include "engine/gui/raw_image.h"
#include "engine/render/graphics.h"
#include "environment/post_process_base.h"

using engine::RenderTexture;

UIBlurScene::~UIBlurScene() { StopListening(); }

engine::Vector4 UIBlurScene::GetNormDistParam(float radius) {
  return GameEnvironment::PostProcessBase::GetNormDistParam(radius);
}

double UIBlurScene::NormDist(double a) { return GameEnvironment::PostProcessBase::NormDist(a); }

void UIBlurScene::StopListening() {
  // A token of -1 means nothing is registered, which makes repeated calls harmless.
  if (post_render_token_ >= 0) engine::Camera::onPostRender.Remove(post_render_token_);
  post_render_token_ = -1;
}

void UIBlurScene::OnEnable() {
  if (engine::Camera* main = engine::Camera::main()) main->SetForceIntoRenderTexture(true);
  // Enabling twice without this would overwrite the token and leave the earlier callback
  // registered.
  StopListening();
  engine::Ref<UIBlurScene> self(this);
  post_render_token_ = engine::Camera::onPostRender.Add([self](engine::Camera* cam) {
    if (UIBlurScene* b = self.Get()) b->OnCameraPostRender(cam);
  });
}

void UIBlurScene::OnDisable() { StopListening(); }

void UIBlurScene::OnDestroy() {
  StopListening();
  if (rt_) rt_->Release();
  rt_ = nullptr;
}

void UIBlurScene::DownSample(const std::shared_ptr<RenderTexture>& cur_rt, const std::shared_ptr<RenderTexture>& new_rt,
                             int rate) {
  // At rate 4, widths 1920 and 1922 both shrink to 480, giving x = 1 and about 0.999: the ratio
  // makes up for the columns lost to integer division.
  const float x = float(rate) * float(new_rt->width()) / float(cur_rt->width());
  const float y = float(rate) * float(new_rt->height()) / float(cur_rt->height());
  cur_mat->SetVector("_uv_param", engine::Vector4(x, y, x / float(cur_rt->width()), y / float(cur_rt->height())));
  cur_rt->SetFilterMode(engine::FilterMode::Bilinear);
  engine::Graphics::Blit(cur_rt, new_rt, cur_mat, 2);
}

void UIBlurScene::OnCameraPostRender(engine::Camera* cam) {
  if (!cam || cam != render_cam.Get()) return;
  std::shared_ptr<RenderTexture> source = cam->activeTexture();
  // A camera drawing straight to the screen has no picture to read yet: wait for one that has.
  if (!source) return;
  const int w = cam->pixelWidth() / 4, h = cam->pixelHeight() / 4;
  // A picture under 4 pixels on a side would need an empty texture, so listening simply goes on.
  if (w < 1 || h < 1) return;
  // The previous capture's material goes with it.
  cur_mat = std::make_shared<engine::Material>(ShaderMgr::FindShader("Game/Post process"));
  if (rt_) rt_->Release();
  rt_ = std::make_shared<RenderTexture>(w, h, 0);
  std::shared_ptr<RenderTexture> t = RenderTexture::GetTemporary(w, h, 0);
  DownSample(source, rt_, 4);
  // The radius follows the small picture's height: 1080 pixels become h = 270 and a radius of 8.1.
  const engine::Vector4 p = GetNormDistParam(float(h) * 0.03f);
  cur_mat->SetVector("_norm_dist_param",
                     engine::Vector4(p.x / float(rt_->width()), p.y / float(rt_->width()), p.z, p.w));
  rt_->SetFilterMode(engine::FilterMode::Bilinear);
  // The blur goes from rt_ to the temporary and back, since a pass should not read the texture it
  // writes.
  engine::Graphics::Blit(rt_, t, cur_mat, 4);
  cur_mat->SetVector("_norm_dist_param",
                     engine::Vector4(p.x / float(t->height()), p.y / float(t->height()), p.z, p.w));
  t->SetFilterMode(engine::FilterMode::Bilinear);
  engine::Graphics::Blit(t, rt_, cur_mat, 7);
  RenderTexture::ReleaseTemporary(t);
  StopListening();
  if (engine::Camera* main = engine::Camera::main()) main->SetForceIntoRenderTexture(false);
  if (auto* image = gameObject()->GetComponent<engine::RawImage>()) {
    image->SetTexture(rt_);
    image->SetColor(color);
  }
}
