// Graphics: the rebuild in the Render phase, mesh modifiers, group alpha, image meshes.
#include "engine/gui/graphic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/gui/canvas_group.h"
#include "engine/gui/content_size_fitter.h"
#include "engine/gui/gui_parts.h"
#include "engine/gui/gui_types.h"
#include "engine/gui/layout_element.h"
#include "engine/gui/layout_group.h"
#include "engine/gui/mask.h"
#include "engine/render/draw_list.h"
#include "engine/render/mesh.h"
#include "engine/gui/image.h"
#include "engine/gui/raw_image.h"
#include "engine/render/sprite.h"
#include "engine/render/texture_2d.h"
#include "tests/engine/gui/gui_test_support.h"

namespace engine {
namespace {

using gui_test::GuiFixture;

class Shift : public Behaviour, public MeshModifier {
 public:
  float dx = 0;
  void ModifyMesh(VertexHelper& vh) override {
    std::vector<UIVertex> list;
    vh.GetUIVertexStream(list);
    for (auto& v : list) v.position.x += dx;
    vh.Clear();
    vh.AddUIVertexTriangleStream(list);
  }
};

TEST(Graphic, RebuildsInTheRenderPhaseWithModifiersInComponentOrderAndGroupAlpha) {
  GuiFixture f;
  GameObject* panel = f.Box("Panel", 0, 0, 100, 100);
  auto* group = panel->AddComponent<CanvasGroup>();
  GameObject* go = f.Hit("A", 0, 0, 10, 20, panel->transform());
  auto* img = go->GetComponent<Image>();
  go->AddComponent<Shift>()->dx = 1;
  go->AddComponent<Shift>()->dx = 2;
  EXPECT_TRUE(CanvasUpdates::IsPendingGraphic(img));
  f.loop.Step(0.0f);
  EXPECT_FALSE(CanvasUpdates::IsPendingGraphic(img));
  ASSERT_EQ(img->vertices().size(), 6u) << "the modifiers turned the quad into a triangle stream";
  EXPECT_FLOAT_EQ(img->vertices()[0].position.x, 3.0f);
  EXPECT_EQ(img->vertices()[0].color.a, 255);
  group->SetAlpha(0.5f);
  f.loop.Step(0.0f);
  EXPECT_EQ(img->vertices()[0].color.a, 128);
  img->SetColor(Color(1, 1, 1, 0.5f));
  f.loop.Step(0.0f);
  EXPECT_EQ(img->vertices()[0].color.a, 64);
  img->SetVerticesDirty();
  CanvasUpdates::UnregisterForRebuild(img);  // a withdrawn rebuild does not run
  img->SetColor(Color(1, 1, 1, 1));
  CanvasUpdates::UnregisterForRebuild(img);
  f.loop.Step(0.0f);
  EXPECT_EQ(img->vertices()[0].color.a, 64);
}

// A graphic of `quads` unit quads along x (quad q at x = q) that adds to the builder it is given without
// clearing it, and may rebuild another graphic from inside its own rebuild.
class Strip : public MaskableGraphic {
 public:
  int quads = 1;
  Graphic* inner = nullptr;
  void OnPopulateMesh(VertexHelper& vh) override {
    if (inner) {
      inner->SetVerticesDirty();
      inner->Rebuild(CanvasUpdate::PreRender);
    }
    for (int q = 0; q < quads; ++q) {
      UIVertex quad[4];
      for (int k = 0; k < 4; ++k) quad[k].position = Vector3(float(q) + (k == 1 || k == 2 ? 1.0f : 0.0f), 0, 0);
      vh.AddUIVertexQuad(quad);
    }
  }
};

TEST(Graphic, EachRebuildStartsFromAnEmptyBuilderAlsoWhenRebuildsNest) {
  GuiFixture f;
  auto* outer = f.Box("Outer", 0, 0, 10, 10)->AddComponent<Strip>();
  auto* inner = f.Box("Inner", 0, 0, 10, 10)->AddComponent<Strip>();
  outer->quads = 3;
  inner->quads = 2;
  outer->inner = inner;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    outer->SetVerticesDirty();
    f.loop.Step(0.0f);
    ASSERT_EQ(outer->vertices().size(), 12u);
    ASSERT_EQ(outer->indices().size(), 18u);
    ASSERT_EQ(inner->vertices().size(), 8u);
    EXPECT_FLOAT_EQ(outer->vertices()[8].position.x, 2.0f);
    EXPECT_FLOAT_EQ(outer->vertices()[10].position.x, 3.0f);
    EXPECT_FLOAT_EQ(inner->vertices()[6].position.x, 2.0f);
    EXPECT_FLOAT_EQ(inner->vertices()[7].position.x, 1.0f);
    EXPECT_EQ(outer->indices()[17], 8) << "the last quad's triangles close on its first vertex";
  }
}

TEST(VertexHelper, RefusesIndicesOutsideItsVertices) {
  VertexHelper vh;
  vh.AddVert(Vector3(), Color32(255, 255, 255, 255), Vector2());
  EXPECT_FALSE(vh.AddTriangle(0, 1, 2));
  EXPECT_FALSE(vh.AddUIVertexStream({UIVertex()}, {0, 0, 3}));
  EXPECT_EQ(vh.currentIndexCount(), 0);
  UIVertex v;
  EXPECT_FALSE(vh.PopulateUIVertex(v, 5));
}

std::shared_ptr<Sprite> BorderSprite() {
  auto tex = std::make_shared<Texture2D>(64, 64);
  return Sprite::Create(tex, Rect(0, 0, 32, 32), Vector2(0.5f, 0.5f), 100, Vector4(8, 8, 8, 8));
}

TEST(Image, MeshesFollowTheType) {
  struct Case {
    const char* what;
    std::function<void(Image*)> setup;
    size_t vertices;
    float max_x;
  };
  const Case cases[] = {
      {"simple", [](Image*) {}, 4, 100},
      {"sliced: nine quads", [](Image* i) { i->SetSprite(BorderSprite()); i->SetType(Image::Type::Sliced); }, 36, 100},
      {"sliced without centre", [](Image* i) {
         i->SetSprite(BorderSprite());
         i->SetType(Image::Type::Sliced);
         i->SetFillCenter(false);
       }, 32, 100},
      {"tiled 16-unit tiles over 100x50", [](Image* i) { i->SetSprite(BorderSprite()); i->SetType(Image::Type::Tiled); },
       4 * 7 * 4, 100},
      {"filled horizontal half", [](Image* i) {
         i->SetType(Image::Type::Filled);
         i->SetFillMethod(Image::FillMethod::Horizontal);
         i->SetFillOrigin(0);
         i->SetFillAmount(0.5f);
       }, 4, 50},
      {"filled nothing", [](Image* i) {
         i->SetType(Image::Type::Filled);
         i->SetFillAmount(0);
       }, 0, 0},
      // Half a quarter turn from the bottom-left corner over 100x50: the 45 degree ray meets the top at x 50.
      {"radial 90 clockwise: from the top edge down to 45 degrees", [](Image* i) {
         i->SetType(Image::Type::Filled);
         i->SetFillMethod(Image::FillMethod::Radial90);
         i->SetFillAmount(0.5f);
       }, 3, 50},
      {"radial 90 counter-clockwise: from the bottom edge, past the top-right corner", [](Image* i) {
         i->SetType(Image::Type::Filled);
         i->SetFillMethod(Image::FillMethod::Radial90);
         i->SetFillClockwise(false);
         i->SetFillAmount(0.5f);
       }, 4, 100},
  };
  for (const auto& c : cases) {
    GuiFixture f;
    auto* img = f.Hit("I", 0, 0, 100, 50)->GetComponent<Image>();
    c.setup(img);
    f.loop.Step(0.0f);
    EXPECT_EQ(img->vertices().size(), c.vertices) << c.what;
    float max_x = 0;
    for (const auto& v : img->vertices()) max_x = std::max(max_x, v.position.x);
    EXPECT_FLOAT_EQ(max_x, c.max_x) << c.what;
  }
}

TEST(RawImage, UVsComeFromTheUVRect) {
  GuiFixture f;
  auto* raw = f.Box("R", 0, 0, 10, 10)->AddComponent<RawImage>();
  raw->SetUVRect(Rect(0.5f, 0, 0.5f, 2));
  raw->SetUVRect(Rect(std::nanf(""), 0, 1, 1));
  f.loop.Step(0.0f);
  ASSERT_EQ(raw->vertices().size(), 4u);
  EXPECT_FLOAT_EQ(raw->vertices()[2].uv0.x, 1.0f);
  EXPECT_FLOAT_EQ(raw->vertices()[2].uv0.y, 2.0f);
  EXPECT_EQ(raw->mainTexture(), Graphic::whiteTexture());
}

// As each graphic of its object rebuilds, it changes something elsewhere, as a script's callback might: it
// flips another object's activity and makes and frees a temporary mesh.
class Elsewhere : public Behaviour, public MeshModifier {
 public:
  GameObject* other = nullptr;
  void ModifyMesh(VertexHelper&) override {
    other->SetActive(!other->activeSelf());
    auto temporary = std::make_shared<Mesh>();
    temporary->SetName("Temporary");
  }
};

// The components the toolkit looks at in the frame after every graphic of a crowded object changed (with
// `elsewhere`, each rebuild also changes things away from the object).
uint64_t VisitsOfAFrame(int images, bool elsewhere = false) {
  GuiFixture f;
  GameObject* view = f.Box("View", 0, 0, 50, 50);
  view->AddComponent<RectMask2D>();
  GameObject* crowd = f.Box("Crowd", 0, 0, 10, 10, view->transform());
  crowd->AddComponent<CanvasGroup>();
  if (elsewhere) crowd->AddComponent<Elsewhere>()->other = f.Box("Other", 60, 60, 5, 5);
  std::vector<Image*> list;
  for (int i = 0; i < images; ++i) list.push_back(crowd->AddComponent<Image>());
  f.loop.Step(0.0f);
  for (Image* img : list) img->SetVerticesDirty();
  const uint64_t before = gui_parts::Visits();
  f.loop.Step(0.0f);
  return gui_parts::Visits() - before;
}

// Thousands of graphics may share one object. Past a few components the object's parts are looked up once
// for all of them: each graphic still takes the object's modifiers and group and the mask above it, they
// draw in component order, and a frame of ten times the graphics is near ten times the work (each graphic
// looking at all its object's components would make it a hundred).
TEST(Graphic, GraphicsCrowdingOneObjectTakeItsPartsInWorkLinearInTheirCount) {
  GuiFixture f;
  GameObject* view = f.Box("View", 0, 0, 50, 50);
  view->AddComponent<RectMask2D>();
  GameObject* crowd = f.Box("Crowd", 0, 0, 10, 10, view->transform());
  crowd->AddComponent<CanvasGroup>()->SetAlpha(0.5f);
  crowd->AddComponent<Shift>()->dx = 1;
  constexpr int kImages = 20;
  std::vector<Image*> images;
  for (int i = 0; i < kImages; ++i) {
    images.push_back(crowd->AddComponent<Image>());
    images.back()->SetColor(Color(float(i) / 255, 0, 0, 1));
  }
  ASSERT_GT(crowd->componentCount(), gui_parts::kCrowded);
  f.loop.Step(0.0f);
  const std::vector<DrawItem> items = DrawList::CollectScreen();
  ASSERT_EQ(items.size(), size_t(kImages));
  for (int i = 0; i < kImages; ++i) {
    const Image* img = images[size_t(i)];
    ASSERT_EQ(img->vertices().size(), 6u) << i << ": the modifier made a triangle stream";
    EXPECT_FLOAT_EQ(img->vertices()[0].position.x, 1.0f) << i;
    EXPECT_EQ(img->vertices()[0].color.a, 128) << i << ": the group's half alpha";
    EXPECT_FALSE(img->canvasRenderCull()) << i;
    EXPECT_EQ(Color32(items[size_t(i)].geometry->colors[0]).r, i) << "drawn in component order";
  }
  // Moved out of the mask's rect: every graphic is culled.
  dynamic_cast<RectTransform*>(crowd->transform())->SetAnchoredPosition(Vector2(100, 0));
  for (Image* img : images) img->SetVerticesDirty();
  f.loop.Step(0.0f);
  for (const Image* img : images) EXPECT_TRUE(img->canvasRenderCull());

  const uint64_t few = VisitsOfAFrame(100), many = VisitsOfAFrame(1000);
  ASSERT_GT(few, 0u);
  EXPECT_LE(many, 12 * few) << few << " then " << many;
}

// A crowded object's lists depend on its own components only: a frame in which every rebuild flips another
// object's activity and frees a mesh is still linear in the graphics (lists dropped at each such change
// would make ten times the graphics a hundred times the work).
TEST(Graphic, ACrowdedObjectKeepsItsListsAcrossChangesElsewhere) {
  const uint64_t few = VisitsOfAFrame(100, true), many = VisitsOfAFrame(1000, true);
  ASSERT_GT(few, 0u);
  EXPECT_LE(many, 12 * few) << few << " then " << many;
}

// The components of the kinds the toolkit looks up, told by what the test put on the object.
struct Expected {
  Component* c;
  std::vector<gui_parts::Kind> kinds;
  Behaviour* behaviour;  // c as a behaviour, or null
  bool doomed = false;   // destroyed at the frame's end
};

// Mixed runs of changes to a crowded object, to its children and to other objects: after each, every kind's
// lookup gives exactly the live components the test added of that kind, in the order added.
TEST(Graphic, ACrowdedObjectsListsFollowEachChangeOfItsOwnComponents) {
  using K = gui_parts::Kind;
  const K all[] = {K::Canvas,        K::Clipper, K::CanvasGroup,      K::MeshModifier,
                   K::RaycastFilter, K::Graphic, K::LayoutController, K::LayoutGroup};
  RegisterGuiComponentTypes();  // added by name, as scripts do
  for (const unsigned seed : {1u, 2u, 3u}) {
    GuiFixture f;
    GameObject* crowd = f.Box("Crowd", 0, 0, 100, 100);
    GameObject* other = f.Box("Other", 200, 200, 10, 10);
    GameObject* child = f.Box("Child", 0, 0, 10, 10, crowd->transform());
    std::vector<Expected> added;
    std::vector<Behaviour*> behaviours;
    const auto add = [&](Component* c, std::vector<K> kinds) {
      if (!c) return;
      auto* b = dynamic_cast<Behaviour*>(c);
      added.push_back({c, std::move(kinds), b, false});
      if (b) behaviours.push_back(b);
    };
    for (int i = 0; i < 10; ++i) add(crowd->AddComponent("Image"), {K::Graphic});
    std::mt19937 rng(seed);
    for (int step = 0; step < 300; ++step) {
      const int op = int(rng() % 12);
      switch (op) {
        case 0:
        case 1: add(crowd->AddComponent<Image>(), {K::Graphic}); break;
        case 2: add(crowd->AddComponent<CanvasGroup>(), {K::CanvasGroup}); break;
        case 3: add(crowd->AddComponent<Shift>(), {K::MeshModifier}); break;
        case 4: add(crowd->AddComponent<RectMask2D>(), {K::Clipper, K::RaycastFilter}); break;
        case 5: add(crowd->AddComponent<VerticalLayoutGroup>(), {K::LayoutController, K::LayoutGroup}); break;
        case 6: add(crowd->AddComponent<ContentSizeFitter>(), {K::LayoutController}); break;
        case 7:
        case 8:
          if (!added.empty()) {
            // Now, or at the frame's end (until then it is fully alive).
            const size_t i = rng() % added.size();
            Component* c = added[i].c;
            if (rng() % 2) {
              std::erase(behaviours, added[i].behaviour);
              added.erase(added.begin() + long(i));
              Object::DestroyImmediate(c);
            } else {
              Object::Destroy(c);
              added[i].doomed = true;
            }
          }
          break;
        case 9:
          if (!behaviours.empty()) {
            Behaviour* b = behaviours[rng() % behaviours.size()];
            b->SetEnabled(!b->enabled());
          }
          break;
        case 10:
          // The child moves out and back in; another object flips; a mesh comes and goes.
          child->transform()->SetParent(rng() % 2 ? other->transform() : crowd->transform(), false);
          other->SetActive(!other->activeSelf());
          std::make_shared<Mesh>()->SetName("Temporary");
          break;
        case 11:
          f.loop.Step(0.0f);
          for (const Expected& e : added)
            if (e.doomed) std::erase(behaviours, e.behaviour);
          std::erase_if(added, [](const Expected& e) { return e.doomed; });
          break;
      }
      ASSERT_GT(crowd->componentCount(), gui_parts::kCrowded);
      for (const K kind : all) {
        std::vector<Component*> want, got;
        for (const Expected& e : added)
          if (std::find(e.kinds.begin(), e.kinds.end(), kind) != e.kinds.end()) want.push_back(e.c);
        gui_parts::ForEach(crowd, kind, [&](Component* c) { got.push_back(c); });
        ASSERT_EQ(got, want) << "seed " << seed << ", step " << step << " (op " << op << "), kind " << int(kind);
        ASSERT_EQ(gui_parts::First(crowd, kind), want.empty() ? nullptr : want.front())
            << "seed " << seed << ", step " << step << ", kind " << int(kind);
      }
    }
  }
}

// What the graphics of a crowded object take from it follows its changes: a modifier added, disabled and
// removed, a group added; and a child moved out no longer takes the crowded object's group.
TEST(Graphic, TheGraphicsOfACrowdedObjectSeeItsChangesAndItsChildrensMoves) {
  GuiFixture f;
  GameObject* crowd = f.Box("Crowd", 0, 0, 100, 100);
  std::vector<Image*> images;
  for (int i = 0; i < 12; ++i) images.push_back(crowd->AddComponent<Image>());
  GameObject* child = f.Box("Child", 0, 0, 10, 10, crowd->transform());
  Image* inner = child->AddComponent<Image>();
  GameObject* away = f.Box("Away", 200, 0, 10, 10);
  const auto frame = [&] {
    for (Image* img : images) img->SetVerticesDirty();
    inner->SetVerticesDirty();
    f.loop.Step(0.0f);
  };
  frame();
  const float x0 = images[0]->vertices()[0].position.x;
  auto* shift = crowd->AddComponent<Shift>();
  shift->dx = 5;
  frame();
  for (const Image* img : images) EXPECT_FLOAT_EQ(img->vertices()[0].position.x, x0 + 5) << "added";
  shift->SetEnabled(false);
  frame();
  for (const Image* img : images) EXPECT_FLOAT_EQ(img->vertices()[0].position.x, x0) << "disabled";
  shift->SetEnabled(true);
  Object::DestroyImmediate(shift);
  frame();
  for (const Image* img : images) EXPECT_FLOAT_EQ(img->vertices()[0].position.x, x0) << "removed";

  crowd->AddComponent<CanvasGroup>()->SetAlpha(0.5f);
  frame();
  for (const Image* img : images) EXPECT_EQ(img->vertices()[0].color.a, 128);
  EXPECT_EQ(inner->vertices()[0].color.a, 128) << "the child takes its parent's group";
  child->transform()->SetParent(away->transform(), false);
  frame();
  EXPECT_EQ(inner->vertices()[0].color.a, 255) << "moved out";
  child->transform()->SetParent(crowd->transform(), false);
  frame();
  EXPECT_EQ(inner->vertices()[0].color.a, 128) << "moved back";
}

// A layout group on a crowded object places the rows added below it, and a disabled one no longer does.
TEST(Graphic, ALayoutGroupOnACrowdedObjectPlacesItsRows) {
  GuiFixture f;
  GameObject* list = f.Box("List", 0, 0, 300, 300);
  for (int i = 0; i < 12; ++i) list->AddComponent<Image>();
  auto* group = list->AddComponent<VerticalLayoutGroup>();
  group->SetChildForceExpandHeight(false);
  const auto row = [&](int i) {
    GameObject* r = f.Box("Row" + std::to_string(i), 0, 0, 30, 30, list->transform());
    r->AddComponent<LayoutElement>()->SetPreferredHeight(40);
    return dynamic_cast<RectTransform*>(r->transform());
  };
  const float top = dynamic_cast<RectTransform*>(list->transform())->GetWorldCorners()[1].y;
  std::vector<RectTransform*> rows;
  for (int i = 0; i < 3; ++i) {
    rows.push_back(row(i));
    f.loop.Step(0.0f);
  }
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(top - rows[size_t(i)]->GetWorldCorners()[1].y, 40.0f * float(i)) << i;
  group->SetEnabled(false);
  RectTransform* late = row(3);
  f.loop.Step(0.0f);
  EXPECT_FLOAT_EQ(late->sizeDelta().y, 30.0f) << "left as made";
}

// Adding graphics to one object one by one is linear: each addition reads only itself into the object's
// lists, and the layout's look for a group or controller on the object reads its kept list of those.
uint64_t VisitsOfAdding(int images) {
  RegisterGuiComponentTypes();  // added by name, as scripts do
  GuiFixture f;
  GameObject* list = f.Box("List", 0, 0, 300, 300);
  list->AddComponent<VerticalLayoutGroup>();
  GameObject* crowd = f.Box("Crowd", 0, 0, 10, 10, list->transform());
  const uint64_t before = gui_parts::Visits();
  for (int i = 0; i < images; ++i) crowd->AddComponent("Image");
  f.loop.Step(0.0f);
  return gui_parts::Visits() - before;
}

TEST(Graphic, AddingGraphicsToOneObjectTakesWorkLinearInTheirCount) {
  const uint64_t few = VisitsOfAdding(1000), many = VisitsOfAdding(10000);
  ASSERT_GT(few, 0u);
  EXPECT_LE(many, 12 * few) << few << " then " << many;
}

}  // namespace
}  // namespace engine
