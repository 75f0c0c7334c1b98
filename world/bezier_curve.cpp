#include "world/bezier_curve.h"

#include <algorithm>
#include <cmath>

using engine::Vector3;

namespace {

struct Point {
  double x, y, z;
};

// The point less p: the weights' rounding never adds length to a segment whose points coincide.
Point Cubic(double t, const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& q) {
  const double u = 1.0 - t;
  const double w1 = 3.0 * u * u * t, w2 = 3.0 * u * t * t, w3 = t * t * t;
  auto c = [&](double P, double A, double B, double Q) { return w1 * (A - P) + w2 * (B - P) + w3 * (Q - P); };
  return {c(p.x, a.x, b.x, q.x), c(p.y, a.y, b.y, q.y), c(p.z, a.z, b.z, q.z)};
}

double Chord(const Point& a, const Point& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

Vector3 BezierCurve::CalculateBezier(float t, const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& q) {
  const float u = 1.0f - t;
  const float w0 = u * u * u, w1 = 3.0f * u * u * t, w2 = 3.0f * u * t * t, w3 = t * t * t;
  return p * w0 + a * w1 + b * w2 + q * w3;
}

Vector3 BezierCurve::CalculateBezier(float t, const BezierNode& a, const BezierNode& b) {
  return CalculateBezier(t, a.pos, a.out_pos, b.in_pos, b.pos);
}

Vector3 BezierCurve::GetInfo(float percent, int& node_index, float& node_process) const {
  node_index = 0;
  node_process = 0.0f;
  // Under two nodes there is no segment to walk: the node, or the origin.
  if (nodes_.empty()) return Vector3(0, 0, 0);
  if (nodes_.size() == 1 || !(percent > 0.0f) || length_ == 0.0f) return nodes_[0].pos;
  const int n = count();
  if (percent >= 1.0f) {
    node_index = n - 2;
    node_process = 1.0f;
    return nodes_.back().pos;
  }
  float r = length_ * percent;
  int s = 0;
  while (s < n - 2 && r > nodes_[s].length) {
    r -= nodes_[s].length;
    ++s;
  }
  const BezierNode& a = nodes_[s];
  // Rounding may leave r a little past the last segment; a zero-length segment is its start.
  float f = a.length > 0.0f ? r / a.length : 0.0f;
  f = std::clamp(f, 0.0f, 1.0f);
  node_index = s;
  node_process = f;
  float t = f;
  if (a.length_map.size() == static_cast<size_t>(kLengthCount + 1)) {
    // f is in [0, 1], so truncation is the floor (and needs no library call).
    const int k = std::min(static_cast<int>(f * kLengthCount), kLengthCount - 1);
    const float w = std::clamp(f * kLengthCount - static_cast<float>(k), 0.0f, 1.0f);
    t = a.length_map[k] + (a.length_map[k + 1] - a.length_map[k]) * w;
  }
  return CalculateBezier(t, a, nodes_[s + 1]);
}

Vector3 BezierCurve::GetPos(float percent) const {
  int index = 0;
  float process = 0.0f;
  return GetInfo(percent, index, process);
}

void BezierCurve::GenNodeLength(BezierNode& a, const BezierNode& b) {
  // Cumulative lengths L_k for k = 1 .. kCalcCount - 1; L_0 = 0 at t = 0.
  std::vector<double> sums(kCalcCount, 0.0);
  Point prev = Cubic(0.0, a.pos, a.out_pos, b.in_pos, b.pos);
  double total = 0.0;
  for (int k = 1; k < kCalcCount; ++k) {
    const Point cur = Cubic(static_cast<double>(static_cast<float>(k) / kCalcCount), a.pos, a.out_pos, b.in_pos, b.pos);
    total += Chord(prev, cur);
    sums[k] = total;
    prev = cur;
  }
  std::vector<float> map(kLengthCount + 1, 0.0f);
  if (total > 0.0) {
    map[kLengthCount] = 1.0f;
    int j = 0;
    for (int k = 1; k < kCalcCount && j < kLengthCount; ++k) {
      if (sums[k] / total * kLengthCount > j) {
        map[j] = static_cast<float>(k) / kCalcCount;
        ++j;
      }
    }
  }
  a.length = static_cast<float>(total);
  a.length_map = std::move(map);
}

void BezierCurve::GenTotalLength() {
  double total = 0.0;
  for (int i = 0; i + 1 < count(); ++i) total += nodes_[i].length;
  length_ = static_cast<float>(total);
}

void BezierCurve::OnNodeChange(int i) {
  if (i < 0 || i >= count()) return;
  if (i > 0) GenNodeLength(nodes_[i - 1], nodes_[i]);
  if (i < count() - 1) GenNodeLength(nodes_[i], nodes_[i + 1]);
  GenTotalLength();
}

void BezierCurve::AddNode(int i) {
  const int n = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(i) + 1, 0, count()));
  nodes_.insert(nodes_.begin() + n, BezierNode{});
  const int c = count();
  if (c > 1) {
    BezierNode& node = nodes_[n];
    if (n == 0) {
      node.pos = nodes_[1].in_pos * 2.0f - nodes_[1].pos;
    } else if (n == c - 1) {
      node.pos = nodes_[n - 1].out_pos * 2.0f - nodes_[n - 1].pos;
    } else {
      node.pos = (nodes_[n - 1].pos + nodes_[n + 1].pos) * 0.5f;
    }
  }
  RelaxNode(n);
}

void BezierCurve::RelaxNode(int i) {
  const int c = count();
  if (i < 0 || i >= c) return;
  BezierNode& node = nodes_[i];
  Vector3 d;
  if (c == 1) {
    d = Vector3(-10, 0, 0);
  } else if (i == 0) {
    d = nodes_[1].pos - node.pos;
  } else if (i == c - 1) {
    d = node.pos - nodes_[i - 1].pos;
  } else {
    const Vector3 u = node.pos - nodes_[i - 1].pos;
    const Vector3 v = nodes_[i + 1].pos - node.pos;
    const float lu = u.magnitude(), lv = v.magnitude();
    // Both neighbours on the node: no direction, the handles sit on the node (the weight would be 0 / 0).
    d = lu + lv > 0.0f ? u + (v - u) * (lu / (lu + lv)) : Vector3(0, 0, 0);
  }
  const Vector3 h = d.normalized() * (d.magnitude() / 3.0f);
  node.in_pos = node.pos - h;
  node.out_pos = node.pos + h;
  OnNodeChange(i);
}

void BezierCurve::RemoveNode(int i) {
  if (i < 0 || i >= count() || count() <= 2) return;
  nodes_.erase(nodes_.begin() + i);
  if (i > 0 && i < count()) GenNodeLength(nodes_[i - 1], nodes_[i]);
  GenTotalLength();
}

namespace {

using engine::SerializedValue;

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool ReadNode(const SerializedValue& v, const engine::FieldContext& ctx, BezierNode* node, bool* measured,
              std::string* why) {
  if (v.kind() != SerializedValue::Kind::Map) {
    *why = "not a node {\"pos\", \"in_pos\", \"out_pos\", \"length\", \"length_map\"}";
    return false;
  }
  for (auto [key, field] : {std::pair{"pos", &node->pos}, {"in_pos", &node->in_pos}, {"out_pos", &node->out_pos}}) {
    const SerializedValue* part = v.Find(key);
    if (!part) continue;
    if (!engine::field_io::Read(*part, ctx, field, why)) {
      *why = std::string(key) + ": " + *why;
      return false;
    }
    if (!Finite(*field)) {
      *why = std::string(key) + ": not finite";
      return false;
    }
  }
  *measured = true;
  if (const SerializedValue* length = v.Find("length")) {
    if (!length->is_number()) {
      *why = "length: not a number";
      return false;
    }
    node->length = static_cast<float>(length->AsDouble());
    if (!std::isfinite(node->length) || node->length < 0) *measured = false;
  } else {
    *measured = false;
  }
  if (const SerializedValue* map = v.Find("length_map")) {
    std::vector<float> table;
    if (!engine::field_io::Read(*map, ctx, &table, why)) {
      *why = "length_map: " + *why;
      return false;
    }
    if (!table.empty() && table.size() != static_cast<size_t>(BezierCurve::kLengthCount + 1)) {
      *why = "length_map: " + std::to_string(table.size()) + " entries, not " +
             std::to_string(BezierCurve::kLengthCount + 1);
      return false;
    }
    for (float e : table) {
      if (!std::isfinite(e)) {
        *why = "length_map: not finite";
        return false;
      }
    }
    node->length_map = std::move(table);
  }
  if (node->length_map.empty()) *measured = false;
  return true;
}

}  // namespace

bool ReadBezierCurve(const SerializedValue& v, const engine::FieldContext& ctx, BezierCurve* out, std::string* why) {
  if (v.kind() != SerializedValue::Kind::Map) {
    *why = "not a curve {\"nodes_\": [...], \"length_\": total}";
    return false;
  }
  BezierCurve curve;
  bool all_measured = true;
  std::vector<bool> measured;
  if (const SerializedValue* nodes = v.Find("nodes_")) {
    if (nodes->kind() != SerializedValue::Kind::List) {
      *why = "nodes_: not a list";
      return false;
    }
    for (size_t i = 0; i < nodes->AsList().size(); ++i) {
      BezierNode node;
      bool ok = false;
      if (!ReadNode(nodes->AsList()[i], ctx, &node, &ok, why)) {
        *why = "nodes_ " + std::to_string(i) + ": " + *why;
        return false;
      }
      curve.nodes_.push_back(std::move(node));
      measured.push_back(ok);
    }
  }
  for (int i = 0; i + 1 < curve.count(); ++i) {
    if (measured[i]) continue;
    BezierCurve::GenNodeLength(curve.nodes_[i], curve.nodes_[i + 1]);
    all_measured = false;
  }
  const SerializedValue* total = v.Find("length_");
  if (total && !total->is_number()) {
    *why = "length_: not a number";
    return false;
  }
  if (total && all_measured && std::isfinite(total->AsDouble()) && total->AsDouble() >= 0) {
    curve.length_ = static_cast<float>(total->AsDouble());
  } else {
    curve.GenTotalLength();
  }
  *out = std::move(curve);
  return true;
}
