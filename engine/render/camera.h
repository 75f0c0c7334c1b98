// Camera: a view of the scene, its projection, its target and the conversions between world, viewport
// and screen points, plus the Render phase that runs every enabled camera each frame.
//
//   GameObject* go = GameObject::Create("Main Camera");
//   go->SetTag("MainCamera");
//   Camera* cam = go->AddComponent<Camera>();          // fov 60, near 0.3, far 1000, depth 0
//   Vector3 s = cam->WorldToScreenPoint(p);             // pixels, (0, 0) bottom-left; z = distance ahead
//   Ray r = cam->ScreenPointToRay(Vector3(960, 540, 0));
//
// Viewport points run 0..1 over the camera's rect, (0, 0) bottom-left; screen points are pixels of the
// target (the render texture, else the screen). The z of a converted point is its distance in front of
// the camera along its forward axis. aspect follows the pixel rect unless set (ResetAspect undoes it);
// projectionMatrix likewise (ResetProjectionMatrix).
//
// Camera::main is the first enabled camera whose object is tagged "MainCamera", looked up on each call.
//
// The Render phase (frame loop step "Render"): each enabled camera on an active object, by depth (then
// by the order they were enabled; a camera switched off or destroyed by an earlier camera's callbacks is
// skipped), runs
//   1. pre-cull: Camera::onPreCull handlers, then OnPreCull of RenderCallbacks on the camera's object;
//   2. will-render: OnWillRenderObject of RenderCallbacks on the objects of enabled renderers whose
//      layer the culling mask holds;
//   3. pre-render: Camera::onPreRender handlers, then OnPreRender on the camera's object;
//   4. the clear of its target by clearFlags (within the pixel rect): targetTexture, else the
//      intermediate texture when forceIntoRenderTexture was set before this frame, else the screen
//      buffer; a depth texture "_CameraDepthTexture" is set as a global when depthTextureMode asks;
//   5. its draw list (draw_list.h: the scene's renderers and the canvases it shows) and its command
//      buffers, event by event in CameraEvent order: opaque queues after the buffers up to
//      BeforeForwardOpaque, transparent ones after those up to BeforeForwardAlpha;
//   6. post-render: Camera::onPostRender handlers, then OnPostRender on the camera's object;
//   7. an intermediate texture is then copied to the screen buffer, also when the screen is next read:
//      the camera renders its next frame into a second intermediate while a copy still waits on the
//      first, so that what waits is never changed under it.
// The clear and the draw list are drawn into the target when its pixels are next read (a frame nobody
// reads costs no pixel work); command buffers and callbacks that draw read them first, so the order
// holds. After every camera, RenderAll records what draws over the screen (overlay canvases); in a frame
// where no camera drew on the screen they stand over transparent black.
// Camera::current is the camera being rendered.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/math/color.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/ray.h"
#include "engine/math/rect.h"
#include "engine/math/vector3.h"
#include "engine/render/graphics.h"
#include "engine/render/render_texture.h"

namespace engine {

class Camera;
struct CameraFrame;

// Per-object camera notifications: a Behaviour that also derives from this receives them.
class RenderCallbacks {
 public:
  RenderCallbacks() { ++live_; }
  RenderCallbacks(const RenderCallbacks&) { ++live_; }
  virtual ~RenderCallbacks() { --live_; }
  // How many exist; the Render phase skips the per-object walks while there are none.
  static int liveCount() { return live_; }
  virtual void OnPreCull() {}
  virtual void OnPreRender() {}
  virtual void OnPostRender() {}
  virtual void OnWillRenderObject() {}

 private:
  static inline int live_ = 0;
};

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };
// What a camera is for. Headless there is no editor, so no camera is a scene view unless a tool marks it.
enum class CameraType { Game = 1, SceneView = 2, Preview = 4, VR = 8, Reflection = 16 };
enum DepthTextureMode { DepthTextureNone = 0, DepthTextureDepth = 1, DepthTextureDepthNormals = 2, DepthTextureMotionVectors = 4 };

class Camera : public Behaviour {
 public:
  // Handlers of every camera's notifications; Add returns a token for Remove.
  class Notification {
   public:
    int Add(std::function<void(Camera*)> fn);
    void Remove(int token);
    void Clear() { handlers_.clear(); }
    void Invoke(Camera* cam) const;
    size_t size() const { return handlers_.size(); }

   private:
    std::vector<std::pair<int, std::function<void(Camera*)>>> handlers_;
    int next_ = 0;
  };
  static Notification onPreCull, onPreRender, onPostRender;

  Camera() = default;
  Camera(const Camera& other);
  ~Camera() override;

  static Camera* main();
  static Camera* current();
  // Enabled cameras on active objects, in rendering order.
  static std::vector<Camera*> allCameras();
  static int allCamerasCount() { return int(allCameras().size()); }

  float fieldOfView() const { return fov_; }
  void SetFieldOfView(float v);
  // The planes and the orthographic size as given: the conversions cope with a degenerate projection
  // (near == far, size 0) by giving no point. What scripts and templates set goes through the checked
  // forms, which refuse (false, logged, the old value kept) a plane that is not a finite number > 0 or
  // equals the other plane, and a size that is 0 or not finite.
  float nearClipPlane() const { return near_; }
  void SetNearClipPlane(float v) { near_ = v; }
  bool SetNearClipPlaneChecked(float v);
  float farClipPlane() const { return far_; }
  void SetFarClipPlane(float v) { far_ = v; }
  bool SetFarClipPlaneChecked(float v);
  bool orthographic() const { return ortho_; }
  void SetOrthographic(bool v) { ortho_ = v; }
  float orthographicSize() const { return ortho_size_; }
  void SetOrthographicSize(float v) { ortho_size_ = v; }
  bool SetOrthographicSizeChecked(float v);
  float aspect() const;
  void SetAspect(float a);
  void ResetAspect() { aspect_set_ = false; }
  float depth() const { return depth_; }
  // A depth that is not finite is refused (logged, the old value kept): it would break the order.
  void SetDepth(float d);
  Rect rect() const { return rect_; }
  void SetRect(const Rect& r);
  Rect pixelRect() const;
  void SetPixelRect(const Rect& r);
  int pixelWidth() const;
  int pixelHeight() const;
  CameraClearFlags clearFlags() const { return clear_flags_; }
  void SetClearFlags(CameraClearFlags f) { clear_flags_ = f; }
  Color backgroundColor() const { return background_; }
  void SetBackgroundColor(const Color& c) { background_ = c; }
  int cullingMask() const { return culling_mask_; }
  void SetCullingMask(int m) { culling_mask_ = m; }
  int eventMask() const { return event_mask_; }
  void SetEventMask(int m) { event_mask_ = m; }
  const std::shared_ptr<RenderTexture>& targetTexture() const { return target_; }
  void SetTargetTexture(std::shared_ptr<RenderTexture> t) { target_ = std::move(t); }
  int depthTextureMode() const { return depth_texture_mode_; }
  void SetDepthTextureMode(int m) { depth_texture_mode_ = m; }
  bool forceIntoRenderTexture() const { return force_into_rt_; }
  void SetForceIntoRenderTexture(bool v) { force_into_rt_ = v; }
  CameraType cameraType() const { return camera_type_; }
  void SetCameraType(CameraType t) { camera_type_ = t; }
  bool allowHDR() const { return allow_hdr_; }
  void SetAllowHDR(bool v) { allow_hdr_ = v; }
  bool allowMSAA() const { return allow_msaa_; }
  void SetAllowMSAA(bool v) { allow_msaa_ = v; }
  bool useOcclusionCulling() const { return occlusion_; }
  void SetUseOcclusionCulling(bool v) { occlusion_ = v; }
  // The texture this camera renders into this frame: the target texture, the intermediate texture, or
  // null for the screen buffer. Outside its rendering: what the last rendering used.
  std::shared_ptr<RenderTexture> activeTexture() const { return active_texture_; }
  // The depth texture of the last rendering (depthTextureMode Depth), else null.
  std::shared_ptr<RenderTexture> depthTexture() const { return depth_texture_; }

  Matrix4x4 worldToCameraMatrix() const;
  void SetWorldToCameraMatrix(const Matrix4x4& m);
  void ResetWorldToCameraMatrix() { view_set_ = false; }
  Matrix4x4 cameraToWorldMatrix() const { return worldToCameraMatrix().inverse(); }
  Matrix4x4 projectionMatrix() const;
  void SetProjectionMatrix(const Matrix4x4& m);
  void ResetProjectionMatrix() { projection_set_ = false; }

  Vector3 WorldToViewportPoint(const Vector3& p) const;
  Vector3 WorldToScreenPoint(const Vector3& p) const;
  Vector3 ViewportToWorldPoint(const Vector3& p) const;
  Vector3 ScreenToWorldPoint(const Vector3& p) const;
  Vector3 ScreenToViewportPoint(const Vector3& p) const;
  Vector3 ViewportToScreenPoint(const Vector3& p) const;
  Ray ViewportPointToRay(const Vector3& p) const;
  Ray ScreenPointToRay(const Vector3& p) const;

  void AddCommandBuffer(CameraEvent evt, std::shared_ptr<CommandBuffer> buffer);
  void RemoveCommandBuffer(CameraEvent evt, const std::shared_ptr<CommandBuffer>& buffer);
  void RemoveCommandBuffers(CameraEvent evt);
  void RemoveAllCommandBuffers() { command_buffers_.clear(); }
  std::vector<std::shared_ptr<CommandBuffer>> GetCommandBuffers(CameraEvent evt) const;
  int commandBufferCount() const;

  // Renders this camera now (the Render phase's steps for one camera). A Render of a camera that is
  // rendering (from one of its own callbacks) is refused, logged.
  void Render();

  // Runs every camera (the frame loop's Render hook; public for tools and tests).
  static void RenderAll();

  void OnEnable() override;
  void OnDisable() override;

 private:
  float fov_ = 60, near_ = 0.3f, far_ = 1000, ortho_size_ = 5, aspect_ = 1, depth_ = 0;
  bool ortho_ = false, aspect_set_ = false, projection_set_ = false, view_set_ = false;
  Matrix4x4 projection_, view_;
  Rect rect_{0, 0, 1, 1};
  CameraClearFlags clear_flags_ = CameraClearFlags::Skybox;
  CameraType camera_type_ = CameraType::Game;
  Color background_{0.19215687f, 0.3019608f, 0.4745098f, 0};
  int culling_mask_ = -1, event_mask_ = -1, depth_texture_mode_ = 0;
  bool force_into_rt_ = false, allow_hdr_ = true, allow_msaa_ = true, occlusion_ = true;
  std::shared_ptr<RenderTexture> target_, active_texture_, intermediate_, spare_intermediate_, depth_texture_;
  std::map<CameraEvent, std::vector<std::shared_ptr<CommandBuffer>>> command_buffers_;
  uint64_t enable_order_ = 0;
  bool rendering_ = false;
  // The last rendering's draw list and depth buffer, reused once no pending draw holds them.
  std::shared_ptr<CameraFrame> frame_, spare_frame_;
  int target_width() const;
  int target_height() const;
};

}  // namespace engine
