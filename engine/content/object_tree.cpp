/*
 * Carries a tree of objects from its JSON source to live GameObjects by way of ObjectTreeData, a
 * flat list of nodes in which a parent comes before its children. ObjectTreeFromJson fills that
 * list in two passes, nodes first and components second, so that a $ref path can name an object
 * written later. EncodeObjectTree and DecodeObjectTree turn the list into a serialized value and
 * back, and decoding checks the order again. ObjectTreeInstancer then creates the objects a few
 * nodes at a time and applies the component fields once all nodes have been handled, because
 * references are looked up by node id.
 */
#include "engine/content/object_tree.h"

#include <algorithm>
#include <functional>

#include "engine/content/asset_bundle.h"
#include "engine/content/asset_type_registry.h"
#include "engine/content/component_fields.h"
#include "engine/core/behaviour.h"
#include "engine/core/debug.h"
#include "engine/core/rect_transform.h"
#include "engine/core/transform.h"

namespace engine {

namespace {

using J = nlohmann::ordered_json;

// The length must be exactly n. Numbers ahead of a bad element are already written by then, so
// callers pass a scratch array and copy from it on success.
bool Floats(const J& j, size_t n, float* out) {
  if (!j.is_array() || j.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (!j[i].is_number()) return false;
    out[i] = j[i].get<float>();
  }
  return true;
}

// A missing key is a success and keeps the default that the node already holds; the other pose
// readers do the same.
bool ReadVec2(const J& j, const char* key, Vector2* out, std::string* why) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  float f[2];
  if (!Floats(*it, 2, f)) {
    *why = std::string(key) + " needs 2 numbers";
    return false;
  }
  *out = Vector2(f[0], f[1]);
  return true;
}

bool ReadVec3(const J& j, const char* key, Vector3* out, std::string* why) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  float f[3];
  if (!Floats(*it, 3, f)) {
    *why = std::string(key) + " needs 3 numbers";
    return false;
  }
  *out = Vector3(f[0], f[1], f[2]);
  return true;
}

// The length of the list picks the form: [0, 90, 0] is read as Euler angles, [0, 0, 0, 1] as the
// quaternion's x, y, z, w.
bool ReadRotation(const J& j, Quaternion* out, std::string* why) {
  auto it = j.find("rotation");
  if (it == j.end()) return true;
  float f[4];
  if (Floats(*it, 3, f)) *out = Quaternion::Euler(f[0], f[1], f[2]);
  else if (Floats(*it, 4, f)) *out = Quaternion(f[0], f[1], f[2], f[3]);
  else {
    *why = "rotation needs 3 Euler angles or 4 quaternion numbers";
    return false;
  }
  return true;
}

// Parses one node and its children (pre-order), giving ids in order.
struct JsonTreeReader {
  AssetBuildContext& ctx;
  bool scene;
  ObjectTreeData* out;
  // These point into the caller's JSON document, which must stay alive and unchanged until
  // Components has run.
  std::vector<const J*> sources;        // node index → its JSON
  std::vector<std::string> paths;       // node index → its $ref path
  std::unordered_map<std::string, uint64_t> by_path;

  // The root of a template has an empty path, so its messages begin with "root" instead.
  bool Fail(const std::string& where, const std::string& why) {
    return ctx.Fail((where.empty() ? std::string("root") : where) + ": " + why);
  }

  // Adds the node and then its children depth first. A root with children A and C, where A holds
  // B, gives the ids root 1, A 2, B 3, C 4. Ids are list positions plus one, which leaves 0 free
  // to mean no parent.
  bool Node(const J& j, uint64_t parent, const std::string& parent_path, bool is_root) {
    if (!j.is_object()) return ctx.Fail("an object node must be a JSON object");
    ObjectTreeData::Node n;
    n.id = out->nodes.size() + 1;
    n.parent = parent;
    static const char* kKeys[] = {"name", "tag", "layer", "active", "transform", "rectTransform", "components",
                                  "children"};
    // The name is read ahead of the other keys because the path built from it appears in their
    // error messages.
    auto name_it = j.find("name");
    if (name_it != j.end() && !name_it->is_string()) return ctx.Fail("name must be a text");
    n.name = name_it != j.end() ? name_it->get<std::string>() : "GameObject";
    // A template's root adds nothing to the paths below it, so Hand under Arm is "Arm/Hand". A
    // scene can have several roots, so there the root's name leads: "Level/Arm/Hand".
    std::string path = is_root ? (scene ? n.name : std::string()) : (parent_path.empty() ? n.name : parent_path + "/" + n.name);
    std::string where = scene || !is_root ? path : std::string();
    for (auto it = j.begin(); it != j.end(); ++it)
      if (std::find_if(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return it.key() == k; }) == std::end(kKeys))
        return Fail(where, "unknown key \"" + it.key() + "\"");
    if (auto it = j.find("tag"); it != j.end()) {
      if (!it->is_string()) return Fail(where, "tag must be a text");
      n.tag = it->get<std::string>();
    }
    if (auto it = j.find("layer"); it != j.end()) {
      if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > 31)
        return Fail(where, "layer must be an integer 0..31");
      n.layer = it->get<int>();
    }
    if (auto it = j.find("active"); it != j.end()) {
      if (!it->is_boolean()) return Fail(where, "active must be true or false");
      n.active = it->get<bool>();
    }
    std::string why;
    // The two entries exclude each other because n.rect selects one set of pose values for
    // encoding and building.
    if (j.contains("transform") && j.contains("rectTransform")) return Fail(where, "both transform and rectTransform");
    if (auto it = j.find("transform"); it != j.end()) {
      if (!it->is_object()) return Fail(where, "transform must be an object");
      if (!ReadVec3(*it, "position", &n.position, &why) || !ReadRotation(*it, &n.rotation, &why) ||
          !ReadVec3(*it, "scale", &n.scale, &why))
        return Fail(where, why);
    }
    if (auto it = j.find("rectTransform"); it != j.end()) {
      if (!it->is_object()) return Fail(where, "rectTransform must be an object");
      n.rect = true;
      const J& r = *it;
      if (!ReadVec2(r, "anchorMin", &n.anchor_min, &why) || !ReadVec2(r, "anchorMax", &n.anchor_max, &why) ||
          !ReadVec2(r, "pivot", &n.pivot, &why) || !ReadVec2(r, "sizeDelta", &n.size_delta, &why) ||
          !ReadRotation(r, &n.rotation, &why) || !ReadVec3(r, "scale", &n.scale, &why))
        return Fail(where, why);
      if (auto a = r.find("anchoredPosition"); a != r.end()) {
        // With two numbers the third keeps its 0, so [10, 20] becomes (10, 20, 0).
        float f[3] = {0, 0, 0};
        if (!Floats(*a, 2, f) && !Floats(*a, 3, f)) return Fail(where, "anchoredPosition needs 2 or 3 numbers");
        n.anchored_position = Vector3(f[0], f[1], f[2]);
      }
    }
    // From here on n is moved from. The lists sources and paths grow together with nodes, since
    // Components uses one index for all three.
    out->nodes.push_back(std::move(n));
    sources.push_back(&j);
    paths.push_back(path);
    // When siblings share a name they share a path too; try_emplace keeps the first, so a $ref
    // leads to the earliest of them in the file.
    by_path.try_emplace(path, out->nodes.back().id);
    // Copied out because the recursion below appends to nodes, which may move its elements.
    uint64_t id = out->nodes.back().id;
    if (auto it = j.find("children"); it != j.end()) {
      if (!it->is_array()) return Fail(where, "children must be an array");
      for (const auto& c : *it)
        if (!Node(c, id, path, false)) return false;
    }
    return true;
  }

  // Strict builds: what the instancer would skip with a warning at run time is refused here, naming
  // the place in the file and the names that would do.
  bool CheckType(const J& c, const std::string& type) {
    // Components has already made sure that "type" exists and is a text, so the iterator can be
    // dereferenced.
    const std::string at = ctx.JsonPathOf(*c.find("type"));
    if (type == "Transform" || type == "RectTransform")
      return ctx.Fail(at + ": " + type + " is not listed as a component; give the node a \"" +
                      (type == "Transform" ? "transform" : "rectTransform") + "\" entry");
    const ComponentRegistry::Entry* entry = ComponentRegistry::Find(type);
    if (!entry) return ctx.Fail(at + ": unknown component type \"" + type + "\"; " +
                                KnownNames(type, ComponentRegistry::Names(), "component types"));
    if (!entry->create) return ctx.Fail(at + ": component type " + type + " cannot be created (it is abstract)");
    return true;
  }

  // Looks up each name in the type's field table, inherited fields included, and then tests the
  // value with the field's own check. That check runs without a tree, so for a reference it covers
  // the kind of the value, not whether the target has the right type.
  bool CheckFields(const J& fields, const ObjectTreeData::ComponentData& cd) {
    if (cd.fields.kind() != SerializedValue::Kind::Map) return true;
    for (const auto& [name, value] : cd.fields.AsMap()) {
      const auto it = fields.find(name);
      // Points at the value's place in the source file when the key is found there, and falls back
      // to the bare field name.
      const std::string at = it != fields.end() ? ctx.JsonPathOf(*it) : name;
      const ComponentFieldInfo* f = ComponentFields::FindField(cd.type, name);
      if (!f)
        return ctx.Fail(at + ": " + cd.type + " has no field \"" + name + "\"; " +
                        KnownNames(name, ComponentFields::FieldNames(cd.type), "fields"));
      std::string why;
      // A field with a hand-written reader may carry no check; then its name is all that is
      // verified.
      if (f->check && !f->check(value, &why))
        return ctx.Fail(at + ": " + cd.type + "." + name + " (" + f->kind + ") " + why);
    }
    return true;
  }

  // Second pass: components, now that every path has an id.
  bool Components() {
    // Turns a $ref path into a node id while values are converted. One leading slash is dropped,
    // so "/Arm/Hand" and "Arm/Hand" are the same, and in a template both "/" and "" name the root.
    SerializedValue::RefResolver resolver = [this](const std::string& path, uint64_t* id, std::string* why) {
      std::string p = path;
      if (!p.empty() && p.front() == '/') p.erase(0, 1);
      auto it = by_path.find(p);
      if (it == by_path.end()) {
        // Suggestions for the message: a path shared by several objects is listed once, and the
        // empty root path is left out.
        std::vector<std::string> known;
        for (const auto& q : paths)
          if (!q.empty() && std::find(known.begin(), known.end(), q) == known.end()) known.push_back(q);
        *why = "$ref \"" + path + "\" names no object of this tree; " +
               (known.empty() ? std::string("its only object is the root, \"\"") : KnownNames(p, known, "paths"));
        return false;
      }
      *id = it->second;
      return true;
    };
    for (size_t i = 0; i < out->nodes.size(); ++i) {
      const J& j = *sources[i];
      // A template's root has an empty path, so messages show its name instead.
      std::string where = paths[i].empty() ? out->nodes[i].name : paths[i];
      auto it = j.find("components");
      if (it == j.end()) continue;
      if (!it->is_array()) return Fail(where, "components must be an array");
      for (const auto& c : *it) {
        // The order of the tests matters: reading c["type"] from a constant JSON object requires
        // the key to exist, so contains must come first.
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string() || c["type"].get<std::string>().empty())
          return Fail(where, "a component needs a \"type\" text");
        ObjectTreeData::ComponentData cd;
        cd.type = c["type"].get<std::string>();
        for (auto k = c.begin(); k != c.end(); ++k)
          if (k.key() != "type" && k.key() != "enabled" && k.key() != "fields")
            return Fail(where, cd.type + ": unknown key \"" + k.key() + "\"");
        // Without this key enabled stays unset, which is not the same as true: the instancer then
        // leaves the component's own state alone.
        if (auto e = c.find("enabled"); e != c.end()) {
          if (!e->is_boolean()) return Fail(where, cd.type + ": enabled must be true or false");
          cd.enabled = e->get<bool>();
        }
        if (ctx.check_content && !CheckType(c, cd.type)) return false;
        if (auto f = c.find("fields"); f != c.end()) {
          if (!f->is_object()) return Fail(where, cd.type + ": fields must be an object");
          if (!ctx.ValueFromJson(*f, &cd.fields, resolver)) {
            if (ctx.check_content) {
              // Name the field whose value failed, not just the component.
              std::string at = ctx.JsonPathOf(*f), why = ctx.error;
              // The conversion of the whole object does not tell which field failed, so the values
              // are converted again one at a time up to the first that fails. If each one passes
              // alone, the position and message of the whole object are kept.
              for (auto k = f->begin(); k != f->end(); ++k) {
                SerializedValue one;
                std::string one_why;
                if (!SerializedValue::FromJson(*k, &one, &one_why, resolver)) {
                  at = ctx.JsonPathOf(*k);
                  why = one_why;
                  break;
                }
              }
              return ctx.Fail(at + ": " + why + " (" + cd.type + " on " + where + ")");
            }
            return Fail(where, cd.type + "." + ctx.error);
          }
          if (ctx.check_content && !CheckFields(*f, cd)) return false;
        }
        out->nodes[i].components.push_back(std::move(cd));
      }
    }
    return true;
  }
};

SerializedValue Vec(const Vector2& v) { return SerializedValue::FromVector(SerializedValue::Kind::Vector2, {v.x, v.y}); }
SerializedValue Vec(const Vector3& v) {
  return SerializedValue::FromVector(SerializedValue::Kind::Vector3, {v.x, v.y, v.z});
}
// The order x, y, z, w must match the one in which DecodeObjectTree hands the numbers to
// Quaternion.
SerializedValue Quat(const Quaternion& q) {
  return SerializedValue::FromVector(SerializedValue::Kind::Quaternion, {q.x, q.y, q.z, q.w});
}

// Reads one optional entry of a node. An absent key succeeds and keeps the default; a present one
// must be of exactly this kind, with no conversion between numbers. take runs after that test, so
// it can use the matching accessor directly.
template <class F>
bool Get(const SerializedValue& node, const char* key, SerializedValue::Kind kind, F&& take, std::string* error) {
  const SerializedValue* v = node.Find(key);
  if (!v) return true;
  if (v->kind() != kind) {
    *error = std::string("object field ") + key + " is " + SerializedValue::KindName(v->kind()) + ", expected " +
             SerializedValue::KindName(kind);
    return false;
  }
  take(*v);
  return true;
}

}  // namespace

// Everything is read into a local tree that is moved to out at the very end, so a failure leaves
// out as it was. A template is one node; a scene is a list of them read by the same reader, so ids
// run on across roots (a first root with two children takes 1 to 3, the next root gets 4) and a
// $ref may cross from one root to another.
bool ObjectTreeFromJson(const J& j, bool scene, AssetBuildContext& ctx, ObjectTreeData* out) {
  ObjectTreeData tree;
  JsonTreeReader reader{ctx, scene, &tree, {}, {}, {}};
  if (scene) {
    if (!j.is_object() || !j.contains("roots") || !j["roots"].is_array())
      return ctx.Fail("a scene source needs {\"roots\": [...]}");
    for (auto it = j.begin(); it != j.end(); ++it)
      if (it.key() != "roots") return ctx.Fail("unknown scene key \"" + it.key() + "\"");
    for (const auto& r : j["roots"])
      if (!reader.Node(r, 0, {}, true)) return false;
  } else if (!reader.Node(j, 0, {}, true)) {
    return false;
  }
  if (!reader.Components()) return false;
  *out = std::move(tree);
  return true;
}

// Keeps the nodes in list order, which DecodeObjectTree relies on to find a parent before its
// children.
SerializedValue EncodeObjectTree(const ObjectTreeData& tree) {
  SerializedValue::List nodes;
  for (const auto& n : tree.nodes) {
    SerializedValue m;
    m.Set("id", int64_t(n.id));
    m.Set("parent", int64_t(n.parent));
    m.Set("name", n.name);
    m.Set("tag", n.tag);
    m.Set("layer", int64_t(n.layer));
    m.Set("active", n.active);
    m.Set("rect", n.rect);
    // Writes the pose values that suit the kind of transform. The others are left out, and
    // decoding then keeps their defaults.
    if (n.rect) {
      m.Set("anchorMin", Vec(n.anchor_min));
      m.Set("anchorMax", Vec(n.anchor_max));
      m.Set("pivot", Vec(n.pivot));
      m.Set("sizeDelta", Vec(n.size_delta));
      m.Set("anchoredPosition", Vec(n.anchored_position));
    } else {
      m.Set("position", Vec(n.position));
    }
    m.Set("rotation", Quat(n.rotation));
    m.Set("scale", Vec(n.scale));
    SerializedValue::List comps;
    for (const auto& c : n.components) {
      SerializedValue cm;
      cm.Set("type", c.type);
      // Written when the source stated it, so that unset survives the round trip.
      if (c.enabled) cm.Set("enabled", *c.enabled);
      cm.Set("fields", c.fields);
      comps.push_back(std::move(cm));
    }
    m.Set("components", SerializedValue::FromList(std::move(comps)));
    nodes.push_back(std::move(m));
  }
  SerializedValue root;
  root.Set("objects", SerializedValue::FromList(std::move(nodes)));
  return root;
}

// Reads the form written by EncodeObjectTree and checks the rules the instancer builds on: ids are
// unique and not zero, parents come first, and a template has a single root. Keys it does not know
// are ignored, and out is assigned after the last check has passed.
bool DecodeObjectTree(const SerializedValue& v, bool scene, ObjectTreeData* out, std::string* error) {
  using K = SerializedValue::Kind;
  const SerializedValue* objects = v.Find("objects");
  if (!objects || objects->kind() != K::List) {
    *error = "no object list";
    return false;
  }
  ObjectTreeData tree;
  std::unordered_map<uint64_t, size_t> seen;
  for (const auto& node : objects->AsList()) {
    if (node.kind() != K::Map) {
      *error = "an object entry is not a map";
      return false;
    }
    ObjectTreeData::Node n;
    auto vec3 = [](const SerializedValue& x) {
      auto a = x.AsVector();
      return Vector3(a[0], a[1], a[2]);
    };
    auto vec2 = [](const SerializedValue& x) {
      auto a = x.AsVector();
      return Vector2(a[0], a[1]);
    };
    // The chain stops at the first entry of a wrong kind, so error describes that one. The layer
    // is cut to its low five bits to stay within 0..31: a stored 33 becomes 1.
    bool ok = Get(node, "id", K::Int, [&](const SerializedValue& x) { n.id = uint64_t(x.AsInt()); }, error) &&
              Get(node, "parent", K::Int, [&](const SerializedValue& x) { n.parent = uint64_t(x.AsInt()); }, error) &&
              Get(node, "name", K::String, [&](const SerializedValue& x) { n.name = x.AsString(); }, error) &&
              Get(node, "tag", K::String, [&](const SerializedValue& x) { n.tag = x.AsString(); }, error) &&
              Get(node, "layer", K::Int, [&](const SerializedValue& x) { n.layer = int(x.AsInt() & 31); }, error) &&
              Get(node, "active", K::Bool, [&](const SerializedValue& x) { n.active = x.AsBool(); }, error) &&
              Get(node, "rect", K::Bool, [&](const SerializedValue& x) { n.rect = x.AsBool(); }, error) &&
              Get(node, "position", K::Vector3, [&](const SerializedValue& x) { n.position = vec3(x); }, error) &&
              Get(node, "rotation", K::Quaternion,
                  [&](const SerializedValue& x) {
                    auto a = x.AsVector();
                    n.rotation = Quaternion(a[0], a[1], a[2], a[3]);
                  },
                  error) &&
              Get(node, "scale", K::Vector3, [&](const SerializedValue& x) { n.scale = vec3(x); }, error) &&
              Get(node, "anchorMin", K::Vector2, [&](const SerializedValue& x) { n.anchor_min = vec2(x); }, error) &&
              Get(node, "anchorMax", K::Vector2, [&](const SerializedValue& x) { n.anchor_max = vec2(x); }, error) &&
              Get(node, "pivot", K::Vector2, [&](const SerializedValue& x) { n.pivot = vec2(x); }, error) &&
              Get(node, "sizeDelta", K::Vector2, [&](const SerializedValue& x) { n.size_delta = vec2(x); }, error) &&
              Get(node, "anchoredPosition", K::Vector3, [&](const SerializedValue& x) { n.anchored_position = vec3(x); },
                  error);
    if (!ok) return false;
    // Zero is reserved: as a parent it means none, and as a reference it means null.
    if (n.id == 0 || seen.count(n.id)) {
      *error = "object id " + std::to_string(n.id) + " is zero or repeated";
      return false;
    }
    // An id enters seen after its node has passed all checks, so a node naming itself or a later
    // one as parent is refused. This also rules out cycles.
    if (n.parent != 0 && !seen.count(n.parent)) {
      *error = "object " + std::to_string(n.id) + " names parent " + std::to_string(n.parent) +
               ", which does not come before it";
      return false;
    }
    // In a template the first node must have no parent and the later ones must have one: parents
    // 0, 1, 1 pass, while 0, 1, 0 fails at the third node.
    if (!scene && (tree.nodes.empty() ? n.parent != 0 : n.parent == 0)) {
      *error = "a template has exactly one root, its first object";
      return false;
    }
    if (const SerializedValue* comps = node.Find("components")) {
      if (comps->kind() != K::List) {
        *error = "components of object " + std::to_string(n.id) + " are not a list";
        return false;
      }
      for (const auto& c : comps->AsList()) {
        const SerializedValue* type = c.Find("type");
        if (!type || type->kind() != K::String) {
          *error = "a component of object " + std::to_string(n.id) + " has no type";
          return false;
        }
        ObjectTreeData::ComponentData cd;
        cd.type = type->AsString();
        // A value that is not a bool counts as unset here rather than as an error.
        if (const SerializedValue* e = c.Find("enabled"); e && e->kind() == K::Bool) cd.enabled = e->AsBool();
        if (const SerializedValue* f = c.Find("fields")) cd.fields = *f;
        n.components.push_back(std::move(cd));
      }
    }
    seen.emplace(n.id, tree.nodes.size());
    tree.nodes.push_back(std::move(n));
  }
  // An empty scene is accepted, but a template needs its root.
  if (!scene && tree.nodes.empty()) {
    *error = "a template has no objects";
    return false;
  }
  *out = std::move(tree);
  return true;
}

// --- building ---

namespace {

// Templates live under one inactive object kept across scene loads: they never wake, nothing finds
// them, and Instantiate makes awake copies in the active scene.
GameObject* TemplateHolder() {
  // Made on first use, and made again if the reference no longer yields an object. The holder is
  // inactive from its creation, before any template is put under it.
  static Ref<GameObject> holder;
  if (GameObject* h = holder.Get()) return h;
  GameObject* h = GameObject::Create("ContentTemplates", nullptr, false);
  GameObject::DontDestroyOnLoad(h);
  holder = Ref<GameObject>(h);
  return h;
}

}  // namespace

// Answers the field readers from the instancer's own tables. It borrows the instancer, and
// ApplyFields keeps it for the length of one call.
class ObjectTreeInstancer::Context final : public FieldContext {
 public:
  explicit Context(const ObjectTreeInstancer& owner) : owner_(owner) {}
  GameObject* ResolveObject(uint64_t id) const override {
    // An object that could not be created was not recorded, so a reference to it ends as null just
    // like an unknown id.
    auto it = owner_.objects_.find(id);
    return it == owner_.objects_.end() ? nullptr : it->second;
  }
  std::shared_ptr<Object> ResolveAsset(const AssetRefData& ref) const override {
    return AssetBundle::ResolveReference(owner_.bundle_, ref, owner_.label_);
  }

 private:
  const ObjectTreeInstancer& owner_;
};

// Creates no objects yet; that is left to Step. Holding the tree matters because pending_ points
// at component data inside it.
ObjectTreeInstancer::ObjectTreeInstancer(std::shared_ptr<const ObjectTreeData> tree, bool scene, AssetBundle* bundle,
                                         std::string label)
    : tree_(std::move(tree)), scene_(scene), bundle_(bundle), label_(std::move(label)) {}

ObjectTreeInstancer::~ObjectTreeInstancer() = default;

// The share of nodes handled so far, 0.75 after 3 of 4. A missing or empty tree counts as done,
// which also avoids a division by zero.
float ObjectTreeInstancer::progress() const {
  if (!tree_ || tree_->nodes.empty()) return 1;
  return float(next_) / float(tree_->nodes.size());
}

// Creates one object with its pose and components but without field values, which wait in
// pending_. The node must be an element of tree_ and not a copy, because the address of its
// component data is kept.
void ObjectTreeInstancer::CreateNode(const ObjectTreeData::Node& n) {
  GameObject* go = nullptr;
  std::string path;
  if (n.parent == 0) {
    path = n.name;
    if (scene_) {
      go = GameObject::Create(n.name, nullptr, n.active);
      roots_.emplace_back(go);
    } else {
      // Placed under the inactive holder, so a root whose own active flag is true still does not
      // wake.
      go = GameObject::Create(n.name, TemplateHolder()->transform(), n.active);
      root_ = std::static_pointer_cast<GameObject>(go->shared_from_this());
    }
  } else {
    auto parent = objects_.find(n.parent);
    if (parent == objects_.end() || !parent->second) return;  // its parent failed: so does the subtree
    path = paths_[n.parent] + "/" + n.name;
    go = GameObject::Create(n.name, parent->second->transform(), n.active);
  }
  if (!go) return;
  // Recorded on success alone; the test on the parent above uses this to leave out everything
  // below a failed object.
  objects_[n.id] = go;
  paths_[n.id] = path;
  go->SetTag(n.tag);
  go->SetLayer(n.layer);
  Transform* t = go->transform();
  if (n.rect) {
    auto* rt = go->AddComponent<RectTransform>();
    if (rt) {
      rt->SetAnchorMin(n.anchor_min);
      rt->SetAnchorMax(n.anchor_max);
      rt->SetPivot(n.pivot);
      rt->SetSizeDelta(n.size_delta);
      rt->SetAnchoredPosition3D(n.anchored_position);
      // The rotation and scale below must go to the transform just added, not to the one fetched
      // before it.
      t = rt;
    }
  } else {
    t->SetLocalPosition(n.position);
  }
  t->SetLocalRotation(n.rotation);
  t->SetLocalScale(n.scale);
  for (const auto& c : n.components) {
    // Strict builds refuse such an entry while reading the source; other data gets this far and
    // loses just that component.
    if (c.type == "Transform" || c.type == "RectTransform") {
      Debug::LogWarning("ObjectTree.Build: " + label_ + ": " + path + " lists " + c.type +
                        " as a component; the pose comes from its transform entry, skipped");
      continue;
    }
    // Looked up before the creation so that the warning can tell an unknown type from one that
    // cannot be created.
    const ComponentRegistry::Entry* entry = ComponentRegistry::Find(c.type);
    if (!entry || !entry->create) {
      Debug::LogWarning("ObjectTree.Build: " + label_ + ": " + path + ": " +
                        (entry ? "component type " + c.type + " cannot be created" : "unknown component type " + c.type) +
                        ", skipped");
      continue;
    }
    Component* comp = go->AddComponent(c.type);
    if (!comp) {
      Debug::LogWarning("ObjectTree.Build: " + label_ + ": " + path + ": component " + c.type + " was refused, skipped");
      continue;
    }
    // A component that is not a Behaviour has no enabled state to set, so a stated value is passed
    // over.
    if (c.enabled)
      if (auto* b = dynamic_cast<Behaviour*>(comp)) b->SetEnabled(*c.enabled);
    pending_.push_back({comp, &c, n.id});
  }
}

// Must run after all nodes have been handled, so that a field of the first object can refer to the
// last one.
void ObjectTreeInstancer::ApplyFields() {
  Context ctx(*this);
  bool has_refs = false;
  for (const auto& p : pending_) {
    // A component destroyed since it was added gets no values, and its fields do not count as
    // references either.
    if (p.component->IsDestroyed()) continue;
    ComponentFields::Apply(*p.component, p.data->type, p.data->fields, ctx, label_ + ": " + paths_[p.node]);
    for (const auto& [name, value] : p.data->fields.AsMap()) {
      const ComponentFieldInfo* f = ComponentFields::FindField(p.data->type, name);
      // Goes by the field's table entry: remap is set for Ref members, for lists of them, and for
      // custom fields given a remap function. An unknown name has no entry.
      has_refs |= f && f->remap;
    }
  }
  pending_.clear();
  // Only trees whose components hold references need the fix-up on their copies.
  if (has_refs) {
    // One helper on the root is enough, since it walks all objects below it. For a scene each root
    // still alive gets one, even if the references sit under a single root.
    if (root_) root_->AddComponent<ObjectTreeReferences>();
    for (auto& r : roots_)
      if (GameObject* g = r.Get()) g->AddComponent<ObjectTreeReferences>();
  }
}

// Does a limited amount of work and returns true once the tree is complete. Ten nodes with
// max_nodes 4 take three calls, creating 4, 4 and 2; the third also applies the fields of all ten
// in one go, which max_nodes does not limit. With max_nodes 0 no nodes are created, so an
// unfinished tree stays unfinished.
bool ObjectTreeInstancer::Step(size_t max_nodes) {
  if (!tree_) return true;
  for (size_t n = 0; n < max_nodes && next_ < tree_->nodes.size(); ++n) CreateNode(tree_->nodes[next_++]);
  if (next_ < tree_->nodes.size()) return false;
  if (!fields_applied_) {
    // Set before the call, so a Step made while fields are being applied, or after, does not apply
    // them a second time.
    fields_applied_ = true;
    ApplyFields();
  }
  return true;
}

// Runs on the copy and passes through its whole subtree, remapping the registered reference fields
// of each component so that they follow the copied objects.
void ObjectTreeReferences::OnCloned(const CloneMap& map) {
  // A std::function because the lambda has to call itself for the children.
  std::function<void(Transform*)> walk = [&](Transform* t) {
    if (!t || !t->gameObject()) return;
    for (Component* c : t->gameObject()->GetAllComponents())
      if (c != this) ComponentFields::RemapReferences(*c, map);
    for (int i = 0; i < t->childCount(); ++i) walk(t->GetChild(i));
  };
  walk(transform());
}

}  // namespace engine
