/*
 * Immediate-mode drawing, blits and replayed command buffers, which share one log of draws. GL
 * vertices, meshes and blit quads go through Draw, which freezes the material's values into a
 * DrawRecord, lets a shader behaviour paint the target if one is found for the shader and pass,
 * and hands the record to Graphics::Record. A null target stands for the screen buffer, made on
 * demand at the screen's size. Matrices, current pass, log and caches live in one GLState behind
 * G(), replaced whole by an engine reset. GL and DrawMeshNow draw with the material last given to
 * SetCurrentPass, so that call has to come first.
 */
#include "engine/render/graphics.h"

#include <algorithm>
#include <set>

#include "engine/core/debug.h"
#include "engine/core/detail/engine_state.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/rasteriser.h"
#include "engine/render/renderer.h"

namespace engine {

namespace {

// One entry only: the last snapshot taken without a property block, with the instance id and
// version it was taken at. Draws that alternate between materials A, B, A copy the values three
// times.
struct SnapshotCache {
  int id = 0;
  uint64_t version = 0;
  std::shared_ptr<const MaterialValues> values;
};

struct GLState {
  Matrix4x4 modelview = Matrix4x4::identity, projection = Matrix4x4::identity;
  // Pairs of modelview and projection, since a push saves both and a pop restores both.
  std::vector<std::pair<Matrix4x4, Matrix4x4>> stack;
  bool in_begin = false;
  int mode = GL::TRIANGLES;
  // The three vertex arrays grow together in Vertex3, so index i means the same vertex in each.
  std::vector<Vector3> positions;
  std::vector<Vector2> uvs;
  std::vector<Color> colors;
  // The current texture coordinate and colour, copied into a vertex when it is added. They outlive
  // Begin and End, so a colour set before Begin still applies inside it.
  Vector2 uv;
  Color color = Color(1, 1, 1, 1);
  bool srgb_write = false, invert_culling = false;
  bool warned_outside = false;
  std::shared_ptr<Material> pass_material;
  int pass = 0;
  std::deque<DrawRecord> draws;
  // Counts the records ever added since the last reset; it goes on rising when old ones leave
  // `draws`.
  uint64_t draw_count = 0;
  std::shared_ptr<RenderTexture> screen;
  SnapshotCache last_snapshot;
  std::set<std::pair<std::string, int>> unpainted_said;  // blit passes already said not to be painted
};

GLState& G() {
  static GLState g;
  // The initialiser of a static runs once, so the reset hook is registered on the first use of the
  // state and not again.
  static bool hooked = [] {
    detail::AddEngineResetHook(&Graphics::ResetAll);
    return true;
  }();
  (void)hooked;
  return g;
}

// Copies a material's values so that later edits to it cannot change a draw already recorded.
// Values from a block are laid over the copy, and the material itself stays as it was.
std::shared_ptr<const MaterialValues> Snapshot(const Material* m, const MaterialPropertyBlock* block = nullptr) {
  if (!m) return nullptr;
  // Repeated draws with an unchanged material share one snapshot.
  auto& last = G().last_snapshot;
  // A block makes the result special to one draw, so it neither reads nor fills the cache. The
  // cache depends on version() changing with every edit; an edit that kept the version would hand
  // out old values.
  if (!block && last.values && last.id == m->GetInstanceID() && last.version == m->version()) return last.values;
  auto v = std::make_shared<MaterialValues>();
  v->floats = m->floats();
  // Integers are stored among the floats. emplace keeps an existing key, so with a float "_X" of
  // 0.5 and an integer "_X" of 2 the snapshot holds 0.5.
  for (const auto& [k, i] : m->ints()) v->floats.emplace(k, float(i));
  v->colors = m->colors();
  v->vectors = m->vectors();
  v->matrices = m->matrices();
  v->textures = m->textures();
  v->keywords = m->shaderKeywords();
  if (block) {
    // The block is applied to a scratch material so that its values can be read back by kind and
    // written over the snapshot's.
    Material tmp;
    block->ApplyTo(tmp);
    for (const auto& [k, x] : tmp.floats()) v->floats[k] = x;
    for (const auto& [k, x] : tmp.colors()) v->colors[k] = x;
    for (const auto& [k, x] : tmp.vectors()) v->vectors[k] = x;
    for (const auto& [k, x] : tmp.matrices()) v->matrices[k] = x;
    for (const auto& [k, x] : tmp.textures()) v->textures[k] = x;
    return v;
  }
  last.id = m->GetInstanceID();
  last.version = m->version();
  last.values = v;
  return v;
}

// The result holds a bare pointer into the texture, so the target must stay alive while the
// surface is used; the screen buffer is kept alive by the state. Without pixels the size is not
// filled in, so callers check `pixels` first.
Surface SurfaceOf(const std::shared_ptr<RenderTexture>& target) {
  std::shared_ptr<RenderTexture> t = target ? target : Graphics::screenBuffer();
  Surface s;
  s.pixels = t ? t->mutablePixelData() : nullptr;
  if (s.pixels) {
    s.width = t->width();
    s.height = t->height();
  }
  return s;
}

// Draws triangles with a material into a target and records the draw; true when a behaviour painted it.
bool Draw(DrawRecord::Kind kind, std::string source, const std::shared_ptr<RenderTexture>& target,
          const Material* mat, int pass, const std::vector<Vector3>& pos, const std::vector<Vector2>* uvs,
          const std::vector<Color>* colors, const std::vector<int>& indices, const Matrix4x4& model,
          const Matrix4x4& view, const Matrix4x4& proj, const MaterialPropertyBlock* block = nullptr,
          const Mesh* mesh = nullptr) {
  DrawRecord r;
  r.kind = kind;
  r.source = std::move(source);
  r.target = target;
  r.pass = pass;
  r.model = model;
  r.view = view;
  r.projection = proj;
  r.vertexCount = int(pos.size());
  std::shared_ptr<Material> with_block;
  // The block goes onto a private copy, since the caller's material may be shared by other draws.
  // `with_block` owns that copy to the end of the function because `mat` is only a raw pointer to
  // it.
  if (mat && block && !block->isEmpty()) {
    with_block = std::make_shared<Material>(*mat);
    block->ApplyTo(*with_block);
    mat = with_block.get();
  }
  // Without a material nothing can paint: the draw is still recorded, with its matrices and vertex
  // count but no shader or properties.
  if (mat) {
    r.shader = mat->shader() ? mat->shader()->name() : std::string();
    r.properties = Snapshot(mat);
    DrawInput in;
    // Only a draw that paints touches the target's pixels (and so draws what is pending there).
    const bool paints = mat->shader() && ShaderBehaviours::Find(mat->shader()->name(), pass);
    if (paints) in.target = SurfaceOf(target);
    in.material = mat;
    in.pass = pass;
    in.positions = &pos;
    in.uvs = uvs;
    in.colors = colors;
    in.indices = &indices;
    // Normals and second texture coordinates exist only for draws made from a mesh; GL vertices
    // and blit quads leave them unset.
    if (mesh) {
      in.normals = &mesh->normals();
      in.uvs2 = &mesh->uv2();
    }
    // The model matrix stands on the right, so it is applied to a vertex before the view.
    in.model = view * model;
    in.projection = proj;
    r.rasterised = ShaderBehaviours::Run(in);
  }
  // Read before the record is moved away on the next line.
  const bool painted = r.rasterised;
  Graphics::Record(std::move(r));
  return painted;
}

// The unit square in the order bottom left, bottom right, top left, top right. Under Blit's
// projection of 0 to 1 on both axes it covers the whole target.
const std::vector<Vector3>& QuadPositions() {
  static const std::vector<Vector3> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  return p;
}
const std::vector<Vector2>& QuadUVs() {
  static const std::vector<Vector2> p = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  return p;
}
// Two triangles sharing the diagonal from vertex 1 to vertex 2, both wound the same way.
const std::vector<int>& QuadIndices() {
  static const std::vector<int> p = {0, 1, 2, 2, 1, 3};
  return p;
}

// A plain copy of src into dst (bilinear when the sizes differ, else texel for texel).
void Copy(const Texture& src, const std::shared_ptr<RenderTexture>& dst) {
  Surface d = SurfaceOf(dst);
  const uint8_t* sp = src.pixelData();
  // Nothing is copied when either side has no pixels, or when source and destination are the same
  // memory.
  if (!d.pixels || !sp || sp == d.pixels) return;
  // Counted once here for both ways of copying below, as each of them writes the whole
  // destination.
  raster::AddPixelsWritten(uint64_t(d.width) * uint64_t(d.height));
  if (src.width() == d.width && src.height() == d.height) {
    // Four bytes a pixel, so equal sizes allow one block copy with no sampling.
    std::copy(sp, sp + size_t(d.width) * size_t(d.height) * 4, d.pixels);
    return;
  }
  Sampler s = Sampler::Of(&src);
  // Set whatever filter the source texture has, so that a change of size is smoothed.
  s.bilinear = true;
  // Samples are taken at pixel centres: in a destination 4 pixels wide, x = 0 reads u = 0.125 and
  // x = 3 reads u = 0.875.
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x)
      raster::BlendPixel(d.pixels + (size_t(y) * size_t(d.width) + size_t(x)) * 4,
                         s.Sample((float(x) + 0.5f) / float(d.width), (float(y) + 0.5f) / float(d.height)), Blend());
}

}  // namespace

// A missing name reads as 0, which cannot be told from a stored 0. Integer properties are found
// here too, since Snapshot puts them among the floats.
float MaterialValues::GetFloat(const std::string& name) const {
  auto it = floats.find(name);
  return it == floats.end() ? 0.0f : it->second;
}
// A vector wins over a colour of the same name; with neither, the default vector is returned.
Vector4 MaterialValues::GetVector(const std::string& name) const {
  if (auto it = vectors.find(name); it != vectors.end()) return it->second;
  if (auto it = colors.find(name); it != colors.end()) return Vector4(it->second);
  return Vector4();
}
std::shared_ptr<Texture> MaterialValues::GetTexture(const std::string& name) const {
  auto it = textures.find(name);
  return it == textures.end() ? nullptr : it->second;
}

namespace detail {
// Sets what GL::End and Graphics::DrawMeshNow draw with. They read it at the moment they draw, so
// a call between Begin and End affects that whole batch. The material is kept alive until the next
// call or a reset.
void SetCurrentPass(std::shared_ptr<Material> mat, int pass) {
  G().pass_material = std::move(mat);
  G().pass = pass;
}
std::shared_ptr<Material> CurrentPassMaterial() { return G().pass_material; }
int CurrentPass() { return G().pass; }
}  // namespace detail

// --- GL ---

void GL::PushMatrix() {
  auto& g = G();
  // The first 64 nested pushes succeed; a 65th is logged and refused, leaving the stack and the
  // current matrices alone.
  if (g.stack.size() >= 64) {
    Debug::LogError("GL.PushMatrix: the matrix stack is full (64)");
    return;
  }
  g.stack.emplace_back(g.modelview, g.projection);
}

void GL::PopMatrix() {
  auto& g = G();
  if (g.stack.empty()) {
    Debug::LogError("GL.PopMatrix: no matching PushMatrix; nothing changed");
    return;
  }
  g.modelview = g.stack.back().first;
  g.projection = g.stack.back().second;
  g.stack.pop_back();
}

// Changes the projection only, so that x and y from 0 to 1 span the target. A caller that wants
// plain coordinates must load an identity modelview as well.
void GL::LoadOrtho() { G().projection = Matrix4x4::Ortho(0, 1, 0, 1, -1, 100); }
void GL::LoadIdentity() { G().modelview = Matrix4x4::identity; }
void GL::LoadProjectionMatrix(const Matrix4x4& m) { G().projection = m; }
// Multiplies on the right, so the new matrix acts on vertices before those already there: a
// translation followed by a scale here scales first, then moves.
void GL::MultMatrix(const Matrix4x4& m) { G().modelview = G().modelview * m; }
Matrix4x4 GL::modelview() { return G().modelview; }
void GL::SetModelview(const Matrix4x4& m) { G().modelview = m; }
Matrix4x4 GL::projection() { return G().projection; }
int GL::pushDepth() { return int(G().stack.size()); }
bool GL::sRGBWrite() { return G().srgb_write; }
void GL::SetSRGBWrite(bool v) { G().srgb_write = v; }
bool GL::invertCulling() { return G().invert_culling; }
void GL::SetInvertCulling(bool v) { G().invert_culling = v; }
void GL::Viewport(const Rect&) {}

void GL::Begin(int mode) {
  auto& g = G();
  // An unknown mode is refused before any state changes, so a batch that is already open carries
  // on.
  if (mode != LINES && mode != LINE_STRIP && mode != TRIANGLES && mode != TRIANGLE_STRIP && mode != QUADS) {
    Debug::LogError("GL.Begin: unknown mode " + std::to_string(mode));
    return;
  }
  if (g.in_begin) Debug::LogError("GL.Begin: Begin inside Begin; the earlier vertices are dropped");
  g.in_begin = true;
  g.mode = mode;
  g.positions.clear();
  g.uvs.clear();
  g.colors.clear();
  // Allows the warning about stray vertices again, which Vertex3 gives at most once between two
  // Begins.
  g.warned_outside = false;
}

void GL::TexCoord2(float u, float v) { G().uv = Vector2(u, v); }
void GL::Color(const engine::Color& c) { G().color = c; }

void GL::Vertex3(float x, float y, float z) {
  auto& g = G();
  if (!g.in_begin) {
    if (!g.warned_outside) Debug::LogError("GL.Vertex: a vertex outside Begin/End is ignored");
    g.warned_outside = true;
    return;
  }
  // The shift binds tighter than the comparison: a batch holds at most 1,048,576 vertices, and
  // further ones are dropped without a message.
  if (g.positions.size() >= 1u << 20) return;
  g.positions.emplace_back(x, y, z);
  g.uvs.push_back(g.uv);
  g.colors.push_back(g.color);
}

// Turns the collected vertices into a triangle list for the batch's mode and draws it with the
// current pass. An empty batch, or one of lines, still goes to Draw with no indices, and so is
// recorded.
void GL::End() {
  auto& g = G();
  if (!g.in_begin) {
    Debug::LogError("GL.End: End without Begin; nothing drawn");
    return;
  }
  g.in_begin = false;
  std::vector<int> idx;
  const int n = int(g.positions.size());
  switch (g.mode) {
    case TRIANGLES:
      // Leftover vertices are ignored: 7 vertices give triangles 0,1,2 and 3,4,5, and vertex 6 is
      // unused.
      for (int i = 0; i + 2 < n; i += 3) idx.insert(idx.end(), {i, i + 1, i + 2});
      break;
    case QUADS:
      // Splits corners 0,1,2,3 into 0,1,2 and 0,2,3, so the corners must run round the outline and
      // not row by row.
      for (int i = 0; i + 3 < n; i += 4) idx.insert(idx.end(), {i, i + 1, i + 2, i, i + 2, i + 3});
      break;
    case TRIANGLE_STRIP:
      for (int i = 0; i + 2 < n; ++i) {
        // Every second triangle swaps its first two vertices to keep the winding of the others: 4
        // vertices give 0,1,2 and then 2,1,3.
        if (i % 2 == 0) idx.insert(idx.end(), {i, i + 1, i + 2});
        else idx.insert(idx.end(), {i + 1, i, i + 2});
      }
      break;
    default: break;  // lines are recorded only
  }
  // GL has no separate model matrix: the modelview is passed as the view with an identity model,
  // and the record shows it that way.
  Draw(DrawRecord::Kind::GL, "GL", RenderTexture::active(), g.pass_material.get(), g.pass, g.positions, &g.uvs,
       &g.colors, idx, Matrix4x4::identity, g.modelview, g.projection);
}

void GL::Clear(bool clearDepth, bool clearColor, const engine::Color& backgroundColor, float depth) {
  (void)clearDepth;
  (void)depth;
  auto target = RenderTexture::active();
  // Only a colour clear touches pixels, on the screen buffer if no target is active. A clear of
  // depth alone is just recorded, with `rasterised` false.
  if (clearColor) {
    auto t = target ? target : Graphics::screenBuffer();
    if (t) t->ClearPixels(backgroundColor);
  }
  DrawRecord r;
  r.kind = DrawRecord::Kind::Clear;
  r.source = "GL.Clear";
  r.target = target;
  r.clearColor = backgroundColor;
  r.rasterised = clearColor;
  Graphics::Record(std::move(r));
}

// --- Graphics ---

std::shared_ptr<RenderTexture> Graphics::screenBuffer() {
  auto& s = G().screen;
  const int w = Screen::width(), h = Screen::height();
  // Returns null for a screen with no area or larger than a render texture may be, so callers must
  // check the result.
  if (w < 1 || h < 1 || w > RenderTexture::kMaxSize || h > RenderTexture::kMaxSize) return nullptr;
  // A change of screen size or a destroyed buffer gives a new texture, and the old picture is not
  // carried over. Pointers taken earlier go on naming the old one.
  if (!s || s->width() != w || s->height() != h || s->IsDestroyed()) {
    s = std::make_shared<RenderTexture>(w, h, 24);
    s->SetName("ScreenBuffer");
    s->Create();
  }
  return s;
}

void Graphics::DrawMeshNow(const std::shared_ptr<Mesh>& mesh, const Matrix4x4& matrix, int submesh) {
  if (!mesh || mesh->IsDestroyed()) {
    Debug::LogError("Graphics.DrawMeshNow: no mesh");
    return;
  }
  // A negative submesh passes this test and means the whole mesh. With three submeshes, -1 draws
  // all, 2 draws the last and 3 is refused.
  if (submesh >= mesh->subMeshCount()) {
    Debug::LogError("Graphics.DrawMeshNow: submesh " + std::to_string(submesh) + " of a mesh with " +
                    std::to_string(mesh->subMeshCount()));
    return;
  }
  auto& g = G();
  // Declared out here because `idx` may refer to it until the draw is done. It is filled only when
  // several submeshes have to be joined; a mesh with one uses that submesh's list directly.
  std::vector<int> all;
  if (submesh < 0 && mesh->subMeshCount() > 1) all = mesh->triangles();
  const std::vector<int>& idx = submesh < 0 && mesh->subMeshCount() > 1 ? all : mesh->GetTriangles(std::max(submesh, 0));
  Draw(DrawRecord::Kind::DrawMeshNow, "Graphics.DrawMeshNow", RenderTexture::active(), g.pass_material.get(),
       g.pass, mesh->vertices(), &mesh->uv(), &mesh->colors(), idx, matrix, g.modelview, g.projection,
       nullptr, mesh.get());
}

void Graphics::DrawMesh(const std::shared_ptr<Mesh>& mesh, const Matrix4x4& matrix, std::shared_ptr<Material> material,
                        int layer, Camera* camera, int submesh, const MaterialPropertyBlock* properties) {
  (void)layer;
  (void)camera;
  (void)submesh;
  // This call writes a record and paints nothing. A null mesh is recorded with 0 vertices, where
  // DrawMeshNow logs an error.
  DrawRecord r;
  r.kind = DrawRecord::Kind::DrawMesh;
  r.source = "Graphics.DrawMesh";
  r.model = matrix;
  r.vertexCount = mesh ? mesh->vertexCount() : 0;
  if (material) {
    r.shader = material->shader() ? material->shader()->name() : std::string();
    r.properties = Snapshot(material.get(), properties);
  }
  Record(std::move(r));
}

void Graphics::Blit(const std::shared_ptr<Texture>& source, const std::shared_ptr<RenderTexture>& dest) {
  Blit(source, dest, nullptr, -1);
}

void Graphics::Blit(const std::shared_ptr<Texture>& source, const std::shared_ptr<RenderTexture>& dest,
                    const std::shared_ptr<Material>& mat, int pass) {
  if (!mat) {
    if (source) Copy(*source, dest);
    DrawRecord r;
    r.kind = DrawRecord::Kind::Blit;
    r.source = "Graphics.Blit";
    r.target = dest;
    r.vertexCount = 4;
    r.rasterised = source != nullptr;
    Record(std::move(r));
    // The destination is left as the active target on every path through Blit, so GL drawing that
    // follows goes there.
    RenderTexture::SetActive(dest);
    return;
  }
  // A material without a shader (a game need not ship the shader it names) or a pass its shader does
  // not have would leave the destination as it was (black, often): the blit passes the picture
  // through instead, said once for the shaderless material and once a missing pass.
  if (!mat->shader() || (pass >= 0 && !mat->shader()->HasPass(pass))) {
    const std::string shader = mat->shader() ? mat->shader()->name() : std::string();
    // insert reports true only the first time a key is added, which limits the warning to once per
    // shader and pass. Pass -1 under an empty name stands for materials without a shader.
    if (G().unpainted_said.insert({shader, mat->shader() ? pass : -1}).second) {
      if (mat->shader())
        Debug::LogWarning("Graphics.Blit: pass " + std::to_string(pass) + " of \"" + shader + "\" (" +
                          std::to_string(mat->passCount()) +
                          " passes) does not exist; a blit with it gives the destination its source");
      else
        Debug::LogWarning(
            "Graphics.Blit: a material without a shader (no shader of the name it asked for was loaded) "
            "draws nothing; a blit with it gives the destination its source");
    }
    if (source) Copy(*source, dest);
    RenderTexture::SetActive(dest);
    return;
  }
  // The source becomes the material's main texture, as a blit sets it.
  mat->SetTexture("_MainTex", source);
  // A negative pass runs them all: for 3 passes, -1 gives 0 to 2, while pass 1 gives only 1. With
  // no passes the range is 0 to -1, the loop is skipped and the copy below supplies the picture.
  const int first = pass < 0 ? 0 : pass, last = pass < 0 ? mat->passCount() - 1 : pass;
  bool painted = false;
  for (int p = first; p <= last; ++p) {
    // Each pass draws over the same destination and reads the original source, not the result of
    // the pass before it.
    if (Draw(DrawRecord::Kind::Blit, "Graphics.Blit", dest, mat.get(), p, QuadPositions(), &QuadUVs(),
             nullptr, QuadIndices(), Matrix4x4::identity, Matrix4x4::identity,
             Matrix4x4::Ortho(0, 1, 0, 1, -1, 100))) {
      painted = true;
      continue;
    }
    // A pass the rasteriser cannot paint would leave the destination as it was (black, often): the
    // blit passes the picture through instead, and says so once a pass.
    const std::string shader = mat->shader() ? mat->shader()->name() : std::string();
    if (G().unpainted_said.insert({shader, p}).second)
      Debug::LogWarning(
          "Graphics.Blit: pass " + std::to_string(p) + " of \"" + shader +
          "\" is not painted here; a blit that paints no pass gives the destination its source");
  }
  // Only when no pass painted: a copy after one that did would wipe out its result.
  if (!painted && source) Copy(*source, dest);
  RenderTexture::SetActive(dest);
}

void Graphics::ExecuteCommandBuffer(const CommandBuffer& buffer) { buffer.Execute(RenderTexture::active(), true); }

// A reference to the live log, which later draws extend and trim; copy what has to be kept.
const std::deque<DrawRecord>& Graphics::draws() { return G().draws; }
void Graphics::ClearDraws() { G().draws.clear(); }
uint64_t Graphics::drawCount() { return G().draw_count; }

// The common end of all recording: stamps the current frame, then drops the oldest records beyond
// the limit, so `draws` holds the newest ones.
void Graphics::Record(DrawRecord r) {
  auto& g = G();
  r.frame = Time::frameCount();
  g.draws.push_back(std::move(r));
  ++g.draw_count;
  while (g.draws.size() > kMaxDrawRecords) g.draws.pop_front();
}

void Graphics::ResetAll() {
  auto& g = G();
  // Also drops the screen buffer, the current material and the set of warnings given, so those may
  // be said again. The hook registration is a separate static and survives.
  g = GLState();
}

// --- CommandBuffer ---

void CommandBuffer::Blit(RenderTargetIdentifier src, RenderTargetIdentifier dst, std::shared_ptr<Material> mat, int pass) {
  Command c;
  c.op = Command::Op::Blit;
  // Identifiers are stored as they are and resolved in Execute, so a temporary named here need
  // only be taken by an earlier command in the buffer.
  c.src = std::move(src);
  c.dst = std::move(dst);
  c.material = std::move(mat);
  c.pass = pass;
  commands_.push_back(std::move(c));
}

void CommandBuffer::Blit(std::shared_ptr<Texture> src, RenderTargetIdentifier dst, std::shared_ptr<Material> mat,
                         int pass) {
  Command c;
  c.op = Command::Op::Blit;
  c.texture = std::move(src);
  // Execute looks at `texture` first; if that is null, this type resolves to no texture and the
  // screen buffer becomes the source.
  c.src.type = RenderTargetIdentifier::Type::Texture;
  c.dst = std::move(dst);
  c.material = std::move(mat);
  c.pass = pass;
  commands_.push_back(std::move(c));
}

void CommandBuffer::DrawMesh(std::shared_ptr<Mesh> mesh, const Matrix4x4& matrix, std::shared_ptr<Material> mat,
                             int submesh, int pass, const MaterialPropertyBlock* properties) {
  Command c;
  c.op = Command::Op::DrawMesh;
  c.mesh = std::move(mesh);
  c.matrix = matrix;
  c.material = std::move(mat);
  c.submesh = submesh;
  c.pass = pass;
  // The block is copied, so the caller may change or reuse it at once. Mesh and material are
  // shared, so edits made to them before Execute do show.
  if (properties) c.properties = *properties;
  commands_.push_back(std::move(c));
}

void CommandBuffer::DrawRenderer(Renderer* renderer, std::shared_ptr<Material> mat, int submesh, int pass) {
  Command c;
  c.op = Command::Op::DrawRenderer;
  // Neither mesh nor matrix is taken yet: Execute reads both, so the renderer is drawn where it
  // stands then.
  c.renderer = renderer;
  c.material = std::move(mat);
  c.submesh = submesh;
  c.pass = pass;
  commands_.push_back(std::move(c));
}

void CommandBuffer::SetRenderTarget(RenderTargetIdentifier rt) {
  Command c;
  c.op = Command::Op::SetRenderTarget;
  c.dst = std::move(rt);
  commands_.push_back(std::move(c));
}

void CommandBuffer::ClearRenderTarget(bool clearDepth, bool clearColor, const engine::Color& backgroundColor, float depth) {
  Command c;
  c.op = Command::Op::ClearRenderTarget;
  c.clearDepth = clearDepth;
  c.clearColor = clearColor;
  c.color = backgroundColor;
  // `value` serves two commands: the depth of a clear and the number of SetGlobalFloat.
  c.value = depth;
  commands_.push_back(std::move(c));
}

void CommandBuffer::SetGlobalFloat(std::string name, float v) {
  Command c;
  c.op = Command::Op::SetGlobalFloat;
  c.name = std::move(name);
  c.value = v;
  commands_.push_back(std::move(c));
}

void CommandBuffer::SetGlobalVector(std::string name, const Vector4& v) {
  Command c;
  c.op = Command::Op::SetGlobalVector;
  c.name = std::move(name);
  c.vector = v;
  commands_.push_back(std::move(c));
}

void CommandBuffer::SetGlobalTexture(std::string name, RenderTargetIdentifier rt) {
  Command c;
  c.op = Command::Op::SetGlobalTexture;
  c.name = std::move(name);
  c.src = std::move(rt);
  commands_.push_back(std::move(c));
}

void CommandBuffer::SetGlobalMatrix(std::string name, const Matrix4x4& m) {
  Command c;
  c.op = Command::Op::SetGlobalMatrix;
  c.name = std::move(name);
  c.matrix = m;
  commands_.push_back(std::move(c));
}

void CommandBuffer::GetTemporaryRT(int nameID, int width, int height, int depth, RenderTextureFormat format) {
  Command c;
  c.op = Command::Op::GetTemporaryRT;
  c.nameID = nameID;
  c.width = width;
  c.height = height;
  c.depth = depth;
  c.format = format;
  commands_.push_back(std::move(c));
}

void CommandBuffer::ReleaseTemporaryRT(int nameID) {
  Command c;
  c.op = Command::Op::ReleaseTemporaryRT;
  c.nameID = nameID;
  commands_.push_back(std::move(c));
}

void CommandBuffer::SetViewProjectionMatrices(const Matrix4x4& view, const Matrix4x4& proj) {
  Command c;
  c.op = Command::Op::SetViewProjectionMatrices;
  c.matrix = view;
  c.matrix2 = proj;
  commands_.push_back(std::move(c));
}

void CommandBuffer::Execute(const std::shared_ptr<RenderTexture>& cameraTarget, bool cameraTargetIsScreen) const {
  (void)cameraTargetIsScreen;
  // Temporaries belong to one run: an id taken in one Execute is unknown in the next.
  std::map<int, std::shared_ptr<RenderTexture>> temps;
  std::shared_ptr<RenderTexture> current = cameraTarget;
  // Each run starts from identity matrices and ignores those of GL, so a buffer that needs a
  // camera's view must set it by command.
  Matrix4x4 view = Matrix4x4::identity, proj = Matrix4x4::identity;
  // Captures by reference, so CurrentActive and Temporary mean what they mean at the command being
  // replayed.
  auto resolve = [&](const RenderTargetIdentifier& id) -> std::shared_ptr<RenderTexture> {
    switch (id.type) {
      case RenderTargetIdentifier::Type::Texture: return id.texture;
      case RenderTargetIdentifier::Type::Temporary: {
        auto it = temps.find(id.nameID);
        if (it == temps.end()) {
          Debug::LogError("CommandBuffer \"" + name() + "\": temporary " + std::to_string(id.nameID) +
                          " was not taken; the camera target is used");
          return cameraTarget;
        }
        return it->second;
      }
      case RenderTargetIdentifier::Type::CameraTarget: return cameraTarget;
      case RenderTargetIdentifier::Type::CurrentActive: return current;
    }
    return current;
  };
  const std::string src_name = "CommandBuffer " + name();
  for (const Command& c : commands_) {
    switch (c.op) {
      case Command::Op::Blit: {
        std::shared_ptr<Texture> src = c.texture;
        if (!src) src = resolve(c.src);
        // Reached when the identifier resolves to null, as a null camera target does: the source
        // is then the screen's picture.
        if (!src) src = Graphics::screenBuffer();
        auto dst = resolve(c.dst);
        Graphics::Blit(src, dst, c.material, c.pass);
        // Later draws and clears in the buffer follow the blit's destination.
        current = dst;
        break;
      }
      case Command::Op::DrawMesh:
      case Command::Op::DrawRenderer: {
        std::shared_ptr<Mesh> mesh = c.mesh;
        Matrix4x4 model = c.matrix;
        if (c.op == Command::Op::DrawRenderer) {
          Renderer* r = c.renderer.Get();
          if (!r) break;
          mesh = r->drawnMesh();
          model = r->transform()->localToWorldMatrix();
        }
        // There is no fallback to the renderer's own materials: a command without a material draws
        // nothing.
        if (!mesh || !c.material) break;
        // A submesh outside the range means the whole mesh: with two submeshes, both -1 and 5 draw
        // everything, where DrawMeshNow refuses 5.
        std::vector<int> idx =
            c.submesh >= 0 && c.submesh < mesh->subMeshCount() ? mesh->GetTriangles(c.submesh) : mesh->triangles();
        const int first = c.pass < 0 ? 0 : c.pass, last = c.pass < 0 ? c.material->passCount() - 1 : c.pass;
        for (int p = first; p <= last; ++p)
          Draw(DrawRecord::Kind::CommandBuffer, src_name, current, c.material.get(), p, mesh->vertices(),
               &mesh->uv(), &mesh->colors(), idx, model, view, proj, c.properties ? &*c.properties : nullptr,
               mesh.get());
        break;
      }
      case Command::Op::SetRenderTarget:
        current = resolve(c.dst);
        RenderTexture::SetActive(current);
        break;
      case Command::Op::ClearRenderTarget: {
        // GL::Clear works on the active target, which need not be `current` until a command has
        // made it so.
        RenderTexture::SetActive(current);
        GL::Clear(c.clearDepth, c.clearColor, c.color, c.value);
        break;
      }
      case Command::Op::SetGlobalFloat: Shader::SetGlobalFloat(c.name, c.value); break;
      case Command::Op::SetGlobalVector: Shader::SetGlobalVector(c.name, c.vector); break;
      case Command::Op::SetGlobalMatrix: Shader::SetGlobalMatrix(c.name, c.matrix); break;
      case Command::Op::SetGlobalTexture: Shader::SetGlobalTexture(c.name, resolve(c.src)); break;
      case Command::Op::GetTemporaryRT: {
        auto& slot = temps[c.nameID];
        // Taking an id again gives back its earlier texture first, which would otherwise lose its
        // place in the map without being released.
        if (slot) RenderTexture::ReleaseTemporary(slot);
        // A size of 0 or less is replaced for each side by the camera target's, or the screen's
        // without one: asking for 0 by 100 with a 640 by 360 target gives 640 by 100.
        slot = RenderTexture::GetTemporary(c.width > 0 ? c.width : (cameraTarget ? cameraTarget->width() : Screen::width()),
                                           c.height > 0 ? c.height : (cameraTarget ? cameraTarget->height() : Screen::height()),
                                           c.depth, c.format);
        break;
      }
      case Command::Op::ReleaseTemporaryRT: {
        auto it = temps.find(c.nameID);
        // Releasing an id that was not taken, or was already released, does nothing.
        if (it != temps.end()) {
          RenderTexture::ReleaseTemporary(it->second);
          temps.erase(it);
        }
        break;
      }
      case Command::Op::SetViewProjectionMatrices:
        view = c.matrix;
        proj = c.matrix2;
        break;
    }
  }
  // Gives back whatever the buffer took and did not release itself.
  for (auto& [id, rt] : temps) RenderTexture::ReleaseTemporary(rt);
}

}  // namespace engine
