/*
 * Turns a frame's pointer input into a row of passes and, within each, stacks, hit-tests and
 * records the controls that behaviours draw. Install gives Drive to the frame loop; Drive collects
 * presses and releases and calls RunPass, which has Before and After run around the OnGUI calls.
 * They share one ImState, reached through S(): the group stack lasts for one OnGUI call, the
 * records until the next Drive, the hot button across frames. A control needs the root group that
 * Before pushes, which InPass checks.
 */
#include "engine/gui/immediate_gui.h"

#include <algorithm>
#include <memory>

#include "engine/core/behaviour.h"
#include "engine/core/debug.h"
#include "engine/core/frame_loop.h"
#include "engine/core/input.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"

namespace engine {
namespace {

struct Group {
  Rect rect;        // screen rect; height grows as controls stack for a vertical group
  Rect clip;        // what can be hit inside: the intersection of the open areas
  float cursor = 0; // where the next control goes, from the top of rect
  bool area = false;
  size_t record = 0;  // index of its record in the pass
};

// Names the pressed button by numbers, since a button exists only during the call that draws it.
// The index counts the buttons of one OnGUI call, so drawing an extra button earlier in that call
// shifts the ids of those after it.
struct Hot {
  int owner = 0;
  int index = -1;
};

struct ImState {
  bool in_pass = false;
  GuiEvent event;
  std::vector<Group> stack;
  int owner = 0;
  // Weak, so that a behaviour destroyed during its own OnGUI is not kept alive, yet After can
  // still report on it.
  std::weak_ptr<Object> owner_obj;
  int control_index = 0;
  bool has_hot = false;
  Hot hot;
  std::vector<GuiPassRecord> records;
  int64_t pass_count = 0;
  const FrameLoop* loop = nullptr;
  int last_frame = 0;
};

ImState& S() {
  static ImState s;
  return s;
}

// Disjoint rects give a size of zero, not a negative one: x spans 0..10 and 20..30 give x0 = 20,
// x1 = 10 and width 0, which contains no point.
Rect Intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
  const float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  return Rect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}

std::string OwnerName() {
  if (auto o = S().owner_obj.lock(); o && !o->IsDestroyed()) return "'" + o->name() + "'";
  return "a destroyed behaviour";
}

// The stack is filled between Before and After, so testing it also refuses calls made during a
// pass but outside an OnGUI call.
bool InPass(const char* op) {
  if (S().in_pass && !S().stack.empty()) return true;
  Debug::LogError(std::string("ImmediateGui.") + op + ": called outside an OnGUI pass; ignored");
  return false;
}

GuiControlRecord& Record(GuiControlRecord::Kind kind, const Rect& rect, std::string_view text) {
  // The result refers into a growing vector: finish with it before the next Record, which may move
  // the elements.
  auto& controls = S().records.back().controls;
  GuiControlRecord& r = controls.emplace_back();
  r.kind = kind;
  r.rect = rect;
  r.text.assign(text);
  r.owner = S().owner;
  return r;
}

// The rect of the next control in the innermost group, which moves on past it.
Rect Next(float width, float height) {
  // In a group 200 wide with the cursor at 30, Next(0, 0) returns a 200 by 20 rect 30 below the
  // group's top and leaves the cursor at 50. An area keeps its given height, so controls can be
  // placed past its bottom, where the clip stops hits.
  Group& g = S().stack.back();
  const float w = width > 0 ? width : g.rect.width;
  const float h = height > 0 ? height : ImmediateGui::kLineHeight;
  Rect r(g.rect.x, g.rect.y + g.cursor, w, h);
  g.cursor += h;
  if (!g.area) g.rect.height = g.cursor;
  return r;
}

// Closes the innermost group; a vertical group moves its parent on by its height.
void Pop() {
  auto& st = S();
  Group g = st.stack.back();
  st.stack.pop_back();
  auto& controls = st.records.back().controls;
  // A vertical group was recorded with height 0 when it opened; its real height is known only now.
  // An area neither changes its record nor moves its parent, because it was placed by coordinates
  // and not by the cursor.
  if (g.record < controls.size() && !g.area) controls[g.record].rect.height = g.cursor;
  if (!g.area && !st.stack.empty()) {
    Group& parent = st.stack.back();
    parent.cursor += g.cursor;
    if (!parent.area) parent.rect.height = parent.cursor;
  }
}

void Before(Behaviour* b) {
  auto& st = S();
  st.owner = b->GetInstanceID();
  st.owner_obj = b->weak_from_this();
  // Counting restarts with each OnGUI call, so that a button gets the same index in the press pass
  // and in the later release pass.
  st.control_index = 0;
  st.stack.clear();
  Group root;
  root.rect = Rect(0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
  root.clip = root.rect;
  root.area = true;
  st.stack.push_back(root);
}

void After() {
  auto& st = S();
  // Leftovers go through Pop, not just the clear below, so that their records still receive the
  // stacked heights.
  if (st.stack.size() > 1) {
    Debug::LogError("ImmediateGui: the OnGUI of " + OwnerName() + " left " + std::to_string(st.stack.size() - 1) +
                    " area(s) or group(s) open; closed");
    while (st.stack.size() > 1) Pop();
  }
  st.stack.clear();
  st.owner = 0;
  st.owner_obj.reset();
}

void RunPass(FrameLoop::GuiPass pass, const GuiEvent& e) {
  auto& st = S();
  // A copy, because Use() changes the type during the pass; e keeps the original type, which the
  // release test at the end relies on.
  st.event = e;
  GuiPassRecord& rec = st.records.emplace_back();
  rec.type = e.type;
  rec.frame = Time::frameCount();
  st.in_pass = true;
  ++st.pass_count;
  FrameLoop::GuiPassHooks hooks;
  hooks.before = &Before;
  hooks.after = &After;
  pass(hooks);
  st.in_pass = false;
  st.stack.clear();
  // Any release of the pressing button ends the press, taken or not.
  if (e.type == GuiEventType::MouseUp && e.button == 0) st.has_hot = false;
}

Vector2 GuiPoint(float x, float y) { return Vector2(x, static_cast<float>(Screen::height()) - y); }

void Drive(FrameLoop::GuiPass pass) {
  auto& st = S();
  // A new loop (or one restarted) starts with no press held.
  const FrameLoop* loop = FrameLoop::Current();
  // The frame count catches a restart that the loop pointer alone would miss: a count that has not
  // grown since the last drive drops the press.
  if (loop != st.loop || Time::frameCount() <= st.last_frame) st.has_hot = false;
  st.loop = loop;
  st.last_frame = Time::frameCount();
  st.records.clear();

  const Vector3 m = Input::mousePosition();
  const Vector2 mouse = GuiPoint(m.x, m.y);
  // Eight slots are enough: three buttons give at most two events each and the direct touch branch
  // below adds at most one, seven in all.
  GuiEvent pointer[8];
  int count = 0;
  auto add = [&](GuiEventType type, int button, Vector2 at) {
    if (count >= 8) return;
    pointer[count].type = type;
    pointer[count].button = button;
    pointer[count].mousePosition = at;
    ++count;
  };
  // A canceled first touch ends the press without a release: nothing is clicked.
  const bool touch_canceled = Input::touchCount() > 0 && Input::touches().front().phase == TouchPhase::Canceled;
  bool cancel = false;
  for (int b = 0; b < 3; ++b) {
    const bool down = Input::GetMouseButtonDown(b);
    bool up = Input::GetMouseButtonUp(b);
    if (b == 0 && up && touch_canceled && Input::simulateMouseWithTouches()) {
      up = false;
      cancel = true;
    }
    // Both in one frame: a button held now was released first, then pressed again.
    if (down && up && Input::GetMouseButton(b)) {
      add(GuiEventType::MouseUp, b, mouse);
      add(GuiEventType::MouseDown, b, mouse);
    } else {
      // Here the press goes first, so a click begun and ended within one frame finds its button
      // hot when the release pass runs.
      if (down) add(GuiEventType::MouseDown, b, mouse);
      if (up) add(GuiEventType::MouseUp, b, mouse);
    }
  }
  if (!Input::simulateMouseWithTouches() && Input::touchCount() > 0) {
    const Touch& t = Input::touches().front();
    const Vector2 at = GuiPoint(t.position.x, t.position.y);
    if (t.phase == TouchPhase::Began) add(GuiEventType::MouseDown, 0, at);
    if (t.phase == TouchPhase::Ended) add(GuiEventType::MouseUp, 0, at);
    if (t.phase == TouchPhase::Canceled) cancel = true;
  }
  // Cleared before the passes run, so a press of this same frame can still make a button hot.
  if (cancel) st.has_hot = false;

  for (int i = 0; i < count; ++i) {
    GuiEvent layout;
    layout.type = GuiEventType::Layout;
    layout.mousePosition = pointer[i].mousePosition;
    RunPass(pass, layout);
    RunPass(pass, pointer[i]);
  }
  GuiEvent layout;
  layout.mousePosition = mouse;
  RunPass(pass, layout);
  GuiEvent repaint = layout;
  repaint.type = GuiEventType::Repaint;
  RunPass(pass, repaint);
}

}  // namespace

// Hands out the shared event itself, so a Use() by a behaviour is seen by the buttons met later in
// the pass.
GuiEvent* GuiEvent::current() { return S().in_pass ? &S().event : nullptr; }

void ImmediateGui::BeginArea(const Rect& rect) {
  if (!InPass("BeginArea")) return;
  auto& st = S();
  // Relative to the enclosing area's top-left.
  const Group* area = nullptr;
  // Vertical groups are skipped as origins. The search ends at the root at the latest, which is an
  // area, so a match is certain. Inside an area at (100, 50), a rect at (10, 10) lands at (110,
  // 60) on the screen.
  for (auto it = st.stack.rbegin(); it != st.stack.rend(); ++it) {
    if (it->area) {
      area = &*it;
      break;
    }
  }
  Group g;
  g.rect = Rect(area->rect.x + rect.x, area->rect.y + rect.y, rect.width, rect.height);
  g.clip = Intersect(st.stack.back().clip, g.rect);
  g.area = true;
  // Taken before Record appends, so it is the index that this area's record is about to get.
  g.record = st.records.back().controls.size();
  Record(GuiControlRecord::Kind::Area, g.rect, {});
  st.stack.push_back(g);
}

void ImmediateGui::EndArea() {
  if (!InPass("EndArea")) return;
  auto& st = S();
  // The root (the screen) is not the caller's to close.
  if (std::none_of(st.stack.begin() + 1, st.stack.end(), [](const Group& g) { return g.area; })) {
    Debug::LogError("ImmediateGui.EndArea: no area is open in the OnGUI of " + OwnerName() + "; ignored");
    return;
  }
  // The check above found an area over the root, so the closing loop stops there and leaves the
  // root in place.
  if (!st.stack.back().area) {
    Debug::LogError("ImmediateGui.EndArea: vertical group(s) left open in the area in the OnGUI of " + OwnerName() +
                    "; closed");
    while (!st.stack.back().area) Pop();
  }
  Pop();
}

void ImmediateGui::BeginVertical() {
  if (!InPass("BeginVertical")) return;
  auto& st = S();
  const Group& parent = st.stack.back();
  Group g;
  // The height starts at 0 and grows in Next. Hits are tested against the parent's clip, so the
  // flat rect does not block them.
  g.rect = Rect(parent.rect.x, parent.rect.y + parent.cursor, parent.rect.width, 0);
  g.clip = parent.clip;
  g.record = st.records.back().controls.size();
  Record(GuiControlRecord::Kind::Vertical, g.rect, {});
  st.stack.push_back(g);
}

void ImmediateGui::EndVertical() {
  if (!InPass("EndVertical")) return;
  auto& st = S();
  if (st.stack.back().area) {
    const bool any = std::any_of(st.stack.begin(), st.stack.end(), [](const Group& g) { return !g.area; });
    Debug::LogError(std::string("ImmediateGui.EndVertical: ") +
                    (any ? "an area is open inside the vertical group" : "no vertical group is open") +
                    " in the OnGUI of " + OwnerName() + "; ignored");
    return;
  }
  Pop();
}

bool ImmediateGui::Button(std::string_view label, float width, float height) {
  if (!InPass("Button")) return false;
  auto& st = S();
  const Rect r = Next(width, height);
  const int index = st.control_index++;
  const Rect clip = st.stack.back().clip;
  GuiEvent& e = st.event;
  const bool over = r.Contains(e.mousePosition) && clip.Contains(e.mousePosition);
  // Read before the press below is handled, so the record of the press pass itself shows hot as
  // false.
  const bool is_hot = st.has_hot && st.hot.owner == st.owner && st.hot.index == index;
  bool result = false;
  if (e.type == GuiEventType::MouseDown && e.button == 0 && over) {
    st.has_hot = true;
    st.hot = {st.owner, index};
    e.Use();
  } else if (e.type == GuiEventType::MouseUp && e.button == 0 && is_hot) {
    st.has_hot = false;
    // The hot button takes the release even when the pointer has left it; the click then counts as
    // false.
    result = over;
    e.Use();
  }
  GuiControlRecord& rec = Record(GuiControlRecord::Kind::Button, r, label);
  rec.hot = is_hot;
  rec.result = result;
  return result;
}

void ImmediateGui::Label(std::string_view text, float width, float height) {
  if (!InPass("Label")) return;
  // Labels take no control index, so adding or removing one leaves the button ids unchanged.
  Record(GuiControlRecord::Kind::Label, Next(width, height), text);
}

const std::vector<GuiPassRecord>& ImmediateGui::lastFrame() { return S().records; }
int64_t ImmediateGui::passCount() { return S().pass_count; }
bool ImmediateGui::hasHotControl() { return S().has_hot; }

void ImmediateGui::Install() { FrameLoop::SetGuiDriver(&Drive); }

}  // namespace engine
