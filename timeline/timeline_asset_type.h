#pragma once
// The timeline asset type "TL.Timeline": one asset holding its groups, tracks and nodes as objects of
// their own, built by bundletool from a JSON source and loaded with every field, order, curve tangent and
// guid as stored.
//
// Source form (a field left out keeps the value a new object has; "name" names the object):
//   {"length_": 6, "title_": "...", "map_id_": 1, "end_pos_": [0, 0, 0], "end_rot_": [0, 0, 0],
//    "end_spell_": null, "in_time_": 0.2, "out_time_": 0.2,
//    "groups_": [
//      {"type": "UnitGroup", "name": "Hero", "unit_id_": 1001, "unit_guid_": -7,
//       "tracks_": [{"type": "UnitMoveTrack", "nodes_": [
//         {"type": "UnitMoveNode", "begin_time_": 1, "end_time_": 2, "position_": [1, 0, 2],
//          "rotation_": [0, 0, 0, 1], "no_anim_": false}]}]},
//      {"type": "CameraGroup", "tracks_": [{"type": "CameraPathTrack", "nodes_": [
//         {"type": "CameraPathNode", "begin_time_": 0, "end_time_": 3,
//          "path_": {"nodes_": [{"pos": [0, 5, -10]}, {"pos": [5, 5, -10]}]},
//          "rotation_": [[0, 0, 0, 1], [0, 0, 0, 1]], "fov_": [60, 50],
//          "process_": {"$curve": {"keys": [[0, 0, 0, 1], [1, 1, 1, 0]]}}}]}]}]}
// Kinds: the groups BaseGroup, CameraGroup, PlotGroup, UnitGroup; the tracks BaseTrack and the nine track
// kinds; the nodes BaseNode and the seventeen node kinds (timeline_nodes.h), by their class names; the
// fields are the classes' field names. Vectors are lists of numbers, rotations quaternions [x, y, z, w] (or
// Euler degrees [x, y, z]), curves "$curve" values, a path a spline as world/bezier_curve.h stores it.
// A UnitGroup without a stored "unit_guid_" draws one when loaded, as a new group does.
// An unknown kind or field, or a value of the wrong kind, fails the build with the place and the reason
// ("groups_[0].tracks_[1].nodes_[2] (UnitMoveNode): field \"position_\": ...").
class TimelineAssetType {
 public:
  static void Register();
};
