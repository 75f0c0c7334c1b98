#pragma once
// PostProcessPlayer: the first player of a manager. Before its camera culls it gathers the settings that
// carry post-processing with a positive weight, lets each of the eight nodes blend its parameters
// (bloom, blur, direction blur, under water, depth of field, colour, LUT, wave, always in this order),
// and asks the camera for a depth texture exactly while depth of field is on. After that camera rendered
// it runs the enabled nodes over the camera's texture in place: intermediate results live in pooled
// temporaries (returned within the run), the last node writes into the camera's texture. A single
// enabled node that needs ping-pong (all but bloom) writes into a temporary that is copied back.
// A camera that renders into no texture is switched to render into one while a node is enabled, and
// the chain starts the frame after; once none is, the player switches it back (a frame with nothing to
// process costs no pixel work). The chain itself is painted when the camera's picture is read (deferred
// on its texture, after the scene), so a frame nobody reads costs no more with post-processing than
// without. A node whose shader the game does not ship passes the picture through (Graphics::Blit says so
// once). Without weighted settings nothing runs and the nodes keep their last state.
#include <memory>
#include <vector>

#include "environment/environment_base_player.h"
#include "environment/post_process_base.h"

struct lua_State;

namespace GameEnvironment {

class PostProcessDOF;

class PostProcessPlayer : public EnvironmentBasePlayer {
 public:
  explicit PostProcessPlayer(GameEnvironmentMgr* mgr);
  ~PostProcessPlayer() override;

  void UpdateEnvironment(engine::Camera* cam) override;
  void Update(float delta_time) override;
  void DoDestroy() override;

  void OnPostRender(engine::Camera* cam);
  void OnRenderImage(const std::shared_ptr<engine::RenderTexture>& source,
                     const std::shared_ptr<engine::RenderTexture>& destination);

  // Reads a "PostProcessSetting" sub-table (environment_lua.cpp).
  static void SettingByLua(lua_State* L, int idx, PostProcessSetting& setting);

  const std::vector<std::unique_ptr<PostProcessBase>>& nodeList() const { return node_list; }
  template <class T>
  T* GetNode() const {
    for (const auto& n : node_list)
      if (auto* t = dynamic_cast<T*>(n.get())) return t;
    return nullptr;
  }
  int enableCount() const { return enable_count; }
  engine::Camera* currentCamera() const { return current_camera.Get(); }

 private:
  void InitNodes();
  void UpdateSettingList();
  void StopListening();
  // Undoes the switch into a texture this player made, if it made one.
  void ReleaseForcedCamera();

  std::vector<std::unique_ptr<PostProcessBase>> node_list;
  std::vector<const PostProcessSetting*> setting_list;
  std::vector<float> weight_list;
  PostProcessDOF* dof_node = nullptr;
  int enable_count = 0;
  engine::Ref<engine::Camera> current_camera;
  engine::Ref<engine::Camera> forced_camera;  // the camera this player switched into a texture
  int post_render_token_ = -1;
  // Cleared when the player goes: a handler still queued in a running notification sees it.
  std::shared_ptr<PostProcessPlayer*> self_;
};

}  // namespace GameEnvironment
