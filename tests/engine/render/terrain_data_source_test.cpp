// Terrain data from its two source forms: JSON heights, and a grey height image with the rest of the
// data as the entry's options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/terrain.h"
#include "engine/render/texture_2d.h"
#include "tests/engine/content/content_test_support.h"

namespace engine {
namespace {

using testing::J;

// Checks terrain data built from JSON or from a grey PNG, through bundle build and load. The
// helpers here encode the PNG: Png lays out the pixel rows and wraps them with Chunk, which uses
// Put32 and Crc32. The fixture adds the manifest around an entry. LoadLand goes on to the loaded
// asset, while BuildError stops at the build and returns its message. The last test changes the
// bundle's bytes between build and load.
uint32_t Crc32(const std::vector<uint8_t>& bytes, size_t from) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = from; i < bytes.size(); ++i) {
    c ^= bytes[i];
    // 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Writes the highest byte first, as PNG does: 0x01020304 becomes 1, 2, 3, 4.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// The length counts the data alone, while the checksum covers the four type letters and the data.
// An empty chunk such as IEND therefore still has a checksum.
void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  Put32(png, uint32_t(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  Put32(png, Crc32(body, 0));
}

// A PNG written by hand (stored deflate blocks, no filter): rows top first, each sample `channels`
// values of `bits` (8 or 16) bits. Independent of the engine's own image code.
std::vector<uint8_t> Png(int w, int h, int bits, int color_type, const std::vector<std::vector<uint32_t>>& rows) {
  std::vector<uint8_t> raw;
  for (const auto& row : rows) {
    // Each PNG row starts with its filter type, and 0 means the samples are stored as they are.
    raw.push_back(0);
    for (uint32_t v : row) {
      if (bits == 16) raw.push_back(uint8_t(v >> 8));
      raw.push_back(uint8_t(v));
    }
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  // A stored block has a 16-bit length, so it holds at most 65535 bytes: 70000 bytes make blocks
  // of 65535 and 4465. The test for at == 0 gives an image without rows its one empty block.
  for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    // The first byte marks the last block. The length follows, low byte first, and then its
    // complement, which a decoder compares with it.
    z.push_back(at + n >= raw.size() ? 1 : 0);
    z.push_back(uint8_t(n));
    z.push_back(uint8_t(n >> 8));
    z.push_back(uint8_t(~n));
    z.push_back(uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
    if (raw.empty()) break;
  }
  // The Adler-32 sum that ends a zlib stream. It is taken over the raw rows, not over the blocks
  // around them.
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Put32(z, (b << 16) | a);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> ihdr;
  Put32(ihdr, uint32_t(w));
  Put32(ihdr, uint32_t(h));
  ihdr.insert(ihdr.end(), {uint8_t(bits), uint8_t(color_type), 0, 0, 0});
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  return png;
}

class TerrainDataSource : public testing::ContentTest {
 protected:
  J Manifest(J assets) { return J{{"bundles", J::array({J{{"name", "t.abd"}, {"assets", std::move(assets)}}})}}; }
  // The terrain data "Land" from the entry, beside the other assets given.
  std::shared_ptr<TerrainData> LoadLand(J entry, J others = J::array()) {
    // The type and name are set here, so a caller passes just the file and its options. The other
    // assets come first in the manifest.
    entry["type"] = "TerrainData";
    entry["name"] = "Land";
    others.push_back(entry);
    auto set = BuildSet(Manifest(others));
    auto bundle = Load(set["t.abd"]);
    // Null stands for a failure in either step, the bundle or the asset.
    return bundle ? bundle->LoadAsset<TerrainData>("Land") : nullptr;
  }
  std::string BuildError(J entry) {
    entry["type"] = "TerrainData";
    std::vector<BuiltBundle> set;
    std::string error;
    // A build that succeeds fails the test here, and the caller then gets whatever text was left
    // in error.
    EXPECT_FALSE(BundleBuilder::Build(Manifest(J::array({entry})), dir.path(), &set, &error));
    return error;
  }
  // Holds the bundle whose bytes a test alters. As a member, it outlives the bundle loaded from it
  // in the test body.
  std::vector<uint8_t> entry_bytes_;
};

TEST_F(TerrainDataSource, AnEightBitImageGivesNormalisedHeightsWithItsBottomRowAtZeroAndTheEntrysOptions) {
  // Top row first in the file: z = 2, then z = 1, then z = 0.
  dir.Write("land.png", Png(3, 3, 8, 0, {{0, 51, 102}, {153, 204, 255}, {0, 0, 255}}));
  dir.Write("splat.png", Texture2D(1, 1).EncodeToPNG());
  auto land = LoadLand(J{{"file", "land.png"},
                         {"size", {30, 10, 20}},
                         {"layers", J::array({J{{"diffuse", {{"$asset", "splat"}, {"type", "Texture2D"}}}, {"tileSize", {5, 6}}}})}},
                         J::array({J{{"file", "splat.png"}, {"type", "Texture2D"}}}));
  ASSERT_TRUE(land);
  EXPECT_EQ(land->heightmapResolution(), 3);
  EXPECT_EQ(land->size(), Vector3(30, 10, 20));
  // Sample values divided by 255: 153 gives 0.6, 204 gives 0.8 and 51 gives 0.2. The file's last
  // row comes first here, as it is z = 0.
  const float want[3][3] = {{0, 0, 1}, {0.6f, 0.8f, 1}, {0, 0.2f, 0.4f}};  // [z][x]
  for (int z = 0; z < 3; ++z)
    for (int x = 0; x < 3; ++x) EXPECT_NEAR(land->GetHeight(x, z), want[z][x], 1e-6f) << x << ", " << z;
  ASSERT_EQ(land->terrainLayers.size(), 1u);
  EXPECT_EQ(land->terrainLayers[0].tileSize, Vector2(5, 6));
  EXPECT_TRUE(land->terrainLayers[0].diffuseTexture);
}

TEST_F(TerrainDataSource, ASixteenBitImageKeepsItsFullRange) {
  dir.Write("hills.png", Png(2, 2, 16, 0, {{0, 65535}, {32768, 13107}}));
  auto land = LoadLand(J{{"file", "hills.png"}});
  ASSERT_TRUE(land);
  // 32768 / 65535 is about 0.500008. Cut down to eight bits it would be 128 / 255, about 0.502,
  // far outside the tolerance.
  EXPECT_NEAR(land->GetHeight(0, 0), 32768.0 / 65535.0, 1e-7);
  EXPECT_NEAR(land->GetHeight(1, 0), 0.2, 1e-7);
  EXPECT_EQ(land->GetHeight(0, 1), 0.0f);
  EXPECT_EQ(land->GetHeight(1, 1), 1.0f);
}

TEST_F(TerrainDataSource, TheJsonFormStaysAsItWas) {
  // Heights run along x and start at z = 0, so the second is (1, 0) and the third is (0, 1).
  // Unlike an image, the list is not turned upside down.
  dir.WriteJson("land.json", J{{"size", {8, 2, 8}}, {"heightmapResolution", 2}, {"heights", {0, 0.25, 0.5, 1}}});
  auto land = LoadLand(J{{"file", "land.json"}});
  ASSERT_TRUE(land);
  EXPECT_EQ(land->GetHeight(1, 0), 0.25f);
  EXPECT_EQ(land->GetHeight(0, 1), 0.5f);
}

TEST_F(TerrainDataSource, AnImageThatIsNotAGreySquareOfAFittingSizeIsRefusedNamingItsFile) {
  struct Case {
    const char* file;
    std::vector<uint8_t> bytes;
    const char* says;
  };
  // Colour type 2 has three values a pixel and type 4 has two, so the rows are longer than the
  // width. Each image breaks one rule, and its message must give the reason as well as the file.
  const std::vector<Case> cases = {
      {"rgb.png", Png(2, 2, 8, 2, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}), "grey (one channel); this one has 3"},
      {"grey_alpha.png", Png(2, 2, 8, 4, {{1, 255, 2, 255}, {3, 255, 4, 255}}), "grey (one channel); this one has 2"},
      {"strip.png", Png(3, 2, 8, 0, {{1, 2, 3}, {4, 5, 6}}), "square; this one is 3 x 2"},
      {"dot.png", Png(1, 1, 8, 0, {{7}}), "2 to 4097 samples a side; this one has 1"},
      // Only its header: the size is refused before any pixel is read.
      {"huge.png", Png(4098, 4098, 8, 0, {}), "2 to 4097 samples a side; this one has 4098"},
      {"text.png", std::vector<uint8_t>{'{', '}'}, "is not a PNG image"},
  };
  for (const Case& c : cases) {
    dir.Write(c.file, c.bytes);
    const std::string error = BuildError(J{{"file", c.file}});
    EXPECT_NE(error.find(c.file), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  // A valid image, so the errors below come from the options. Giving a resolution is refused even
  // though 2 is what the image has.
  dir.Write("ok.png", Png(2, 2, 8, 0, {{0, 0}, {0, 0}}));
  EXPECT_NE(BuildError(J{{"file", "ok.png"}, {"heightmapResolution", 2}}).find("comes from the height image ok.png"),
            std::string::npos);
  EXPECT_NE(BuildError(J{{"file", "ok.png"}, {"size", {1, -1, 1}}}).find("size holds numbers of at least 0"),
            std::string::npos);
}

TEST_F(TerrainDataSource, ASizePastAMillionUnitsIsRefusedAtBuildNamingTheFileAndField) {
  // Puts an excess on each axis in turn, including 1000000.5, which is just past the limit.
  for (const J& size : {J{1e30, 1, 1}, J{1, 1, 1e30}, J{1000000.5, 1, 1}, J{1, 1e7, 1}}) {
    dir.WriteJson("land.json", J{{"size", size}});
    const std::string error = BuildError(J{{"file", "land.json"}});
    EXPECT_NE(error.find("land.json: size holds numbers of at least 0 and at most 1000000"), std::string::npos) << error;
  }
  // The limit itself and zero are both allowed, and data without heights still loads.
  dir.WriteJson("edge.json", J{{"size", {1000000, 0, 1000000}}});
  EXPECT_TRUE(LoadLand(J{{"file", "edge.json"}}));
}

// A bundle built by an older tool, or altered: the size is checked again when the data load.
TEST_F(TerrainDataSource, ASizePastAMillionUnitsIsRefusedAtLoad) {
  // The marker is a valid size, so the build accepts it, and its eight bytes are distinctive
  // enough to find in the bundle.
  const double marker = 123456.5, huge = 1e30;
  dir.WriteJson("land.json", J{{"size", {marker, 1, 2}}});
  entry_bytes_ = BuildSet(Manifest(J::array({J{{"file", "land.json"}, {"type", "TerrainData"}, {"name", "Land"}}})))["t.abd"];
  uint8_t from[8], to[8];
  std::memcpy(from, &marker, 8);
  std::memcpy(to, &huge, 8);
  auto at = std::search(entry_bytes_.begin(), entry_bytes_.end(), from, from + 8);
  ASSERT_NE(at, entry_bytes_.end()) << "the size is stored as a plain double";
  // Overwrites the same number of bytes, so nothing after them moves.
  std::copy(to, to + 8, at);
  auto bundle = AssetBundle::LoadFromMemory(entry_bytes_);
  // The altered bundle still opens. The refusal comes when the asset itself is loaded.
  ASSERT_TRUE(bundle) << logs.All();
  EXPECT_FALSE(bundle->LoadAsset<TerrainData>("Land"));
  EXPECT_TRUE(logs.Contains("size holds numbers of at least 0 and at most 1000000")) << logs.All();
}

}  // namespace
}  // namespace engine
