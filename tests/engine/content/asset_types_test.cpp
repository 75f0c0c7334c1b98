// Round trips of every built-in asset type through the builder and a bundle load.
#include <gtest/gtest.h>

#include "content_test_support.h"
#include "engine/animation/animation_clip.h"
#include "engine/content/asset_bundle_manifest.h"
#include "engine/content/text_asset.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/shader.h"
#include "engine/render/sprite.h"
#include "engine/render/texture_2d.h"

namespace engine {
namespace {

using testing::J;

// Takes assets the whole way from source file through the builder to a loaded object, so a value
// lost when writing or when reading fails the same test.
class AssetTypes : public testing::ContentTest {
 protected:
  // One bundle "b.abd" with the given assets.
  std::shared_ptr<AssetBundle> Bundle(J assets) {
    auto set = BuildSet(J{{"bundles", J::array({J{{"name", "b.abd"}, {"assets", std::move(assets)}}})}});
    // The built set is a local and is gone on return, so the bundle that comes back cannot depend
    // on it.
    return Load(set["b.abd"]);
  }
  // Makes a small image without a stored file. Pixels where x + y is odd are opaque red, the
  // others half-transparent blue, so (1, 0) is red and (0, 0) is blue.
  std::vector<uint8_t> CheckerPng() {
    Texture2D t(4, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) t.SetPixel(x, y, (x + y) % 2 ? Color(1, 0, 0, 1) : Color(0, 0, 1, 0.5f));
    return t.EncodeToPNG();
  }
};

TEST_F(AssetTypes, TextAssetKeepsTextAndBytes) {
  // The length 9 is the 3 bytes of the UTF-8 byte order mark plus the 6 of "hello\n".
  dir.Write("t/readme.txt", std::string("\xEF\xBB\xBFhello\n", 9));
  // The length must be given because the first byte is zero: taken as a plain C string, the
  // literal would be empty.
  dir.Write("t/blob.bin", std::string("\0\1\2\xff", 4));
  auto b = Bundle(J::array({J{{"file", "t/readme.txt"}, {"type", "TextAsset"}},
                            J{{"file", "t/blob.bin"}, {"type", "TextAsset"}, {"name", "Blob"}}}));
  auto text = b->LoadAsset<TextAsset>("readme");
  ASSERT_TRUE(text);
  // The byte order mark is gone from the text.
  EXPECT_EQ(text->text(), "hello\n");
  // A source without a "name" takes its file name, without folder and extension.
  EXPECT_EQ(text->name(), "readme");
  auto blob = b->LoadAsset<TextAsset>("Blob");
  ASSERT_TRUE(blob);
  // The raw bytes come back unchanged, including the zero and 255, which is not valid UTF-8.
  EXPECT_EQ(blob->bytes(), (std::vector<uint8_t>{0, 1, 2, 255}));
}

TEST_F(AssetTypes, TextureKeepsPixelsSettingsAndSprites) {
  dir.Write("img/checker.png", CheckerPng());
  // "left" leaves out pixelsPerUnit and "right" leaves out the pivot, so the two sprites also
  // cover the default values.
  auto b = Bundle(J::array({J{{"file", "img/checker.png"},
                              {"type", "Texture2D"},
                              {"filterMode", "Point"},
                              {"wrapMode", "Clamp"},
                              {"sprites", J::array({J{{"name", "left"}, {"rect", {0, 0, 2, 2}}, {"pivot", {0, 0}}},
                                                    J{{"name", "right"}, {"rect", {2, 0, 2, 2}}, {"pixelsPerUnit", 2}}})}}}));
  auto tex = b->LoadAsset<Texture2D>("checker");
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->width(), 4);
  EXPECT_EQ(tex->height(), 2);
  EXPECT_EQ(tex->filterMode(), FilterMode::Point);
  EXPECT_EQ(tex->wrapMode(), TextureWrapMode::Clamp);
  EXPECT_EQ(Color32(tex->GetPixel(1, 0)), Color32(255, 0, 0, 255));
  // PNG holds 8 bits per channel, so the alpha of 0.5 comes back as 128: 0.5 * 255 is 127.5,
  // rounded up.
  EXPECT_EQ(Color32(tex->GetPixel(0, 0)), Color32(0, 0, 255, 128));

  auto all = b->LoadAssetWithSubAssets("checker", "Sprite");
  // The type filter leaves out the texture itself, and the sprites keep the order of the source
  // list.
  ASSERT_EQ(all.size(), 2u);
  auto right = std::dynamic_pointer_cast<Sprite>(all[1]);
  ASSERT_TRUE(right);
  EXPECT_EQ(right->name(), "right");
  EXPECT_EQ(right->texture(), tex);  // the sub-asset shares the loaded texture
  EXPECT_EQ(right->rect().x, 2);
  EXPECT_EQ(right->pixelsPerUnit(), 2);
  // The missing pivot falls back to the middle of the sprite. It is measured in pixels from the
  // sprite's own corner, so a 2 by 2 rect gives (1, 1), not a position in the texture.
  EXPECT_EQ(right->pivot(), Vector2(1, 1));
  EXPECT_EQ(b->LoadAsset<Sprite>("checker"), all[0]);  // the texture's first sprite
  EXPECT_FALSE(b->LoadAsset<Sprite>("left"));          // sub-assets are reached through their asset
}

TEST_F(AssetTypes, SpriteSourceIsATextureWithOneWholeSprite) {
  dir.Write("icon.png", CheckerPng());
  auto b = Bundle(J::array({J{{"file", "icon.png"}, {"type", "Sprite"}}}));
  auto sprite = b->LoadAsset<Sprite>("icon");
  ASSERT_TRUE(sprite);
  // No rect was given, so the one sprite spans the whole image, 4 pixels wide.
  EXPECT_EQ(sprite->rect().width, 4);
  EXPECT_EQ(sprite->normalizedPivot(), Vector2(0.5f, 0.5f));
  // The same name also yields the texture behind the sprite when that type is asked for.
  EXPECT_TRUE(b->LoadAsset<Texture2D>("icon"));
}

TEST_F(AssetTypes, ShaderAndMaterialKeepEveryProperty) {
  // Declares the name "Effect/Add", which differs from the asset name "EffectAdd" given below, so
  // the test can tell which of the two a lookup goes by.
  dir.WriteJson("fx/add.shader.json",
                J{{"name", "Effect/Add"},
                  {"renderQueue", "Transparent"},
                  {"tags", {{"RenderType", "Transparent"}}},
                  {"properties", J::array({J{{"name", "_Color"}, {"type", "Color"}, {"default", {1, 1, 1}}},
                                           J{{"name", "_Cutoff"}, {"type", "Range"}, {"range", {0, 1}}, {"default", 0.5}},
                                           J{{"name", "_MainTex"}, {"type", "Texture"}, {"default", "white"}}})}});
  dir.Write("fx/stone.png", CheckerPng());
  // "$color" and "$vec4" say which kind four numbers are, as the lists alone look the same. A bare
  // number is read back as a float, so integers stand in their own "ints" group.
  dir.WriteJson("fx/glow.mat.json",
                J{{"shader", "Effect/Add"},
                  {"renderQueue", 3100},
                  {"keywords", {"_GLOW_ON"}},
                  {"tags", {{"RenderObjectType", "GameUnit"}}},
                  {"properties",
                   {{"_Color", {{"$color", {1, 0, 0, 1}}}},
                    {"_Strength", 2.5},
                    {"_Params", {{"$vec4", {1, 2, 3, 4}}}},
                    {"_MainTex", {{"$asset", "stone"}, {"type", "Texture2D"}}}}},
                  {"ints", {{"_Mode", 3}}},
                  {"textureScale", {{"_MainTex", {2, 2}}}},
                  {"textureOffset", {{"_MainTex", {0.5, 0}}}}});
  auto b = Bundle(J::array({J{{"file", "fx/add.shader.json"}, {"type", "Shader"}, {"name", "EffectAdd"}},
                            J{{"file", "fx/stone.png"}, {"type", "Texture2D"}},
                            J{{"file", "fx/glow.mat.json"}, {"type", "Material"}}}));
  auto shader = b->LoadAsset<Shader>("EffectAdd");
  ASSERT_TRUE(shader);
  EXPECT_EQ(shader->name(), "Effect/Add");  // the name it declares, not the asset's
  // Loading the shader is enough to make it findable by its declared name, which is how the
  // material's "shader" entry refers to it.
  EXPECT_EQ(Shader::Find("Effect/Add"), shader);
  EXPECT_EQ(shader->renderQueue(), Shader::kQueueTransparent);
  EXPECT_EQ(shader->GetTag("RenderType"), "Transparent");
  ASSERT_TRUE(shader->FindProperty("_Cutoff"));
  EXPECT_EQ(shader->FindProperty("_Cutoff")->range_max, 1);

  auto mat = b->LoadAsset<Material>("glow");
  ASSERT_TRUE(mat);
  EXPECT_EQ(mat->shader(), shader);
  // The material's own queue wins over the shader's Transparent.
  EXPECT_EQ(mat->renderQueue(), 3100);
  EXPECT_TRUE(mat->IsKeywordEnabled("_GLOW_ON"));
  EXPECT_EQ(mat->GetTag("RenderObjectType", false), "GameUnit");
  // Passing true also searches the shader's tags: the material sets no RenderType, so the answer
  // comes from the shader. The call above passes false and finds the material's own tag.
  EXPECT_EQ(mat->GetTag("RenderType", true), "Transparent");
  EXPECT_EQ(mat->GetColor("_Color"), Color::red);
  EXPECT_EQ(mat->GetFloat("_Strength"), 2.5f);
  EXPECT_EQ(mat->GetFloat("_Cutoff"), 0.5f);  // the shader's default
  EXPECT_EQ(mat->GetVector("_Params"), Vector4(1, 2, 3, 4));
  EXPECT_EQ(mat->GetInt("_Mode"), 3);
  // The "$asset" reference resolves to the very object that a load by name returns, so the texture
  // exists once.
  EXPECT_EQ(mat->GetTexture("_MainTex"), b->LoadAsset<Texture2D>("stone"));
  EXPECT_EQ(mat->GetTextureScale("_MainTex"), Vector2(2, 2));
  EXPECT_EQ(mat->GetTextureOffset("_MainTex"), Vector2(0.5f, 0));
}

// A shader source may list its passes by name; one that lists none accepts any pass, as before.
TEST_F(AssetTypes, ShaderPassesAreTheListedNames) {
  dir.WriteJson("post.shader.json", J{{"name", "Post/Chain"}, {"passes", {"Copy", "Down", "Blur"}}});
  dir.WriteJson("plain.shader.json", J{{"name", "Post/Plain"}});
  auto b = Bundle(J::array({J{{"file", "post.shader.json"}, {"type", "Shader"}},
                            J{{"file", "plain.shader.json"}, {"type", "Shader"}}}));
  auto post = b->LoadAsset<Shader>("post");
  auto plain = b->LoadAsset<Shader>("plain");
  ASSERT_TRUE(post && plain);
  EXPECT_EQ(post->passCount(), 3);
  // A pass index is the position in the list: Copy is 0, Down 1 and Blur 2, which makes 3 the
  // first index refused.
  EXPECT_EQ(post->FindPass("Blur"), 2);
  EXPECT_TRUE(post->HasPass(2));
  EXPECT_FALSE(post->HasPass(3));
  EXPECT_EQ(plain->passCount(), 1);
  // Without a list the count reads 1, yet even the highest possible index is accepted. The count
  // is therefore no bound for such a shader.
  EXPECT_TRUE(plain->HasPass(Shader::kMaxPasses - 1));

  // An empty list, a list with an entry that is no string, and a bare string where a list is
  // needed.
  const struct {
    J passes;
    const char* error;
  } bad[] = {
      {J::array(), "passes must list 1 to 64 pass names"},
      {J::array({"Copy", 2}), "passes"},
      {"Copy", "passes"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.passes.dump());
    dir.WriteJson("bad.shader.json", J{{"name", "Post/Bad"}, {"passes", c.passes}});
    std::vector<BuiltBundle> set;
    std::string error;
    EXPECT_FALSE(BundleBuilder::Build(
        J{{"bundles", J::array({J{{"name", "bad.abd"}, {"assets", J::array({J{{"file", "bad.shader.json"}, {"type", "Shader"}}})}}})}},
        dir.path(), &set, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST_F(AssetTypes, MaterialOfAnUnknownShaderKeepsTheShaderName) {
  dir.WriteJson("m.json", J{{"shader", "Not/Loaded"}});
  // The test keeps the material and not the bundle's handle, so the material has to stay usable
  // without it.
  auto mat = Bundle(J::array({J{{"file", "m.json"}, {"type", "Material"}}}))->LoadAsset<Material>("m");
  ASSERT_TRUE(mat);
  ASSERT_TRUE(mat->shader());
  EXPECT_EQ(mat->shader()->name(), "Not/Loaded");
  EXPECT_FALSE(Shader::Find("Not/Loaded"));
  EXPECT_TRUE(logs.Contains("shader \"Not/Loaded\" is not loaded"));
}

TEST_F(AssetTypes, MeshKeepsVertexDataAndSubmeshes) {
  // The colors mix three and four numbers to cover the optional alpha. Each inner list of
  // "submeshes" holds the triangle indexes of one submesh.
  dir.WriteJson("quad.mesh.json", J{{"vertices", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}},
                                    {"normals", {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}}},
                                    {"uv", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
                                    {"colors", {{1, 0, 0}, {0, 1, 0, 0.5}, {0, 0, 1}, {1, 1, 1}}},
                                    {"submeshes", {{0, 1, 2}, {0, 2, 3}}}});
  auto mesh = Bundle(J::array({J{{"file", "quad.mesh.json"}, {"type", "Mesh"}}}))->LoadAsset<Mesh>("quad");
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->vertexCount(), 4);
  EXPECT_EQ(mesh->vertices()[2], Vector3(1, 1, 0));
  EXPECT_EQ(mesh->normals()[0], Vector3(0, 0, -1));
  EXPECT_EQ(mesh->uv()[1], Vector2(0, 1));
  EXPECT_EQ(mesh->colors()[1], Color(0, 1, 0, 0.5f));
  // A color given as three numbers gets an alpha of 1.
  EXPECT_EQ(mesh->colors()[0].a, 1.0f);
  ASSERT_EQ(mesh->subMeshCount(), 2);
  EXPECT_EQ(mesh->GetTriangles(1), (std::vector<int>{0, 2, 3}));
  // The whole-mesh list joins both submeshes: 3 + 3 indexes.
  EXPECT_EQ(mesh->triangles().size(), 6u);
  // The source gives no bounds, so they come from the vertices: x and y run from 0 to 1, which
  // puts the center at 0.5.
  EXPECT_EQ(mesh->bounds().center, Vector3(0.5f, 0.5f, 0));
}

TEST_F(AssetTypes, AnimationClipKeepsCurvesAndEvents) {
  dir.Write("ui.png", CheckerPng());
  // The keys run from value 0 at time 0 to value 2 at time 1 with slopes of 2 throughout, which
  // makes the curve a straight line. The events are listed out of time order on purpose of the
  // sorting check below.
  dir.WriteJson("walk.anim.json",
                J{{"frameRate", 30},
                  {"wrapMode", "Loop"},
                  {"curves", J::array({J{{"path", "Body/Arm"},
                                         {"type", "Transform"},
                                         {"property", "localPosition.x"},
                                         {"curve", {{"keys", {{0, 0, 2, 2}, {1, 2, 2, 2}}}}}}})},
                  {"events", J::array({J{{"time", 0.75}, {"function", "OnStep"}, {"int", 2}},
                                       J{{"time", 0.25}, {"function", "OnLift"}, {"string", "left"},
                                         {"object", {{"$asset", "ui"}, {"type", "Texture2D"}}}}})}});
  auto b = Bundle(J::array({J{{"file", "walk.anim.json"}, {"type", "AnimationClip"}},
                            J{{"file", "ui.png"}, {"type", "Texture2D"}}}));
  auto clip = b->LoadAsset<AnimationClip>("walk");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->frameRate(), 30);
  EXPECT_TRUE(clip->isLooping());
  // The length is the time of the last key, as the source states none.
  EXPECT_EQ(clip->length(), 1);
  const AnimationCurve* c = clip->GetCurve("Body/Arm", "Transform", "localPosition.x");
  ASSERT_TRUE(c);
  // Halfway along a line from 0 to 2 the value is 1.
  EXPECT_FLOAT_EQ(c->Evaluate(0.5f), 1.0f);
  ASSERT_EQ(clip->events().size(), 2u);
  EXPECT_EQ(clip->events()[0].functionName, "OnLift");  // sorted by time
  EXPECT_EQ(clip->events()[0].stringParameter, "left");
  // An event's object parameter resolves to the loaded texture, just as a material's texture
  // reference does.
  EXPECT_EQ(clip->events()[0].objectReferenceParameter, b->LoadAsset<Texture2D>("ui"));
  EXPECT_EQ(clip->events()[1].intParameter, 2);
}

TEST_F(AssetTypes, AnAnimationClipEventParameterOfTheWrongKindStopsTheBuild) {
  struct Case {
    J event;
    const char* error;
  };
  // Each case replaces one parameter of the second event, hence the index 1 in the messages. 3e9
  // is a whole number but lies above 2147483647, the largest 32-bit integer.
  const Case cases[] = {
      {J{{"int", "seven"}}, "events[1].int must be a whole number within the 32-bit integers, not \"seven\""},
      {J{{"int", 1.5}}, "events[1].int must be a whole number within the 32-bit integers, not 1.5"},
      {J{{"int", 3e9}}, "events[1].int must be a whole number within the 32-bit integers"},
      {J{{"string", 5}}, "events[1].string must be a text, not 5"},
      {J{{"float", "x"}}, "events[1].float must be a number, not \"x\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event.dump());
    J bad = J{{"time", 0.5}, {"function", "OnHit"}};
    // Merges the bad parameter into an otherwise valid event, so nothing else can stop the build.
    bad.update(c.event);
    dir.WriteJson("hit.anim.json", J{{"events", J::array({J{{"time", 0}, {"function", "OnStart"}}, bad})}});
    std::vector<BuiltBundle> out;
    std::string error;
    EXPECT_FALSE(BundleBuilder::Build(
        J{{"bundles", J::array({J{{"name", "b.abd"}, {"assets", J::array({J{{"file", "hit.anim.json"}, {"type", "AnimationClip"}}})}}})}},
        dir.path(), &out, &error, BuildOptions{.strict = true}));
    // The message has to name the source file as well as the field, since a set can hold many
    // clips.
    EXPECT_NE(error.find("hit.anim.json"), std::string::npos) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // A whole number written with a point is an integer.
  dir.WriteJson("hit.anim.json", J{{"events", J::array({J{{"time", 0}, {"function", "OnStart"}, {"int", 7.0}}})}});
  auto b = Bundle(J::array({J{{"file", "hit.anim.json"}, {"type", "AnimationClip"}}}));
  auto clip = b->LoadAsset<AnimationClip>("hit");
  ASSERT_TRUE(clip);
  ASSERT_EQ(clip->events().size(), 1u);
  // 7.0 is accepted where 1.5 was refused: the value decides, not the way the number is written.
  EXPECT_EQ(clip->events()[0].intParameter, 7);
}

TEST_F(AssetTypes, ManifestAnswersAllAndDirectDependencies) {
  dir.Write("x.txt", "x");
  J asset = J::array({J{{"file", "x.txt"}, {"type", "TextAsset"}}});
  // The bundles form a cycle: a needs b and c, b needs d, and c needs a again. The walk over all
  // dependencies must still end.
  auto set = BuildSet(J{{"manifestBundle", "Android"},
                        {"bundles", J::array({J{{"name", "a.abd"}, {"dependencies", {"b.abd", "c.abd"}}, {"assets", asset}},
                                              J{{"name", "b.abd"}, {"dependencies", {"d.abd"}}, {"assets", asset}},
                                              J{{"name", "c.abd"}, {"dependencies", {"a.abd"}}, {"assets", asset}},
                                              J{{"name", "d.abd"}, {"assets", asset}}})}});
  auto mb = Load(set["Android"]);
  auto manifest = mb->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
  ASSERT_TRUE(manifest);
  // The manifest must outlive its bundle, so false is passed here; true would destroy it before
  // the queries below.
  mb->Unload(false);
  // The manifest bundle "Android" is not listed among the bundles it describes.
  EXPECT_EQ(manifest->GetAllAssetBundles(), (std::vector<std::string>{"a.abd", "b.abd", "c.abd", "d.abd"}));
  EXPECT_EQ(manifest->GetDirectDependencies("a.abd"), (std::vector<std::string>{"b.abd", "c.abd"}));
  // b and c are direct and d comes in through b. c leads back to a, but a bundle is not listed as
  // its own dependency.
  EXPECT_EQ(manifest->GetAllDependencies("a.abd"), (std::vector<std::string>{"b.abd", "c.abd", "d.abd"}));
  // From c the walk reaches a, then b through a, then d through b.
  EXPECT_EQ(manifest->GetAllDependencies("c.abd"), (std::vector<std::string>{"a.abd", "b.abd", "d.abd"}));
  // An unknown name gives an empty list instead of an error.
  EXPECT_TRUE(manifest->GetAllDependencies("nope.abd").empty());
}

// A data asset type of another subsystem, registered from outside this folder.
struct TestEmojiData : Object {
  int line_count = 0;
  std::vector<std::string> ids;
};

TEST_F(AssetTypes, ATypeRegisteredFromOutsideBuildsAndLoads) {
  // Ties the type name used in manifests to a loader and a builder function. The builder runs
  // first and turns the source into a payload; the loader later turns that payload back into an
  // object.
  AssetTypeRegistry::Register<TestEmojiData>(
      "TestEmojiData",
      [](AssetLoadContext& ctx) -> std::shared_ptr<Object> {
        SerializedValue v;
        // Undoes the encoding done by the builder function below. Returning null reports that the
        // asset could not be loaded.
        if (!ctx.DecodeValue(&v)) return nullptr;
        auto d = std::make_shared<TestEmojiData>();
        d->line_count = int(v.Find("line_count")->AsInt());
        for (const auto& e : v.Find("emoji_list")->AsList()) d->ids.push_back(e.Find("id")->AsString());
        return d;
      },
      [](AssetBuildContext& ctx) {
        // This JSON type keeps keys in the order of the source file instead of sorting them.
        nlohmann::ordered_json j;
        SerializedValue v;
        // Either step may fail, on reading the file or on converting its values, and false then
        // reports the failure to the builder.
        if (!ctx.ReadSourceJson(&j) || !ctx.ValueFromJson(j, &v)) return false;
        // The payload must be in the encoding that DecodeValue reads, so the two functions have to
        // change together.
        ctx.payload = v.Encode();
        return true;
      });
  dir.WriteJson("Emoji/EmojiInfo.json", J{{"line_count", 8}, {"emoji_list", J::array({J{{"id", "smile"}}, J{{"id", "cry"}}})}});
  auto b = Bundle(J::array({J{{"file", "Emoji/EmojiInfo.json"}, {"type", "TestEmojiData"}}}));
  // A load by type name returns the base Object, so the cast checks that the registered loader
  // made the right class.
  auto data = std::dynamic_pointer_cast<TestEmojiData>(b->LoadAsset("EmojiInfo", "TestEmojiData"));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->line_count, 8);
  EXPECT_EQ(data->ids, (std::vector<std::string>{"smile", "cry"}));
  // The C++ type finds the asset as well, through the type given to Register, and returns the
  // object already loaded.
  EXPECT_EQ(b->LoadAsset<TestEmojiData>("EmojiInfo"), data);
}

}  // namespace
}  // namespace engine
