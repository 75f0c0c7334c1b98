#pragma once
// BezierCurve: a piecewise cubic Bezier curve through BezierNodes, walked by fractions of its arc length.
//
//   BezierCurve c;
//   c.AddNode(0);  c.AddNode(1);           // a straight segment from the origin to (-20/3, 0, 0)
//   c.nodes_[1].pos = {0, 0, 10};  c.RelaxNode(1);   // move a node, then re-aim its handles
//   Vector3 p = c.GetPos(0.25f);            // a quarter of the way along the whole length
//
// Segment i joins node i and node i + 1 through (node i pos, node i out_pos, node i + 1 in_pos,
// node i + 1 pos). Each segment's length and its 21-entry table (arc-length fraction j / 20 -> curve
// parameter) live on the segment's first node; the last node's are unused. The node operations keep
// them and `length_` current; code that edits `nodes_` directly calls OnNodeChange (or GenNodeLength and
// GenTotalLength) itself, also when it copies measured nodes in over ones of the same count.
//
// Measuring: 9999 samples per segment (t = k / 10000, k = 1 .. 9999), chords summed from t = 0, so the
// last ten-thousandth (t from 0.9999 to 1) is never measured. The samples and sums are taken in double
// precision and stored as floats. Entry 0 of a table is the first sample with a positive length, entry j
// (1 .. 19) the first sample whose length fraction exceeds j / 20, entry 20 is 1; at most one entry is
// set per sample. A segment of length 0 has a table of zeros.
//
// Lookups: GetInfo/GetPos interpolate the table and evaluate the curve once. The first lookup after a
// change derives, per segment, where it starts along the curve and, per table interval, the curve as a
// cubic in that interval's own fraction (the table's linear step put into the Bernstein form, in double),
// so that a lookup is a count over the starts and one polynomial; any measuring (GenNodeLength,
// GenTotalLength, the node operations) or a change of the node count makes the next lookup derive them
// again (`length_` is read by each lookup). A curve without nodes
// answers the origin and one with a single node that node's position (index 0, process 0). A segment
// without a table of 21 entries (designer data that lacks it) is walked by its raw parameter.
//
// Cost: a node change remeasures at most two segments (about 20,000 curve evaluations); lookups are
// constant time but for the count over the segments; the derived data is about 1,300 bytes a segment.
// Plain data; not thread-safe (a lookup may rebuild the derived data).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/content/component_fields.h"
#include "engine/math/vector3.h"

struct BezierNode {
  engine::Vector3 pos{0, 0, 0};
  engine::Vector3 in_pos{-1, 0, 0};   // handle of the segment that ends here
  engine::Vector3 out_pos{1, 0, 0};   // handle of the segment that starts here
  float length = 0.0f;                // arc length of the segment to the next node
  std::vector<float> length_map;      // that segment's table: empty until measured, else 21 entries
};

class BezierCurve {
 public:
  static constexpr int kCalcCount = 10000;   // samples per segment, counting t = 0
  static constexpr int kLengthCount = 20;    // intervals of a table (21 entries)

  std::vector<BezierNode> nodes_;
  float length_ = 0.0f;  // sum of the segments' lengths

  // (1 - t)^3 p + 3 (1 - t)^2 t a + 3 (1 - t) t^2 b + t^3 q.
  static engine::Vector3 CalculateBezier(float t, const engine::Vector3& p, const engine::Vector3& a,
                                         const engine::Vector3& b, const engine::Vector3& q);
  // The point at t of the segment from a to b.
  static engine::Vector3 CalculateBezier(float t, const BezierNode& a, const BezierNode& b);

  // The point at `percent` of the whole length, with its segment and the fraction within that segment.
  engine::Vector3 GetInfo(float percent, int& node_index, float& node_process) const;
  engine::Vector3 GetPos(float percent) const;

  // Measures the segment from a to b into a's length and length_map.
  static void GenNodeLength(BezierNode& a, const BezierNode& b);
  void GenTotalLength();
  // Remeasures the segments touching node i and the total; an index out of range does nothing.
  void OnNodeChange(int i);
  // Inserts a node after node i (i + 1 limited to 0 .. count), placed beside its neighbours and relaxed.
  void AddNode(int i);
  // Re-aims node i's handles along its neighbours; an index out of range does nothing.
  void RelaxNode(int i);
  // Removes node i; nothing when i is out of range or the curve has two nodes or fewer.
  void RemoveNode(int i);

  int count() const { return static_cast<int>(nodes_.size()); }

 private:
  // One table interval of a segment: the point at fraction w (0 .. 1) of the interval is
  // c[0] + c[1] w + c[2] w^2 + c[3] w^3, x, y, z and a pad of 0 in each.
  struct Piece {
    using Lanes = float __attribute__((vector_size(16)));
    Lanes c[4];
  };
  struct Lookup {
    size_t segments = 0;
    std::vector<float> starts;   // per segment: the sum of the lengths before it (starts[0] = 0),
                                 // then infinities up to four entries
    std::vector<float> lengths;  // per segment: its length
    std::vector<float> scales;   // per segment: kLengthCount / length, 0 for a segment of length 0
    std::vector<Piece> pieces;   // kLengthCount per segment
    // What the data was derived from; any difference rebuilds it.
    const BezierNode* nodes_end = nullptr;
    uint64_t epoch = 0;       // the measuring epoch derived at; 0: never derived
    uint64_t walk_epoch = 0;  // epoch when there is a segment, else 0
  };
  struct Place {
    engine::Vector3 pos;
    int index = 0;
    float process = 0.0f;
  };
  bool Current() const;
  bool Inside(float percent) const;
  // Find needs Inside; FindOutside takes any fraction. Without kWithProcess index and process are 0.
  template <bool kWithProcess>
  Place Find(float percent) const;
  template <bool kWithProcess>
  Place FindOutside(float percent) const;
  void Derive() const;

  mutable Lookup lookup_;
};

// A curve as designer data stores it, for the components that own one:
//   {"nodes_": [{"pos": [x, y, z], "in_pos": [...], "out_pos": [...], "length": l, "length_map": [21 numbers]},
//               ...], "length_": total}
// A node's parts left out take a new node's values. A segment stored without its table (or with a
// length that is negative or not finite) is measured here, and then the total too; a stored total is
// kept otherwise. False, with the reason, for anything else that does not form a curve (a table of
// another size, numbers that are not finite); *out is then unchanged.
bool ReadBezierCurve(const engine::SerializedValue& v, const engine::FieldContext& ctx, BezierCurve* out,
                     std::string* why);
