// Immediate drawing (GL, Graphics) and command buffers, recorded as data and rasterised where a shader
// behaviour is registered (rasteriser.h).
//
//   mat->SetPass(0);                                   // the material and pass GL draws with
//   RenderTexture::SetActive(rt);
//   GL::PushMatrix(); GL::LoadOrtho();
//   GL::Begin(GL::QUADS); GL::Color(c); GL::Vertex3(0, 0, 0); ... GL::End();
//   GL::PopMatrix();
//   Graphics::Blit(src, dst, postMat, 4);              // a full-target quad, "_MainTex" = src
//
// Every draw (GL End, DrawMeshNow, Blit, a command buffer's draws, clears) appends a DrawRecord: the
// target (null for the screen buffer), the shader name, the pass, a snapshot of the material's values
// (the property block applied), the matrices and whether a behaviour rasterised it. The log keeps the
// last kMaxDrawRecords records. Drawing into no render texture draws into the screen buffer, a render
// texture of the screen's size that cameras without a target clear.
//
// Faults mended: End without Begin, and a PopMatrix without a PushMatrix, log an error and change
// nothing. A GL vertex outside Begin/End is ignored (logged once per End-less stretch).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/render/material_property_block.h"
#include "engine/render/render_texture.h"

namespace engine {

class Material;
class Mesh;
class Renderer;
class Camera;

// The values a draw used (a plain copy; not an engine object).
struct MaterialValues {
  std::map<std::string, float> floats;
  std::map<std::string, Color> colors;
  std::map<std::string, Vector4> vectors;
  std::map<std::string, Matrix4x4> matrices;
  std::map<std::string, std::shared_ptr<Texture>> textures;
  std::vector<std::string> keywords;
  float GetFloat(const std::string& name) const;
  Vector4 GetVector(const std::string& name) const;
  std::shared_ptr<Texture> GetTexture(const std::string& name) const;
};

struct DrawRecord {
  enum class Kind { GL, DrawMeshNow, DrawMesh, Blit, Clear, CommandBuffer };
  Kind kind = Kind::GL;
  std::string source;                     // "GL", "Graphics.Blit", the command buffer's name...
  std::shared_ptr<RenderTexture> target;  // null: the screen buffer
  std::string shader;                     // empty without a material
  int pass = 0;
  std::shared_ptr<const MaterialValues> properties;  // the values drawn with; null without a material
  Matrix4x4 model = Matrix4x4::identity, view = Matrix4x4::identity, projection = Matrix4x4::identity;
  int vertexCount = 0;
  bool rasterised = false;
  Color clearColor;  // Clear only
  int frame = 0;
};

class GL {
 public:
  static constexpr int LINES = 1, LINE_STRIP = 2, TRIANGLES = 4, TRIANGLE_STRIP = 5, QUADS = 7;

  static void PushMatrix();
  static void PopMatrix();
  static void LoadOrtho();  // projection over 0..1 in x and y, depth -1..100
  static void LoadIdentity();
  static void LoadProjectionMatrix(const Matrix4x4& m);
  static void MultMatrix(const Matrix4x4& m);
  static Matrix4x4 modelview();
  static void SetModelview(const Matrix4x4& m);
  static Matrix4x4 projection();
  static int pushDepth();

  static void Begin(int mode);
  static void End();
  static void Vertex3(float x, float y, float z);
  static void Vertex(const Vector3& v) { Vertex3(v.x, v.y, v.z); }
  static void TexCoord2(float u, float v);
  static void TexCoord(const Vector3& v) { TexCoord2(v.x, v.y); }
  static void Color(const engine::Color& c);
  // Clears the active render target (or the screen buffer) within the viewport.
  static void Clear(bool clearDepth, bool clearColor, const engine::Color& backgroundColor, float depth = 1.0f);
  static void Viewport(const Rect& pixelRect);
  static bool sRGBWrite();
  static void SetSRGBWrite(bool v);
  static bool invertCulling();
  static void SetInvertCulling(bool v);
  static void Flush() {}
};

class Graphics {
 public:
  static constexpr size_t kMaxDrawRecords = 4096;

  static void SetRenderTarget(std::shared_ptr<RenderTexture> rt) { RenderTexture::SetActive(std::move(rt)); }
  static std::shared_ptr<RenderTexture> activeTarget() { return RenderTexture::active(); }
  // The screen's pixels (resized to the screen when it changed).
  static std::shared_ptr<RenderTexture> screenBuffer();

  // Draws with the material and pass of the last Material::SetPass, at `matrix`, into the active target.
  static void DrawMeshNow(const std::shared_ptr<Mesh>& mesh, const Matrix4x4& matrix, int submesh = -1);
  // Queued for the cameras; headless, only recorded.
  static void DrawMesh(const std::shared_ptr<Mesh>& mesh, const Matrix4x4& matrix, std::shared_ptr<Material> material,
                       int layer, Camera* camera = nullptr, int submesh = 0,
                       const MaterialPropertyBlock* properties = nullptr);
  // A full-target quad with "_MainTex" = source into dest (null: the screen buffer). Without a
  // material, a plain copy (bilinear when the sizes differ). pass -1 draws every pass in order.
  static void Blit(const std::shared_ptr<Texture>& source, const std::shared_ptr<RenderTexture>& dest);
  static void Blit(const std::shared_ptr<Texture>& source, const std::shared_ptr<RenderTexture>& dest,
                   const std::shared_ptr<Material>& mat, int pass = -1);
  static void Blit(const std::shared_ptr<Texture>& source, const std::shared_ptr<Material>& mat, int pass = -1) {
    Blit(source, RenderTexture::active(), mat, pass);
  }
  static void ExecuteCommandBuffer(const class CommandBuffer& buffer);

  static const std::deque<DrawRecord>& draws();
  static void ClearDraws();
  // Draw calls recorded since start-up (not capped).
  static uint64_t drawCount();
  static void Record(DrawRecord r);
  // Resets GL state, the draw log and the screen buffer (the engine reset does this).
  static void ResetAll();
};

// Where a command buffer draws.
struct RenderTargetIdentifier {
  enum class Type { Texture, Temporary, CameraTarget, CurrentActive };
  Type type = Type::CurrentActive;
  std::shared_ptr<RenderTexture> texture;
  int nameID = 0;

  RenderTargetIdentifier() = default;
  RenderTargetIdentifier(std::shared_ptr<RenderTexture> t) : type(Type::Texture), texture(std::move(t)) {}  // NOLINT
  static RenderTargetIdentifier Temporary(int id) {
    RenderTargetIdentifier r;
    r.type = Type::Temporary;
    r.nameID = id;
    return r;
  }
  static RenderTargetIdentifier CameraTarget() {
    RenderTargetIdentifier r;
    r.type = Type::CameraTarget;
    return r;
  }
};

enum class CameraEvent {
  BeforeDepthTexture = 0, AfterDepthTexture, BeforeDepthNormalsTexture, AfterDepthNormalsTexture, BeforeGBuffer,
  AfterGBuffer, BeforeLighting, AfterLighting, BeforeFinalPass, AfterFinalPass, BeforeForwardOpaque,
  AfterForwardOpaque, BeforeImageEffectsOpaque, AfterImageEffectsOpaque, BeforeSkybox, AfterSkybox,
  BeforeForwardAlpha, AfterForwardAlpha, BeforeImageEffects, AfterImageEffects, AfterEverything,
  BeforeReflections, AfterReflections, BeforeHaloAndLensFlares, AfterHaloAndLensFlares
};

// CommandBuffer: a list of drawing commands, run by a camera at its events or by
// Graphics::ExecuteCommandBuffer. Temporaries taken by id are released when the run ends, as cameras do.
class CommandBuffer : public Object {
 public:
  struct Command {
    enum class Op {
      Blit, DrawMesh, DrawRenderer, SetRenderTarget, ClearRenderTarget, SetGlobalFloat, SetGlobalVector,
      SetGlobalTexture, SetGlobalMatrix, GetTemporaryRT, ReleaseTemporaryRT, SetViewProjectionMatrices
    };
    Op op = Op::Blit;
    RenderTargetIdentifier src, dst;
    std::shared_ptr<Texture> texture;
    std::shared_ptr<Mesh> mesh;
    Ref<Renderer> renderer;
    std::shared_ptr<Material> material;
    std::optional<MaterialPropertyBlock> properties;
    Matrix4x4 matrix = Matrix4x4::identity, matrix2 = Matrix4x4::identity;
    int submesh = 0, pass = -1, width = 0, height = 0, depth = 0, nameID = 0;
    bool clearDepth = false, clearColor = false;
    engine::Color color;
    Vector4 vector;
    float value = 0;
    std::string name;
    RenderTextureFormat format = RenderTextureFormat::Default;
  };

  CommandBuffer() { SetName("Unnamed command buffer"); }

  void Clear() { commands_.clear(); }
  int sizeInCommands() const { return int(commands_.size()); }
  const std::vector<Command>& commands() const { return commands_; }

  void Blit(RenderTargetIdentifier src, RenderTargetIdentifier dst, std::shared_ptr<Material> mat = nullptr, int pass = -1);
  void Blit(std::shared_ptr<Texture> src, RenderTargetIdentifier dst, std::shared_ptr<Material> mat = nullptr,
            int pass = -1);
  void DrawMesh(std::shared_ptr<Mesh> mesh, const Matrix4x4& matrix, std::shared_ptr<Material> mat, int submesh = 0,
                int pass = -1, const MaterialPropertyBlock* properties = nullptr);
  void DrawRenderer(Renderer* renderer, std::shared_ptr<Material> mat, int submesh = 0, int pass = -1);
  void SetRenderTarget(RenderTargetIdentifier rt);
  void ClearRenderTarget(bool clearDepth, bool clearColor, const engine::Color& backgroundColor, float depth = 1.0f);
  void SetGlobalFloat(std::string name, float v);
  void SetGlobalVector(std::string name, const Vector4& v);
  void SetGlobalColor(std::string name, const engine::Color& c) { SetGlobalVector(std::move(name), Vector4(c.r, c.g, c.b, c.a)); }
  void SetGlobalTexture(std::string name, RenderTargetIdentifier rt);
  void SetGlobalMatrix(std::string name, const Matrix4x4& m);
  void GetTemporaryRT(int nameID, int width, int height, int depth = 0,
                      RenderTextureFormat format = RenderTextureFormat::Default);
  void ReleaseTemporaryRT(int nameID);
  void SetViewProjectionMatrices(const Matrix4x4& view, const Matrix4x4& proj);

  // Runs the commands; `cameraTarget` is what CameraTarget means (null: the screen buffer).
  void Execute(const std::shared_ptr<RenderTexture>& cameraTarget, bool cameraTargetIsScreen = true) const;

 private:
  std::vector<Command> commands_;
};

namespace detail {
// The material and pass that GL and DrawMeshNow draw with (Material::SetPass sets them).
void SetCurrentPass(std::shared_ptr<Material> mat, int pass);
std::shared_ptr<Material> CurrentPassMaterial();
int CurrentPass();
}  // namespace detail

}  // namespace engine
