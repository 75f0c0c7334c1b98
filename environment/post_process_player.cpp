/*
 * Blends the weighted settings into the effect nodes and runs the enabled ones over the camera's
 * texture. UpdateEnvironment must come before the render it is meant for: it stores the camera and
 * the number of enabled nodes. The post-render callback checks both, then queues OnRenderImage on
 * the camera's texture. Callback and queued paint reach the player through a shared cell that is
 * nulled on teardown, so late calls do nothing.
 */
#include "environment/post_process_player.h"

#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "environment/game_environment_mgr.h"
#include "environment/post_process_nodes.h"

namespace GameEnvironment {

using engine::RenderTexture;

PostProcessPlayer::PostProcessPlayer(GameEnvironmentMgr* mgr)
    : EnvironmentBasePlayer(mgr), self_(std::make_shared<PostProcessPlayer*>(this)) {
  // After DoDestroy the cell still exists but holds null, so the handler tests the pointer as well
  // as the lock.
  std::weak_ptr<PostProcessPlayer*> weak = self_;
  post_render_token_ = engine::Camera::onPostRender.Add([weak](engine::Camera* cam) {
    if (auto cell = weak.lock())
      if (*cell) (*cell)->OnPostRender(cam);
  });
  InitNodes();
}

PostProcessPlayer::~PostProcessPlayer() {
  StopListening();
  ReleaseForcedCamera();
  *self_ = nullptr;
}

void PostProcessPlayer::StopListening() {
  // A token of -1 means not subscribed, which lets DoDestroy and the destructor both call this.
  if (post_render_token_ >= 0) engine::Camera::onPostRender.Remove(post_render_token_);
  post_render_token_ = -1;
}

void PostProcessPlayer::InitNodes() {
  node_list.push_back(std::make_unique<PostProcessBloom>());
  node_list.push_back(std::make_unique<PostProcessBlur>());
  node_list.push_back(std::make_unique<PostProcessDirectionBlur>());
  node_list.push_back(std::make_unique<PostProcessUnderWater>());
  auto dof = std::make_unique<PostProcessDOF>();
  // Taken before the move empties dof. node_list owns the node, so this pointer has to be cleared
  // along with the list.
  dof_node = dof.get();
  node_list.push_back(std::move(dof));
  node_list.push_back(std::make_unique<PostProcessColor>());
  node_list.push_back(std::make_unique<PostProcessLUT>());
  node_list.push_back(std::make_unique<PostProcessWave>());
}

void PostProcessPlayer::ReleaseForcedCamera() {
  if (engine::Camera* cam = forced_camera.Get()) cam->SetForceIntoRenderTexture(false);
  forced_camera = nullptr;
}

void PostProcessPlayer::DoDestroy() {
  StopListening();
  ReleaseForcedCamera();
  *self_ = nullptr;
  dof_node = nullptr;
  node_list.clear();
}

void PostProcessPlayer::Update(float delta_time) {
  for (auto& n : node_list) n->Update(delta_time);
}

// Fills two parallel lists: weight_list[i] belongs to setting_list[i]. The negated test also drops
// a NaN weight.
void PostProcessPlayer::UpdateSettingList() {
  setting_list.clear();
  weight_list.clear();
  for (const auto& set : envSettingList()) {
    if (!set->use_post_process_setting || !(set->weight > 0)) continue;
    setting_list.push_back(&set->post_process_setting);
    weight_list.push_back(set->weight);
  }
}

void PostProcessPlayer::UpdateEnvironment(engine::Camera* cam) {
  UpdateSettingList();
  enable_count = 0;
  if (!setting_list.empty()) {
    for (auto& n : node_list) {
      n->UpdateSetting(setting_list, weight_list);
      if (n->isEnabled()) ++enable_count;
    }
  }
  current_camera = cam;
  // Nothing to process (or another camera now): the texture the player asked for goes before this
  // frame renders.
  if (forced_camera && (enable_count == 0 || forced_camera.Get() != cam)) ReleaseForcedCamera();
  if (cam) {
    // Without settings the nodes were not updated and may still report enabled from an earlier
    // step, so the list is tested too.
    const bool depth = !setting_list.empty() && dof_node && dof_node->isEnabled();
    cam->SetDepthTextureMode(depth ? engine::DepthTextureDepth : engine::DepthTextureNone);
  }
  // The settings are only borrowed for this step.
  setting_list.clear();
}

void PostProcessPlayer::OnPostRender(engine::Camera* cam) {
  if (!cam || cam != current_camera.Get()) return;
  if (enable_count == 0) return;
  std::shared_ptr<RenderTexture> source = cam->activeTexture();
  if (!source) {
    // Recorded only if the flag was off before, so ReleaseForcedCamera does not undo a switch made
    // elsewhere.
    if (!cam->forceIntoRenderTexture()) forced_camera = cam;
    cam->SetForceIntoRenderTexture(true);
    return;
  }
  for (auto& n : node_list) n->SetCamera(cam);
  // Painted when the picture is read, as the scene it works on is: a frame nobody reads costs no pixel
  // work. It runs in its place among the texture's pending drawing (after the scene), with the nodes'
  // values as they are then: those of the frame, unless a later frame's set-up came first.
  std::weak_ptr<PostProcessPlayer*> weak = self_;
  std::weak_ptr<RenderTexture> weak_source = source;
  source->Defer([weak, weak_source](uint8_t*, int, int) {
    const auto cell = weak.lock();
    const std::shared_ptr<RenderTexture> src = weak_source.lock();
    if (cell && *cell && src) (*cell)->OnRenderImage(src, src);
  }, false);
}

void PostProcessPlayer::OnRenderImage(const std::shared_ptr<RenderTexture>& source,
                                      const std::shared_ptr<RenderTexture>& destination) {
  if (enable_count == 0) {
    if (source != destination) engine::Graphics::Blit(source, destination);
    return;
  }
  // cur is the latest picture, and i reaching enable_count marks the last enabled node. With
  // source and destination both T and three nodes on, the path is T to A, A to B, B to T, and each
  // temporary is released once read. One ping-pong node alone goes T to A, and the closing Blit
  // copies A to T.
  std::shared_ptr<RenderTexture> cur = source;
  int i = 0;
  for (auto& n : node_list) {
    if (!n->isEnabled()) continue;
    ++i;
    std::shared_ptr<RenderTexture> dst = destination;
    if (i != enable_count || (n->NeedPingPong() && cur == destination))
      dst = RenderTexture::GetTemporary(source->width(), source->height(), 0, source->format());
    n->OnRenderImage(cur, dst);
    if (cur != source) RenderTexture::ReleaseTemporary(cur);
    cur = dst;
  }
  if (cur != destination) {
    engine::Graphics::Blit(cur, destination);
    RenderTexture::ReleaseTemporary(cur);
  }
}

}  // namespace GameEnvironment
