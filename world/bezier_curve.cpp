#include "world/bezier_curve.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// Bumped by every measuring: a lookup's derived data from before it is rebuilt. Starts at 1, so that
// data never derived (epoch 0) is never current.
std::atomic<uint64_t> g_measure_epoch{1};

void Remeasured() { g_measure_epoch.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

// k = trunc(xk) and w = x - k, for 0 <= xk < 2^31. On SSE2 the truncation stays in the vector unit, so
// that w does not wait on a round trip through an integer register.
inline void Split(float xk, float x, int* k, float* w) {
#if defined(__SSE2__)
  const __m128i ki = _mm_cvttps_epi32(_mm_set_ss(xk));
  *w = x - _mm_cvtss_f32(_mm_cvtepi32_ps(ki));
  *k = _mm_cvtsi128_si32(ki);
#else
  *k = static_cast<int>(xk);
  *w = x - static_cast<float>(*k);
#endif
}

bool BezierCurve::Current() const {
  const Lookup& d = lookup_;
  return d.epoch == g_measure_epoch.load(std::memory_order_relaxed) && d.nodes_end == nodes_.data() + nodes_.size();
}

// The common case: derived data current, a segment to walk, a fraction inside (0, 1) and a positive
// total. A curve without a segment never has its walk epoch current.
bool BezierCurve::Inside(float percent) const {
  const Lookup& d = lookup_;
  // Positive floats order as their bits; 0 < percent < 1 leaves out negatives, zeros, 1 and up, and NaN.
  const uint32_t bits = std::bit_cast<uint32_t>(percent);
  return d.walk_epoch == g_measure_epoch.load(std::memory_order_relaxed) &&
         d.nodes_end == nodes_.data() + nodes_.size() && bits - 1u < std::bit_cast<uint32_t>(1.0f) - 1u &&
         length_ > 0.0f;
}

template <bool kWithProcess>
[[gnu::always_inline]] inline BezierCurve::Place BezierCurve::Find(float percent) const {
  const Lookup& d = lookup_;
  const float r = length_ * percent;
  // The segment is the number of later segments starting before r: no branch guesses where r lands.
  const float* starts = d.starts.data();
  size_t s = static_cast<size_t>(starts[1] < r) + static_cast<size_t>(starts[2] < r) +
             static_cast<size_t>(starts[3] < r);
  for (size_t i = 4; i < d.segments; ++i) s += static_cast<size_t>(starts[i] < r);
  // The table position x = 20 f, f the fraction of the segment; rounding may leave r a little past the
  // last segment, and a zero-length segment (scale 0) is its start.
  const float x = std::min(static_cast<float>(kLengthCount), std::max(0.0f, (r - starts[s]) * d.scales[s]));
  // x is in [0, 20], so truncation is the floor; the last interval takes x = 20 as its end.
  int k;
  float w;
  Split(std::min(x, kLengthCount - 0.5f), x, &k, &w);
  const Piece& p = d.pieces[s * kLengthCount + static_cast<size_t>(k)];
  // c0 + c1 w + (c2 + c3 w) w^2: two short chains in place of one long one, x, y, z (and the pad) at once.
  const Piece::Lanes v = p.c[0] + p.c[1] * w + (p.c[2] + p.c[3] * w) * (w * w);
  const Vector3 pos(v[0], v[1], v[2]);
  if constexpr (!kWithProcess) {
    return {pos, 0, 0.0f};
  } else {
    // The fraction itself by division, so that the end of a segment reports exactly 1.
    const float length = d.lengths[s];
    const float f = length > 0.0f ? std::min(1.0f, std::max(0.0f, (r - starts[s]) / length)) : 0.0f;
    return {pos, static_cast<int>(s), f};
  }
}

// Out of line, so that the common path saves no registers and returns in registers.
template <bool kWithProcess>
[[gnu::noinline]] BezierCurve::Place BezierCurve::FindOutside(float percent) const {
  if (!Current()) Derive();
  // Under two nodes there is no segment to walk: the node, or the origin.
  if (lookup_.segments == 0 || !(percent > 0.0f) || length_ == 0.0f)
    return {nodes_.empty() ? Vector3(0, 0, 0) : nodes_[0].pos, 0, 0.0f};
  if (percent >= 1.0f) return {nodes_.back().pos, count() - 2, 1.0f};
  return Find<kWithProcess>(percent);
}

Vector3 BezierCurve::GetInfo(float percent, int& node_index, float& node_process) const {
  const Place p = Inside(percent) ? Find<true>(percent) : FindOutside<true>(percent);
  node_index = p.index;
  node_process = p.process;
  return p.pos;
}

Vector3 BezierCurve::GetPos(float percent) const {
  if (Inside(percent)) [[likely]]
    return Find<false>(percent).pos;
  return FindOutside<false>(percent).pos;
}

void BezierCurve::Derive() const {
  Lookup& d = lookup_;
  const size_t segments = nodes_.size() >= 2 ? nodes_.size() - 1 : 0;
  // Padded with infinities to four, so that the first four starts are read without a loop.
  d.starts.assign(std::max<size_t>(segments, 4), std::numeric_limits<float>::infinity());
  d.segments = segments;
  d.lengths.assign(segments, 0.0f);
  d.scales.assign(segments, 0.0f);
  d.pieces.resize(segments * kLengthCount);
  double start = 0.0;
  for (size_t i = 0; i < segments; ++i) {
    const BezierNode& a = nodes_[i];
    const BezierNode& b = nodes_[i + 1];
    d.starts[i] = static_cast<float>(start);
    d.lengths[i] = a.length;
    d.scales[i] = a.length > 0.0f ? static_cast<float>(kLengthCount / static_cast<double>(a.length)) : 0.0f;
    start += a.length;
    const bool table = a.length_map.size() == static_cast<size_t>(kLengthCount + 1);
    const double P[3][4] = {{a.pos.x, a.out_pos.x, b.in_pos.x, b.pos.x},
                            {a.pos.y, a.out_pos.y, b.in_pos.y, b.pos.y},
                            {a.pos.z, a.out_pos.z, b.in_pos.z, b.pos.z}};
    for (int k = 0; k < kLengthCount; ++k) {
      // The interval's parameter runs linearly, t = t0 + dt w; without a table t is the fraction itself.
      const double t0 = table ? a.length_map[k] : static_cast<double>(k) / kLengthCount;
      const double dt = table ? static_cast<double>(a.length_map[k + 1]) - a.length_map[k] : 1.0 / kLengthCount;
      Piece& piece = d.pieces[i * kLengthCount + static_cast<size_t>(k)];
      piece = Piece{};
      for (int j = 0; j < 3; ++j) {
        // The segment's power basis, B(t) = P0 + c1 t + c2 t^2 + c3 t^3, then t put in.
        const double P0 = P[j][0], A = P[j][1], B = P[j][2], Q = P[j][3];
        const double c1 = 3.0 * (A - P0), c2 = 3.0 * (P0 - 2.0 * A + B), c3 = Q - P0 + 3.0 * (A - B);
        piece.c[0][j] = static_cast<float>(P0 + t0 * (c1 + t0 * (c2 + t0 * c3)));
        piece.c[1][j] = static_cast<float>(dt * (c1 + t0 * (2.0 * c2 + 3.0 * c3 * t0)));
        piece.c[2][j] = static_cast<float>(dt * dt * (c2 + 3.0 * c3 * t0));
        piece.c[3][j] = static_cast<float>(dt * dt * dt * c3);
      }
    }
  }
  d.nodes_end = nodes_.data() + nodes_.size();
  d.epoch = g_measure_epoch.load(std::memory_order_relaxed);
  d.walk_epoch = segments > 0 ? d.epoch : 0;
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
  Remeasured();
}

void BezierCurve::GenTotalLength() {
  double total = 0.0;
  for (int i = 0; i + 1 < count(); ++i) total += nodes_[i].length;
  length_ = static_cast<float>(total);
  Remeasured();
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
