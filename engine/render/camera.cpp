/*
 * Turns a camera's transform and lens settings into matrices, converts points between world,
 * viewport and screen space, and renders the enabled cameras in depth order. Render runs the
 * callbacks, picks a target and queues the clear and the scene's draws on it, in step with the
 * command buffers, so those pixels are worked out when the target is read. The enabled cameras and
 * the current one live in one shared state, which OnEnable, OnDisable and the destructor keep in
 * step. RenderAll is hooked into the loop when a camera is enabled, and adds the screen overlays
 * after the cameras.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/debug.h"
#include "engine/core/detail/engine_state.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/number_format.h"
#include "engine/core/screen.h"
#include "engine/core/transform.h"
#include "engine/render/draw_list.h"
#include "engine/render/rasteriser.h"
#include "engine/render/renderer.h"

namespace engine {

Camera::Notification Camera::onPreCull, Camera::onPreRender, Camera::onPostRender;

// What one rendering draws into its target when the picture is read.
struct CameraFrame {
  DrawRecording recording;
  DepthBuffer depth;
  DrawView view;
  // Items before this index are opaque and the rest transparent, so one recording serves both
  // stages.
  size_t first_transparent = 0;
  void Draw(bool opaque, uint8_t* d, int w, int h) {
    // The opaque stage always refits the depth buffer. The transparent one keeps the depths the
    // opaque draws left, and refits only when the size differs, as it does in a reused frame whose
    // opaque stage was empty: Render sets its size to 0 x 0.
    if (opaque || depth.width != w || depth.height != h) depth.Fit(w, h);
    const std::vector<DrawItem>& items = recording.Finish();
    const size_t from = opaque ? 0 : first_transparent, to = opaque ? first_transparent : items.size();
    DrawList::DrawItems(items.data() + from, to - from, view, d, w, h, &depth);
  }
};

namespace {

struct CameraState {
  // Not owned: OnDisable and the destructor take the pointers out.
  std::vector<Camera*> enabled;
  Camera* current = nullptr;
  // Raised at each enabling and left alone by the reset, so order numbers do not repeat.
  uint64_t next_order = 0;
};

void ResetCameras();

// The first call also registers the reset hook, and the static flag keeps later calls from adding
// it again.
CameraState& CS() {
  static CameraState s;
  static bool hooked = [] {
    detail::AddEngineResetHook(&ResetCameras);
    return true;
  }();
  (void)hooked;
  return s;
}

// The list of enabled cameras is kept, since cameras take themselves out of it when disabled or
// destroyed.
void ResetCameras() {
  CS().current = nullptr;
  Camera::onPreCull.Clear();
  Camera::onPreRender.Clear();
  Camera::onPostRender.Clear();
}

// Puts Camera::RenderAll into the running loop once.
void HookRenderPhase() {
  FrameLoop::AddHookOnce(LoopPhase::Render, &Camera::RenderAll);
}

// Calls f on each component of the object that implements RenderCallbacks; one that is also a
// Behaviour must be active and enabled. When no such callbacks are alive anywhere, the walk over
// the components is skipped.
template <class F>
void EachCallback(GameObject* go, F&& f) {
  if (!go || RenderCallbacks::liveCount() == 0) return;
  for (Component* c : go->GetComponents<Component>()) {
    auto* b = dynamic_cast<Behaviour*>(c);
    auto* cb = dynamic_cast<RenderCallbacks*>(c);
    if (!cb || (b && !b->isActiveAndEnabled())) continue;
    f(cb);
  }
}

}  // namespace

// Returns the token that Remove takes, or 0 for an empty function, which is not stored.
int Camera::Notification::Add(std::function<void(Camera*)> fn) {
  if (!fn) return 0;
  handlers_.emplace_back(++next_, std::move(fn));
  return next_;
}

void Camera::Notification::Remove(int token) {
  std::erase_if(handlers_, [token](const auto& h) { return h.first == token; });
}

// A standard exception from one handler is logged and the others still run. Because a copy is
// walked, a handler removed during the call still runs this time, and one added waits for the next
// call.
void Camera::Notification::Invoke(Camera* cam) const {
  auto copy = handlers_;  // handlers may add or remove handlers
  for (auto& [id, fn] : copy) {
    try {
      fn(cam);
    } catch (const std::exception& e) {
      Debug::LogException(e);
    }
  }
}

// Copies the settings but not the running state: the enable order, the rendering mark, the
// intermediate and depth textures and the recorded frames start afresh. The target and the command
// buffers are held by shared pointer, so both cameras refer to the same objects.
Camera::Camera(const Camera& other)
    : Behaviour(other),
      fov_(other.fov_), near_(other.near_), far_(other.far_), ortho_size_(other.ortho_size_), aspect_(other.aspect_),
      depth_(other.depth_), ortho_(other.ortho_), aspect_set_(other.aspect_set_),
      projection_set_(other.projection_set_), view_set_(other.view_set_), projection_(other.projection_),
      view_(other.view_), rect_(other.rect_), clear_flags_(other.clear_flags_), background_(other.background_),
      culling_mask_(other.culling_mask_), event_mask_(other.event_mask_),
      depth_texture_mode_(other.depth_texture_mode_), force_into_rt_(other.force_into_rt_),
      allow_hdr_(other.allow_hdr_), allow_msaa_(other.allow_msaa_), occlusion_(other.occlusion_),
      target_(other.target_), command_buffers_(other.command_buffers_) {}

// The shared state holds raw pointers to this camera, so they must go before its memory does.
Camera::~Camera() {
  auto& s = CS();
  std::erase(s.enabled, this);
  if (s.current == this) s.current = nullptr;
}

// Each enabling takes a new order number. With A and B enabled as 1 and 2, switching A off and on
// makes it 3, so B now comes first at equal depth.
void Camera::OnEnable() {
  auto& s = CS();
  if (std::find(s.enabled.begin(), s.enabled.end(), this) == s.enabled.end()) s.enabled.push_back(this);
  enable_order_ = ++s.next_order;
  HookRenderPhase();
}

// A disabled camera holds on to no screen-sized intermediates; the next Render that needs one
// makes it again.
void Camera::OnDisable() {
  auto& s = CS();
  std::erase(s.enabled, this);
  if (intermediate_) {
    intermediate_->Release();
    intermediate_.reset();
  }
  spare_intermediate_.reset();
}

std::vector<Camera*> Camera::allCameras() {
  std::vector<Camera*> out;
  for (Camera* c : CS().enabled)
    if (c && !c->IsDestroyed() && c->isActiveAndEnabled()) out.push_back(c);
  // Lower depths come first, so higher ones draw over them. SetDepth refuses NaN, which would
  // leave this comparison without a consistent order.
  std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) {
    if (a->depth_ != b->depth_) return a->depth_ < b->depth_;
    return a->enable_order_ < b->enable_order_;
  });
  return out;
}

// The active camera with the tag that was enabled longest ago wins, whatever its depth; null when
// there is none.
Camera* Camera::main() {
  Camera* best = nullptr;
  for (Camera* c : CS().enabled)
    if (c && !c->IsDestroyed() && c->isActiveAndEnabled() && c->CompareTag("MainCamera") &&
        (!best || c->enable_order_ < best->enable_order_))
      best = c;
  return best;
}

Camera* Camera::current() { return CS().current; }

void Camera::SetFieldOfView(float v) {
  if (!std::isfinite(v)) return;
  // A perspective projection breaks down at 0 and at 180 degrees, so the angle is held between
  // them: 200 becomes 179. A value that is not finite was dropped above without a log.
  fov_ = std::clamp(v, 0.00001f, 179.0f);
}

int Camera::target_width() const { return target_ ? target_->width() : Screen::width(); }
int Camera::target_height() const { return target_ ? target_->height() : Screen::height(); }

void Camera::SetRect(const Rect& r) {
  // The viewport is clamped into the target, as engines do.
  float x0 = std::clamp(r.xMin(), 0.0f, 1.0f), y0 = std::clamp(r.yMin(), 0.0f, 1.0f);
  float x1 = std::clamp(r.xMax(), 0.0f, 1.0f), y1 = std::clamp(r.yMax(), 0.0f, 1.0f);
  // Clamping the edges rather than the size keeps the visible part in place: x = -0.5 with width 1
  // becomes x = 0 with width 0.5.
  rect_ = Rect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}

Rect Camera::pixelRect() const {
  const float w = float(target_width()), h = float(target_height());
  return Rect(rect_.x * w, rect_.y * h, rect_.width * w, rect_.height * h);
}

// The rect is stored as fractions of the target, so it follows a later resize: 400 of 800 pixels
// is kept as 0.5 and gives 500 on a target 1000 wide. Nothing changes while the target has no
// area.
void Camera::SetPixelRect(const Rect& r) {
  const float w = float(target_width()), h = float(target_height());
  if (w <= 0 || h <= 0) return;
  SetRect(Rect(r.x / w, r.y / h, r.width / w, r.height / h));
}

int Camera::pixelWidth() const { return int(std::lround(pixelRect().width)); }
int Camera::pixelHeight() const { return int(std::lround(pixelRect().height)); }

// Follows the shape of the viewport until SetAspect fixes a value; a viewport without height gives
// 1 instead of a division by zero.
float Camera::aspect() const {
  if (aspect_set_) return aspect_;
  Rect p = pixelRect();
  return p.height > 0 ? p.width / p.height : 1.0f;
}

void Camera::SetAspect(float a) {
  if (!(a > 0) || !std::isfinite(a)) {
    Debug::LogError("Camera.aspect: " + std::to_string(a) + " is not a positive aspect");
    return;
  }
  aspect_ = a;
  aspect_set_ = true;
}

namespace {
// A clip plane from a script: a finite distance > 0, apart from the other plane.
bool SetPlane(float v, float other, const char* name, const char* other_name, float* plane) {
  // Only equal planes are refused, because the projection's depth terms divide by their
  // difference; a near plane beyond the far one is accepted.
  if (!(v > 0) || !std::isfinite(v) || v == other) {
    Debug::LogError(std::string("Camera.") + name + ": " + FormatFloat(v) + " refused; it must be a finite number > 0 other than " +
                    other_name + " (" + FormatFloat(other) + ")");
    return false;
  }
  *plane = v;
  return true;
}
}  // namespace

// The check uses the far plane as it stands now, so the order of two changes can matter: going
// from 1 and 10 to 10 and 20, far must be set first, or near = 10 is refused.
bool Camera::SetNearClipPlaneChecked(float v) { return SetPlane(v, far_, "nearClipPlane", "farClipPlane", &near_); }

bool Camera::SetFarClipPlaneChecked(float v) { return SetPlane(v, near_, "farClipPlane", "nearClipPlane", &far_); }

// A negative size is accepted and mirrors the picture in both axes, since projectionMatrix then
// swaps left with right and bottom with top. Zero would leave an extent of no size to divide by.
bool Camera::SetOrthographicSizeChecked(float v) {
  if (v == 0 || !std::isfinite(v)) {
    Debug::LogError("Camera.orthographicSize: " + FormatFloat(v) + " refused; it must be a finite number other than 0");
    return false;
  }
  ortho_size_ = v;
  return true;
}

void Camera::SetDepth(float d) {
  if (!std::isfinite(d)) {
    Debug::LogError("Camera.depth: " + FormatFloat(d) + " refused; it must be a finite number");
    return;
  }
  depth_ = d;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
  // While a matrix is set by hand, moving the transform does not move the view.
  if (view_set_) return view_;
  const Transform* t = transform();
  if (!t) return Matrix4x4::Scale(Vector3(1, 1, -1));
  // World space is left-handed, view space looks down -Z: flip z after the inverse pose (no scale).
  Matrix4x4 pose = Matrix4x4::TRS(t->position(), t->rotation(), Vector3::one);
  // For an unturned camera at (0, 0, -10), the world origin is at z = 10 after the inverse pose
  // and at z = -10 after the flip.
  return Matrix4x4::Scale(Vector3(1, 1, -1)) * pose.inverse();
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4& m) {
  view_ = m;
  view_set_ = true;
}

Matrix4x4 Camera::projectionMatrix() const {
  if (projection_set_) return projection_;
  const float a = aspect();
  // The size is half the height: size 5 at aspect 2 spans 20 by 10 units.
  if (ortho_) return Matrix4x4::Ortho(-ortho_size_ * a, ortho_size_ * a, -ortho_size_, ortho_size_, near_, far_);
  return Matrix4x4::Perspective(fov_, a, near_, far_);
}

void Camera::SetProjectionMatrix(const Matrix4x4& m) {
  projection_ = m;
  projection_set_ = true;
}

// Dividing by w gives -1..1 across the view, which is mapped to 0..1, so the middle lands on 0.5.
// The returned z is the distance along the camera's axis in world units, negative for a point
// behind it.
Vector3 Camera::WorldToViewportPoint(const Vector3& p) const {
  const Vector3 v = worldToCameraMatrix().MultiplyPoint3x4(p);
  const Vector4 clip = projectionMatrix() * Vector4(v.x, v.y, v.z, 1.0f);
  // In perspective, w is 0 on the plane through the eye, where the division has no answer; the
  // centre stands in for it.
  if (clip.w == 0) return Vector3(0.5f, 0.5f, -v.z);
  return Vector3(clip.x / clip.w * 0.5f + 0.5f, clip.y / clip.w * 0.5f + 0.5f, -v.z);
}

Vector3 Camera::ViewportToScreenPoint(const Vector3& p) const {
  const Rect r = pixelRect();
  // With a viewport at x = 100 and 400 wide, 0.25 becomes pixel 200. The depth in z passes through
  // unchanged.
  return Vector3(r.x + p.x * r.width, r.y + p.y * r.height, p.z);
}

Vector3 Camera::ScreenToViewportPoint(const Vector3& p) const {
  const Rect r = pixelRect();
  return Vector3(r.width != 0 ? (p.x - r.x) / r.width : 0, r.height != 0 ? (p.y - r.y) / r.height : 0, p.z);
}

Vector3 Camera::WorldToScreenPoint(const Vector3& p) const { return ViewportToScreenPoint(WorldToViewportPoint(p)); }

Vector3 Camera::ViewportToWorldPoint(const Vector3& p) const {
  // The points of the viewport position on the near and far planes, in view space; the one at depth p.z
  // lies on the line through them (a ray for perspective, parallel to the axis for orthographic).
  const Matrix4x4 inv = projectionMatrix().inverse();
  const float nx = p.x * 2 - 1, ny = p.y * 2 - 1;
  auto unproject = [&](float nz) {
    Vector4 v = inv * Vector4(nx, ny, nz, 1.0f);
    return v.w != 0 ? Vector3(v.x / v.w, v.y / v.w, v.z / v.w) : Vector3(v.x, v.y, v.z);
  };
  // Going through the inverse matrix, rather than the field of view and the planes, lets this work
  // with a projection set by hand.
  const Vector3 a = unproject(-1), b = unproject(1);
  const float da = -a.z, db = -b.z;
  // Depth runs evenly along the line in view space: with planes at 1 and 101, p.z = 51 gives t =
  // 0.5. Depths outside the planes carry on along the same line.
  const float t = db != da ? (p.z - da) / (db - da) : 0.0f;
  const Vector3 view = a + (b - a) * t;
  return cameraToWorldMatrix().MultiplyPoint3x4(view);
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& p) const { return ViewportToWorldPoint(ScreenToViewportPoint(p)); }

// The ray starts on the near plane and aims at the same viewport position one unit deeper, so rays
// fan out in perspective and run parallel in orthographic.
Ray Camera::ViewportPointToRay(const Vector3& p) const {
  const Vector3 a = ViewportToWorldPoint(Vector3(p.x, p.y, near_));
  const Vector3 b = ViewportToWorldPoint(Vector3(p.x, p.y, near_ + 1.0f));
  return Ray(a, b - a);
}

Ray Camera::ScreenPointToRay(const Vector3& p) const { return ViewportPointToRay(ScreenToViewportPoint(p)); }

void Camera::AddCommandBuffer(CameraEvent evt, std::shared_ptr<CommandBuffer> buffer) {
  if (!buffer) return;
  command_buffers_[evt].push_back(std::move(buffer));
}

// A buffer added twice at one event runs twice there; this takes out all its entries at that
// event.
void Camera::RemoveCommandBuffer(CameraEvent evt, const std::shared_ptr<CommandBuffer>& buffer) {
  auto it = command_buffers_.find(evt);
  if (it == command_buffers_.end()) return;
  std::erase(it->second, buffer);
  if (it->second.empty()) command_buffers_.erase(it);
}

void Camera::RemoveCommandBuffers(CameraEvent evt) { command_buffers_.erase(evt); }

std::vector<std::shared_ptr<CommandBuffer>> Camera::GetCommandBuffers(CameraEvent evt) const {
  auto it = command_buffers_.find(evt);
  return it == command_buffers_.end() ? std::vector<std::shared_ptr<CommandBuffer>>() : it->second;
}

int Camera::commandBufferCount() const {
  int n = 0;
  for (const auto& [e, v] : command_buffers_) n += int(v.size());
  return n;
}

// Runs one rendering in seven ordered steps. Any callback may destroy the camera, so self is
// checked after each group of them and the function returns before touching a member again.
void Camera::Render() {
  if (IsDestroyed() || !gameObject()) return;
  // The mark belongs to one camera, so a callback may still render a different camera; Restore
  // then makes the outer one current again.
  if (rendering_) {
    Debug::LogError("Camera.Render: \"" + gameObject()->name() + "\" is already rendering; a nested Render is ignored");
    return;
  }
  auto& s = CS();
  // Camera::current and the rendering mark are restored however the rendering ends (a callback may
  // destroy the camera).
  struct Restore {
    Camera* previous;
    Ref<Camera> self;
    ~Restore() {
      // Goes through CS() and the weak reference because the camera itself may be gone by now.
      CS().current = previous;
      if (Camera* c = self.Get()) c->rendering_ = false;
    }
  } restore{s.current, Ref<Camera>(this)};
  s.current = this;
  rendering_ = true;
  Ref<Camera> self(this);

  // 1. pre-cull
  onPreCull.Invoke(this);
  if (!self) return;
  EachCallback(gameObject(), [](RenderCallbacks* cb) { cb->OnPreCull(); });
  if (!self) return;

  // 2. will-render, for the renderers this camera sees (held weakly: a callback may destroy any of them)
  if (RenderCallbacks::liveCount() > 0) {
    std::vector<Ref<Renderer>> seen;
    for (Renderer* r : Renderer::AllRenderers()) {
      if (!r->enabled() || r->IsDestroyed() || !r->gameObject() || !r->gameObject()->activeInHierarchy()) continue;
      // One bit per layer: layer 3 needs mask bit 8, and & 31 keeps the shift within range. The
      // view volume is not tested, so a renderer behind the camera gets the callback too.
      if ((culling_mask_ & (1 << (r->gameObject()->layer() & 31))) == 0) continue;
      seen.emplace_back(r);
    }
    for (const auto& ref : seen) {
      Renderer* r = ref.Get();
      if (!r || !r->gameObject()) continue;
      EachCallback(r->gameObject(), [](RenderCallbacks* cb) { cb->OnWillRenderObject(); });
      if (!self) return;
    }
  }

  // 3. pre-render
  onPreRender.Invoke(this);
  if (!self) return;
  EachCallback(gameObject(), [](RenderCallbacks* cb) { cb->OnPreRender(); });
  if (!self) return;

  // 4. the target and its clear
  if (target_) {
    active_texture_ = target_;
  } else if (force_into_rt_) {
    const int w = std::max(1, Screen::width()), h = std::max(1, Screen::height());
    // A copy to the screen that still waits holds the last frame's: this frame takes the other one.
    if (intermediate_ && intermediate_.use_count() > 1) std::swap(intermediate_, spare_intermediate_);
    // A count above 1 means something else still holds the texture: a waiting copy, or
    // active_texture_ from the last frame. Drawing into it could change a picture not yet copied,
    // so the two textures take turns, and a new one is made when both are held or the size
    // changed.
    if (!intermediate_ || intermediate_.use_count() > 1 || intermediate_->width() != w || intermediate_->height() != h) {
      intermediate_ = std::make_shared<RenderTexture>(w, h, 24);
      intermediate_->SetName("CameraIntermediate " + gameObject()->name());
    }
    active_texture_ = intermediate_;
  } else {
    // Null stands for the screen in the calls below.
    active_texture_.reset();
  }
  std::shared_ptr<RenderTexture> target = active_texture_ ? active_texture_ : Graphics::screenBuffer();
  RenderTexture::SetActive(active_texture_);
  const Rect pr = pixelRect();
  // With other clear flags the target keeps its colours and this camera draws over them. Skybox is
  // filled with the background colour, just like SolidColor.
  if (target && (clear_flags_ == CameraClearFlags::Skybox || clear_flags_ == CameraClearFlags::SolidColor)) {
    // Rounding the edges rather than the width lets neighbouring viewports meet exactly: on a
    // target 5 pixels wide split in half, one ends and the other starts at 2.5, rounded to 3 for
    // both.
    const int x0 = std::clamp(int(std::lround(pr.x)), 0, target->width());
    const int y0 = std::clamp(int(std::lround(pr.y)), 0, target->height());
    const int x1 = std::clamp(int(std::lround(pr.xMax())), 0, target->width());
    const int y1 = std::clamp(int(std::lround(pr.yMax())), 0, target->height());
    // Done when the picture is read: a frame nobody reads costs no pixel work. Small enough for the
    // function to hold without an allocation (sides are at most kMaxSize).
    struct Fill {
      Color32 c;
      uint16_t x0, y0, x1, y1;
    };
    const Fill f{Color32(background_), uint16_t(x0), uint16_t(y0), uint16_t(x1), uint16_t(y1)};
    // Tells Defer that no earlier pixel shows through this fill.
    const bool whole = x0 == 0 && y0 == 0 && x1 == target->width() && y1 == target->height();
    target->Defer([f](uint8_t* d, int w, int) {
      const uint8_t px[4] = {f.c.r, f.c.g, f.c.b, f.c.a};
      for (int y = f.y0; y < f.y1; ++y)
        for (int x = f.x0; x < f.x1; ++x) std::memcpy(d + (size_t(y) * size_t(w) + size_t(x)) * 4, px, 4);
      raster::AddPixelsWritten(uint64_t(std::max(0, f.x1 - f.x0)) * uint64_t(std::max(0, f.y1 - f.y0)));
    }, whole);
    DrawRecord r;
    r.kind = DrawRecord::Kind::Clear;
    r.source = "Camera " + gameObject()->name();
    r.target = active_texture_;
    r.clearColor = background_;
    r.rasterised = true;
    Graphics::Record(std::move(r));
  }
  if (depth_texture_mode_ & DepthTextureDepth) {
    const int w = std::max(1, pixelWidth()), h = std::max(1, pixelHeight());
    if (!depth_texture_ || depth_texture_->width() != w || depth_texture_->height() != h) {
      depth_texture_ = std::make_shared<RenderTexture>(w, h, 24, RenderTextureFormat::Depth);
      depth_texture_->SetName("CameraDepthTexture");
    }
    depth_texture_->ClearPixels(Color(1, 1, 1, 1));  // nothing is drawn: everything is at the far plane
    Shader::SetGlobalTexture("_CameraDepthTexture", depth_texture_);
  } else {
    depth_texture_.reset();
  }

  // 5. the scene's draw list and the command buffers: opaque queues after the buffers up to
  // BeforeForwardOpaque, transparent ones after those up to BeforeForwardAlpha. Both are drawn into the
  // target when it is read, from what is recorded now.
  // The last frame's drawing may still wait on the other intermediate (step 4): then the frame before
  // it, which the clear above let go, serves again.
  if (frame_ && frame_.use_count() > 1) std::swap(frame_, spare_frame_);
  // Still shared after the swap means that both frames wait to be drawn. Recording into one of
  // them would change what its queued draws show, so another is made.
  if (!frame_ || frame_.use_count() > 1) {
    frame_ = std::make_shared<CameraFrame>();
  } else {
    frame_->depth.width = frame_->depth.height = 0;  // a fresh buffer for this frame (its memory kept)
  }
  std::shared_ptr<CameraFrame> frame = frame_;
  DrawView& view = frame->view;
  // The matrices are taken here, after the pre-render callbacks, so a camera moved in those is
  // drawn at its new place; a move in a post-render callback shows in the next rendering.
  view.view = worldToCameraMatrix();
  view.projection = projectionMatrix();
  view.pixelRect = pr;
  DrawList::Record(*this, view, frame->recording);
  frame->first_transparent = frame->recording.opaqueCount();
  auto stage = [&](bool opaque) {
    if (!target) return;
    const size_t from = opaque ? 0 : frame->first_transparent, to = opaque ? frame->first_transparent : frame->recording.size();
    // An empty stage queues nothing, which is why Draw cannot count on the opaque stage having
    // run. The queued functions each hold a share of the frame, so it outlives the camera if need
    // be.
    if (from == to) return;
    if (opaque)
      target->Defer([frame](uint8_t* d, int w, int h) { frame->Draw(true, d, w, h); }, false);
    else
      target->Defer([frame](uint8_t* d, int w, int h) { frame->Draw(false, d, w, h); }, false);
  };
  bool opaque_done = false, transparent_done = false;
  // A copy, so that the walk holds up if the camera's own lists change, or go with the camera,
  // while a buffer executes.
  auto buffers = command_buffers_;
  for (const auto& [evt, list] : buffers) {
    // Depends on events coming in ascending order: the first event past the mark queues the stage
    // ahead of its own buffers. If the only buffers come after BeforeForwardAlpha, both stages are
    // queued before them, opaque first.
    if (!opaque_done && evt > CameraEvent::BeforeForwardOpaque) {
      stage(true);
      opaque_done = true;
    }
    if (!transparent_done && evt > CameraEvent::BeforeForwardAlpha) {
      stage(false);
      transparent_done = true;
    }
    for (const auto& cb : list) {
      cb->Execute(active_texture_, !active_texture_);
      if (!self) return;
    }
  }
  // Stages that no later event set off are queued now, so a camera without command buffers still
  // draws its scene.
  if (!opaque_done) stage(true);
  if (!transparent_done) stage(false);

  // 6. post-render
  RenderTexture::SetActive(active_texture_);
  onPostRender.Invoke(this);
  if (!self) return;
  EachCallback(gameObject(), [](RenderCallbacks* cb) { cb->OnPostRender(); });
  if (!self) return;

  // 7. an intermediate texture reaches the screen
  if (active_texture_ && active_texture_ == intermediate_) {
    std::shared_ptr<RenderTexture> screen = Graphics::screenBuffer();
    // The byte copy needs equal sizes; otherwise Graphics::Blit takes over, with a null
    // destination for the screen.
    if (screen && screen->width() == intermediate_->width() && screen->height() == intermediate_->height()) {
      // Copied when the screen is read (a frame nobody reads costs no pixel work); the copy holds the
      // texture, so the next frame renders into the spare one (step 4).
      screen->Defer([from = intermediate_](uint8_t* d, int w, int h) {
        if (const uint8_t* p = from->pixelData()) {
          std::memcpy(d, p, size_t(w) * size_t(h) * 4);
          raster::AddPixelsWritten(uint64_t(w) * uint64_t(h));
        }
      }, true);
      DrawRecord r;
      r.kind = DrawRecord::Kind::Blit;
      r.source = "Graphics.Blit";
      r.vertexCount = 4;
      r.rasterised = true;
      Graphics::Record(std::move(r));
    } else {
      Graphics::Blit(intermediate_, std::shared_ptr<RenderTexture>());
    }
  }
  RenderTexture::SetActive(nullptr);
}

// Renders one frame: the cameras in the order of allCameras, then the overlays, then the step of
// the trails. A standard exception from one camera is logged and the next one still renders.
void Camera::RenderAll() {
  // Held weakly and checked again before each runs: an earlier camera's callbacks may have destroyed
  // or switched off a later one (or its object).
  DrawList::Prepare();
  std::vector<Ref<Camera>> cameras;
  for (Camera* c : allCameras()) cameras.emplace_back(c);
  bool screen_drawn = false;
  for (const Ref<Camera>& keep : cameras) {
    Camera* c = keep.Get();
    if (!c || !c->isActiveAndEnabled()) continue;
    try {
      c->Render();
    } catch (const std::exception& e) {
      Debug::LogException(e);
    }
    CS().current = nullptr;
    // A camera without a target texture counts as drawing on the screen even if its Render threw;
    // one destroyed along the way does not count.
    if (Camera* still = keep.Get(); still && (!still->targetTexture())) screen_drawn = true;
  }
  // What draws over every camera's picture (interface overlays), on the screen.
  std::vector<DrawItem> overlay = DrawList::CollectScreen();
  if (!overlay.empty()) {
    if (std::shared_ptr<RenderTexture> screen = Graphics::screenBuffer()) {
      DrawView view;
      // One unit is one pixel, with (0, 0) at the bottom left corner of the screen.
      view.projection = Matrix4x4::Ortho(0, float(screen->width()), 0, float(screen->height()), -1, 1);
      view.pixelRect = Rect(0, 0, float(screen->width()), float(screen->height()));
      // Shared, so that copying the queued function does not copy the items.
      auto items = std::make_shared<const std::vector<DrawItem>>(std::move(overlay));
      // With no camera on the screen, the overlays stand over transparent black (rather than over every
      // earlier frame's overlays).
      const bool alone = !screen_drawn;
      screen->Defer([items, view, alone](uint8_t* d, int w, int h) {
        if (alone) std::memset(d, 0, size_t(w) * size_t(h) * 4);
        // Without a depth buffer, the order of the list decides which overlay ends up on top.
        DrawList::DrawItems(*items, view, d, w, h, nullptr);
      }, alone);
    }
  }
  // Done once per frame and after the cameras, so they all record the trails in the same state.
  Renderer::AdvanceTrails();
}

}  // namespace engine
