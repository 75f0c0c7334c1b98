/*
 * Holds the process-wide shader tables and the lookups on a single shader. The tables are
 * function-local statics built on first use: a list of weak handles to registered shaders, a
 * two-way map between property names and ids, and the global values, with one map per kind. Create
 * feeds the list through Register, and Find reads it from the newest end. The tables take no
 * locks. Per-shader lookups are linear scans by exact name.
 */
#include "engine/render/shader.h"

#include <unordered_map>

namespace engine {

namespace {

// Weak handles, so being registered does not keep a shader alive.
std::vector<std::weak_ptr<Shader>>& Registered() {
  static std::vector<std::weak_ptr<Shader>> all;
  return all;
}

// The two members mirror each other: names[ids[n]] == n. Entries are only ever added, which keeps
// an id valid once given.
struct PropertyIds {
  std::unordered_map<std::string, int> ids;
  std::vector<std::string> names;
};

PropertyIds& Ids() {
  static PropertyIds ids;
  return ids;
}

std::unordered_map<std::string, std::shared_ptr<Texture>>& GlobalTextures() {
  static std::unordered_map<std::string, std::shared_ptr<Texture>> textures;
  return textures;
}

struct Globals {
  std::unordered_map<std::string, float> floats;
  std::unordered_map<std::string, Vector4> vectors;  // colours too: a colour is read back as a vector
  std::unordered_map<std::string, Matrix4x4> matrices;
};

Globals& GlobalValues() {
  static Globals g;
  return g;
}

}  // namespace

void Shader::SetGlobalFloat(std::string_view name, float v) { GlobalValues().floats[std::string(name)] = v; }

float Shader::GetGlobalFloat(std::string_view name) {
  auto& f = GlobalValues().floats;
  auto it = f.find(std::string(name));
  return it == f.end() ? 0.0f : it->second;
}

void Shader::SetGlobalColor(std::string_view name, const Color& c) { SetGlobalVector(name, Vector4(c.r, c.g, c.b, c.a)); }

Color Shader::GetGlobalColor(std::string_view name) { return Color(GetGlobalVector(name)); }

void Shader::SetGlobalVector(std::string_view name, const Vector4& v) { GlobalValues().vectors[std::string(name)] = v; }

Vector4 Shader::GetGlobalVector(std::string_view name) {
  auto& f = GlobalValues().vectors;
  auto it = f.find(std::string(name));
  return it == f.end() ? Vector4() : it->second;
}

void Shader::SetGlobalMatrix(std::string_view name, const Matrix4x4& m) { GlobalValues().matrices[std::string(name)] = m; }

Matrix4x4 Shader::GetGlobalMatrix(std::string_view name) {
  auto& f = GlobalValues().matrices;
  auto it = f.find(std::string(name));
  return it == f.end() ? Matrix4x4::identity : it->second;
}

// Each kind has its own map, so one name can be set as several kinds at once. A value of 0 still
// counts as set.
bool Shader::HasGlobal(std::string_view name) {
  std::string n(name);
  auto& g = GlobalValues();
  return g.floats.count(n) || g.vectors.count(n) || g.matrices.count(n) || GlobalTextures().count(n);
}

// Property ids and registered shaders stay, so ids cached by callers survive a reset.
void Shader::ClearGlobals() {
  GlobalValues() = Globals();
  GlobalTextures().clear();
}

int Shader::FindPass(std::string_view name) const {
  for (size_t i = 0; i < pass_names_.size(); ++i)
    if (pass_names_[i] == name) return int(i);
  return -1;
}

void Shader::SetGlobalTexture(std::string_view name, std::shared_ptr<Texture> texture) {
  // Null erases the entry instead of storing it, otherwise HasGlobal would still count the name.
  if (texture) GlobalTextures()[std::string(name)] = std::move(texture);
  else GlobalTextures().erase(std::string(name));
}

std::shared_ptr<Texture> Shader::GetGlobalTexture(std::string_view name) {
  auto it = GlobalTextures().find(std::string(name));
  return it == GlobalTextures().end() ? nullptr : it->second;
}

std::shared_ptr<Shader> Shader::Create(std::string name) {
  auto s = std::make_shared<Shader>(std::move(name));
  Register(s);
  return s;
}

void Shader::Register(const std::shared_ptr<Shader>& shader) {
  if (!shader) return;
  auto& all = Registered();
  // Dead entries are pruned on each registration, so the list does not grow with shaders long
  // gone.
  std::erase_if(all, [](const std::weak_ptr<Shader>& w) {
    auto s = w.lock();
    return !s || s->IsDestroyed();
  });
  all.push_back(shader);
}

std::shared_ptr<Shader> Shader::Find(std::string_view name) {
  auto& all = Registered();
  // Newest first: if "A" was registered twice and the later one is destroyed, the earlier one is
  // found again.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    auto s = it->lock();
    if (s && !s->IsDestroyed() && s->name() == name) return s;
  }
  return nullptr;
}

int Shader::PropertyToID(std::string_view name) {
  auto& ids = Ids();
  auto it = ids.ids.find(std::string(name));
  if (it != ids.ids.end()) return it->second;
  // The id is the index the name is about to take, so it is read before the append: the first name
  // gets 0, the second 1.
  int id = int(ids.names.size());
  ids.names.emplace_back(name);
  ids.ids.emplace(std::string(name), id);
  return id;
}

// The reference points into a growing vector; copy the string if PropertyToID may add a name while
// it is held.
const std::string& Shader::IDToProperty(int id) {
  static const std::string empty;
  auto& ids = Ids();
  return id >= 0 && size_t(id) < ids.names.size() ? ids.names[size_t(id)] : empty;
}

void Shader::AddProperty(ShaderProperty p) {
  for (auto& q : properties_)
    if (q.name == p.name) {
      // Replaced in place, so the property keeps its index.
      q = std::move(p);
      return;
    }
  properties_.push_back(std::move(p));
}

// The pointer is good only until AddProperty next appends, which may move the storage.
const ShaderProperty* Shader::FindProperty(std::string_view name) const {
  for (const auto& p : properties_)
    if (p.name == name) return &p;
  return nullptr;
}

int Shader::FindPropertyIndex(std::string_view name) const {
  for (size_t i = 0; i < properties_.size(); ++i)
    if (properties_[i].name == name) return int(i);
  return -1;
}

std::string Shader::GetTag(std::string_view key) const {
  auto it = tags_.find(std::string(key));
  return it == tags_.end() ? std::string() : it->second;
}

}  // namespace engine
