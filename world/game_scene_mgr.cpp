/*
 * Creates a scene's objects from templates and switches their levels of detail as the camera
 * moves. Waking requests the objects without levels; those with levels wait until DoInitByLua has
 * set up the native sphere checks. From then on Update derives a check point from the camera, the
 * sphere reports note a wanted level per object, and a changed level loads or fades instances.
 * Requests for one template share a load, and created objects may queue for static batching.
 * Creating an object can end the manager, which is why Refs to it are held across such calls.
 */
#include "world/game_scene_mgr.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string_view>

#include "assets/asset_bundle_manager.h"
#include "assets/game_resource_mgr.h"
#include "engine/core/debug.h"
#include "engine/core/number_format.h"
#include "engine/core/scene_manager.h"
#include "engine/core/system_info.h"
#include "engine/core/time.h"
#include "engine/math/mathf.h"
#include "engine/render/render_settings.h"
#include "engine/render/renderer.h"
#include "host/game_event_mgr.h"
#include "host/native_app_utils.h"
#include "world/lod_fade.h"

using engine::GameObject;
using engine::Ref;

namespace {
// Tangent of 30 degrees, the half angle of a 60-degree view. RecalcLodBounds sizes the spheres for
// that view; UpdateLOD brings in the camera's real angle through its check point.
constexpr float kTan30 = 0.57735026f;
}  // namespace

// Copies the designer's lists but none of the running state: a copied reference_list would point
// at the other manager's instances, and a copied is_loading would wait for a load this manager
// never asked for.
GameSceneMgr::GameSceneMgr(const GameSceneMgr& other)
    : engine::Behaviour(other), prefab_infos(other.prefab_infos), m_lod_info_list(other.m_lod_info_list) {
  for (auto& p : prefab_infos) {
    p.is_loading = false;
    p.go.reset();
    p.reference_list.clear();
  }
  for (auto& info : m_lod_info_list) {
    info.cur_use_ins_level = info.last_use_ins_level = -1;
    for (auto& ins : info.instance_list) {
      ins.is_loading = false;
      ins.go = nullptr;
    }
  }
}

GameSceneMgr::~GameSceneMgr() {
  // A later manager may have taken the slot; it is left alone then.
  if (instance_ == this) instance_ = nullptr;
}

GameSceneMgr* GameSceneMgr::instance() {
  if (instance_ && instance_->IsDestroyed()) instance_ = nullptr;
  return instance_;
}

void GameSceneMgr::SetInstance(GameSceneMgr* mgr) { instance_ = mgr; }

engine::Camera* GameSceneMgr::mainCamera() {
  if (!m_main_camera.Get()) {
    GameObject* go = GameObject::FindWithTag("MainCamera");
    m_main_camera = go ? go->GetComponent<engine::Camera>() : nullptr;
  }
  return m_main_camera.Get();
}

// The first "/" at index 1 or later splits the path: the root name before it (every "/" removed, so a
// leading one is ignored) and the child path after it. Only the first root of that name is looked at.
GameObject* GameSceneMgr::FindGameObject(const std::string& path) {
  if (path.empty()) return nullptr;
  // The search starts at index 1 to step over a leading slash: "/Root/A/B" splits at 5 into
  // "/Root", stripped to "Root", and the child path "A/B".
  const size_t split = path.find('/', 1);
  std::string root_name = path.substr(0, split);
  std::erase(root_name, '/');
  const std::string child = split == std::string::npos ? std::string() : path.substr(split + 1);
  static std::vector<GameObject*> root_go_list;  // reused across calls
  root_go_list = engine::SceneManager::GetActiveScene().GetRootGameObjects();
  for (GameObject* root : root_go_list) {
    if (root->name() != root_name) continue;
    if (child.empty()) return root;
    engine::Transform* t = root->transform()->Find(child);
    return t ? t->gameObject() : nullptr;
  }
  return nullptr;
}

void GameSceneMgr::Awake() {
  instance_ = this;
  // An instance belongs to the object whose list holds it, whatever id the data gives.
  for (size_t i = 0; i < m_lod_info_list.size(); ++i)
    for (auto& ins : m_lod_info_list[i].instance_list) ins.lod_info_id = int(i);
  // Holds pointers into the instance lists, so those lists must not grow or be replaced
  // afterwards. An entry's position is also its sphere's index, by which the native side reports
  // it.
  std::vector<LodEntry> entries;
  for (size_t i = 0; i < m_lod_info_list.size(); ++i) {
    LODLevelInfo& info = m_lod_info_list[i];
    if (info.is_has_lod) {
      for (auto& ins : info.instance_list) entries.push_back({int(i), &ins});
    } else if (!info.instance_list.empty()) {
      InstanceInfo& ins = info.instance_list.front();
      if (!ins.go.Get() && !ins.is_loading) LoadInstance(ins);
    }
    if (IsDestroyed()) return;  // a created object's own wake-up may end its scene
  }
  engine::Debug::Log(gameObject()->scene().name() + " GameSceneMgr_Note: Instance-->" +
                     std::to_string(m_lod_info_list.size()) + " CullingSphere-->" + std::to_string(entries.size()));
  if (!entries.empty()) m_lod_ins_list = std::move(entries);
  // Without instancing, batching is on regardless; with it, batching needs a memory size above
  // 2500 and a process that is not 32-bit.
  enable_batch = engine::SystemInfo::supportsInstancing()
                     ? engine::SystemInfo::systemMemorySize() > 2500 && !NativeAppUtils::IsRunningIn32Bit()
                     : true;
}

void GameSceneMgr::OnDestroy() {
  // Destroying any manager clears it, also when another woke later: scripts set it again if they need to.
  instance_ = nullptr;
  m_map_lod_mgr.reset();
  for (auto& p : prefab_infos) {
    // At quit the asset manager is cleared before the scenes go: what it forgot is not released again.
    if (p.go && AssetBundles::AssetBundleManager::HoldsAsset(p.go.get())) GameResourceMgr::ReleaseAsset(p.go.get(), -1);
    p.go.reset();
    p.reference_list.clear();
  }
}

// A template at hand creates the object before this returns; otherwise the request queues on the
// template, and the first one starts the load. A template id out of range is logged and not
// counted as a request.
void GameSceneMgr::LoadInstance(InstanceInfo& ins) {
  if (ins.prefab_id < 0 || size_t(ins.prefab_id) >= prefab_infos.size()) {
    engine::Debug::LogError("GameSceneMgr.LoadInstance: " + ins.name + " names template " +
                            std::to_string(ins.prefab_id) + " of " + std::to_string(prefab_infos.size()));
    return;
  }
  ++m_load_total_count;
  ins.is_loading = true;
  PrefabInfo& prefab = prefab_infos[size_t(ins.prefab_id)];
  if (prefab.go) {
    OnInstanceLoadOK(ins);
    return;
  }
  // Queued before the load starts, so that a completion arriving inside LoadPrefab finds this
  // request.
  prefab.reference_list.push_back(&ins);
  if (!prefab.is_loading) LoadPrefab(ins.prefab_id);
}

void GameSceneMgr::LoadPrefab(int prefab_index) {
  PrefabInfo& prefab = prefab_infos[size_t(prefab_index)];
  prefab.is_loading = true;
  // The completion may come after the manager is gone, so it goes through a Ref and then just
  // gives the asset back.
  const Ref<GameSceneMgr> self(this);
  try {
    GameResourceMgr::LoadAssetAsync(prefab.path, "GameObject",
                                    [self, prefab_index](const std::shared_ptr<engine::Object>& obj) {
                                      if (GameSceneMgr* mgr = self.Get()) {
                                        mgr->OnPrefabLoadOK(prefab_index, obj);
                                      } else if (obj) {
                                        GameResourceMgr::ReleaseAsset(obj.get(), -1);  // nobody keeps it now
                                      }
                                    });
  } catch (const std::exception& e) {
    engine::Debug::LogError(std::string("GameSceneMgr.LoadPrefab: ") + e.what());
    // Skipped when the completion already ran before the exception; otherwise the failure is
    // reported here so that waiting requests are answered.
    if (prefab.is_loading) OnPrefabLoadOK(prefab_index, nullptr);
  }
}

void GameSceneMgr::OnPrefabLoadOK(int prefab_index, const std::shared_ptr<engine::Object>& obj) {
  PrefabInfo& prefab = prefab_infos[size_t(prefab_index)];
  // No load is pending, so this completion is surplus: its asset is released and the template
  // stays as it is.
  if (!prefab.is_loading) {
    if (obj) GameResourceMgr::ReleaseAsset(obj.get(), -1);
    return;
  }
  prefab.is_loading = false;
  // An asset of another type casts to null and takes the failure path below, which releases it
  // through `obj`.
  prefab.go = std::dynamic_pointer_cast<GameObject>(obj);
  std::vector<InstanceInfo*> waiting;
  // The loop below walks a local list, because a created object's wake-up can reach OnDestroy,
  // which clears reference_list.
  waiting.swap(prefab.reference_list);
  if (!prefab.go) {
    // Nothing to instantiate: every waiting request is answered, none creates an object, and a later level
    // switch may ask again.
    engine::Debug::LogError("GameSceneMgr.OnPrefabLoadOK: the template " + prefab.path + " did not load");
    if (obj) GameResourceMgr::ReleaseAsset(obj.get(), -1);
    for (InstanceInfo* ins : waiting) {
      ++m_loadok_count;
      ins->is_loading = false;
    }
    return;
  }
  const Ref<GameSceneMgr> self(this);
  for (InstanceInfo* ins : waiting) {
    if (!self.Get()) return;  // an object's wake-up ended the manager
    OnInstanceLoadOK(*ins);
  }
}

// Objects with a single instance qualify, and so do levels above 0 of the others: with three
// levels, 1 and 2 may be batched and 0 may not.
bool GameSceneMgr::IsBatchCandidate(const InstanceInfo& ins) const {
  const LODLevelInfo& info = m_lod_info_list[size_t(ins.lod_info_id)];
  return enable_batch && (info.instance_list.size() < 2 || ins.lod_level > 0);
}

void GameSceneMgr::OnInstanceLoadOK(InstanceInfo& ins) {
  ++m_loadok_count;
  // The request was abandoned by a level switch, or was queued twice and the first answer created
  // the object. It is still counted above, as each request was counted in LoadInstance.
  if (!ins.is_loading) return;
  LODLevelInfo& info = m_lod_info_list[size_t(ins.lod_info_id)];
  engine::Transform* parent = nullptr;
  if (!info.path.empty()) {
    GameObject* p = FindGameObject(info.path);
    if (!p) {
      engine::Debug::LogError("Can not find:" + info.path);
      return;
    }
    parent = p->transform();
  }
  const PrefabInfo& prefab = prefab_infos[size_t(ins.prefab_id)];
  const Ref<GameSceneMgr> self(this);
  GameObject* go = engine::Object::Instantiate(prefab.go.get(), parent, false);
  if (!self.Get() || !go) return;
  go->SetName(ins.name);
  if (go->activeSelf() != info.is_active) go->SetActive(info.is_active);
  go->transform()->SetLocalPosition(info.position);
  go->transform()->SetLocalRotation(info.rotation);
  // Without an override the template's own scale applies, not 1.
  go->transform()->SetLocalScale(info.override_scale ? info.scale : prefab.go->transform()->localScale());
  const bool candidate = IsBatchCandidate(ins);
  for (const RendererInfo& ri : info.render_infos) {
    engine::Transform* t = ri.path.empty() ? go->transform() : go->transform()->Find(ri.path);
    engine::Renderer* r = t ? t->gameObject()->GetComponent<engine::Renderer>() : nullptr;
    if (!r) continue;
    r->SetLightmapIndex(ri.lightmapIndex);
    r->SetLightmapScaleOffset(ri.lightmapScaleOffset);
    if (ri.static_batch && candidate) {
      const Ref<GameObject> obj(r->gameObject());
      // Several render infos can lead to the same object; it is queued once.
      if (std::find(wait_for_batch.begin(), wait_for_batch.end(), obj) == wait_for_batch.end())
        wait_for_batch.push_back(obj);
    }
  }
  ins.is_loading = false;
  ins.go = go;
  GameEventMgr::GetInstance()->GenerateEvent(GameEventMgr::ET_SceneGoLoadedOk, {}, {EventObject(go)});
  // Runs the switch again now that the object exists, provided its level is still the one in use.
  if (info.is_has_lod && info.cur_use_ins_level == ins.lod_level) CheckLODInstanceDitherFade(info);
}

void GameSceneMgr::DoInitByLua() {
  if (m_is_init_by_lua) return;
  m_is_init_by_lua = true;
  m_camera = mainCamera();
  // The native object is this manager's and reports only inside its Update, which this manager calls and
  // whose reports only note levels: the manager is alive whenever a report arrives.
  m_map_lod_mgr = std::make_unique<LODTool::MapLodMgr>([this](int i) { OnLodIn(i); }, [this](int i) { OnLodOut(i); });
  // Remembered here so that the first Update does not take the current bias for a change and
  // recalculate the spheres again.
  m_lod_bias = engine::QualitySettings::lodBias();
  RecalcLodBounds();
}

// Sends four floats per entry, centre and radius, in m_lod_ins_list order. The radius is the
// distance at which the object falls to the level's height ratio: max_radius 2, ratio 0.5 and bias
// 1 give 2 / 0.5 / 0.577 = 6.93, and bias 2 doubles it to 13.86.
void GameSceneMgr::RecalcLodBounds() {
  if (m_lod_ins_list.empty() || !m_map_lod_mgr) return;
  const float bias = engine::QualitySettings::lodBias();
  const float rate = kTan30 / bias;
  std::vector<float> bounds;
  bounds.reserve(m_lod_ins_list.size() * 4);
  for (const LodEntry& e : m_lod_ins_list) {
    const LODLevelInfo& info = m_lod_info_list[size_t(e.info_index)];
    bounds.push_back(info.bounds_center_pos.x);
    bounds.push_back(info.bounds_center_pos.y);
    bounds.push_back(info.bounds_center_pos.z);
    bounds.push_back(info.max_radius / e.ins->screen_height_ratio / rate);
  }
  engine::Debug::Log("RecalcLodBounds:" + std::to_string(m_lod_ins_list.size()) + ":" + engine::FormatFloat(bias) +
                     ":" + engine::FormatFloat(rate));
  m_map_lod_mgr->SetBounds(bounds);
}

void GameSceneMgr::Update() {
  const Ref<GameSceneMgr> self(this);
  if (m_is_init_by_lua) {
    CheckLODBiasChange();
    UpdateLOD();
    if (!self.Get()) return;
  }
  CheckBatch();
}

void GameSceneMgr::CheckLODBiasChange() {
  const float bias = engine::QualitySettings::lodBias();
  if (bias == m_lod_bias) return;
  m_lod_bias = bias;
  RecalcLodBounds();
  // Marks the timer as due, so the UpdateLOD that follows needs only a move beyond
  // kLODMinCheckDist.
  m_lod_check_timer = kLODUpdateTimer;
}

void GameSceneMgr::UpdateLOD() {
  if (!m_camera.Get()) m_camera = mainCamera();  // none yet: asked again next frame
  engine::Camera* cam = m_camera.Get();
  if (!cam || !m_map_lod_mgr) return;
  const float bias = engine::QualitySettings::lodBias();
  const float tan_half = std::tan(cam->fieldOfView() * engine::Mathf::PI / 180.0f / 2.0f);
  // The check point lies ahead of the camera, farther for a narrow view: at bias 1, 60 degrees
  // gives 2.5 / 0.577 = 4.33 and 30 degrees gives 2.5 / 0.268 = 9.33.
  const engine::Vector3 p = cam->transform()->position() + cam->transform()->forward() * (2.5f / (tan_half / bias));
  m_lod_check_timer += engine::Time::unscaledDeltaTime();
  const float d = engine::Vector3::Distance(p, m_lod_check_pos);
  // A move beyond the maximum is checked at once, one between the two limits when the timer is
  // due, a smaller one not at all. The negated test also returns when the distance is NaN.
  if (!(d > kLODMaxCheckDist || (d > kLODMinCheckDist && m_lod_check_timer >= kLODUpdateTimer))) return;
  m_lod_check_timer = 0;
  m_lod_check_pos = p;
  const Ref<GameSceneMgr> self(this);
  m_map_lod_mgr->Update(p);
  if (!self.Get()) return;
  // The wanted levels by object, in object order; taken out first, so that a switch that reaches the
  // native update again starts from none.
  std::vector<std::pair<int, int>> wanted;
  wanted.reserve(m_lod_wanted_objects.size());
  for (int info_index : m_lod_wanted_objects) {
    wanted.emplace_back(info_index, m_lod_use_level_dict[size_t(info_index)]);
    m_lod_use_level_dict[size_t(info_index)] = kNoWantedLevel;
  }
  m_lod_wanted_objects.clear();
  std::sort(wanted.begin(), wanted.end());
  for (const auto& [info_index, level] : wanted) {
    LODLevelInfo& info = m_lod_info_list[size_t(info_index)];
    if (level == info.cur_use_ins_level) continue;
    // The old level must be saved before it is overwritten: the fade reads the pair as the
    // instance to hide and the one to show.
    info.last_use_ins_level = info.cur_use_ins_level;
    info.cur_use_ins_level = level;
    CheckLODInstanceDitherFade(info);
    if (!self.Get()) return;
  }
}

// Leaving a level's sphere asks for the next level, and the highest request of a pass wins:
// leaving spheres 0 and 1 together asks for 1 and 2 and keeps 2. With two levels, 2 is past the
// list, so nothing is shown. The limit test keeps the + 1 from overflowing.
void GameSceneMgr::OnLodOut(int index) {
  if (index < 0 || size_t(index) >= m_lod_ins_list.size()) return;
  const LodEntry& e = m_lod_ins_list[size_t(index)];
  const int level = e.ins->lod_level < std::numeric_limits<int>::max() ? e.ins->lod_level + 1 : e.ins->lod_level;
  int& wanted = WantedLevel(e.info_index, level);
  if (wanted < level) wanted = level;
}

// Entering a sphere asks for its own level, and the lowest wins: entering 1 and 0 together keeps
// 0.
void GameSceneMgr::OnLodIn(int index) {
  if (index < 0 || size_t(index) >= m_lod_ins_list.size()) return;
  const LodEntry& e = m_lod_ins_list[size_t(index)];
  const int level = e.ins->lod_level;
  int& wanted = WantedLevel(e.info_index, level);
  if (wanted > level) wanted = level;
}

// The first report of a pass lists the object and stores its own level, so callers never compare
// against kNoWantedLevel. The reference holds until the next call, which may resize the vector.
int& GameSceneMgr::WantedLevel(int info_index, int first) {
  if (m_lod_use_level_dict.size() <= size_t(info_index)) m_lod_use_level_dict.resize(size_t(info_index) + 1, kNoWantedLevel);
  int& wanted = m_lod_use_level_dict[size_t(info_index)];
  if (wanted == kNoWantedLevel) {
    m_lod_wanted_objects.push_back(info_index);
    wanted = first;
  }
  return wanted;
}

// Fades the current level in and the previous one out. A level outside the list, such as -1 at the
// start or one past the last, gives null, and that side is skipped.
void GameSceneMgr::CheckLODInstanceDitherFade(LODLevelInfo& info) {
  const int n = int(info.instance_list.size());
  InstanceInfo* prev = info.last_use_ins_level >= 0 && info.last_use_ins_level < n
                           ? &info.instance_list[size_t(info.last_use_ins_level)]
                           : nullptr;
  InstanceInfo* next = info.cur_use_ins_level >= 0 && info.cur_use_ins_level < n
                           ? &info.instance_list[size_t(info.cur_use_ins_level)]
                           : nullptr;
  if (next) {
    if (!next->go.Get() && !next->is_loading) {
      const Ref<GameSceneMgr> self(this);
      LoadInstance(*next);  // with the template at hand this creates the object (and runs this switch) now
      if (!self.Get()) return;
    }
    // Read again, since LoadInstance may have just created the object.
    if (GameObject* go = next->go.Get()) {
      // The simplified time applies when both levels have an object to cross over; a lone fade
      // takes the full time, and with fading off it is 0.
      const float t = !m_enable_fade ? 0 : (!prev || !prev->go.Get()) ? m_lod_fade_time : m_lod_simplify_fade_time;
      world_lod_fade::FadeIn(go, t);
    }
  }
  if (prev) {
    prev->is_loading = false;  // a load still running is abandoned: its completion creates nothing
    if (GameObject* go = prev->go.Get()) {
      const float t = !m_enable_fade ? 0 : (next && next->go.Get()) ? m_lod_simplify_fade_time : m_lod_fade_time;
      world_lod_fade::FadeOut(go, t);
    }
  }
}

void GameSceneMgr::CheckBatch() {
  if (!enable_batch || !m_enable_fade || wait_for_batch.size() < size_t(kMinBatchCount)) return;
  std::erase_if(wait_for_batch, [](const Ref<GameObject>& g) { return !g.Get(); });
  // Counted again, because destroyed objects have just left the queue; the survivors wait for
  // more.
  if (wait_for_batch.size() < size_t(kMinBatchCount)) return;
  auto material_name = [](const Ref<GameObject>& g) -> std::string {
    auto* r = g->GetComponent<engine::Renderer>();
    auto m = r ? r->sharedMaterial() : nullptr;
    return m ? m->name() : std::string();
  };
  std::vector<std::pair<std::string, Ref<GameObject>>> keyed;
  keyed.reserve(wait_for_batch.size());
  for (const auto& g : wait_for_batch) keyed.emplace_back(material_name(g), g);
  // Puts objects with the same material name next to each other, in queue order within a name.
  // Those without a renderer or material have an empty name and come first.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<GameObject*> objects;
  last_batch_.clear();
  for (const auto& [name, g] : keyed) {
    objects.push_back(g.Get());
    last_batch_.push_back(g);
  }
  engine::StaticBatchingUtility::Combine(objects, gameObject());
  wait_for_batch.clear();
}
