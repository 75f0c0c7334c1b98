/*
 * Connects curves named by path, type and property to live objects. Two process-wide registries,
 * one for animated float fields and one for clip event handlers, are searched by name.
 * PoseBindings turns names into numbered slots: Bind resolves a clip's curves once per curve
 * version, each slot remembers the value found when it was first bound, and a pose holds one delta
 * per slot. Write adds deltas to rest values and applies transforms first, then active, enabled
 * and declared fields, then the applied hooks. Slots are dropped only all together, by Reset, so
 * indices hold until then.
 */
#include "engine/animation/animation_bindings.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

#include "engine/animation/detail/graph_data.h"
#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine {

// The hash is the CRC-32 of the name's bytes, cut to 32 bits and read as signed, so it can be
// negative: "123456789" gives 0xCBF43926, which is -873187034.
int AnimatorStateInfo::StringToHash(std::string_view name) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(name.data()), static_cast<uInt>(name.size()));
  return static_cast<int>(static_cast<uint32_t>(crc));
}

namespace {

// A function-local static is built on first use, so types can register from static initialisers in
// other files. Entries are held by pointer because Builder and PoseBindings keep their addresses
// while the list grows.
std::vector<std::unique_ptr<AnimatedFields::TypeEntry>>& FieldTypes() {
  static std::vector<std::unique_ptr<AnimatedFields::TypeEntry>> types;
  return types;
}

std::vector<AnimationEventHandlers::Entry>& Handlers() {
  static std::vector<AnimationEventHandlers::Entry> handlers;
  return handlers;
}

int Component3(std::string_view p) {
  if (p.size() != 1) return -1;
  switch (p[0]) {
    case 'x': return 0;
    case 'y': return 1;
    case 'z': return 2;
    case 'w': return 3;
    default: return -1;
  }
}

}  // namespace

AnimatedFields::TypeEntry* AnimatedFields::Add(std::string type, std::function<bool(const Component*)> is) {
  // A repeated declaration is overwritten in place, with fields and hook cleared, so the entry's
  // address and its place in the order stay.
  for (auto& t : FieldTypes())
    if (t->type == type) {
      *t = TypeEntry{std::move(type), std::move(is), {}, {}};
      return t.get();
    }
  FieldTypes().push_back(std::make_unique<TypeEntry>(TypeEntry{std::move(type), std::move(is), {}, {}}));
  return FieldTypes().back().get();
}

const AnimatedFields::TypeEntry* AnimatedFields::Find(std::string_view type) {
  for (auto& t : FieldTypes())
    if (t->type == type) return t.get();
  return nullptr;
}

std::vector<std::string> AnimatedFields::Properties(std::string_view type, bool* known) {
  if (known) *known = true;
  // SlotFor and Bind below bind exactly these.
  if (type == "Transform") {
    std::vector<std::string> out;
    for (const char* group : {"localPosition.", "localRotation.", "localScale."})
      for (const char* k : {"x", "y", "z", "w"})
        if (*k != 'w' || std::string_view(group) == "localRotation.") out.push_back(std::string(group) + k);
    return out;
  }
  if (type == "GameObject") return {"m_IsActive"};
  std::vector<std::string> out;
  const ComponentRegistry::Entry* entry = ComponentRegistry::Find(type);
  const TypeEntry* declared = Find(type);
  if (!entry && !declared) {
    if (known) *known = false;
    return out;
  }
  // A registered type is tested by creating a throwaway instance, so its constructor runs here.
  if (entry && (!entry->create || dynamic_cast<Behaviour*>(entry->create().get()))) out.push_back("m_Enabled");
  if (declared)
    for (const auto& f : declared->fields) out.push_back(f.property);
  return out;
}

std::vector<std::string> AnimatedFields::DeclaredTypes() {
  std::vector<std::string> out;
  for (const auto& t : FieldTypes()) out.push_back(t->type);
  return out;
}

void AnimationEventHandlers::Add(Entry e) { Handlers().push_back(std::move(e)); }

int AnimationEventHandlers::Dispatch(GameObject& target, const AnimationEvent& e) {
  int ran = 0;
  // Components are held as Refs because a handler may destroy some of them; one that is gone reads
  // as null and is left.
  std::vector<Ref<Component>> components;
  for (Component* c : target.GetAllComponents()) components.emplace_back(c);
  for (const auto& ref : components) {
    for (size_t h = 0; h < Handlers().size(); ++h) {
      Component* c = ref.Get();
      if (!c) break;
      const Entry& entry = Handlers()[h];
      if (entry.function != e.functionName || !entry.is(c)) continue;
      Handler handle = entry.handle;  // the list may grow while the handler runs
      handle(*c, e);
      ++ran;
    }
  }
  return ran;
}

namespace detail {

// Clears pointers to destroyed objects, scanning only when the destroy epoch has moved. Entries
// keep their place, since slots refer to them by index; a stale pointer could also match a new
// object at the same address.
void PoseBindings::CheckEpoch() {
  uint64_t now = Object::DestroyEpoch();
  if (now == epoch_) return;
  epoch_ = now;
  for (auto& t : transforms_)
    if (t.transform && !t.ref) t.transform = nullptr;
  for (auto& o : objects_)
    if (o.object && !o.ref) o.object = nullptr;
  for (auto& c : components_)
    if (c.component && !c.ref) c.component = nullptr;
  if (root_ && root_->IsDestroyed()) root_ = nullptr;
}

void PoseBindings::AddSlot(const Slot& s) {
  slots_.push_back(s);
  rest_.push_back(s.rest);
}

void PoseBindings::Reset() {
  if (writing_) {  // asked from a callback of Write: after it
    reset_pending_ = true;
    return;
  }
  slots_.clear();
  rest_.clear();
  rotations_.clear();
  transforms_.clear();
  objects_.clear();
  components_.clear();
  clips_.clear();
  masks_.clear();
  epoch_ = 0;
}

// Returns the first of 3 consecutive slots (4 for a rotation), creating them on first use with the
// current values as rest: with 5 slots bound, a new position takes 5, 6 and 7 and returns 5. The
// whole group is bound even if a clip animates one component.
int PoseBindings::TransformSlots(Transform* t, const std::string& path, SlotKind kind) {
  uint32_t index = 0;
  for (; index < transforms_.size(); ++index)
    if (transforms_[index].transform == t) break;
  if (index == transforms_.size()) transforms_.push_back({t, Ref<Transform>(t), path});
  BoundTransform& bt = transforms_[index];
  int* base = kind == SlotKind::Position ? &bt.position : kind == SlotKind::Rotation ? &bt.rotation : &bt.scale;
  if (*base >= 0) return *base;
  *base = static_cast<int>(slots_.size());
  float rest[4];
  int n = 3;
  if (kind == SlotKind::Position) {
    Vector3 p = t->localPosition();
    rest[0] = p.x, rest[1] = p.y, rest[2] = p.z;
  } else if (kind == SlotKind::Scale) {
    Vector3 s = t->localScale();
    rest[0] = s.x, rest[1] = s.y, rest[2] = s.z;
  } else {
    Quaternion q = t->localRotation();
    rest[0] = q.x, rest[1] = q.y, rest[2] = q.z, rest[3] = q.w;
    n = 4;
    rotations_.push_back(*base);
  }
  for (int k = 0; k < n; ++k) AddSlot({kind, static_cast<uint8_t>(k), index, -1, rest[k]});
  return *base;
}

// Gives the slot of one curve, or -1 when its target is not found. A localRotation curve also gets
// -1 here, because Bind gathers those into whole quaternions itself.
int PoseBindings::SlotFor(const AnimationCurveBinding& b) {
  if (!root_) return -1;
  Transform* t = root_->transform()->Find(b.path);
  if (!t) return -1;
  if (b.type == "Transform") {
    auto dot = b.propertyName.find('.');
    if (dot == std::string::npos) return -1;
    std::string_view group = std::string_view(b.propertyName).substr(0, dot);
    int k = Component3(std::string_view(b.propertyName).substr(dot + 1));
    if (k < 0 || k > 2) return -1;
    if (group == "localPosition") return TransformSlots(t, b.path, SlotKind::Position) + k;
    if (group == "localScale") return TransformSlots(t, b.path, SlotKind::Scale) + k;
    return -1;
  }
  GameObject* go = t->gameObject();
  if (b.type == "GameObject") {
    if (b.propertyName != "m_IsActive") return -1;
    // An object has a single active slot, so curves from several clips meet in it.
    for (const auto& s : slots_)
      if (s.kind == SlotKind::Active && objects_[s.target].object == go) return static_cast<int>(&s - slots_.data());
    objects_.push_back({go, Ref<GameObject>(go)});
    AddSlot({SlotKind::Active, 0, static_cast<uint32_t>(objects_.size() - 1), -1, go->activeSelf() ? 1.0f : 0.0f});
    return static_cast<int>(slots_.size() - 1);
  }
  Component* c = go->GetComponent(b.type);
  if (!c) return -1;
  SlotKind kind;
  int field = -1;
  const AnimatedFields::TypeEntry* type = nullptr;
  float rest = 0;
  if (b.propertyName == "m_Enabled") {
    auto* behaviour = dynamic_cast<Behaviour*>(c);
    if (!behaviour) return -1;
    kind = SlotKind::Enabled;
    rest = behaviour->enabled() ? 1.0f : 0.0f;
  } else {
    type = AnimatedFields::Find(b.type);
    if (!type || !type->is(c)) return -1;
    for (size_t f = 0; f < type->fields.size(); ++f)
      if (type->fields[f].property == b.propertyName) field = static_cast<int>(f);
    if (field < 0) return -1;
    kind = SlotKind::Field;
    rest = type->fields[field].get(*c);
  }
  // Each newly bound property adds its own components_ entry, so a component can appear several
  // times; for m_Enabled the entry's type is null.
  for (const auto& s : slots_)
    if (s.kind == kind && s.field == field && components_[s.target].component == c) return static_cast<int>(&s - slots_.data());
  components_.push_back({c, Ref<Component>(c), type});
  AddSlot({kind, 0, static_cast<uint32_t>(components_.size() - 1), field, rest});
  return static_cast<int>(slots_.size() - 1);
}

// Rebuilds when the clip's curves changed, otherwise answers from the cache. A curve whose path
// was missing is left out, and stays so until the curves change or Reset clears the cache.
const PoseBindings::ClipBinding& PoseBindings::Bind(const AnimationClip* clip) {
  CheckEpoch();
  ClipBinding& cb = clips_[clip->GetInstanceID()];
  if (cb.version == clip->curvesVersion()) return cb;
  cb = ClipBinding();
  cb.version = clip->curvesVersion();
  const auto& curves = clip->curves();
  for (uint32_t i = 0; i < curves.size(); ++i) {
    const AnimationCurveBinding& b = curves[i];
    // Rotation curves are gathered per transform into groups of four curve indices, with -1 for a
    // component that has no curve. The prefix is 14 characters long, so substr(14) leaves the
    // component letter.
    if (b.type == "Transform" && b.propertyName.rfind("localRotation.", 0) == 0) {
      int k = Component3(std::string_view(b.propertyName).substr(14));
      Transform* t = root_ ? root_->transform()->Find(b.path) : nullptr;
      if (k < 0 || !t) continue;
      int base = TransformSlots(t, b.path, SlotKind::Rotation);
      RotationGroup* g = nullptr;
      for (auto& r : cb.rotations)
        if (r.slot == base) g = &r;
      if (!g) g = &cb.rotations.emplace_back(RotationGroup{base, {-1, -1, -1, -1}});
      g->curves[k] = static_cast<int>(i);
      continue;
    }
    int slot = SlotFor(b);
    if (slot >= 0) cb.curves.push_back({i, slot});
  }
  return cb;
}

// The slot count is part of the cache check because binding another clip adds slots the old array
// would not cover. Only transform slots can be masked out; the others stay 1.
const std::vector<uint8_t>& PoseBindings::MaskOf(const AvatarMask* mask) {
  MaskCache& m = masks_[mask->GetInstanceID()];
  if (m.version == mask->version() && m.slots == slots_.size()) return m.in_mask;
  m.version = mask->version();
  m.slots = slots_.size();
  m.in_mask.assign(slots_.size(), 1);
  for (size_t s = 0; s < slots_.size(); ++s) {
    SlotKind k = slots_[s].kind;
    if (k == SlotKind::Position || k == SlotKind::Rotation || k == SlotKind::Scale)
      m.in_mask[s] = mask->IsTransformActive(transforms_[slots_[s].target].path) ? 1 : 0;
  }
  return m.in_mask;
}

PoseBindings::Pose& PoseBindings::Scratch(size_t depth) {
  // Shared by every animator, so the buffers stay warm in the cache from one unit to the next; an
  // evaluation started from inside another (a callback) takes the next level. Each level is sized once:
  // the evaluation holds references into it while it recurses.
  static std::vector<std::vector<Pose>> levels;
  size_t level = static_cast<size_t>(std::max(0, EvaluationLevel() - 1));
  // Growing the outer vector moves the pools but not their elements, so poses held by an outer
  // evaluation stay valid.
  if (levels.size() <= level) levels.resize(level + 1);
  std::vector<Pose>& pool = levels[level];
  if (pool.empty()) pool.resize(2 * 64 + 4);
  return pool[std::min(depth, pool.size() - 1)];
}

// Handed out by reference so callers can change it. It is a plain static without a lock, so
// evaluation has to stay on one thread.
int& PoseBindings::EvaluationLevel() {
  static int level = 0;
  return level;
}

namespace {
bool AllFinite(const float* v, int n) {
  for (int k = 0; k < n; ++k)
    if (!std::isfinite(v[k])) return false;
  return true;
}
}  // namespace

void PoseBindings::Write(const Pose& pose) {
  CheckEpoch();
  writing_ = true;
  // The destructor runs on every way out, also by an exception, and carries out a Reset that a
  // callback asked for meanwhile.
  struct Done {
    PoseBindings& b;
    ~Done() {
      b.writing_ = false;
      if (b.reset_pending_) {
        b.reset_pending_ = false;
        b.Reset();
      }
    }
  } done{*this};
  const size_t n = std::min(pose.delta.size(), slots_.size());
  // A group past the pose's end (bound after this pose was sampled) has nothing to write.
  auto animated = [&](int base, int count) {
    // A group of 3 bound at slot 10 ends at 13, past a pose of 10 slots, and is skipped.
    if (base + count > static_cast<int>(n)) return false;
    for (int k = 0; k < count; ++k)
      if (pose.animated[base + k]) return true;
    return false;
  };
  // Poses store the distance from rest: rest 2 and delta 0.5 write 2.5, and delta 0 gives the rest
  // value back.
  auto value = [&](int s) { return slots_[s].rest + pose.delta[s]; };
  for (auto& bt : transforms_) {
    Transform* t = bt.transform;
    if (!t) continue;
    if (bt.position >= 0 && animated(bt.position, 3)) {
      const uint8_t* a = &pose.animated[bt.position];
      float v[3];
      if (a[0] & a[1] & a[2]) {
        for (int k = 0; k < 3; ++k) v[k] = value(bt.position + k);
      } else {
        Vector3 p = t->localPosition();  // components no clip animates keep their value
        v[0] = p.x, v[1] = p.y, v[2] = p.z;
        for (int k = 0; k < 3; ++k)
          if (a[k]) v[k] = value(bt.position + k);
      }
      if (AllFinite(v, 3)) t->SetLocalPosition(Vector3(v[0], v[1], v[2]));
    }
    // One animated component writes all four, the others from their own slots. The blend need not
    // have unit length: (0, 0, 0.3, 0.4) has length 0.5 and becomes (0, 0, 0.6, 0.8). A length
    // near 0 is skipped, since dividing by it gives no usable rotation.
    if (bt.rotation >= 0 && animated(bt.rotation, 4)) {
      float v[4];
      for (int k = 0; k < 4; ++k) v[k] = value(bt.rotation + k);
      float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
      if (AllFinite(v, 4) && len > 1e-6f) t->SetLocalRotation(Quaternion(v[0] / len, v[1] / len, v[2] / len, v[3] / len));
    }
    if (bt.scale >= 0 && animated(bt.scale, 3)) {
      Vector3 s = t->localScale();
      float v[3] = {s.x, s.y, s.z};
      for (int k = 0; k < 3; ++k)
        if (pose.animated[bt.scale + k]) v[k] = value(bt.scale + k);
      if (AllFinite(v, 3)) t->SetLocalScale(Vector3(v[0], v[1], v[2]));
    }
  }
  applied_.clear();
  // Comes after the transforms, so callbacks set off by these setters already see the new pose.
  for (size_t s = 0; s < n; ++s) {
    const Slot slot = slots_[s];  // a copy: callbacks below may bind more (never fewer) slots
    if (!pose.animated[s] || slot.kind == SlotKind::Position || slot.kind == SlotKind::Rotation ||
        slot.kind == SlotKind::Scale)
      continue;
    float v = value(static_cast<int>(s));
    if (!std::isfinite(v)) continue;
    if (slot.kind == SlotKind::Active) {
      GameObject* go = objects_[slot.target].object;
      // Called only on a change, so activation callbacks do not run every frame; exactly 0.5
      // counts as off.
      if (go && go->activeSelf() != (v > 0.5f)) go->SetActive(v > 0.5f);
      continue;
    }
    Component* c = components_[slot.target].component;
    if (!c || c->IsDestroyed()) continue;
    if (slot.kind == SlotKind::Enabled) {
      if (auto* b = dynamic_cast<Behaviour*>(c); b && b->enabled() != (v > 0.5f)) b->SetEnabled(v > 0.5f);
      continue;
    }
    auto* type = static_cast<const AnimatedFields::TypeEntry*>(components_[slot.target].type);
    type->fields[slot.field].set(*c, v);
    if (type->applied && (applied_.empty() || applied_.back() != c) &&
        std::find(applied_.begin(), applied_.end(), c) == applied_.end())
      applied_.push_back(c);
  }
  // The applied-values hook, once per component and evaluation, after every value is in place.
  for (size_t i = 0; i < applied_.size(); ++i) {
    Component* c = applied_[i];
    // An earlier hook may have destroyed this component, so the bare pointer is only compared
    // until the entry's ref confirms the object. Entries bound for m_Enabled have no type and are
    // passed over.
    for (size_t k = 0; k < components_.size(); ++k)
      if (components_[k].component == c && components_[k].type) {
        const auto* type = static_cast<const AnimatedFields::TypeEntry*>(components_[k].type);
        if (components_[k].ref) type->applied(*c);
        break;
      }
  }
}

}  // namespace detail
}  // namespace engine
