// The navigation-mesh authoring components: the road graph's link rules on hand-made points, the four
// types in a template built by bundletool and loaded as a game loads it, and the same from a script.
#include "world/navmesh_main_road_assist.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/content/asset_bundle.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/lua/lua_binding.h"
#include "lua_api/lua_api.h"
#include "lua_api/world_api.h"
#include "tests/command_run.h"
#include "tests/engine/lua/lua_eval.h"
#include "world/nav_mesh_block.h"
#include "world/navmesh_show_assist.h"

namespace {

namespace fs = std::filesystem;
using Point = NavmeshMainRoadAssist;

// Points A, B, C, D with the given ids; the lists are written as the editor would, by ids of the four
// (0: an empty slot).
struct Graph {
  // Declared first, so it is constructed before the constructor body creates any game object and
  // destroyed after the other members.
  engine::FrameLoop loop;
  // Indexed by letter, 'A' at 0. These are plain pointers, so a case that destroys a point must
  // null its entry itself, and must not call Lists() afterwards, since that dereferences each
  // entry.
  std::vector<Point*> pts;
  // Pairs of ids in the order the events arrive: first the point that was changed, then its
  // neighbour. A gaining C (ids 1 and 3) is recorded as (1, 3). Both stay empty unless Listen()
  // has been called.
  std::vector<std::pair<int, int>> added, deleted;

  explicit Graph(std::vector<int> ids) {
    for (size_t i = 0; i < ids.size(); ++i) {
      // The object's name is the same letter that operator[] takes, which lets BrokenRule name a
      // neighbour from its game object alone.
      auto* go = engine::GameObject::Create(std::string(1, char('A' + i)));
      pts.push_back(go->AddComponent<Point>());
      pts.back()->point_id_ = ids[i];
    }
  }
  // 'C' gives index 2. There is no range check, so a letter must stay within the number of ids
  // passed to the constructor.
  Point* operator[](char name) const { return pts[size_t(name - 'A')]; }
  void Listen() {
    // Listeners go on each point, so an event raised by the far side of a link would be recorded
    // as well and would spoil an exact comparison. The callbacks hold this Graph's address, so it
    // must not be copied or moved while its points can still raise events.
    for (Point* p : pts) {
      p->on_add_neighbor.Add([this](int a, int b) { added.emplace_back(a, b); });
      p->on_del_neighbor.Add([this](int a, int b) { deleted.emplace_back(a, b); });
    }
  }
  void Write(char name, const std::string& slots) {  // "B_C": B, an empty slot, C
    Point* p = (*this)[name];
    // The slots are replaced directly, without the link functions. The other points' lists are
    // left alone, so a link written here is one-sided until the case writes the other half or
    // calls an operation.
    p->neighbor_points_.clear();
    for (char c : slots) p->neighbor_points_.emplace_back(c == '_' ? nullptr : (*this)[c]);
  }
  // Each point's list as names, "_" for an empty slot: "A:B_ B:A".
  std::string Lists() const {
    std::string out;
    for (size_t i = 0; i < pts.size(); ++i) {
      if (!out.empty()) out += ' ';
      out += char('A' + i);
      out += ':';
      for (const auto& r : pts[i]->neighbor_points_) {
        // A slot that matches no entry of pts keeps the underscore, so a reference to a destroyed
        // point prints like an empty slot.
        char c = '_';
        for (size_t k = 0; k < pts.size(); ++k)
          if (r.Get() == pts[k]) c = char('A' + k);
        out += c;
      }
    }
    return out;
  }
};

// These graphs have no listeners. The direct calls AddNeighbor and DelNeighbor still keep both
// sides in step, while the two ByProperty hooks leave the lists alone. A deletion takes the slot
// out of the list: with A:BC, unlinking B leaves A:C, not A:_C.
TEST(NavmeshMainRoadAssist, LinkRulesKeepTheGraphSymmetric) {
  struct Case {
    const char* what;
    std::vector<int> ids;
    std::function<void(Graph&)> run;
    // Null for the case that destroys a point: Lists() can't be used there, and the loop below
    // checks A and C directly.
    const char* lists;
  } cases[] = {
      {"add links both ways", {1, 2, 3}, [](Graph& g) { g['A']->AddNeighbor(g['B']); }, "A:B B:A C:"},
      {"two points sharing an id link nothing", {1, 1, 3}, [](Graph& g) { g['A']->AddNeighbor(g['B']); }, "A: B: C:"},
      {"a point never links itself", {1, 2, 3}, [](Graph& g) { g['A']->AddNeighbor(g['A']); }, "A: B: C:"},
      {"adding twice leaves one link a side", {1, 2, 3},
       [](Graph& g) { g['A']->AddNeighbor(g['B']); g['B']->AddNeighbor(g['A']); g['A']->AddNeighbor(g['B']); },
       "A:B B:A C:"},
      {"an empty slot in the middle takes the new neighbour", {1, 2, 3, 4},
       [](Graph& g) { g.Write('A', "B_D"); g.Write('B', "A"); g.Write('D', "A"); g['A']->AddNeighbor(g['C']); },
       "A:BCD B:A C:A D:A"},
      {"a destroyed neighbour's slot counts as empty", {1, 2, 3},
       [](Graph& g) {
         g['A']->AddNeighbor(g['B']);
         // A's slot 0 still refers to B at this point. The next link from A has to find that dead
         // reference and reuse its slot.
         engine::Object::DestroyImmediate(g['B']->gameObject());
         g.pts[1] = nullptr;
         g['A']->AddNeighbor(g['C']);
       },
       nullptr},
      {"delete unlinks both sides", {1, 2, 3},
       [](Graph& g) { g['A']->AddNeighbor(g['B']); g['A']->AddNeighbor(g['C']); g['B']->DelNeighbor(g['A']); },
       "A:C B: C:A"},
      {"delete without a link does nothing", {1, 2, 3},
       [](Graph& g) { g['A']->AddNeighbor(g['B']); g['A']->DelNeighbor(g['C']); g['C']->DelNeighbor(g['B']); },
       "A:B B:A C:"},
      {"delete clears a neighbour the editor listed twice", {1, 2, 3},
       [](Graph& g) { g.Write('A', "BCB"); g.Write('B', "A"); g['A']->DelNeighbor(g['B']); }, "A:C B: C:"},
      {"null neighbours do nothing", {1, 2},
       [](Graph& g) { g['A']->AddNeighbor(nullptr); g['A']->DelNeighbor(nullptr); }, "A: B:"},
      {"change without listeners keeps what the editor wrote", {1, 2, 3},
       [](Graph& g) {
         g['A']->AddNeighbor(g['B']);
         g.Write('A', "C");  // the editor turned slot 0 from B to C
         // With nobody listening this changes nothing: B still lists A and C does not list A,
         // which is the one-sided state that Write left. The removal hook on the next line
         // likewise leaves C in A's list.
         g['A']->ChangeNeighborByProperty(0, g['B'], g['C']);
         g['A']->DelNeighborByProperty(g['C']);
       },
       "A:C B:A C:"},
  };
  for (const auto& c : cases) {
    // A new graph for each case, so links and recorded events can't carry over.
    Graph g(c.ids);
    c.run(g);
    if (c.lists) {
      EXPECT_EQ(g.Lists(), c.lists) << c.what;
    } else {
      // Appending C after the dead slot would give a size of 2.
      ASSERT_EQ(g['A']->neighbor_points_.size(), 1u) << c.what;  // B's slot reused
      EXPECT_EQ(g['A']->neighbor_points_[0].Get(), g['C']) << c.what;
      EXPECT_TRUE(g['C']->HasNeighbor(g['A'])) << c.what;
    }
    EXPECT_TRUE(g.added.empty() && g.deleted.empty()) << c.what;
  }
}

// With listeners the hooks do the whole relinking: they drop the old neighbour's back link, add
// the new one's and raise one event for each link that really changed. A slot that ends up empty
// because its new point is refused raises nothing.
TEST(NavmeshMainRoadAssist, EditorChangesWithListenersRelinkAndRaiseTheirEvents) {
  struct Case {
    const char* what;
    std::vector<int> ids;
    std::function<void(Graph&)> run;
    const char* lists;
    std::vector<std::pair<int, int>> added, deleted;
  } cases[] = {
      {"a slot changed from B to C", {1, 2, 3},
       [](Graph& g) {
         // Linking directly raises no event even though listeners are present: the expected
         // additions hold only (1, 3), which comes from the hook.
         g['A']->AddNeighbor(g['B']);
         g.Write('A', "C");
         // Before the call the lists are A:C, B:A and C empty. The old point is passed in because
         // A's list no longer shows it. The hook takes A out of B's list, reporting (1, 2) as
         // deleted, and puts A in C's list, reporting (1, 3) as added.
         g['A']->ChangeNeighborByProperty(0, g['B'], g['C']);
       },
       "A:C B: C:A", {{1, 3}}, {{1, 2}}},
      {"a new slot filled with C", {1, 2, 3},
       [](Graph& g) {
         g.Write('A', "_");
         g['A']->ChangeNeighborByProperty(0, nullptr, g['C']);
       },
       "A:C B: C:A", {{1, 3}}, {}},
      {"a slot index past the list appends", {1, 2, 3},
       [](Graph& g) { g['A']->ChangeNeighborByProperty(4, nullptr, g['B']); }, "A:B B:A C:", {{1, 2}}, {}},
      {"a slot set to a point of the same id stays empty", {1, 2, 1},
       [](Graph& g) {
         g.Write('A', "C");
         // C has A's id, 1, so the slot the editor filled is emptied again and C's list is not
         // touched.
         g['A']->ChangeNeighborByProperty(0, nullptr, g['C']);
       },
       "A:_ B: C:", {}, {}},
      {"a slot set to a neighbour listed in another slot stays empty", {1, 2, 3},
       [](Graph& g) {
         g['A']->AddNeighbor(g['B']);
         g.Write('A', "BB");
         // Slot 0 already holds B, so only slot 1 is emptied. The existing link stays on both
         // sides, and as it is not new there is no event.
         g['A']->ChangeNeighborByProperty(1, nullptr, g['B']);
       },
       "A:B_ B:A C:", {}, {}},
      {"a slot cleared", {1, 2, 3},
       [](Graph& g) {
         g['A']->AddNeighbor(g['B']);
         g['A']->AddNeighbor(g['C']);
         g.Write('A', "C");  // the editor removed B's slot
         // A's own slot is already gone, so what remains is to take A out of B's list and report
         // (1, 2).
         g['A']->DelNeighborByProperty(g['B']);
       },
       "A:C B: C:A", {}, {{1, 2}}},
  };
  for (const auto& c : cases) {
    Graph g(c.ids);
    // Listening has to start before the case runs: without listeners the hooks would leave the
    // lists as they are.
    g.Listen();
    c.run(g);
    EXPECT_EQ(g.Lists(), c.lists) << c.what;
    EXPECT_EQ(g.added, c.added) << c.what;
    EXPECT_EQ(g.deleted, c.deleted) << c.what;
  }
}

// Where the operations' steps, taken one by one, would break a link rule, the rule wins.
TEST(NavmeshMainRoadAssist, TheLinkRulesWinOverTheStepsWhereTheyPart) {
  // In these cases a hook that refuses a point empties the slot but keeps it, so the list's length
  // does not change: "_C" becomes "__", not "_".
  struct Case {
    const char* what;
    std::vector<int> ids;
    std::function<void(Graph&)> run;
    const char* lists;
  } cases[] = {
      // One removal a side, repeated while the first side lists the other, would stop at A:B B:.
      {"a neighbour the editor listed three times goes from every slot", {1, 2},
       [](Graph& g) { g.Write('A', "BBB"); g.Write('B', "A"); g['A']->DelNeighbor(g['B']); }, "A: B:"},
      {"a slot turned to a point of the same id is emptied", {1, 2, 1},
       [](Graph& g) { g.Write('A', "_C"); g['A']->ChangeNeighborByProperty(1, nullptr, g['C']); }, "A:__ B: C:"},
      {"a slot turned to a point listed already is emptied", {1, 2, 3},
       [](Graph& g) {
         g['A']->AddNeighbor(g['B']);
         g.Write('A', "BB");
         g['A']->ChangeNeighborByProperty(1, nullptr, g['B']);
       },
       "A:B_ B:A C:"},
  };
  for (const auto& c : cases) {
    Graph g(c.ids);
    g.Listen();
    c.run(g);
    EXPECT_EQ(g.Lists(), c.lists) << c.what;
    // Nothing is reported here: DelNeighbor is a direct call, and the two refused slots neither
    // made nor broke a link.
    EXPECT_TRUE(g.added.empty() && g.deleted.empty()) << c.what;
  }
}

// The link rules checked on the lists alone: for every X in Y's list, Y is in X's list; no point lists
// itself, one of its own id, or a point twice. "" when they hold.
std::string BrokenRule(const Graph& g) {
  // Returns at the first violation found. It dereferences each entry of pts, so it can't be used
  // on a graph with a nulled point.
  for (size_t y = 0; y < g.pts.size(); ++y) {
    const Point* Y = g.pts[y];
    std::vector<const Point*> seen;
    for (const auto& r : Y->neighbor_points_) {
      const Point* X = r.Get();
      // Empty slots break no rule and may occur any number of times.
      if (!X) continue;
      const std::string pair = std::string(1, char('A' + y)) + " lists " + X->gameObject()->name();
      // Comparing ids as well as pointers catches two different points that share an id, such as A
      // and E in the next test.
      if (X == Y || X->point_id_ == Y->point_id_) return pair + ", of its own id";
      if (std::find(seen.begin(), seen.end(), X) != seen.end()) return pair + " twice";
      seen.push_back(X);
      bool back = false;
      // One direction is enough here: a link missing on the other side is found when the outer
      // loop reaches the point that still lists it.
      for (const auto& q : X->neighbor_points_) back = back || q.Get() == Y;
      if (!back) return pair + ", which does not list it";
    }
  }
  return "";
}

TEST(NavmeshMainRoadAssist, EveryOperationWithListenersKeepsTheLinksSymmetric) {
  using Step = std::function<void(Graph&)>;
  // The steps are stored before any Graph exists, so they capture letters and look the points up
  // only when they run.
  auto add = [](char p, char n) -> Step { return [=](Graph& g) { g[p]->AddNeighbor(g[n]); }; };
  auto del = [](char p, char n) -> Step { return [=](Graph& g) { g[p]->DelNeighbor(g[n]); }; };
  auto node = [](Graph& g, char c) { return c == '_' ? nullptr : g[c]; };
  // A call as a script makes it, the slot still holding what it held.
  auto change = [=](char p, int idx, char from, char to) -> Step {
    // The old point is passed on as given, even when the slot holds another. With A:DB, changing
    // slot 0 "from B to C" gives A:C_: D loses its link because its slot is overwritten, and B
    // because it was named as the old point.
    return [=](Graph& g) { g[p]->ChangeNeighborByProperty(idx, node(g, from), node(g, to)); };
  };
  // The editor's way: the slot written first, then the hook.
  auto edit = [=](char p, int idx, char to) -> Step {
    return [=](Graph& g) {
      auto& list = g[p]->neighbor_points_;
      // Read before the slot is overwritten; afterwards the list would only show the new point,
      // and the hook could not unlink the old one. Past the end there is nothing to read or write,
      // and the hook is called with a null old point.
      Point* from = idx < int(list.size()) ? list[size_t(idx)].Get() : nullptr;
      if (idx < int(list.size())) list[size_t(idx)] = node(g, to);
      g[p]->ChangeNeighborByProperty(idx, from, node(g, to));
    };
  };
  // Here the slot is still in the list when the hook runs, so the hook has to remove it from the
  // calling point too: A:BC becomes A:C.
  auto drop = [](char p, char n) -> Step { return [=](Graph& g) { g[p]->DelNeighborByProperty(g[n]); }; };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    const char* lists;  // after the last step
  } cases[] = {
      {"a slot changed by a call that the editor did not write", {add('A', 'B'), add('A', 'D'), change('A', 0, 'B', 'C')},
       "A:CD B: C:A D:A E:"},
      {"the same call on the second slot", {add('A', 'B'), add('A', 'D'), change('A', 1, 'D', 'C')}, "A:BC B:A C:A D: E:"},
      {"a call naming an old point another slot holds", {add('A', 'D'), add('A', 'B'), change('A', 0, 'B', 'C')},
       "A:C_ B: C:A D: E:"},
      {"a call to a point listed already", {add('A', 'B'), add('A', 'D'), change('A', 0, 'B', 'D')}, "A:_D B: C: D:A E:"},
      {"a call to a point of the same id", {add('A', 'B'), change('A', 0, 'B', 'E')}, "A:_ B: C: D: E:"},
      {"a call keeping the slot's point", {add('A', 'B'), change('A', 0, 'B', 'B')}, "A:B B:A C: D: E:"},
      {"a call without an old point over a held slot", {add('A', 'B'), add('A', 'D'), change('A', 1, '_', 'C')},
       "A:BC B:A C:A D: E:"},
      {"a call past the end", {add('A', 'B'), change('A', 7, '_', 'C'), change('C', 0, 'A', 'D')},
       "A:B B:A C:D D:C E:"},
      {"a call that clears a slot", {add('A', 'B'), add('A', 'C'), change('A', 0, 'B', '_')}, "A:_C B: C:A D: E:"},
      {"the editor's changes", {add('A', 'B'), add('A', 'C'), edit('A', 0, 'D'), edit('A', 1, 'B'), edit('A', 0, '_')},
       "A:_B B:A C: D: E:"},
      {"removals", {add('A', 'B'), add('B', 'C'), add('C', 'A'), drop('A', 'B'), del('C', 'B'), drop('B', 'C')},
       "A:C B: C:A D: E:"},
  };
  for (const auto& c : cases) {
    // The calling point and the far side lose a link differently. A slot cleared by a change call
    // stays as "_" in the caller's list, whereas the far side's slot is taken out: when C's slot 0
    // turns from A to D, A:BC becomes A:B.
    Graph g({1, 2, 3, 4, 1});  // E shares A's id
    g.Listen();
    for (size_t i = 0; i < c.steps.size(); ++i) {
      c.steps[i](g);
      // Checked after each step, because a later step could mend a broken link and hide it from
      // the final comparison.
      EXPECT_EQ(BrokenRule(g), "") << c.what << ", after step " << i + 1 << ": " << g.Lists();
    }
    EXPECT_EQ(g.Lists(), c.lists) << c.what;
  }
}

// Long mixed runs of every operation from a seeded generator: the rules hold after each one.
TEST(NavmeshMainRoadAssist, MixedRunsOfTheOperationsKeepTheRules) {
  for (uint32_t seed : {1u, 7u, 42u}) {
    // C and F share the id 3, so random picks also try links that must be refused.
    Graph g({1, 2, 3, 4, 5, 3});
    g.Listen();
    uint32_t s = seed;
    auto next = [&s](uint32_t n) {
      // Unsigned arithmetic wraps at 32 bits, which is well defined and gives the same numbers on
      // each platform. Multiplier and increment are both odd, so the lowest bit of s merely
      // alternates; the shift drops the low bits before the remainder is taken. n must not be 0.
      s = s * 1664525u + 1013904223u;
      return (s >> 8) % n;
    };
    auto any = [&](bool or_none) -> Point* {
      // With six points and or_none, k runs from 0 to 6, and 6 stands for null. The pick may also
      // be the calling point itself, which tries the rule against self-links.
      const uint32_t k = next(uint32_t(g.pts.size()) + (or_none ? 1 : 0));
      return k < g.pts.size() ? g.pts[k] : nullptr;
    };
    for (int step = 0; step < 400; ++step) {
      Point* p = any(false);
      // Reaches two places past the end: a list of 2 slots gives 0 to 3, so appending through an
      // index out of range is tried too.
      const int idx = int(next(uint32_t(p->neighbor_points_.size()) + 2));
      Point* held = idx < int(p->neighbor_points_.size()) ? p->neighbor_points_[size_t(idx)].Get() : nullptr;
      switch (next(6)) {
        case 0: p->AddNeighbor(any(true)); break;
        case 1: p->DelNeighbor(any(true)); break;
        case 2: p->ChangeNeighborByProperty(idx, held, any(true)); break;
        // The old point is picked at random, so it is often not the one in the slot, as a careless
        // script might call it.
        case 3: p->ChangeNeighborByProperty(idx, any(true), any(true)); break;
        // The editor's order: the slot is written first, then the hook gets the point that was
        // held before. The old point was read above the switch for this reason.
        case 4: {
          Point* to = any(true);
          if (idx < int(p->neighbor_points_.size())) p->neighbor_points_[size_t(idx)] = to;
          p->ChangeNeighborByProperty(idx, held, to);
          break;
        }
        default: p->DelNeighborByProperty(any(true)); break;
      }
      // A fatal check, so the message names the first step that broke a rule rather than the ones
      // that follow from it.
      ASSERT_EQ(BrokenRule(g), "") << "seed " << seed << ", step " << step << ": " << g.Lists();
    }
  }
}

// A scene template naming the four types, built by bundletool and loaded from its bundle file.
class NavmeshTemplate : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's
    // directories.
    root_ = fs::path(testing::TempDir()) / ("navmesh_template_" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left, so that old sources or
    // output can't mix with the new ones.
    fs::remove_all(root_);
    fs::create_directories(root_ / "src");
    Write("nav/preview.shader.json", R"({"name": "Editor/NavPreview"})");
    Write("nav/preview.mat.json", R"({"shader": "Editor/NavPreview"})");
    // P1 has one link and one null slot, which the tests fill with P3. Plain leaves out Size so
    // that the component's default shows.
    Write("nav/Road.prefab.json", R"({"name": "Road", "components": [
        {"type": "NavMeshVolume"},
        {"type": "NavmeshShowAssist", "fields": {"material_": {"$asset": "preview", "type": "Material"},
                                                  "verts_": [[0, 0, 0], [4, 0, 0], [4, 0, 3]], "lines_": [0, 1, 1, 2]}}],
      "children": [
        {"name": "Rock", "components": [{"type": "NavMeshBlock", "fields": {"Size": [2, 3, 4]}}]},
        {"name": "Plain", "components": [{"type": "NavMeshBlock"}]},
        {"name": "P1", "components": [{"type": "NavmeshMainRoadAssist",
            "fields": {"point_id_": 1, "neighbor_points_": [{"$ref": "P2"}, null]}}]},
        {"name": "P2", "components": [{"type": "NavmeshMainRoadAssist",
            "fields": {"point_id_": 2, "neighbor_points_": [{"$ref": "P1"}]}}]},
        {"name": "P3", "components": [{"type": "NavmeshMainRoadAssist", "fields": {"point_id_": 3}}]}]})");
    // File paths are relative to the src directory. The bundle's name is the file name the tests
    // open in the output directory, and "Road" is the name they load the template by.
    Write("bundles.json", R"({"manifestBundle": "Android", "bundles": [{"name": "map.nav.abd", "assets": [
        {"file": "nav/preview.shader.json", "type": "Shader", "name": "NavPreviewShader"},
        {"file": "nav/preview.mat.json", "type": "Material", "name": "preview"},
        {"file": "nav/Road.prefab.json", "type": "GameObject", "name": "Road"}]}]})");
    const auto r = test_support::RunCommand(std::string(FRAMEWORK_BINARY_DIR) + "/apps/bundletool/bundletool build " +
                                            (root_ / "src").string() + " " + (root_ / "out").string());
    // A fatal failure here keeps the test body from running, so the tests never try to open a
    // bundle that was not built.
    ASSERT_EQ(r.status, 0) << r.output;
    registration::RegisterAllTypes();
  }
  void TearDown() override { fs::remove_all(root_); }
  void Write(const std::string& rel, const std::string& text) {
    fs::create_directories((root_ / "src" / rel).parent_path());
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // bundletool starts.
    std::ofstream(root_ / "src" / rel) << text;
  }
  engine::FrameLoop loop_;
  fs::path root_;
};

TEST_F(NavmeshTemplate, ACopyKeepsTheFieldsAndItsOwnRoadLinks) {
  auto bundle = engine::AssetBundle::LoadFromFile((root_ / "out" / "map.nav.abd").string());
  ASSERT_TRUE(bundle);
  auto tmpl = bundle->LoadAsset<engine::GameObject>("Road");
  ASSERT_TRUE(tmpl);
  engine::GameObject* copy = engine::Object::Instantiate(tmpl.get());
  ASSERT_TRUE(copy->GetComponent<NavMeshVolume>());
  auto* show = copy->GetComponent<NavmeshShowAssist>();
  ASSERT_TRUE(show);
  ASSERT_TRUE(show->material_);
  EXPECT_EQ(show->material_->name(), "preview");
  EXPECT_EQ(show->verts_, (std::vector<engine::Vector3>{{0, 0, 0}, {4, 0, 0}, {4, 0, 3}}));
  EXPECT_EQ(show->lines_, (std::vector<int32_t>{0, 1, 1, 2}));
  auto child = [&](const char* name) { return copy->transform()->Find(name)->gameObject(); };
  EXPECT_EQ(child("Rock")->GetComponent<NavMeshBlock>()->Size, engine::Vector3(2, 3, 4));
  // No Size in the template, so this is the component's own default.
  EXPECT_EQ(child("Plain")->GetComponent<NavMeshBlock>()->Size, engine::Vector3(1, 1, 1));
  auto* p1 = child("P1")->GetComponent<Point>();
  auto* p2 = child("P2")->GetComponent<Point>();
  auto* p3 = child("P3")->GetComponent<Point>();
  ASSERT_TRUE(p1 && p2 && p3);
  EXPECT_EQ(p1->point_id_, 1);
  // The null in the template is kept as a slot, not dropped, which is why the size is 2.
  ASSERT_EQ(p1->neighbor_points_.size(), 2u);
  EXPECT_EQ(p1->neighbor_points_[0].Get(), p2);  // the copy's P2, not the template's
  EXPECT_EQ(p1->neighbor_points_[1].Get(), nullptr);
  EXPECT_TRUE(p2->HasNeighbor(p1));
  p1->AddNeighbor(p3);  // into the empty slot
  EXPECT_EQ(p1->neighbor_points_[1].Get(), p3);
  EXPECT_TRUE(p3->HasNeighbor(p1));
  auto* t1 = tmpl->transform()->Find("P1")->gameObject()->GetComponent<Point>();
  EXPECT_EQ(t1->neighbor_points_[1].Get(), nullptr);  // the template is untouched
  // Comes last, after the checks that still read the template and the material loaded from this
  // bundle.
  bundle->Unload(true);
}

TEST_F(NavmeshTemplate, ScriptsReadTheFieldsAndLinkPoints) {
  auto bundle = engine::AssetBundle::LoadFromFile((root_ / "out" / "map.nav.abd").string());
  ASSERT_TRUE(bundle);
  auto tmpl = bundle->LoadAsset<engine::GameObject>("Road");
  ASSERT_TRUE(tmpl);
  engine::GameObject* copy = engine::Object::Instantiate(tmpl.get());
  engine::lua::LuaState state;
  lua_State* L = state;
  lua_api::RegisterEngine(L);
  RegisterWorldApi(L);
  engine::lua::PushValue(L, *copy);
  // Takes the pushed object off the stack again and makes it visible to the scripts below as road.
  lua_setglobal(L, "road");
  // Slot numbers passed to ChangeNeighborByProperty count from 0, so 1 is P1's empty second slot,
  // whereas the lists read by the script count from 1: lines_[4] is the last of 0, 1, 1, 2.
  // Filling the slot with P3 raises "add 1 3", and unlinking from P3's side then leaves its list
  // at length 0.
  EXPECT_EQ(lua_test::Eval(L, R"(
      local size = road.transform:Find('Rock').gameObject:GetComponent('NavMeshBlock').Size
      local show = road:GetComponent('NavmeshShowAssist')
      local p1 = road.transform:Find('P1').gameObject:GetComponent('NavmeshMainRoadAssist')
      local p3 = road.transform:Find('P3').gameObject:GetComponent('NavmeshMainRoadAssist')
      local events = {}
      p1.on_add_neighbor:Add(function(a, b) events[#events + 1] = 'add ' .. a .. ' ' .. b end)
      p1:ChangeNeighborByProperty(1, nil, p3)
      p3:DelNeighbor(p1)
      return table.concat({size.x, size.y, size.z, #show.verts_, show.lines_[4], tostring(show.material_ ~= nil),
                           p1.point_id_, table.concat(events, ','), #p3.neighbor_points_}, ' '))"),
            "2.0 3.0 4.0 3 2 true 1 add 1 3 0");
  // The road points sit on child objects, so the lookup on the root must give nil. Only then does
  // the script go on to call AddNeighbor without an argument, and the text returned is the error
  // of that call; had the first half been false, the message would be absent and the check would
  // fail.
  EXPECT_NE(lua_test::Eval(L, "return road:GetComponent('NavmeshMainRoadAssist') == nil and "
                              "road.transform:Find('P1').gameObject:GetComponent('NavmeshMainRoadAssist'):AddNeighbor()")
                .find("No matched override function to call"),
            std::string::npos);
  bundle->Unload(true);
}

}  // namespace
