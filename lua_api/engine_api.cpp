// The engine's own classes for the scripts.
#include "lua_api/lua_api.h"

#include <utility>
#include <vector>

#include "engine/animation/animation_curve.h"
#include "engine/animation/gradient.h"
#include "engine/content/asset_bundle.h"
#include "engine/content/asset_bundle_manifest.h"
#include "engine/content/text_asset.h"
#include "engine/core/async_operation.h"
#include "engine/core/application.h"
#include "engine/core/behaviour.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/number_format.h"
#include "engine/core/rect_transform.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/engine_registration.h"
#include "engine/gui/canvas_group.h"
#include "engine/gui/graphic.h"
#include "engine/gui/image.h"
#include "engine/lua/lua_binding.h"
#include "lua_api/engine_physics_api.h"

namespace lua_api {

namespace {

// Object.Destroy(obj [, delay]): an object destroyed already is left alone, as destroying twice in C++ is.
int DestroyObject(lua_State* L) {
  namespace lua = engine::lua;
  // Two nil-like cases part here. With Destroy() or Destroy(nil) the first half of the test is
  // false, so the call goes on to the typed read of argument 1. A value that is present but for
  // which IsNull holds returns at once, without touching the engine. Both exits push one result,
  // which is what the returned 1 tells Lua.
  if (!lua_isnoneornil(L, 1) && lua::IsNull(L, 1)) {
    lua::PushSuccess(L);
    return 1;
  }
  // Arguments are read by their place on the Lua stack: the script calls Object.Destroy with a
  // dot, so obj is at 1 and delay at 2, with no self before them.
  engine::Object* obj = lua::Stack<engine::Object*>::Get(L, 1);
  // A missing delay and an explicit nil both count as 0, so Destroy(obj) and Destroy(obj, nil) act
  // alike at the end of the frame, while Destroy(obj, 2.5) passes 2.5 seconds on.
  const float delay = lua_isnoneornil(L, 2) ? 0.0f : lua::Stack<float>::Get(L, 2);
  engine::Object::Destroy(obj, delay);
  lua::PushSuccess(L);
  return 1;
}

}  // namespace

// Fills the Lua state L in one pass: value types, enumerations, objects, content, interface
// classes, static classes, then the other registrars. A class is registered after the base it
// names: Object comes before GameObject and Component, Component before Behaviour and Transform,
// Graphic before Image. Keep that order when adding one. Most chains work on a temporary that ends
// at the semicolon; a named variable such as v2, m or keys is there because more members are added
// to it later.
void RegisterEngine(lua_State* L) {
  using namespace engine;
  namespace lua = engine::lua;
  // This call takes no Lua state, so it concerns the engine's own type names and not the Lua
  // classes below. GetComponent and AddComponent are bound with a type name as text, which is why
  // a Lua class alone isn't enough for a script to find or add a component.
  RegisterEngineTypes();  // scripts name the engine's component and asset types (AddComponent, Load)

  // ---- value types ----
  // Members every vector type shares; `n` is its number of components.
  auto vector_members = [L]<class V>(lua::Class<V>& c) {
    // V is deduced from the class passed in, so a vector type needs each of these members in C++
    // to go through here. "__mul" is bound twice with its operands swapped, so both v * 2 and 2 *
    // v work: (3, 4) becomes (6, 8). The cast on Normalize picks the overload that changes the
    // vector in place. zero and one are returned by value, so a script that changes the result
    // doesn't change the constant.
    c.Property("magnitude", &V::magnitude)
        .Property("sqrMagnitude", &V::sqrMagnitude)
        .Property("normalized", &V::normalized)
        .Method("Normalize", static_cast<void (V::*)()>(&V::Normalize))
        .Method("Equals", [](const V& a, const V& b) { return a == b; })
        .Args("other", "whether every component equals other's")
        .Static("Dot", &V::Dot)
        .Args("a, b", "the dot product")
        .Static("Distance", &V::Distance)
        .Args("a, b", "the distance between the points a and b")
        .Static("Lerp", &V::Lerp)
        .Args("a, b, t", "a + (b - a) x t, t clamped to 0..1")
        .Static("LerpUnclamped", &V::LerpUnclamped)
        .Args("a, b, t", "a + (b - a) x t, t as given")
        .Static("MoveTowards", &V::MoveTowards)
        .Args("current, target, maxDistanceDelta", "current moved towards target by at most maxDistanceDelta")
        .Static("Scale", static_cast<V (*)(V, V)>(&V::Scale))
        .Args("a, b", "the component-wise product")
        .Static("Min", &V::Min)
        .Args("a, b", "the smaller of each component")
        .Static("Max", &V::Max)
        .Args("a, b", "the larger of each component")
        .StaticProperty("zero", [] { return V::zero; })
        .StaticProperty("one", [] { return V::one; })
        .Meta("__add", [](const V& a, const V& b) { return a + b; })
        .Meta("__sub", [](const V& a, const V& b) { return a - b; })
        .Meta("__unm", [](const V& a) { return -a; })
        .Meta("__mul", [](const V& a, float d) { return a * d; })
        .Meta("__mul", [](float d, const V& a) { return a * d; })
        .Meta("__div", [](const V& a, float d) { return a / d; })
        .Meta("__eq", [](const V& a, const V& b) { return a == b; });
    (void)L;
  };

  // Held in a variable rather than chained on a temporary, because vector_members takes the class
  // by non-const reference and adds to it afterwards. v3 and v4 follow the same pattern.
  lua::Class<Vector2> v2(L, "Vector2");
  // Only what depends on having two components is bound here. Reflect turns (1, -1) into (1, 1)
  // for the normal (0, 1), and ClampMagnitude of (3, 4) to 2.5 gives (1.5, 2), since its length 5
  // is halved. The text form is bound for each vector type separately, because it lists the
  // components by name.
  v2.Constructor<>().Constructor<float, float>().Args("x, y").Field("x", &Vector2::x).Field("y", &Vector2::y)
      .Method("Set", &Vector2::Set)
      .Args("x, y", "sets the components")
      .Static("Reflect", &Vector2::Reflect)
      .Args("inDirection, inNormal", "inDirection mirrored off the line whose normal is inNormal")
      .Static("Angle", &Vector2::Angle)
      .Args("from, to", "the unsigned angle between the two, in degrees")
      .Static("ClampMagnitude", &Vector2::ClampMagnitude)
      .Args("vector, maxLength", "vector shortened to maxLength when longer")
      .StaticProperty("up", [] { return Vector2::up; })
      .StaticProperty("down", [] { return Vector2::down; })
      .StaticProperty("left", [] { return Vector2::left; })
      .StaticProperty("right", [] { return Vector2::right; })
      .Meta("__tostring", [](const Vector2& v) { return "(" + FormatFloat(v.x) + ", " + FormatFloat(v.y) + ")"; });
  // Adds the shared arithmetic, comparisons and statics to the same Vector2 class. None of the
  // shared names is used in the chain above, so nothing is bound twice for this type.
  vector_members(v2);

  lua::Class<Vector3> v3(L, "Vector3");
  // The constructors differ by their number of arguments, and the two-argument form leaves z at 0.
  // Project and ProjectOnPlane split a vector into two parts that add up to it: for (3, 4, 0) and
  // the direction (0, 1, 0) they give (0, 4, 0) and (3, 0, 0). Cross of (1, 0, 0) and (0, 1, 0) is
  // (0, 0, 1); swapping the arguments flips its sign.
  v3.Constructor<>().Constructor<float, float>().Args("x, y", "z is 0").Constructor<float, float, float>().Args("x, y, z")
      .Field("x", &Vector3::x).Field("y", &Vector3::y).Field("z", &Vector3::z)
      .Method("Set", &Vector3::Set)
      .Args("x, y, z", "sets the components")
      .Static("Cross", &Vector3::Cross)
      .Args("a, b", "the cross product")
      .Static("Reflect", &Vector3::Reflect)
      .Args("inDirection, inNormal", "inDirection mirrored off the plane whose normal is inNormal")
      .Static("Project", &Vector3::Project)
      .Args("vector, onNormal", "vector projected onto the line along onNormal")
      .Static("ProjectOnPlane", &Vector3::ProjectOnPlane)
      .Args("vector, planeNormal", "vector projected onto the plane whose normal is planeNormal")
      .Static("Angle", &Vector3::Angle)
      .Args("from, to", "the unsigned angle between the two, in degrees")
      .Static("SignedAngle", &Vector3::SignedAngle)
      .Args("from, to, axis", "the angle from from to to in degrees, negative when turning the other way about axis")
      .Static("ClampMagnitude", &Vector3::ClampMagnitude)
      .Args("vector, maxLength", "vector shortened to maxLength when longer")
      .Static("Normalize", static_cast<Vector3 (*)(Vector3)>(&Vector3::Normalize))
      .Args("value", "value scaled to length 1 (zero when too short)")
      .Static("Magnitude", &Vector3::Magnitude)
      .Args("vector", "the length of vector")
      .Static("SqrMagnitude", &Vector3::SqrMagnitude)
      .Args("vector", "the squared length of vector")
      .StaticProperty("up", [] { return Vector3::up; })
      .StaticProperty("down", [] { return Vector3::down; })
      .StaticProperty("left", [] { return Vector3::left; })
      .StaticProperty("right", [] { return Vector3::right; })
      .StaticProperty("forward", [] { return Vector3::forward; })
      .StaticProperty("back", [] { return Vector3::back; })
      .Meta("__tostring", [](const Vector3& v) {
        return "(" + FormatFloat(v.x) + ", " + FormatFloat(v.y) + ", " + FormatFloat(v.z) + ")";
      });
  // After this call the name "Normalize" is bound in two ways on Vector3: the static above takes a
  // vector and returns a scaled one, and the shared method changes the vector it is called on and
  // returns nothing. The casts in both places are what tell the two C++ overloads apart.
  vector_members(v3);

  lua::Class<Vector4> v4(L, "Vector4");
  // There is no two-argument constructor here, unlike Vector3: a script gives none, three or four
  // components, and Vector4(1, 2, 3) leaves w at 0. Directions, angles and projections aren't
  // bound for this type.
  v4.Constructor<>().Constructor<float, float, float>().Args("x, y, z", "w is 0").Constructor<float, float, float, float>().Args("x, y, z, w")
      .Field("x", &Vector4::x).Field("y", &Vector4::y).Field("z", &Vector4::z).Field("w", &Vector4::w)
      .Method("Set", &Vector4::Set)
      .Args("x, y, z, w", "sets the components")
      .Meta("__tostring", [](const Vector4& v) {
        return "(" + FormatFloat(v.x) + ", " + FormatFloat(v.y) + ", " + FormatFloat(v.z) + ", " + FormatFloat(v.w) + ")";
      });
  vector_members(v4);

  // Doesn't go through vector_members, since adding, scaling or taking the minimum of rotations is
  // not offered to scripts. "__mul" is told apart by its right operand: a quaternion combines the
  // two rotations, a Vector3 is rotated. Both Euler overloads apply z, then x, then y, whether
  // given three numbers or one vector. RotateTowards doesn't overshoot: for rotations 90 degrees
  // apart and a step of 30, three calls arrive.
  lua::Class<Quaternion>(L, "Quaternion")
      .Constructor<>().Constructor<float, float, float, float>().Args("x, y, z, w")
      .Field("x", &Quaternion::x).Field("y", &Quaternion::y).Field("z", &Quaternion::z).Field("w", &Quaternion::w)
      .Property("eulerAngles", &Quaternion::eulerAngles, &Quaternion::SetEulerAngles)
      .Property("normalized", &Quaternion::normalized)
      .Method("Set", &Quaternion::Set)
      .Args("x, y, z, w", "sets the components")
      .Method("Normalize", static_cast<void (Quaternion::*)()>(&Quaternion::Normalize))
      .Static("Euler", static_cast<Quaternion (*)(float, float, float)>(&Quaternion::Euler))
      .Args("x, y, z", "the rotation by z, then x, then y degrees about those axes")
      .Static("Euler", static_cast<Quaternion (*)(Vector3)>(&Quaternion::Euler))
      .Args("euler", "the rotation by the angles in degrees, z, then x, then y")
      .Static("AngleAxis", &Quaternion::AngleAxis)
      .Args("angle, axis", "the rotation by angle degrees about axis")
      .Static("LookRotation", [](Vector3 forward, std::optional<Vector3> up) {
        // A script may leave out the up direction. The default is filled in here, so the engine
        // function is called with both arguments in either case; an up vector that was given is
        // passed on unchanged.
        return Quaternion::LookRotation(forward, up.value_or(Vector3::up));
      })
      .Args("forward, upwards", "the rotation that looks along forward with its up towards upwards (default Vector3.up)")
      .Static("FromToRotation", &Quaternion::FromToRotation)
      .Args("fromDirection, toDirection", "the rotation that turns fromDirection onto toDirection")
      .Static("Inverse", &Quaternion::Inverse)
      .Args("rotation", "the rotation that undoes rotation")
      .Static("Slerp", &Quaternion::Slerp)
      .Args("a, b, t", "the spherical blend from a to b, t clamped to 0..1")
      .Static("Lerp", &Quaternion::Lerp)
      .Args("a, b, t", "the normalised linear blend from a to b, t clamped to 0..1")
      .Static("RotateTowards", &Quaternion::RotateTowards)
      .Args("from, to, maxDegreesDelta", "from turned towards to by at most maxDegreesDelta degrees")
      .Static("Angle", &Quaternion::Angle)
      .Args("a, b", "the angle between the two rotations, in degrees")
      .Static("Dot", &Quaternion::Dot)
      .Args("a, b", "the dot product")
      .StaticProperty("identity", [] { return Quaternion::identity; })
      .Meta("__mul", [](const Quaternion& a, const Quaternion& b) { return a * b; })
      .Meta("__mul", [](const Quaternion& q, const Vector3& v) { return q * v; })
      .Meta("__eq", [](const Quaternion& a, const Quaternion& b) { return a == b; })
      .Meta("__tostring", [](const Quaternion& q) {
        return "(" + FormatFloat(q.x) + ", " + FormatFloat(q.y) + ", " + FormatFloat(q.z) + ", " + FormatFloat(q.w) + ")";
      });

  // "__mul" has three forms: colour by colour, colour by number and number by colour. The two
  // blends differ only outside 0 to 1: from r = 0.2 to r = 0.6 with t = 1.5, Lerp stops at 0.6,
  // while LerpUnclamped gives 0.2 + 0.4 x 1.5 = 0.8. gray and grey are both bound, so either
  // spelling works.
  lua::Class<Color>(L, "Color")
      .Constructor<>().Constructor<float, float, float>().Args("r, g, b", "components 0 to 1; a is 1")
      .Constructor<float, float, float, float>().Args("r, g, b, a", "components 0 to 1")
      .Field("r", &Color::r).Field("g", &Color::g).Field("b", &Color::b).Field("a", &Color::a)
      .Static("Lerp", &Color::Lerp)
      .Args("a, b, t", "a + (b - a) x t, t clamped to 0..1")
      .Static("LerpUnclamped", &Color::LerpUnclamped)
      .Args("a, b, t", "a + (b - a) x t, t as given")
      .StaticProperty("red", [] { return Color::red; })
      .StaticProperty("green", [] { return Color::green; })
      .StaticProperty("blue", [] { return Color::blue; })
      .StaticProperty("white", [] { return Color::white; })
      .StaticProperty("black", [] { return Color::black; })
      .StaticProperty("yellow", [] { return Color::yellow; })
      .StaticProperty("cyan", [] { return Color::cyan; })
      .StaticProperty("magenta", [] { return Color::magenta; })
      .StaticProperty("gray", [] { return Color::gray; })
      .StaticProperty("grey", [] { return Color::grey; })
      .StaticProperty("clear", [] { return Color::clear; })
      .Meta("__add", [](const Color& a, const Color& b) { return a + b; })
      .Meta("__sub", [](const Color& a, const Color& b) { return a - b; })
      .Meta("__mul", [](const Color& a, const Color& b) { return a * b; })
      .Meta("__mul", [](const Color& a, float d) { return a * d; })
      .Meta("__mul", [](float d, const Color& a) { return a * d; })
      .Meta("__div", [](const Color& a, float d) { return a / d; })
      .Meta("__eq", [](const Color& a, const Color& b) { return a == b; })
      .Meta("__tostring", [](const Color& c) {
        // The RGBA prefix keeps a colour apart in a log from a Vector4 or a Quaternion, which
        // print as four bare numbers in brackets.
        return "RGBA(" + FormatFloat(c.r) + ", " + FormatFloat(c.g) + ", " + FormatFloat(c.b) + ", " + FormatFloat(c.a) + ")";
      });

  // Curves, for the scripts' own curve eases. Key indices count from 0.
  using engine::AnimationCurve;
  using engine::Keyframe;
  // The weights can be set only as fields, since no constructor takes them. Registered ahead of
  // AnimationCurve, whose constructor, AddKey, MoveKey and keys property take or return keys of
  // this type.
  lua::Class<Keyframe>(L, "Keyframe")
      .Constructor<>().Constructor<float, float>().Args("time, value")
      .Constructor<float, float, float, float>().Args("time, value, inTangent, outTangent")
      .Field("time", &Keyframe::time).Field("value", &Keyframe::value)
      .Field("inTangent", &Keyframe::inTangent).Field("outTangent", &Keyframe::outTangent)
      .Field("inWeight", &Keyframe::inWeight).Field("outWeight", &Keyframe::outWeight);
  // Key indices start at 0, not at Lua's customary 1. MoveKey can change the order, so a script
  // should use the index it returns: moving the first of the keys at times 0, 1 and 2 to time 1.5
  // gives index 1. Check AddKey's result for -1 before using it as an index. The keys getter
  // returns by value; to change several keys at once, edit the list and assign it back, which goes
  // through SetKeys.
  lua::Class<AnimationCurve>(L, "AnimationCurve")
      .Constructor<>().Constructor<std::vector<Keyframe>>().Args("keys")
      .Static("Linear", &AnimationCurve::Linear)
      .Args("timeStart, valueStart, timeEnd, valueEnd", "a straight curve between the two keys")
      .Static("EaseInOut", &AnimationCurve::EaseInOut)
      .Args("timeStart, valueStart, timeEnd, valueEnd", "a curve between the two keys, flat at both ends")
      .Static("Constant", &AnimationCurve::Constant)
      .Args("timeStart, timeEnd, value", "a flat curve at value between the two times")
      .Method("Evaluate", &AnimationCurve::Evaluate)
      .Args("time", "the curve's value at time")
      .Method("AddKey", static_cast<int (AnimationCurve::*)(float, float)>(&AnimationCurve::AddKey))
      .Args("time, value", "adds a key; its index (from 0), -1 when a key is at that time already")
      .Method("AddKey", static_cast<int (AnimationCurve::*)(const Keyframe&)>(&AnimationCurve::AddKey))
      .Args("key", "adds a key; its index (from 0), -1 when a key is at that time already")
      .Method("MoveKey", &AnimationCurve::MoveKey)
      .Args("index, key", "replaces the key at index (from 0); the moved key's new index")
      .Method("RemoveKey", &AnimationCurve::RemoveKey)
      .Args("index", "removes the key at index (from 0)")
      .Method("ClearKeys", &AnimationCurve::ClearKeys)
      .Method("SmoothTangents", &AnimationCurve::SmoothTangents)
      .Args("index, weight", "smooths the tangents of the key at index (from 0)")
      .Property(
          "keys", [](const AnimationCurve& c) { return c.keys(); },
          [](AnimationCurve& c, std::vector<Keyframe> keys) { c.SetKeys(std::move(keys)); })
      .Property("length", [](const AnimationCurve& c) { return c.length(); });

  // Gradients, as effect components carry them. Keys are lists of GradientColorKey / GradientAlphaKey;
  // more than eight of a kind keep the first eight in time order.
  using engine::Gradient;
  using engine::GradientAlphaKey;
  using engine::GradientColorKey;
  // The time comes second here and in GradientAlphaKey, the reverse of Keyframe, where it comes
  // first. Mixing the two orders up is easy for the alpha key, as both its arguments are plain
  // numbers.
  lua::Class<GradientColorKey>(L, "GradientColorKey")
      .Constructor<>().Constructor<Color, float>().Args("color, time", "time from 0 to 1")
      .Field("color", &GradientColorKey::color).Field("time", &GradientColorKey::time);
  // For a fade-out a script writes GradientAlphaKey(1, 0) for opaque at the start and
  // GradientAlphaKey(0, 1) for clear at the end.
  lua::Class<GradientAlphaKey>(L, "GradientAlphaKey")
      .Constructor<>().Constructor<float, float>().Args("alpha, time", "time from 0 to 1")
      .Field("alpha", &GradientAlphaKey::alpha).Field("time", &GradientAlphaKey::time);
  // A gradient is created without arguments and filled afterwards. SetKeys replaces both lists
  // together, while assigning colorKeys or alphaKeys replaces just that one. A script that assigns
  // ten colour keys therefore reads back the eight earliest. The setters take the list by value
  // and move it on, which saves a second copy.
  lua::Class<Gradient>(L, "Gradient")
      .Constructor<>()
      .Method("Evaluate", &Gradient::Evaluate)
      .Args("time", "the colour at time (0 to 1)")
      .Method("SetKeys", &Gradient::SetKeys)
      .Args("colorKeys, alphaKeys", "sets both lists (the first eight of each in time order)")
      .Property(
          "colorKeys", [](const Gradient& g) { return g.colorKeys(); },
          [](Gradient& g, std::vector<GradientColorKey> keys) { g.SetColorKeys(std::move(keys)); })
      .Property(
          "alphaKeys", [](const Gradient& g) { return g.alphaKeys(); },
          [](Gradient& g, std::vector<GradientAlphaKey> keys) { g.SetAlphaKeys(std::move(keys)); });

  // The edges are half-open: Rect(0, 0, 10, 5) contains (0, 0) but not (10, 5), so of two rects
  // side by side only one contains a point on their common edge, and Overlaps is false for them.
  // MinMaxRect takes edges where the constructor takes a size: MinMaxRect(2, 3, 10, 8) is 8 wide
  // and 5 high. The casts choose between the overloads for Vector2 and Vector3 points.
  lua::Class<Rect>(L, "Rect")
      .Constructor<>().Constructor<float, float, float, float>().Args("x, y, width, height")
      .Field("x", &Rect::x).Field("y", &Rect::y).Field("width", &Rect::width).Field("height", &Rect::height)
      .Property("xMin", &Rect::xMin, &Rect::SetXMin)
      .Property("yMin", &Rect::yMin, &Rect::SetYMin)
      .Property("xMax", &Rect::xMax, &Rect::SetXMax)
      .Property("yMax", &Rect::yMax, &Rect::SetYMax)
      .Property("position", &Rect::position, &Rect::SetPosition)
      .Property("size", &Rect::size, &Rect::SetSize)
      .Property("center", &Rect::center, &Rect::SetCenter)
      .Property("min", &Rect::min, &Rect::SetMin)
      .Property("max", &Rect::max, &Rect::SetMax)
      .Method("Contains", static_cast<bool (Rect::*)(Vector2) const>(&Rect::Contains))
      .Args("point", "whether xMin <= x < xMax and yMin <= y < yMax")
      .Method("Contains", static_cast<bool (Rect::*)(Vector3) const>(&Rect::Contains))
      .Args("point", "whether xMin <= x < xMax and yMin <= y < yMax (z ignored)")
      .Method("Overlaps", static_cast<bool (Rect::*)(const Rect&) const>(&Rect::Overlaps))
      .Args("other", "whether the two share an area (touching edges do not)")
      .Static("MinMaxRect", &Rect::MinMaxRect)
      .Args("xmin, ymin, xmax, ymax", "the rect between those edges")
      .StaticProperty("zero", [] { return Rect::zero; })
      .Meta("__eq", [](const Rect& a, const Rect& b) { return a == b; })
      .Meta("__tostring", [](const Rect& r) {
        return "(x:" + FormatFloat(r.x) + ", y:" + FormatFloat(r.y) + ", width:" + FormatFloat(r.width) +
               ", height:" + FormatFloat(r.height) + ")";
      });

  {
    // The block keeps m, the name table and the index check local to this class. The class is held
    // in a variable because its element properties are added by the pack expansion first and the
    // rest by the chain further down.
    auto m = lua::Class<Matrix4x4>(L, "Matrix4x4");
    m.Constructor<>();
    // The names run column by column, to match how x[I] numbers the elements: slot i is row i % 4
    // and column i / 4. Slot 6 is row 2, column 1, so m21, and slot 12 is m03. Changing the order
    // of this list would silently bind names to the wrong elements.
    static constexpr const char* kNames[16] = {"m00", "m10", "m20", "m30", "m01", "m11", "m21", "m31",
                                               "m02", "m12", "m22", "m32", "m03", "m13", "m23", "m33"};
    [&]<int... I>(std::integer_sequence<int, I...>) {
      (m.Property(kNames[I], [](const Matrix4x4& x) { return x[I]; }, [](Matrix4x4& x, float v) { x[I] = v; }), ...);
    }(std::make_integer_sequence<int, 16>());
    // Checks a row or column number from a script and hands it back unchanged, so that it can wrap
    // the argument inside GetColumn and GetRow. The second parameter is the method's name and
    // serves only the message.
    auto index = [](int i, const char* what) {
      // GetRow(4) fails with "Matrix4x4.GetRow: 4 is not 0 to 3". The std::string around the first
      // literal is needed because two C string pointers can't be added.
      if (i < 0 || i > 3) throw lua::ScriptError(std::string("Matrix4x4.") + what + ": " + std::to_string(i) + " is not 0 to 3");
      return i;
    };
    // TRS scales first and moves last: with pos (1, 0, 0), no rotation and scale 2, the point (1,
    // 0, 0) ends at (3, 0, 0), not (4, 0, 0). MultiplyVector on the same input gives (2, 0, 0).
    // There is no product with a Vector3, so a script has to say whether it means a point or a
    // vector. The index check is captured by copy, since the bound functions outlive this block.
    m.Property("inverse", &Matrix4x4::inverse)
        .Property("transpose", &Matrix4x4::transpose)
        .Property("determinant", &Matrix4x4::determinant)
        .Property("isIdentity", &Matrix4x4::isIdentity)
        .Property("rotation", &Matrix4x4::rotation)
        .Property("lossyScale", &Matrix4x4::lossyScale)
        .Method("MultiplyPoint", &Matrix4x4::MultiplyPoint)
        .Args("point", "point transformed, with the projective divide")
        .Method("MultiplyPoint3x4", &Matrix4x4::MultiplyPoint3x4)
        .Args("point", "point transformed by the rotation, scale and translation only")
        .Method("MultiplyVector", &Matrix4x4::MultiplyVector)
        .Args("vector", "vector transformed without the translation")
        .Method("GetColumn", [index](const Matrix4x4& x, int i) { return x.GetColumn(index(i, "GetColumn")); })
        .Args("index", "the column 0 to 3")
        .Method("GetRow", [index](const Matrix4x4& x, int i) { return x.GetRow(index(i, "GetRow")); })
        .Args("index", "the row 0 to 3")
        .Static("TRS", &Matrix4x4::TRS)
        .Args("pos, q, s", "translation by pos after rotation by q after scale by s")
        .Static("Translate", &Matrix4x4::Translate)
        .Args("vector", "the translation by vector")
        .Static("Rotate", &Matrix4x4::Rotate)
        .Args("q", "the rotation by q")
        .Static("Scale", &Matrix4x4::Scale)
        .Args("vector", "the scale by vector")
        .Static("Inverse", &Matrix4x4::Inverse)
        .Args("m", "the inverse of m")
        .Static("Transpose", &Matrix4x4::Transpose)
        .Args("m", "the transpose of m")
        .StaticProperty("identity", [] { return Matrix4x4::identity; })
        .StaticProperty("zero", [] { return Matrix4x4::zero; })
        .Meta("__mul", [](const Matrix4x4& a, const Matrix4x4& b) { return a * b; })
        .Meta("__mul", [](const Matrix4x4& a, const Vector4& v) { return a * v; })
        .Meta("__eq", [](const Matrix4x4& a, const Matrix4x4& b) {
          // Compares the elements exactly, with no tolerance, and stops at the first difference.
          // Matrices that should match after different calculations can therefore come out
          // unequal, and one holding a NaN is unequal even to itself.
          for (int i = 0; i < 16; ++i)
            if (a[i] != b[i]) return false;
          return true;
        });
  }

  // ---- enumerations ----
  lua::Enum<Space>(L, "Space").Value("World", Space::World).Value("Self", Space::Self);
  // Application.platform, bound further down, hands out values of this type, so scripts compare it
  // with these names.
  lua::Enum<RuntimePlatform>(L, "RuntimePlatform")
      .Value("LinuxPlayer", RuntimePlatform::LinuxPlayer).Value("WindowsPlayer", RuntimePlatform::WindowsPlayer)
      .Value("OSXPlayer", RuntimePlatform::OSXPlayer).Value("Android", RuntimePlatform::Android)
      .Value("IPhonePlayer", RuntimePlatform::IPhonePlayer).Value("WebGLPlayer", RuntimePlatform::WebGLPlayer);
  // The values Application.internetReachability returns. They tell apart the kind of connection,
  // so a script can hold back a large download while on carrier data.
  lua::Enum<NetworkReachability>(L, "NetworkReachability")
      .Value("NotReachable", NetworkReachability::NotReachable)
      .Value("ReachableViaCarrierDataNetwork", NetworkReachability::ReachableViaCarrierDataNetwork)
      .Value("ReachableViaLocalAreaNetwork", NetworkReachability::ReachableViaLocalAreaNetwork);
  // Touch.phase carries one of these. A touch can finish as Ended or as Canceled, so a script that
  // frees something when the finger lifts has to handle both.
  lua::Enum<TouchPhase>(L, "TouchPhase")
      .Value("Began", TouchPhase::Began).Value("Moved", TouchPhase::Moved).Value("Stationary", TouchPhase::Stationary)
      .Value("Ended", TouchPhase::Ended).Value("Canceled", TouchPhase::Canceled);
  // Used in both directions: Screen.orientation can be read and assigned with these values.
  lua::Enum<ScreenOrientation>(L, "ScreenOrientation")
      .Value("Portrait", ScreenOrientation::Portrait).Value("PortraitUpsideDown", ScreenOrientation::PortraitUpsideDown)
      .Value("LandscapeLeft", ScreenOrientation::LandscapeLeft).Value("LandscapeRight", ScreenOrientation::LandscapeRight)
      .Value("AutoRotation", ScreenOrientation::AutoRotation);
  // The functions of the Debug class at the end pick the type themselves, so a script that only
  // writes to the log doesn't need to pass one.
  lua::Enum<LogType>(L, "LogType")
      .Value("Error", LogType::Error).Value("Assert", LogType::Assert).Value("Warning", LogType::Warning)
      .Value("Log", LogType::Log).Value("Exception", LogType::Exception);
  {
    // Kept in a variable because the keys come in two ways: those with names of their own are
    // listed one by one, and the letters, digits and function keys are added by the loops below.
    lua::Enum<KeyCode> keys(L, "KeyCode");
    keys.Value("None", KeyCode::None).Value("Backspace", KeyCode::Backspace).Value("Tab", KeyCode::Tab)
        .Value("Return", KeyCode::Return).Value("Escape", KeyCode::Escape).Value("Space", KeyCode::Space)
        .Value("Delete", KeyCode::Delete).Value("UpArrow", KeyCode::UpArrow).Value("DownArrow", KeyCode::DownArrow)
        .Value("RightArrow", KeyCode::RightArrow).Value("LeftArrow", KeyCode::LeftArrow)
        .Value("LeftShift", KeyCode::LeftShift).Value("RightShift", KeyCode::RightShift)
        .Value("LeftControl", KeyCode::LeftControl).Value("RightControl", KeyCode::RightControl)
        .Value("Menu", KeyCode::Menu).Value("Mouse0", KeyCode::Mouse0).Value("Mouse1", KeyCode::Mouse1);
    // Relies on the letters following one another in KeyCode from A on: for i = 2 the name is "C"
    // and the value is A + 2. An entry inserted among them in the C++ enumeration would shift the
    // later letters without any error here.
    for (int i = 0; i < 26; ++i) {
      // A C string of one letter needs a second char for the closing zero. The buffer lasts for
      // one turn of the loop only.
      const char name[2] = {static_cast<char>('A' + i), 0};
      keys.Value(name, static_cast<KeyCode>(static_cast<int>(KeyCode::A) + i));
    }
    // The digits of the main row are named Alpha0 to Alpha9, and the number in the name equals the
    // offset: i = 7 gives "Alpha7" and Alpha0 + 7. As with the letters, the values have to be
    // consecutive.
    for (int i = 0; i < 10; ++i) {
      const std::string name = "Alpha" + std::to_string(i);
      keys.Value(name.c_str(), static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + i));
    }
    // Function keys count from 1, so the name is one ahead of the offset: i = 0 gives "F1" with
    // offset 0, and i = 11 gives "F12" with offset 11.
    for (int i = 0; i < 12; ++i) {
      const std::string name = "F" + std::to_string(i + 1);
      keys.Value(name.c_str(), static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + i));
    }
  }

  // ---- objects ----
  lua::Class<Object>(L, "Object")
      .Property("name", &Object::name, &Object::SetName)
      .Method("GetInstanceID", &Object::GetInstanceID)
      .Manual("Destroy", &DestroyObject, true)
      .Frees()
      .Args("obj, delay", "destroys obj at the end of the frame, or delay seconds later")
      .Static("DestroyImmediate", &Object::DestroyImmediate)
      .Frees()
      .Args("obj", "destroys obj now")
      .Static("Instantiate", [](const GameObject* original, Transform* parent, std::optional<bool> worldStays) {
        // Without the third argument the copy takes its place relative to the new parent. This is
        // the opposite of Transform.SetParent below, where a missing worldStays means true, so the
        // two defaults must not be made alike.
        return Object::Instantiate(original, parent, worldStays.value_or(false));
      })
      .Args("original, parent, worldStays", "a copy of original (a loaded template or an object) under parent")
      .Static("Instantiate", [](const GameObject* original) { return Object::Instantiate(original); })
      .Args("original", "a copy of original at the root of the scene")
      .Static("Instantiate", [](const Object* original) { return Object::Instantiate(original); })
      .Args("original", "a copy of original")
      .Meta("__tostring", [](const Object& o) { return o.name() + " (" + lua::InfoOf<Object>().name + ")"; });

  // Components are asked for by type name as text, and the casts pick those overloads from the C++
  // ones. activeSelf and activeInHierarchy can only be read; SetActive is the way to change the
  // state. The search functions return active objects only, so a script that will need an object
  // after deactivating it should keep a reference. FindWithTag and FindGameObjectWithTag are
  // offered side by side for the same task.
  lua::Class<GameObject, Object>(L, "GameObject")
      .Constructor([](std::optional<std::string> name) {
        // Objects are made through Create rather than a C++ constructor, so the script's
        // constructor call is routed here, where a missing name gets its default.
        return GameObject::Create(name.value_or("New Game Object"));
      })
      .Args("name", "a new empty object named name (\"New Game Object\" when none)")
      .Static("Find", &GameObject::Find)
      .Args("path",
            "an active object by name, or by slash path from a root (\"Canvas/Menu\"), in every loaded "
            "scene; nil when none")
      .Static("FindWithTag", &GameObject::FindWithTag)
      .Args("tag", "an active object with that tag, nil when none")
      .Static("FindGameObjectWithTag", &GameObject::FindGameObjectWithTag)
      .Args("tag", "an active object with that tag, nil when none")
      .Static("FindGameObjectsWithTag", &GameObject::FindGameObjectsWithTag)
      .Args("tag", "every active object with that tag")
      .Static("DontDestroyOnLoad", &GameObject::DontDestroyOnLoad)
      .Args("target", "keeps target's root object across scene loads")
      .Property("transform", &GameObject::transform)
      .Property("tag", &GameObject::tag, &GameObject::SetTag)
      .Property("layer", &GameObject::layer, &GameObject::SetLayer)
      .Property("activeSelf", &GameObject::activeSelf)
      .Property("activeInHierarchy", &GameObject::activeInHierarchy)
      .Method("SetActive", &GameObject::SetActive)
      .Args("value", "activates or deactivates the object (and so its children)")
      .Method("CompareTag", &GameObject::CompareTag)
      .Args("tag", "whether the object's tag is tag")
      .Method("GetComponent", static_cast<Component* (GameObject::*)(std::string_view) const>(&GameObject::GetComponent))
      .Args("type", "the object's first component of that type name (\"Image\", \"UIJoystick\"), nil when none")
      .Method("GetComponents",
              static_cast<std::vector<Component*> (GameObject::*)(std::string_view) const>(&GameObject::GetComponents))
      .Args("type", "every component of that type name on the object")
      .Method("GetComponentInChildren", [](const GameObject& go, std::string_view type, std::optional<bool> inactive) {
        // Inactive objects are skipped unless the script passes true. A component on a panel that
        // is still hidden is thus not found by a plain GetComponentInChildren(type).
        return go.GetComponentInChildren(type, inactive.value_or(false));
      })
      .Args("type, includeInactive", "the first component of that type on the object or below it (inactive ones too with includeInactive)")
      .Method("GetComponentInParent", [](const GameObject& go, std::string_view type, std::optional<bool> inactive) {
        // The same default as in the downward search, but going from the object itself up through
        // its parents.
        return go.GetComponentInParent(type, inactive.value_or(false));
      })
      .Args("type, includeInactive", "the first component of that type on the object or above it (inactive ones too with includeInactive)")
      .Method("AddComponent", static_cast<Component* (GameObject::*)(std::string_view)>(&GameObject::AddComponent))
      .Args("type", "adds a component of that type name and returns it")
      .Method("GetAllComponents", &GameObject::GetAllComponents);

  // Mostly shortcuts to the object that carries the component. The tag can only be read here; to
  // change it a script goes through component.gameObject.tag, which has a setter.
  lua::Class<Component, Object>(L, "Component")
      .Property("gameObject", &Component::gameObject)
      .Property("transform", &Component::transform)
      .Property("tag", &Component::tag)
      .Method("CompareTag", &Component::CompareTag)
      .Args("tag", "whether the object's tag is tag")
      .Method("GetComponent", [](const Component& c, std::string_view type) {
        // A component may have no object, and then the lookup yields a null pointer instead of
        // calling through one. The script can't tell this from an object that lacks such a
        // component.
        return c.gameObject() ? c.gameObject()->GetComponent(type) : nullptr;
      })
      .Args("type", "the first component of that type name on the component's object, nil when none");

  // The two flags answer different questions: enabled is the component's own switch and can be
  // set, while isActiveAndEnabled also depends on the object and is read-only. On a deactivated
  // object the first can be true and the second false.
  lua::Class<Behaviour, Component>(L, "Behaviour")
      .Property("enabled", &Behaviour::enabled, &Behaviour::SetEnabled)
      .Property("isActiveAndEnabled", &Behaviour::isActiveAndEnabled);

  // The three conversions differ in what they apply. For a transform at (10, 0, 0) with scale 2
  // and no rotation, the local (1, 0, 0) becomes (12, 0, 0) with TransformPoint, (1, 0, 0) with
  // TransformDirection and (2, 0, 0) with TransformVector. forward can be assigned, but right and
  // up can only be read. hasChanged has a setter so that a script can clear it after handling a
  // change.
  lua::Class<Transform, Component>(L, "Transform")
      .Property("parent", &Transform::parent, [](Transform& t, Transform* p) { t.SetParent(p); })
      .Method("SetParent", [](Transform& t, Transform* parent, std::optional<bool> worldStays) {
        // By default the object stays where it is in the world and its local values are
        // recomputed: at (5, 0, 0), put under an unturned, unscaled parent at (2, 0, 0), it gets
        // the local position (3, 0, 0). With false it keeps its local values and moves along with
        // the new parent.
        t.SetParent(parent, worldStays.value_or(true));
      })
      .Args("parent, worldStays", "re-parents (nil: to the root), keeping the world pose unless worldStays is false")
      .Property("root", &Transform::root)
      .Property("childCount", &Transform::childCount)
      .Method("GetChild", &Transform::GetChild)
      .Args("index")
      .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
      .Method("SetSiblingIndex", &Transform::SetSiblingIndex)
      .Args("index", "moves the transform to that index among its siblings")
      .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling)
      .Method("SetAsLastSibling", &Transform::SetAsLastSibling)
      .Method("Find", &Transform::Find)
      .Args("path", "the child at path below this transform (\"Skill/CD\"), nil when none")
      .Method("IsChildOf", &Transform::IsChildOf)
      .Args("parent", "whether the transform is parent or below it")
      .Method("DetachChildren", &Transform::DetachChildren)
      .Property("localPosition", &Transform::localPosition, &Transform::SetLocalPosition)
      .Property("localRotation", &Transform::localRotation, &Transform::SetLocalRotation)
      .Property("localScale", &Transform::localScale, &Transform::SetLocalScale)
      .Property("localEulerAngles", &Transform::localEulerAngles, &Transform::SetLocalEulerAngles)
      .Property("position", &Transform::position, &Transform::SetPosition)
      .Property("rotation", &Transform::rotation, &Transform::SetRotation)
      .Property("eulerAngles", &Transform::eulerAngles, &Transform::SetEulerAngles)
      .Property("lossyScale", &Transform::lossyScale)
      .Property("forward", &Transform::forward, &Transform::SetForward)
      .Property("right", &Transform::right)
      .Property("up", &Transform::up)
      .Property("hasChanged", &Transform::hasChanged, &Transform::SetHasChanged)
      .Method("SetPositionAndRotation", &Transform::SetPositionAndRotation)
      .Args("position, rotation", "sets both in world space")
      .Method("SetLocalPositionAndRotation", &Transform::SetLocalPositionAndRotation)
      .Args("localPosition, localRotation", "sets both relative to the parent")
      .Method("TransformPoint", &Transform::TransformPoint)
      .Args("position", "a local point in world space")
      .Method("InverseTransformPoint", &Transform::InverseTransformPoint)
      .Args("position", "a world point in local space")
      .Method("TransformDirection", &Transform::TransformDirection)
      .Args("direction", "a local direction in world space (rotation only)")
      .Method("InverseTransformDirection", &Transform::InverseTransformDirection)
      .Args("direction", "a world direction in local space (rotation only)")
      .Method("TransformVector", &Transform::TransformVector)
      .Args("vector", "a local vector in world space (rotation and scale)")
      .Method("InverseTransformVector", &Transform::InverseTransformVector)
      .Args("vector", "a world vector in local space (rotation and scale)")
      .Method("Translate", [](Transform& t, const Vector3& v, std::optional<Space> space) {
        // Without a space the move follows the transform's own axes, so a turned object moves in
        // the direction it is turned to. Pass Space.World to move along the axes of the scene.
        t.Translate(v, space.value_or(Space::Self));
      })
      .Args("translation, relativeTo", "moves by translation along the axes of relativeTo (default Space.Self)")
      .Method("Translate", [](Transform& t, const Vector3& v, const Transform* relativeTo) { t.Translate(v, relativeTo); })
      .Args("translation, relativeTo", "moves by translation along the axes of the transform relativeTo (nil: world)")
      .Method("Rotate", [](Transform& t, const Vector3& eulers, std::optional<Space> space) {
        // This form takes three angles in one vector; the next one takes an axis and a single
        // angle. A number as the second argument is what sets them apart.
        t.Rotate(eulers, space.value_or(Space::Self));
      })
      .Args("eulers, relativeTo", "rotates by the Euler angles in degrees, in relativeTo (default Space.Self)")
      .Method("Rotate", [](Transform& t, const Vector3& axis, float angle, std::optional<Space> space) {
        // The space decides how the axis is read: by default it is one of the object's own
        // directions, with Space.World a fixed direction of the scene.
        t.Rotate(axis, angle, space.value_or(Space::Self));
      })
      .Args("axis, angle, relativeTo", "rotates by angle degrees about axis, in relativeTo (default Space.Self)")
      .Method("RotateAround", &Transform::RotateAround)
      .Args("point, axis, angle", "rotates by angle degrees about the world axis through point")
      .Method("LookAt", [](Transform& t, const Vector3& target, std::optional<Vector3> up) {
        // The up direction settles the roll about the line of sight, which the target point alone
        // leaves open.
        t.LookAt(target, up.value_or(Vector3::up));
      })
      .Args("worldPosition, worldUp", "turns forward towards the point, up towards worldUp (default Vector3.up)")
      .Method("LookAt", [](Transform& t, const Transform* target, std::optional<Vector3> up) {
        // The same default for a target given as a transform, so a script needn't read its
        // position first.
        t.LookAt(target, up.value_or(Vector3::up));
      })
      .Args("target, worldUp", "turns forward towards the transform, up towards worldUp (default Vector3.up)");

  // Inherits what Transform offers and adds the anchored layout. rect can only be read: a script
  // changes the size through sizeDelta, the offsets or the two Set methods at the end. Those
  // methods take values of the Axis and Edge enumerations registered right after the class.
  lua::Class<RectTransform, Transform>(L, "RectTransform")
      .Property("anchorMin", &RectTransform::anchorMin, &RectTransform::SetAnchorMin)
      .Property("anchorMax", &RectTransform::anchorMax, &RectTransform::SetAnchorMax)
      .Property("pivot", &RectTransform::pivot, &RectTransform::SetPivot)
      .Property("anchoredPosition", &RectTransform::anchoredPosition, &RectTransform::SetAnchoredPosition)
      .Property("anchoredPosition3D", &RectTransform::anchoredPosition3D, &RectTransform::SetAnchoredPosition3D)
      .Property("sizeDelta", &RectTransform::sizeDelta, &RectTransform::SetSizeDelta)
      .Property("offsetMin", &RectTransform::offsetMin, &RectTransform::SetOffsetMin)
      .Property("offsetMax", &RectTransform::offsetMax, &RectTransform::SetOffsetMax)
      .Property("rect", &RectTransform::rect)
      .Method("GetLocalCorners", &RectTransform::GetLocalCorners)
      .Method("GetWorldCorners", &RectTransform::GetWorldCorners)
      .Method("SetSizeWithCurrentAnchors", &RectTransform::SetSizeWithCurrentAnchors)
      .Args("axis, size", "sets the width or height to size, keeping the anchors")
      .Method("SetInsetAndSizeFromParentEdge", &RectTransform::SetInsetAndSizeFromParentEdge)
      .Args("edge, inset, size", "places the rect inset from the parent's edge with that size along it");
  // The dotted name places the enumeration under its class, so scripts write
  // RectTransform.Edge.Left, just as C++ nests it. It is the first argument of
  // SetInsetAndSizeFromParentEdge.
  lua::Enum<RectTransform::Edge>(L, "RectTransform.Edge")
      .Value("Left", RectTransform::Edge::Left).Value("Right", RectTransform::Edge::Right)
      .Value("Top", RectTransform::Edge::Top).Value("Bottom", RectTransform::Edge::Bottom)
      .Closed();
  // The first argument of SetSizeWithCurrentAnchors: Horizontal sets the width, Vertical the
  // height.
  lua::Enum<RectTransform::Axis>(L, "RectTransform.Axis")
      .Value("Horizontal", RectTransform::Axis::Horizontal).Value("Vertical", RectTransform::Axis::Vertical)
      .Closed();

  // ---- content ----
  // A shipped data file: its text (UTF-8, a leading byte-order mark dropped) or its bytes as they are.
  lua::Class<TextAsset, Object>(L, "TextAsset")
      .Property("text", &TextAsset::text)
      .Property("bytes", [](const TextAsset& t) { return std::string(t.bytes().begin(), t.bytes().end()); });
  // Handed out and taken back by the bundle catalogue and the load operations; nothing of their own.
  lua::Class<AssetBundle, Object>(L, "AssetBundle");
  // Both bundle types name Object as their base, so a script can use the members of Object on
  // them, such as name, though they add none.
  lua::Class<AssetBundleManifest, Object>(L, "AssetBundleManifest");
  // Unlike the two types above it has no base class, so it offers neither a name nor an instance
  // ID and is not an Object for Destroy.
  lua::Class<AsyncOperation>(L, "AsyncOperation");

  // ---- interface toolkit ----
  lua::Class<CanvasGroup, Behaviour>(L, "CanvasGroup")
      .Property("alpha", &CanvasGroup::alpha, &CanvasGroup::SetAlpha)
      .Property("interactable", &CanvasGroup::interactable, &CanvasGroup::SetInteractable)
      .Property("blocksRaycasts", &CanvasGroup::blocksRaycasts, &CanvasGroup::SetBlocksRaycasts)
      .Property("ignoreParentGroups", &CanvasGroup::ignoreParentGroups, &CanvasGroup::SetIgnoreParentGroups);
  // The colour and the raycast switch are bound once here and reach Image through its base class.
  lua::Class<Graphic, Behaviour>(L, "Graphic")
      .Property("color", &Graphic::color, &Graphic::SetColor)
      .Property("raycastTarget", &Graphic::raycastTarget, &Graphic::SetRaycastTarget);
  // fillOrigin is a plain number, not an enumeration, because its meaning depends on fillMethod:
  // each method has its own set of origins, named by the Origin enumerations below.
  lua::Class<Image, Graphic>(L, "Image")
      .Property("type", &Image::type, &Image::SetType)
      .Property("fillMethod", &Image::fillMethod, &Image::SetFillMethod)
      // Origins of every method run 0 to 3 (Image.Origin90 etc.); a script may set it before the method.
      .Property("fillOrigin", &Image::fillOrigin,
                [](Image& i, int64_t v) {
                  // The value arrives as 64 bits and is checked before it is narrowed. Narrowing
                  // first would turn 4294967296 into 0 and let it pass as a valid origin. The
                  // current fillMethod isn't consulted, so 3 is accepted even while the method is
                  // Horizontal.
                  if (v < 0 || v > 3) throw lua::ScriptError("Image.fillOrigin: " + std::to_string(v) + " is not an origin (0 to 3)");
                  i.SetFillOrigin(static_cast<int32_t>(v));
                })
      .Property("fillClockwise", &Image::fillClockwise, &Image::SetFillClockwise)
      .Property("fillAmount", &Image::fillAmount, &Image::SetFillAmount);
  lua::Enum<Image::Type>(L, "Image.Type")
      .Value("Simple", Image::Type::Simple).Value("Sliced", Image::Type::Sliced)
      .Value("Tiled", Image::Type::Tiled).Value("Filled", Image::Type::Filled)
      .Closed();
  // Each method has an origin enumeration of its own below, listed in the same order as the
  // methods here.
  lua::Enum<Image::FillMethod>(L, "Image.FillMethod")
      .Value("Horizontal", Image::FillMethod::Horizontal).Value("Vertical", Image::FillMethod::Vertical)
      .Value("Radial90", Image::FillMethod::Radial90).Value("Radial180", Image::FillMethod::Radial180)
      .Value("Radial360", Image::FillMethod::Radial360)
      .Closed();
  // These and the four enumerations that follow give names to the numbers fillOrigin takes. The
  // setter checks only the range, so a name from another method's set is accepted but may mean a
  // different side.
  lua::Enum<Image::OriginHorizontal>(L, "Image.OriginHorizontal")
      .Value("Left", Image::OriginHorizontal::Left).Value("Right", Image::OriginHorizontal::Right);
  lua::Enum<Image::OriginVertical>(L, "Image.OriginVertical")
      .Value("Bottom", Image::OriginVertical::Bottom).Value("Top", Image::OriginVertical::Top);
  // A quarter circle turns about a corner of the image, so these origins are corners, where the
  // other methods use sides.
  lua::Enum<Image::Origin90>(L, "Image.Origin90")
      .Value("BottomLeft", Image::Origin90::BottomLeft).Value("TopLeft", Image::Origin90::TopLeft)
      .Value("TopRight", Image::Origin90::TopRight).Value("BottomRight", Image::Origin90::BottomRight);
  lua::Enum<Image::Origin180>(L, "Image.Origin180")
      .Value("Bottom", Image::Origin180::Bottom).Value("Left", Image::Origin180::Left)
      .Value("Top", Image::Origin180::Top).Value("Right", Image::Origin180::Right);
  // Names the same four sides as Origin180 but lists them in another order, so take the name from
  // the enumeration that belongs to the method in use.
  lua::Enum<Image::Origin360>(L, "Image.Origin360")
      .Value("Bottom", Image::Origin360::Bottom).Value("Right", Image::Origin360::Right)
      .Value("Top", Image::Origin360::Top).Value("Left", Image::Origin360::Left);

  // ---- static classes ----
  lua::StaticClass(L, "Time")
      .StaticProperty("deltaTime", &Time::deltaTime)
      .Means("the frame's time step in seconds, scaled by timeScale")
      .StaticProperty("unscaledDeltaTime", &Time::unscaledDeltaTime)
      .Means("the frame's time step in real seconds")
      .StaticProperty("smoothDeltaTime", &Time::smoothDeltaTime)
      .StaticProperty("fixedDeltaTime", &Time::fixedDeltaTime, &Time::SetFixedDeltaTime)
      .StaticProperty("fixedUnscaledDeltaTime", &Time::fixedUnscaledDeltaTime)
      .StaticProperty("timeScale", &Time::timeScale, &Time::SetTimeScale)
      .StaticProperty("time", &Time::time)
      .StaticProperty("timeAsDouble", &Time::timeAsDouble)
      .StaticProperty("unscaledTime", &Time::unscaledTime)
      .StaticProperty("unscaledTimeAsDouble", &Time::unscaledTimeAsDouble)
      .StaticProperty("fixedTime", &Time::fixedTime)
      .StaticProperty("realtimeSinceStartup", &Time::realtimeSinceStartup)
      .StaticProperty("realtimeSinceStartupAsDouble", &Time::realtimeSinceStartupAsDouble)
      .StaticProperty("timeSinceLevelLoad", &Time::timeSinceLevelLoad)
      .StaticProperty("frameCount", &Time::frameCount)
      .StaticProperty("maximumDeltaTime", &Time::maximumDeltaTime, &Time::SetMaximumDeltaTime)
      .StaticProperty("inFixedTimeStep", &Time::inFixedTimeStep);

  // The paths and the facts about the platform are read-only; only targetFrameRate and
  // runInBackground can be assigned. systemLanguage is turned into its name, so scripts compare it
  // with text and not with an enumeration. Quit is a request: the rest of the frame still runs, so
  // the script code after the call must cope with that.
  lua::StaticClass(L, "Application")
      .StaticProperty("persistentDataPath", &Application::persistentDataPath)
      .StaticProperty("streamingAssetsPath", &Application::streamingAssetsPath)
      .StaticProperty("dataPath", &Application::dataPath)
      .StaticProperty("temporaryCachePath", &Application::temporaryCachePath)
      .StaticProperty("platform", &Application::platform)
      .StaticProperty("isMobilePlatform", &Application::isMobilePlatform)
      .StaticProperty("isEditor", &Application::isEditor)
      .StaticProperty("version", &Application::version)
      .StaticProperty("productName", &Application::productName)
      .StaticProperty("identifier", &Application::identifier)
      .StaticProperty("internetReachability", &Application::internetReachability)
      .StaticProperty("systemLanguage", [] { return std::string(SystemLanguageName(Application::systemLanguage())); })
      .StaticProperty("targetFrameRate", &Application::targetFrameRate, &Application::SetTargetFrameRate)
      .StaticProperty("runInBackground", &Application::runInBackground, &Application::SetRunInBackground)
      .StaticProperty("isPlaying", &Application::isPlaying)
      .StaticProperty("isFocused", &Application::isFocused)
      .StaticProperty("isPaused", &Application::isPaused)
      .Static("OpenURL", &Application::OpenURL)
      .Args("url", "asks the platform to open url")
      .Static("Quit", [](std::optional<int> code) { Application::Quit(code.value_or(0)); })
      .Args("exitCode", "asks to quit at the end of the frame (exit code 0 when none)")
      .StaticEvent("lowMemory", &Application::lowMemory)
      .StaticEvent("quitting", &Application::quitting)
      .StaticEvent("focusChanged", &Application::focusChanged);

  // width and height can only be read; SetResolution changes both together. The constant is meant
  // for the timeout, as in Screen.sleepTimeout = Screen.NeverSleep.
  lua::StaticClass(L, "Screen")
      .StaticProperty("width", &Screen::width)
      .StaticProperty("height", &Screen::height)
      .StaticProperty("dpi", &Screen::dpi)
      .StaticProperty("sleepTimeout", &Screen::sleepTimeout, &Screen::SetSleepTimeout)
      .StaticProperty("safeArea", &Screen::safeArea)
      .StaticProperty("orientation", &Screen::orientation, &Screen::SetOrientation)
      .StaticProperty("fullScreen", &Screen::fullScreen, &Screen::SetFullScreen)
      .Static("SetResolution", &Screen::SetResolution)
      .Args("width, height", "the screen size in pixels")
      .Constant("NeverSleep", -1);

  // The record Input.GetTouch returns for one finger. The index passed to GetTouch is only a place
  // in this frame's list, so a script that follows a finger across frames should compare fingerId.
  lua::Class<Touch>(L, "Touch")
      .Field("fingerId", &Touch::fingerId)
      .Field("position", &Touch::position)
      .Field("deltaPosition", &Touch::deltaPosition)
      .Field("deltaTime", &Touch::deltaTime)
      .Field("tapCount", &Touch::tapCount)
      .Field("phase", &Touch::phase);
  // Valid touch indices run from 0 to touchCount - 1, so check the count first. The plain, Down
  // and Up queries split a press into its stages: for a key pressed in frame 10 and released in
  // frame 13, GetKeyDown is true in 10 only, GetKeyUp in 13 only, and GetKey in between. A script
  // that polls less often than once a frame can miss the single-frame answers.
  lua::StaticClass(L, "Input")
      .StaticProperty("touchCount", &Input::touchCount)
      .StaticProperty("touchSupported", &Input::touchSupported)
      .StaticProperty("multiTouchEnabled", &Input::multiTouchEnabled, &Input::SetMultiTouchEnabled)
      .StaticProperty("simulateMouseWithTouches", &Input::simulateMouseWithTouches, &Input::SetSimulateMouseWithTouches)
      .StaticProperty("mousePosition", &Input::mousePosition)
      .StaticProperty("mouseScrollDelta", &Input::mouseScrollDelta)
      .StaticProperty("mousePresent", &Input::mousePresent)
      .StaticProperty("anyKey", &Input::anyKey)
      .StaticProperty("anyKeyDown", &Input::anyKeyDown)
      .StaticProperty("inputString", &Input::inputString)
      .Static("GetTouch", &Input::GetTouch)
      .Args("index", "the touch at index (from 0) of this frame")
      .Static("GetMouseButton", &Input::GetMouseButton)
      .Args("button", "whether that mouse button is held")
      .Static("GetMouseButtonDown", &Input::GetMouseButtonDown)
      .Args("button", "whether the button went down this frame")
      .Static("GetMouseButtonUp", &Input::GetMouseButtonUp)
      .Args("button", "whether the button went up this frame")
      .Static("GetKey", &Input::GetKey)
      .Args("key", "whether the key is held")
      .Static("GetKeyDown", &Input::GetKeyDown)
      .Args("key", "whether the key went down this frame")
      .Static("GetKeyUp", &Input::GetKeyUp)
      .Args("key", "whether the key went up this frame")
      .Static("GetAxis", &Input::GetAxis)
      .Args("axisName", "the axis value (\"Horizontal\", \"Vertical\"), 0 for an unknown axis")
      .Static("GetAxisRaw", &Input::GetAxisRaw)
      .Args("axisName", "as GetAxis (no smoothing here)")
      .Static("ResetInputAxes", &Input::ResetInputAxes);

  // ---- the engine log ----
  lua::StaticClass(L, "Debug")
      .Static("Log", [](std::string_view message) { Debug::LogWithStack(LogType::Log, message, ""); })
      .Args("message", "a line of the log (stderr and gamelog.txt)")
      .Static("LogWarning", [](std::string_view message) { Debug::LogWithStack(LogType::Warning, message, ""); })
      .Args("message", "a warning line of the log")
      .Static("LogError", [](std::string_view message) { Debug::LogWithStack(LogType::Error, message, ""); })
      .Args("message", "an error line; it reaches the scripts as \"OnLogError\"")
      .Static("LogAssertion", [](std::string_view message) { Debug::LogWithStack(LogType::Assert, message, ""); })
      .Args("message", "an assertion line of the log")
      .Static("Assert", [](bool condition, std::optional<std::string> message) {
        // Nothing is logged while the condition holds. When it fails a line is written, but
        // nothing here raises an error in Lua, so the script must not count on Assert to stop it.
        if (!condition) Debug::LogWithStack(LogType::Assert, message.value_or("Assertion failed"), "");
      })
      .Args("condition, message", "logs message (\"Assertion failed\" when none) as an assertion when condition is false");

  // The remaining registrars get the same Lua state and run last, when Object, Component,
  // Behaviour and Graphic are already registered and can serve as base classes for the types they
  // add.
  RegisterEngineAnimation(L);
  // ---- render (engine_render_api.cpp) ----
  RegisterEngineRender(L);
  // ---- physics (engine_physics_api.cpp) ----
  RegisterEnginePhysics(L);
  // ---- interface toolkit (engine_gui_api.cpp) ----
  RegisterEngineGui(L);
  // ---- video (engine_video_api.cpp) ----
  RegisterEngineVideo(L);
  // ---- particles (engine_particles_api.cpp) ----
  RegisterEngineParticles(L);
}

}  // namespace lua_api
