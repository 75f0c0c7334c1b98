/*
 * Cross-fades skyboxes through a material alpha and stacks them in separate render queue slots. An
 * EnvironmentSkybox collects its renderers and materials when enabled and joins a global list.
 * SkyboxPlayer walks the weighted settings, finds skyboxes in that list by name, then hands alpha,
 * queue and camera position to each listed one. Earlier settings claim weight first and get higher
 * queues; skyboxes no setting reached are hidden.
 */
#include "environment/skybox_player.h"

#include <algorithm>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace GameEnvironment {

namespace {
std::vector<EnvironmentSkybox*>& SkyboxList() {
  static std::vector<EnvironmentSkybox*> list;
  return list;
}
constexpr float kVisibleAlpha = 0.000001f;
}  // namespace


// The list does not own its entries, so a dying skybox has to take its pointer out.
EnvironmentSkybox::~EnvironmentSkybox() { std::erase(SkyboxList(), this); }

const std::vector<EnvironmentSkybox*>& EnvironmentSkybox::envSkyboxList() { return SkyboxList(); }

// Removing first keeps entries unique and moves a re-added skybox to the end, where a search by
// name meets it last.
void EnvironmentSkybox::AddEnvSkybox(EnvironmentSkybox* skybox) {
  if (!skybox) return;
  RemoveEnvSkybox(skybox);
  SkyboxList().push_back(skybox);
}

void EnvironmentSkybox::RemoveEnvSkybox(EnvironmentSkybox* skybox) { std::erase(SkyboxList(), skybox); }

// Materials are read from the renderers just collected, so these calls keep this order.
void EnvironmentSkybox::OnEnable() {
  if (skybox_name.empty()) skybox_name = "skybox" + std::to_string(gameObject()->GetInstanceID());
  CollectComponents();
  CollectMaterials();
  AddEnvSkybox(this);
}

void EnvironmentSkybox::OnDisable() { RemoveEnvSkybox(this); }

namespace {
// Active below `root`: every object from its own up to root's child is switched on. (Judged by the
// objects' own flags: during root's activation its children are not yet counted active.)
bool ActiveBelow(const engine::Component* c, const engine::GameObject* root) {
  for (engine::Transform* t = c->transform(); t && t->gameObject() != root; t = t->parent())
    if (!t->gameObject()->activeSelf()) return false;
  return true;
}
}  // namespace

void EnvironmentSkybox::CollectComponents() {
  lens_flare_list.clear();
  renderer_cmp_list.clear();
  engine::GameObject* root = gameObject();
  for (engine::LensFlare* f : root->GetComponentsInChildren<engine::LensFlare>(true))
    if (ActiveBelow(f, root)) lens_flare_list.emplace_back(f);
  for (engine::Renderer* r : root->GetComponentsInChildren<engine::Renderer>(true)) {
    if (!ActiveBelow(r, root)) continue;
    const auto& shared = r->sharedMaterial();
    if (!shared) continue;
    // Only renderers with a queue in the skybox range, both ends included, are faded and hidden;
    // others below the root are left alone.
    const int q = shared->renderQueue();
    if (q >= SkyboxPlayer::kBottomQueue && q <= SkyboxPlayer::kTopQueue) renderer_cmp_list.emplace_back(r);
  }
}

void EnvironmentSkybox::CollectMaterials() {
  mat_info_list.clear();
  for (const auto& ref : renderer_cmp_list) {
    engine::Renderer* r = ref.Get();
    if (!r) continue;
    const auto& mats = engine::Application::isPlaying() ? r->materials() : r->sharedMaterials();
    for (const auto& m : mats) {
      if (!m) continue;
      const bool listed =
          std::any_of(mat_info_list.begin(), mat_info_list.end(), [&](const MatInfo& i) { return i.mat == m; });
      if (!listed) mat_info_list.push_back({m, 0});
    }
  }
  // Turns queues into dense ranks that keep the draw order. Queues 10, 25, 25 and 40 give the
  // indices 0, 1, 1, 2 and a queue_count of 3; a start queue of 97 then yields 97, 98, 98, 99.
  std::vector<int> queues;
  for (const auto& i : mat_info_list) queues.push_back(i.mat->renderQueue());
  std::sort(queues.begin(), queues.end());
  queues.erase(std::unique(queues.begin(), queues.end()), queues.end());
  queue_count = int(queues.size());
  for (auto& i : mat_info_list)
    i.queue_index = int(std::lower_bound(queues.begin(), queues.end(), i.mat->renderQueue()) - queues.begin());
}

void EnvironmentSkybox::SetMaterialBlend(float alpha, int start_queue) {
  SetVisable(alpha > kVisibleAlpha);
  // Hidden skyboxes leave before any material is written, so the -1 passed as their queue is not
  // used.
  if (!(alpha > kVisibleAlpha)) return;
  const bool playing = engine::Application::isPlaying();
  for (auto& i : mat_info_list) {
    i.mat->SetFloat("_SkyboxAlpha", alpha);
    if (playing) i.mat->SetRenderQueue(start_queue + i.queue_index);
  }
}

void EnvironmentSkybox::SetVisable(bool is_visable) {
  for (const auto& r : renderer_cmp_list)
    if (engine::Renderer* p = r.Get()) p->SetEnabled(is_visable);
  for (const auto& f : lens_flare_list)
    if (engine::LensFlare* p = f.Get()) p->SetEnabled(is_visable);
}

void EnvironmentSkybox::SetWorldPosition(const engine::Vector3& world_pos) {
  if (is_follow_move) transform()->SetPosition(world_pos);
}

void SkyboxPlayer::UpdateEnvironment(engine::Camera* renderer_camera) {
  // Weights of 0.6 and 0.7 become 0.6 and min(0.4, 0.7) = 0.4, then remaining is -0.3 and the loop
  // ends. A lone weight of 0.3 stays 0.3, as nothing is scaled up to 1.
  float remaining = 1;
  int queue = kTopQueue;
  const auto& skyboxes = EnvironmentSkybox::envSkyboxList();
  for (const auto& set : envSettingList()) {
    if (!set->use_skybox_setting || !(set->weight > 0) || set->skybox_setting.skybox_name.empty()) continue;
    const std::string& name = set->skybox_setting.skybox_name;
    auto it = std::find_if(skyboxes.begin(), skyboxes.end(),
                           [&](const EnvironmentSkybox* s) { return s->skyboxName() == name; });
    if (it == skyboxes.end()) {
      engine::Debug::LogError("场景中不存在天空盒名字-->" + name);
    } else {
      // Reserves queueCount slots below the previous skybox: with a count of 3, the first one gets
      // kTopQueue - 3 to kTopQueue - 1.
      queue -= (*it)->queueCount();
      if (queue < kBottomQueue) engine::Debug::LogError("skybox renderer queue is too many");
      SkyboxInfo& info = skybox_info_dict[name];
      // Settings naming the same skybox add up their shares, and the last of them decides the
      // queue.
      info.weight += std::min(remaining, set->weight);
      info.queue = queue;
      remaining -= set->weight;
    }
    if (remaining <= 0) break;
  }
  const engine::Vector3 cam_pos = renderer_camera ? renderer_camera->transform()->position() : engine::Vector3();
  for (EnvironmentSkybox* s : skyboxes) {
    auto found = skybox_info_dict.find(s->skyboxName());
    if (found != skybox_info_dict.end()) {
      s->SetMaterialBlend(found->second.weight, found->second.queue);
    } else {
      s->SetMaterialBlend(0, -1);
    }
    s->SetWorldPosition(cam_pos);
  }
  // Emptied each step because the weights are accumulated with += and leftover names would keep
  // their skyboxes visible.
  skybox_info_dict.clear();
}

}  // namespace GameEnvironment
