// BezierCurve: the cubic points, the measured lengths and tables, the even-speed lookups and the node
// operations, checked against closed forms and arc-length integrals taken in double precision here.
#include "world/bezier_curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <functional>
#include <limits>
#include <vector>

#include "engine/content/serialized_value.h"

namespace {

using engine::Vector3;

struct D3 {
  double x, y, z;
};

D3 ToD(const Vector3& v) { return {v.x, v.y, v.z}; }

// The Bernstein form evaluated in double.
D3 Cubic(double t, D3 p, D3 a, D3 b, D3 q) {
  const double u = 1 - t;
  auto c = [&](double P, double A, double B, double Q) {
    return u * u * u * P + 3 * u * u * t * A + 3 * u * t * t * B + t * t * t * Q;
  };
  return {c(p.x, a.x, b.x, q.x), c(p.y, a.y, b.y, q.y), c(p.z, a.z, b.z, q.z)};
}

// |B'(t)| from the derivative's own closed form.
double Speed(double t, D3 p, D3 a, D3 b, D3 q) {
  const double u = 1 - t;
  auto c = [&](double P, double A, double B, double Q) {
    return 3 * (u * u * (A - P) + 2 * u * t * (B - A) + t * t * (Q - B));
  };
  const double x = c(p.x, a.x, b.x, q.x), y = c(p.y, a.y, b.y, q.y), z = c(p.z, a.z, b.z, q.z);
  return std::sqrt(x * x + y * y + z * z);
}

// Arc length from 0 to t: composite Simpson over 20,000 panels.
double ArcLength(double t, D3 p, D3 a, D3 b, D3 q) {
  const int n = 20000;
  const double h = t / n;
  double s = Speed(0, p, a, b, q) + Speed(t, p, a, b, q);
  for (int i = 1; i < n; ++i) s += (i % 2 ? 4 : 2) * Speed(i * h, p, a, b, q);
  return s * h / 3;
}

BezierNode Node(Vector3 pos, Vector3 in, Vector3 out) {
  BezierNode n;
  n.pos = pos;
  n.in_pos = in;
  n.out_pos = out;
  return n;
}

void ExpectNear(const Vector3& v, double x, double y, double z, double tol = 1e-5) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

TEST(BezierCurve, CalculateBezierIsTheBernsteinCubic) {
  const Vector3 p(0, 0, 0), a(1, 3, -2), b(4, -1, 5), q(6, 2, 1);
  for (double t : {0.0, 0.1, 0.25, 0.5, 0.7, 0.9999, 1.0}) {
    const D3 e = Cubic(t, ToD(p), ToD(a), ToD(b), ToD(q));
    ExpectNear(BezierCurve::CalculateBezier(static_cast<float>(t), p, a, b, q), e.x, e.y, e.z);
    ExpectNear(BezierCurve::CalculateBezier(static_cast<float>(t), Node(p, {}, a), Node(q, b, {})), e.x, e.y, e.z);
  }
}

TEST(BezierCurve, TwoAddedNodesMakeAStraightSegmentShortOfItsLastTenThousandth) {
  BezierCurve c;
  c.AddNode(0);
  ASSERT_EQ(c.count(), 1);
  ExpectNear(c.nodes_[0].pos, 0, 0, 0);
  ExpectNear(c.nodes_[0].in_pos, 10.0 / 3, 0, 0);
  ExpectNear(c.nodes_[0].out_pos, -10.0 / 3, 0, 0);
  EXPECT_EQ(c.length_, 0.0f);
  c.AddNode(1);
  ASSERT_EQ(c.count(), 2);
  ExpectNear(c.nodes_[0].in_pos, 10.0 / 3, 0, 0);  // the neighbour's handles are not touched
  ExpectNear(c.nodes_[0].out_pos, -10.0 / 3, 0, 0);
  ExpectNear(c.nodes_[1].pos, -20.0 / 3, 0, 0);
  // The last node's direction is its own position less the previous one: handles a third of it away.
  ExpectNear(c.nodes_[1].in_pos, -20.0 / 3 + 20.0 / 9, 0, 0);
  ExpectNear(c.nodes_[1].out_pos, -20.0 / 3 - 20.0 / 9, 0, 0);
  // Monotone along -x, so the measured chords telescope to the point at t = 0.9999.
  const D3 end = Cubic(0.9999, {0, 0, 0}, {-10.0 / 3, 0, 0}, {-40.0 / 9, 0, 0}, {-20.0 / 3, 0, 0});
  EXPECT_NEAR(c.nodes_[0].length, -end.x, 1e-5);
  EXPECT_NEAR(c.length_, 20.0 / 3, 2e-3);
  EXPECT_LT(c.length_, 20.0f / 3);
  ASSERT_EQ(c.nodes_[0].length_map.size(), 21u);
  EXPECT_FLOAT_EQ(c.nodes_[0].length_map[0], 0.0001f);
  EXPECT_EQ(c.nodes_[0].length_map[20], 1.0f);
}

// A segment that bends and changes speed: its length against the arc-length integral, each table entry
// the first sample whose length fraction exceeds j / 20.
TEST(BezierCurve, GenNodeLengthMeasuresArcLengthAndTheFractionTable) {
  const D3 p{0, 0, 0}, a{1, 6, 0}, b{9, 6, 2}, q{10, 0, 0};
  BezierNode first = Node({0, 0, 0}, {-1, 0, 0}, {1, 6, 0});
  const BezierNode second = Node({10, 0, 0}, {9, 6, 2}, {11, 0, 0});
  BezierCurve::GenNodeLength(first, second);
  const double length = ArcLength(0.9999, p, a, b, q);
  EXPECT_NEAR(first.length, length, length * 1e-6);
  ASSERT_EQ(first.length_map.size(), 21u);
  EXPECT_FLOAT_EQ(first.length_map[0], 0.0001f);
  EXPECT_EQ(first.length_map[20], 1.0f);
  for (int j = 1; j < 20; ++j) {
    const double t = first.length_map[j];
    const double k = std::round(t * 10000);
    EXPECT_NEAR(t, k / 10000, 1e-7) << j << ": a sample";
    EXPECT_GT(ArcLength(t, p, a, b, q) / length * 20, j - 1e-6) << j;
    EXPECT_LE(ArcLength((k - 1) / 10000, p, a, b, q) / length * 20, j + 1e-6) << j << ": not the first";
  }
}

TEST(BezierCurve, GetPosMovesAtAnEvenSpeedAlongASegmentOfUnevenParameter) {
  // A straight segment whose handles crowd its start: the raw parameter runs slowly there.
  BezierCurve c;
  c.nodes_ = {Node({0, 0, 0}, {-1, 0, 0}, {0.5f, 0, 0}), Node({12, 0, 0}, {1, 0, 0}, {13, 0, 0})};
  c.OnNodeChange(0);
  const double length = Cubic(0.9999, {0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}, {12, 0, 0}).x;
  EXPECT_NEAR(c.length_, length, 1e-4);
  for (double percent : {0.05, 0.13, 0.25, 0.5, 0.61, 0.8, 0.97}) {
    int index = -1;
    float process = -1;
    const Vector3 pos = c.GetInfo(static_cast<float>(percent), index, process);
    EXPECT_EQ(index, 0);
    EXPECT_NEAR(process, percent, 1e-6);
    // Linear steps between table entries: within a small share of the length of where it should be.
    EXPECT_NEAR(pos.x, percent * length, length * 0.004) << percent;
    EXPECT_NEAR(pos.y, 0, 1e-6);
  }
}

TEST(BezierCurve, HalfOfTwoEqualSegmentsIsTheMiddleNodeAtTheEndOfTheFirst) {
  BezierCurve c;
  c.nodes_ = {Node({0, 0, 0}, {-1, 0, 0}, {2, 3, 0}), Node({10, 0, 0}, {8, 3, 0}, {12, -3, 0}),
              Node({20, 0, 0}, {18, -3, 0}, {21, 0, 0})};
  c.OnNodeChange(1);
  // The two segments are mirror images; the test needs them measured alike.
  ASSERT_EQ(c.nodes_[0].length, c.nodes_[1].length);
  int index = -1;
  float process = -1;
  const Vector3 pos = c.GetInfo(0.5f, index, process);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(process, 1.0f);
  ExpectNear(pos, 10, 0, 0);
  // Past the middle: the second segment.
  c.GetInfo(0.75f, index, process);
  EXPECT_EQ(index, 1);
  EXPECT_NEAR(process, 0.5, 1e-5);
}

TEST(BezierCurve, EndsAndOutOfRangeFractionsGiveTheEndNodes) {
  BezierCurve c;
  c.AddNode(0);
  c.AddNode(1);
  c.AddNode(0);  // three nodes: the new one at the neighbours' midpoint
  ExpectNear(c.nodes_[1].pos, -10.0 / 3, 0, 0);
  struct Case {
    float percent;
    int index;
    float process;
    int node;
  };
  const Case cases[] = {{0, 0, 0, 0},
                        {-0.5f, 0, 0, 0},
                        {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0},
                        {1, 1, 1, 2},
                        {7, 1, 1, 2}};
  for (const Case& k : cases) {
    int index = -1;
    float process = -1;
    const Vector3 pos = c.GetInfo(k.percent, index, process);
    EXPECT_EQ(index, k.index) << k.percent;
    EXPECT_EQ(process, k.process) << k.percent;
    EXPECT_EQ(pos, c.nodes_[k.node].pos) << k.percent;
  }
}

TEST(BezierCurve, ACurveOfOnePositionHasNoLengthAndAnswersItsFirstNode) {
  BezierCurve c;
  const Vector3 at(3, 4, 5);
  c.nodes_ = {Node(at, at, at), Node(at, at, at), Node(at, at, at)};
  c.OnNodeChange(1);
  EXPECT_EQ(c.length_, 0.0f);
  EXPECT_EQ(c.nodes_[0].length_map, std::vector<float>(21, 0.0f));
  for (float percent : {0.0f, 0.3f, 1.0f}) {
    int index = -1;
    float process = -1;
    EXPECT_EQ(c.GetInfo(percent, index, process), at);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(process, 0.0f);
  }
}

// Mended: under two nodes there is no segment; the lookups answered past the list.
TEST(BezierCurve, LookupsUnderTwoNodesGiveTheNodeOrTheOrigin) {
  BezierCurve c;
  int index = -1;
  float process = -1;
  EXPECT_EQ(c.GetInfo(1.0f, index, process), Vector3(0, 0, 0));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(process, 0.0f);
  EXPECT_EQ(c.GetPos(0.5f), Vector3(0, 0, 0));
  c.AddNode(0);
  c.nodes_[0].pos = {1, 2, 3};
  c.length_ = 5;  // a stale total from designer data changes nothing
  for (float percent : {0.0f, 0.5f, 1.0f, 2.0f}) {
    EXPECT_EQ(c.GetInfo(percent, index, process), Vector3(1, 2, 3)) << percent;
    EXPECT_EQ(index, 0);
    EXPECT_EQ(process, 0.0f);
  }
}

TEST(BezierCurve, RelaxNodeAimsTheHandlesAlongTheNeighbours) {
  BezierCurve c;
  c.nodes_ = {Node({0, 0, 0}, {}, {}), Node({4, 0, 0}, {}, {}), Node({4, 0, 8}, {}, {})};
  c.RelaxNode(1);
  // u = (4, 0, 0), v = (0, 0, 8): d = u + (v - u) * 4 / 12.
  const D3 d{4 + (0 - 4) * 4.0 / 12, 0, 8 * 4.0 / 12};
  ExpectNear(c.nodes_[1].in_pos, 4 - d.x / 3, 0, -d.z / 3);
  ExpectNear(c.nodes_[1].out_pos, 4 + d.x / 3, 0, d.z / 3);
  EXPECT_GT(c.nodes_[0].length, 0);  // both touching segments were measured
  EXPECT_GT(c.nodes_[1].length, 0);
  EXPECT_FLOAT_EQ(c.length_, c.nodes_[0].length + c.nodes_[1].length);
  c.RelaxNode(0);
  ExpectNear(c.nodes_[0].out_pos, 4.0 / 3, 0, 0);
  c.RelaxNode(2);  // the last: its own position less the previous
  ExpectNear(c.nodes_[2].in_pos, 4, 0, 8 - 8.0 / 3);
  const auto before = c.nodes_[1].in_pos;
  c.RelaxNode(3);
  c.RelaxNode(-1);
  EXPECT_EQ(c.nodes_[1].in_pos, before);
}

// Mended: with both neighbours on the node the direction's weight was 0 / 0 and the handles NaN.
TEST(BezierCurve, RelaxNodeWithItsNeighboursOnItPutsTheHandlesOnTheNode) {
  BezierCurve c;
  const Vector3 at(2, 1, 0);
  c.nodes_ = {Node(at, {}, {}), Node(at, {}, {}), Node(at, {}, {})};
  c.RelaxNode(1);
  EXPECT_TRUE(c.nodes_[1].in_pos.Equals(at));
  EXPECT_TRUE(c.nodes_[1].out_pos.Equals(at));
  EXPECT_FALSE(std::isnan(c.length_));
  EXPECT_EQ(c.GetPos(0.5f), at);
}

TEST(BezierCurve, AddNodeClampsItsPlaceAndPlacesTheNodeBesideItsNeighbours) {
  BezierCurve c;
  c.nodes_ = {Node({0, 0, 0}, {-1, 0, 0}, {1, 0, 1}), Node({6, 0, 0}, {5, 0, -1}, {7, 0, 2})};
  c.OnNodeChange(0);
  c.AddNode(-5);  // the front: twice the next node's in handle less its position
  ASSERT_EQ(c.count(), 3);
  ExpectNear(c.nodes_[0].pos, -2, 0, 0);
  c.AddNode(99);  // the end: twice the previous node's out handle less its position
  ASSERT_EQ(c.count(), 4);
  ExpectNear(c.nodes_[3].pos, 8, 0, 4);
  c.AddNode(1);  // between: the neighbours' midpoint
  ASSERT_EQ(c.count(), 5);
  ExpectNear(c.nodes_[2].pos, 3, 0, 0);
  c.AddNode(std::numeric_limits<int>::max());
  EXPECT_EQ(c.count(), 6);
  double sum = 0;
  for (int i = 0; i < 5; ++i) sum += c.nodes_[i].length;
  EXPECT_NEAR(c.length_, sum, 1e-4);
}

TEST(BezierCurve, RemoveNodeKeepsTwoNodesAndRemeasuresTheJoinedSegment) {
  BezierCurve c;
  c.AddNode(0);
  c.AddNode(1);
  const auto two = c.nodes_;
  for (int i : {-1, 0, 1, 2}) {
    c.RemoveNode(i);
    EXPECT_EQ(c.count(), 2) << i;
  }
  EXPECT_EQ(c.nodes_[1].pos, two[1].pos);
  c.AddNode(0);  // a middle node at the midpoint
  c.nodes_[1].pos = {-10.0f / 3, 0, 5};
  c.RelaxNode(1);
  const float bent = c.length_;
  c.RemoveNode(7);
  EXPECT_EQ(c.count(), 3);
  c.RemoveNode(1);
  ASSERT_EQ(c.count(), 2);
  EXPECT_LT(c.length_, bent);
  // The joined segment runs from node 0 to the old node 2 with their own handles.
  BezierNode a = c.nodes_[0];
  BezierCurve::GenNodeLength(a, c.nodes_[1]);
  EXPECT_EQ(c.nodes_[0].length, a.length);
  EXPECT_EQ(c.length_, a.length);
}


// The lookup from its definition, in double: walk the node lengths, interpolate the segment's table,
// evaluate the Bernstein form. Only for fractions strictly inside (0, 1) on a curve with a length.
D3 LookupInDouble(const BezierCurve& c, double percent) {
  const int n = c.count();
  double r = static_cast<double>(c.length_) * percent;
  int s = 0;
  while (s < n - 2 && r > c.nodes_[s].length) r -= c.nodes_[s++].length;
  const BezierNode& a = c.nodes_[s];
  const BezierNode& b = c.nodes_[s + 1];
  const double f = a.length > 0 ? std::clamp(r / a.length, 0.0, 1.0) : 0.0;
  double t = f;
  if (a.length_map.size() == 21) {
    const int k = std::min(static_cast<int>(f * 20), 19);
    t = a.length_map[k] + (static_cast<double>(a.length_map[k + 1]) - a.length_map[k]) * (f * 20 - k);
  }
  return Cubic(t, ToD(a.pos), ToD(a.out_pos), ToD(b.in_pos), ToD(b.pos));
}

void ExpectLookupsMatch(const BezierCurve& c, const char* what) {
  for (double percent : {0.003, 0.1, 0.2499, 0.25, 0.37, 0.5, 0.61, 0.75, 0.9, 0.999}) {
    const D3 e = LookupInDouble(c, percent);
    const Vector3 got = c.GetPos(static_cast<float>(percent));
    EXPECT_NEAR(got.x, e.x, 1e-4) << what << " at " << percent;
    EXPECT_NEAR(got.y, e.y, 1e-4) << what << " at " << percent;
    EXPECT_NEAR(got.z, e.z, 1e-4) << what << " at " << percent;
    int index = -1;
    float process = -1;
    EXPECT_EQ(c.GetInfo(static_cast<float>(percent), index, process), got) << what << " at " << percent;
  }
}

BezierCurve BentCurve(int nodes, float bend = 1) {
  BezierCurve c;
  for (int i = 0; i < nodes; ++i) c.AddNode(i - 1);
  for (int i = 0; i < nodes; ++i) c.nodes_[i].pos = {i * 10.0f, ((i % 3) * 4.0f - 3) * bend, (i % 2) * 6.0f};
  for (int i = 0; i < nodes; ++i) c.RelaxNode(i);
  return c;
}

// Lookups answer from data derived at the first lookup after a change; every way the nodes or their
// lengths change is seen by the next lookup.
TEST(BezierCurve, LookupsSeeEachChangeMadeAfterAnEarlierLookup) {
  struct Case {
    const char* what;
    std::function<void(BezierCurve&)> change;
  };
  const Case cases[] = {
      {"a node moved, then OnNodeChange", [](BezierCurve& c) { c.nodes_[2].pos = {18, 9, -4}; c.OnNodeChange(2); }},
      {"a node moved, then RelaxNode", [](BezierCurve& c) { c.nodes_[1].pos = {5, -7, 2}; c.RelaxNode(1); }},
      {"a handle moved, then GenNodeLength and GenTotalLength",
       [](BezierCurve& c) {
         c.nodes_[0].out_pos = {2, 12, 0};
         BezierCurve::GenNodeLength(c.nodes_[0], c.nodes_[1]);
         c.GenTotalLength();
       }},
      {"a handle moved, then GenNodeLength alone",
       [](BezierCurve& c) {
         c.nodes_[3].out_pos = {40, -10, 3};
         BezierCurve::GenNodeLength(c.nodes_[3], c.nodes_[4]);
       }},
      {"a node added", [](BezierCurve& c) { c.AddNode(1); }},
      {"a node removed", [](BezierCurve& c) { c.RemoveNode(2); }},
      {"the total written", [](BezierCurve& c) { c.length_ *= 0.5f; }},
      {"the nodes replaced by more measured ones",
       [](BezierCurve& c) {
         const BezierCurve other = BentCurve(7);
         c.nodes_ = other.nodes_;
         c.length_ = other.length_;
       }},
      {"measured nodes copied over as many, then GenTotalLength",
       [](BezierCurve& c) {
         c.nodes_ = BentCurve(6, 2.5f).nodes_;
         c.GenTotalLength();
       }},
      {"a segment's table dropped (walked by its raw parameter)",
       [](BezierCurve& c) {
         c.nodes_[1].length_map.clear();
         c.GenTotalLength();
       }},
  };
  for (const Case& k : cases) {
    BezierCurve c = BentCurve(6);
    ExpectLookupsMatch(c, "before");
    std::vector<Vector3> before;
    for (int i = 1; i < 100; ++i) before.push_back(c.GetPos(i / 100.0f));
    k.change(c);
    ExpectLookupsMatch(c, k.what);
    bool moved = false;
    for (int i = 1; i < 100; ++i) moved = moved || !c.GetPos(i / 100.0f).Equals(before[i - 1]);
    EXPECT_TRUE(moved) << k.what;
  }
}

TEST(BezierCurve, ACopyAndTheCurveReadOverOneAnswerForTheirOwnNodes) {
  BezierCurve c = BentCurve(5);
  const Vector3 at = c.GetPos(0.4f);
  BezierCurve copy = c;
  copy.nodes_[1].pos = {3, 30, 3};
  copy.OnNodeChange(1);
  ExpectLookupsMatch(copy, "the copy");
  EXPECT_EQ(c.GetPos(0.4f), at) << "the original keeps its answers";

  struct NoRefs : engine::FieldContext {
    engine::GameObject* ResolveObject(uint64_t) const override { return nullptr; }
    std::shared_ptr<engine::Object> ResolveAsset(const engine::AssetRefData&) const override { return nullptr; }
  } ctx;
  engine::SerializedValue v;
  std::string why;
  ASSERT_TRUE(engine::SerializedValue::FromJson(
      nlohmann::ordered_json::parse(R"({"nodes_": [{"pos": [0, 0, 0], "in_pos": [-1, 0, 0], "out_pos": [0, 5, 0]},
                                                   {"pos": [9, 0, 0], "in_pos": [9, 5, 0], "out_pos": [10, 0, 0]}]})"),
      &v, &why))
      << why;
  ASSERT_TRUE(ReadBezierCurve(v, ctx, &c, &why)) << why;
  ASSERT_EQ(c.count(), 2);
  ExpectLookupsMatch(c, "read over a queried curve");
}

// More segments than the lookup counts without a loop, some of them of length 0.
TEST(BezierCurve, LookupsOverManySegmentsAndZeroLengthOnes) {
  BezierCurve c = BentCurve(11);
  ExpectLookupsMatch(c, "ten segments");
  c.nodes_[4].pos = c.nodes_[5].pos;
  c.nodes_[4].out_pos = c.nodes_[4].in_pos = c.nodes_[5].in_pos = c.nodes_[4].pos;
  c.OnNodeChange(4);
  ASSERT_EQ(c.nodes_[4].length, 0.0f);
  ExpectLookupsMatch(c, "with a segment of length 0");
}

}  // namespace
