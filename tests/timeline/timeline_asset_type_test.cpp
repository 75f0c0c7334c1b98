/*
 * Tests the timeline asset type along its whole path: JSON source is built into a bundle, loaded
 * from memory, turned into groups, tracks and nodes, and played into events. BuildTimeline does
 * the first step for both tests. The loading test goes on to compare the objects with the source
 * and then the events they generate. The refusal test stops at the build, where a bad source has
 * to fail with a message that says where the mistake is.
 */
#include "timeline/timeline_asset_type.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "apps/registration/registration.h"
#include "engine/content/asset_bundle.h"
#include "engine/content/bundle_builder.h"
#include "engine/core/frame_loop.h"
#include "tests/timeline/timeline_test_support.h"
#include "timeline/timeline.h"
#include "timeline/timeline_nodes.h"

namespace timeline_test {
namespace {

namespace fs = std::filesystem;
using engine::Vector3;

// Builds one bundle "cutscene.abd" holding the timeline "Intro" from `source` (JSON text).
bool BuildTimeline(const std::string& source, std::vector<uint8_t>* bytes, std::string* error) {
  // The process id keeps test programs running at the same time out of each other's directory.
  // Calls within one process share the name, so each has to remove the directory before the next.
  fs::path dir = fs::temp_directory_path() / ("timeline_type_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the builder reads it.
  std::ofstream(dir / "intro.json") << source;
  nlohmann::ordered_json manifest = {
      {"bundles",
       {{{"name", "cutscene.abd"}, {"assets", {{{"file", "intro.json"}, {"type", "TL.Timeline"}, {"name", "Intro"}}}}}}}};
  std::vector<engine::BuiltBundle> built;
  bool ok = engine::BundleBuilder::Build(manifest, dir, &built, error);
  // Runs before the result is looked at, so a refused source leaves no files behind either.
  fs::remove_all(dir);
  // The bytes are written only on success; after a failure the caller has just the error text. The
  // manifest names one bundle, hence at(0).
  if (ok) *bytes = built.at(0).bytes;
  return ok;
}

// Some details here exist for the checks below. The two moves are stored with the later one first,
// out_time_ is left out, and the second unit group has no guid. Rotations appear both as three
// Euler degrees and as four quaternion numbers. The camera path's control points lie on the
// straight line between its ends, which makes its length easy to predict.
const char* kIntro = R"({
  "length_": 4, "title_": "Intro", "map_id_": 3, "end_pos_": [1, 2, 3], "end_spell_": "fade", "in_time_": 0.5,
  "groups_": [
    {"type": "UnitGroup", "name": "Hero", "unit_id_": 1001, "unit_guid_": -7, "tracks_": [
      {"type": "UnitCreateTrack", "nodes_": [
        {"type": "UnitCreateNode", "begin_time_": 0, "end_time_": 4, "position_": [1, 0, 2], "do_not_destroy_": true}]},
      {"type": "UnitMoveTrack", "nodes_": [
        {"type": "UnitMoveNode", "begin_time_": 2, "end_time_": 3, "position_": [5, 0, 5]},
        {"type": "UnitMoveNode", "begin_time_": 1, "end_time_": 2, "rotation_": [0, 90, 0]}]}]},
    {"type": "UnitGroup", "tracks_": []},
    {"type": "CameraGroup", "tracks_": [
      {"type": "CameraPathTrack", "nodes_": [
        {"type": "CameraPathNode", "begin_time_": 0, "end_time_": 2,
         "path_": {"nodes_": [{"pos": [0, 5, -10], "out_pos": [3, 5, -10]}, {"pos": [10, 5, -10], "in_pos": [7, 5, -10]}]},
         "rotation_": [[0, 0, 0, 1], [0, 0.7071068, 0, 0.7071068]], "fov_": [60, 40],
         "process_": {"$curve": {"keys": [[0, 0, 0, 2], [1, 1, 0.5, 0]]}}}]}]},
    {"type": "PlotGroup", "tracks_": [
      {"type": "PlotSubtitleTrack", "nodes_": [
        {"type": "PlotSubtitleNode", "begin_time_": 1, "end_time_": 2, "type_": 1, "text_": "Hello"}]}]}]})";

TEST(TimelineAssetType, LoadsEveryFieldOrderTangentAndGuidAsStored) {
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  std::vector<uint8_t> bytes;
  std::string error;
  // Stops the test on failure, since everything after it needs the bytes; the builder's message is
  // printed with it.
  ASSERT_TRUE(BuildTimeline(kIntro, &bytes, &error)) << error;
  auto bundle = engine::AssetBundle::LoadFromMemory(bytes);
  ASSERT_NE(bundle, nullptr);
  auto tl = bundle->LoadAsset<TL::Timeline>("Intro");
  ASSERT_NE(tl, nullptr);
  EXPECT_EQ(tl->name(), "Intro");
  EXPECT_EQ(tl->length_, 4);
  EXPECT_EQ(tl->title_, "Intro");
  EXPECT_EQ(tl->map_id_, 3);
  EXPECT_EQ(tl->end_pos_, Vector3(1, 2, 3));
  EXPECT_EQ(tl->end_spell_, std::optional<std::string>("fade"));
  EXPECT_FLOAT_EQ(tl->in_time_, 0.5f);
  EXPECT_FLOAT_EQ(tl->out_time_, 0.2f);  // left out: the default
  ASSERT_EQ(tl->groups_.size(), 4u);
  auto* hero = dynamic_cast<TL::UnitGroup*>(tl->groups_[0].get());
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->name(), "Hero");
  EXPECT_EQ(hero->unit_id_, 1001);
  EXPECT_EQ(hero->unit_guid_, -7);
  auto* other = dynamic_cast<TL::UnitGroup*>(tl->groups_[1].get());
  ASSERT_NE(other, nullptr);
  // Only the sign can be checked, as the source gives no value to compare with; the stored -7
  // above must come through unchanged.
  EXPECT_LE(other->unit_guid_, 0);  // drawn at load
  ASSERT_EQ(hero->tracks_.size(), 2u);
  auto* moves = dynamic_cast<TL::UnitMoveTrack*>(hero->tracks_[1].get());
  ASSERT_NE(moves, nullptr);
  ASSERT_EQ(moves->nodes_.size(), 2u);
  EXPECT_EQ(moves->nodes_[0]->begin_time_, 2);  // stored order, not sorted
  auto* turned = dynamic_cast<TL::UnitMoveNode*>(moves->nodes_[1].get());
  ASSERT_NE(turned, nullptr);
  EXPECT_NEAR(turned->rotation_.eulerAngles().y, 90, 1e-3);  // Euler degrees accepted
  auto* path = dynamic_cast<TL::CameraPathNode*>(tl->GetGroup<TL::CameraGroup>()->tracks_[0]->nodes_[0].get());
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->path_.nodes_[1].pos, Vector3(10, 5, -10));
  // The path runs straight from x 0 to x 10 at fixed height and depth, so its length is 10. The
  // wide tolerance allows for a length found by measuring the curve.
  EXPECT_NEAR(path->path_.length_, 10, 1e-2);  // measured at load
  EXPECT_EQ(path->fov_, (std::vector<float>{60, 40}));
  ASSERT_EQ(path->process_.length(), 2);
  // In a stored key the third number is the in tangent and the fourth the out tangent: [0, 0, 0,
  // 2] leaves with 2 and [1, 1, 0.5, 0] arrives with 0.5.
  EXPECT_EQ(path->process_[0].outTangent, 2);
  EXPECT_EQ(path->process_[1].inTangent, 0.5f);

  // Played: the stored events in group, track and node order.
  GameEventMgr::GetInstance()->GetAllEvents();
  // The span goes past the length of 4, so events at the very end are included. The queue was
  // emptied just before, so what is taken next comes from this call alone.
  tl->GenEvent(0, 4.5f);
  std::vector<std::string> names;
  for (const auto& e : Take()) names.push_back(Shape(e));
  // Not in order of time: UnitDestroy, due at 4, comes before the moves that start at 2 and 1,
  // because a node's events stay together. Both moves give the same string, so their order is
  // pinned by the begin_time_ check above and not here.
  EXPECT_EQ(names, (std::vector<std::string>{"UnitCreate:iivqb", "UnitDestroy:i", "UnitMove:ivqfb", "UnitMove:ivqfb",
                                             "UpdateCamera:vqf", "PlotSubtitleBegin:isi", "PlotSubtitleEnd:isi"}));
  bundle->Unload(true);
}

TEST(TimelineAssetType, RefusesASourceThatIsNotATimelineNamingThePlace) {
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  struct Case {
    const char* source;
    // A part of the expected message, so the wording around it may change without breaking the
    // test.
    const char* says;
  };
  // The rows go from the outermost level inwards, and the expected place grows with them up to
  // groups_[0].tracks_[0].nodes_[0]. A misspelt field such as "lenght_" has to be refused, as
  // ignoring it would silently leave the default length.
  const Case cases[] = {
      {R"([1, 2])", "a timeline is a map"},
      {R"({"length_": "long"})", "field \"length_\""},
      {R"({"lenght_": 3})", "unknown field \"lenght_\""},
      {R"({"groups_": [{"type": "UnitMoveTrack"}]})", "groups_[0]: \"UnitMoveTrack\" is not a group kind"},
      {R"({"groups_": [{"tracks_": []}]})", "groups_[0]: a group names its kind"},
      {R"({"groups_": [{"type": "PlotGroup", "tracks_": [{"type": "BaseTrack", "nodes_": [
          {"type": "UnitMoveNode", "position_": "here"}]}]}]})",
       "groups_[0].tracks_[0].nodes_[0] (UnitMoveNode): field \"position_\""},
      {R"({"groups_": [{"type": "PlotGroup", "tracks_": {}}]})", "tracks_ is not a list"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    // Declared inside the loop, so a message left by one row cannot satisfy the next.
    std::string error;
    EXPECT_FALSE(BuildTimeline(c.source, &bytes, &error)) << c.source;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.source << "\n" << error;
  }
}

}  // namespace
}  // namespace timeline_test
