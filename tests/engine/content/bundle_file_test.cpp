/*
 * Exercises the bundle container from bytes to payloads. Input comes either from BundleFileWriter
 * or, laid out by hand, from ByteWriter; it is wrapped in a BundleSource, opened as a BundleFile,
 * and checked through the parsed index and ReadBlock. SmallBundle gives well-formed bytes, while
 * RawBundle puts a matching header in front of any index bytes, valid or not. Payload offsets
 * count from the bundle's first byte, header included, so the first payload byte is at 48. A
 * failing call returns a false value and leaves a text in `error`, which the tests match by
 * substring.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "engine/content/bundle_format.h"
#include "engine/content/byte_io.h"

namespace engine {
namespace {

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Assets are added out of sorted order, and "alpha" and "Alpha" share a lower-case name but differ
// in type, so the writer accepts both. After sorting, position 0 is Alpha (Material), 1 is alpha
// (TextAsset) with its sub-asset, and 2 is Zeta; tests below rely on these positions.
std::vector<uint8_t> SmallBundle() {
  BundleFileWriter w("ui.common.abd");
  w.AddDependency("shader.abd");
  w.AddAsset("Zeta", "TextAsset", Bytes("zzz"));
  w.AddAsset("alpha", "TextAsset", Bytes("aaa"), {{"part", "Sprite", Bytes("pp")}});
  w.AddAsset("Alpha", "Material", Bytes("mat"));
  std::vector<uint8_t> out;
  std::string error;
  // ASSERT_TRUE would not compile here, because it returns void from the enclosing function.
  EXPECT_TRUE(w.Finish(&out, &error)) << error;
  return out;
}

// Overwrites eight bytes in place, lowest byte first: 10 becomes 0a and seven zero bytes. The
// vector must already reach at + 8, since nothing is checked or grown.
void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A bundle whose index is given raw, behind `data` payload bytes.
std::vector<uint8_t> RawBundle(const std::vector<uint8_t>& data, const std::vector<uint8_t>& index,
                               uint32_t flags = 0) {
  // The fields land at fixed offsets: version at 4, header size at 6, flags at 8, total size at
  // 16, index offset at 24 and index size at 32, with 48 bytes in sum. The malformed cases patch
  // these same offsets in a finished bundle, so a layout change must be made in both places.
  ByteWriter w;
  w.Bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(kBundleMagic), 4));
  w.U16(kBundleFormatVersion);
  w.U16(kBundleHeaderSize);
  w.U32(flags);
  w.U32(0);
  // The sizes are taken from the vectors so that the header agrees with the bytes and parsing gets
  // as far as the index. With 3 data bytes and a 20-byte index the total is 71 and the index
  // starts at 51.
  w.U64(kBundleHeaderSize + data.size() + index.size());
  w.U64(kBundleHeaderSize + data.size());
  w.U64(index.size());
  w.U64(0);
  w.Bytes(data);
  w.Bytes(index);
  return w.Take();
}

// Describes a bundle "b" with no dependencies and one TextAsset "a". The numbers are written
// unchecked, and a nonzero `subs` announces sub-assets that do not follow. Behind RawBundle's
// header, offset 48 is the first byte of `data`.
std::vector<uint8_t> OneAssetIndex(uint64_t offset, uint64_t size, uint64_t subs = 0) {
  ByteWriter ix;
  ix.Str("b");
  ix.VarUint(0);
  ix.VarUint(1);
  ix.Str("a");
  ix.Str("TextAsset");
  ix.VarUint(offset);
  ix.VarUint(size);
  ix.VarUint(subs);
  ix.VarUint(0);
  return ix.Take();
}

TEST(BundleFile, RoundTripsIndexAndPayloads) {
  std::string error;
  auto f = BundleFile::Open(BundleSource::FromMemory(SmallBundle()), &error);
  ASSERT_TRUE(f) << error;
  const BundleIndex& ix = f->index();
  EXPECT_EQ(ix.bundle_name, "ui.common.abd");
  EXPECT_EQ(ix.dependencies, std::vector<std::string>{"shader.abd"});
  ASSERT_EQ(ix.assets.size(), 3u);
  // Sorted by lower-case name, then type.
  EXPECT_EQ(ix.assets[0].type, "Material");
  EXPECT_EQ(ix.assets[1].name, "alpha");
  EXPECT_EQ(ix.assets[2].name, "Zeta");
  // The lookup ignores case and gives positions in `assets`, so one name can match several entries
  // of different types.
  EXPECT_EQ(f->FindAssets("ALPHA").size(), 2u);
  EXPECT_TRUE(f->FindAssets("beta").empty());

  std::vector<uint8_t> payload;
  ASSERT_TRUE(f->ReadBlock(ix.assets[1].offset, ix.assets[1].size, &payload, &error));
  EXPECT_EQ(payload, Bytes("aaa"));
  ASSERT_EQ(ix.assets[1].sub_assets.size(), 1u);
  ASSERT_TRUE(f->ReadBlock(ix.assets[1].sub_assets[0].offset, ix.assets[1].sub_assets[0].size, &payload, &error));
  EXPECT_EQ(payload, Bytes("pp"));
  uint32_t crc = 0;
  ASSERT_TRUE(f->ComputeCrc(&crc, &error));
  EXPECT_EQ(crc, f->header().crc);
}

// Many entries in every form the index can hold: short and long names (one- and two-byte lengths),
// small and large sizes and offsets, assets with and without sub-assets, and the last entries close to
// the index's end.
TEST(BundleFile, LargeIndexGivesBackEveryEntryWhateverItsForm) {
  constexpr int kAssets = 300;
  auto name_of = [](int i) {
    std::string n = "asset_" + std::to_string(1000 + i);
    // For i = 3 the name has 10 + 123 = 133 characters, above the 127 that one length byte can
    // express.
    if (i % 7 == 3) n += std::string(size_t(120 + i % 200), char('a' + i % 26));  // past a one-byte length
    return n;
  };
  // Multiples of 5 get 300 bytes or more, the rest 0, 1 or 2, so empty payloads occur too (i = 3).
  // The fill value wraps at 256.
  auto payload_of = [](int i) { return std::vector<uint8_t>(size_t(i % 5 == 0 ? 300 + i : i % 3), uint8_t(i)); };
  BundleFileWriter w("many.abd");
  for (int i = 0; i < kAssets; ++i) {
    std::vector<BundleFileWriter::SubAsset> subs;
    // Asset i gets i % 4 sub-assets of 1 to 3 bytes. When i is a multiple of 11 their names grow
    // to 155 characters, which needs a two-byte length inside the nested entry as well.
    for (int s = 0; s < i % 4; ++s)
      subs.push_back({"part" + std::to_string(s) + (i % 11 == 0 ? std::string(150, 'p') : ""), "Sprite",
                      std::vector<uint8_t>(size_t(s + 1), uint8_t(s))});
    w.AddAsset(name_of(i), i % 2 ? "TextAsset" : "Material", payload_of(i), std::move(subs));
  }
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(w.Finish(&bytes, &error)) << error;
  auto f = BundleFile::Open(BundleSource::FromMemory(bytes), &error);
  ASSERT_TRUE(f) << error;
  ASSERT_EQ(f->index().assets.size(), size_t(kAssets));
  std::vector<uint8_t> payload;
  for (int i = 0; i < kAssets; ++i) {
    // The number in each name is unique, so exactly one match is expected, and looking up by name
    // keeps the loop independent of the sorted order.
    auto found = f->FindAssets(name_of(i));
    ASSERT_EQ(found.size(), 1u) << i;
    const BundleAssetEntry& a = f->index().assets[found[0]];
    EXPECT_EQ(a.name, name_of(i));
    EXPECT_EQ(a.type, i % 2 ? "TextAsset" : "Material");
    ASSERT_TRUE(f->ReadBlock(a.offset, a.size, &payload, &error)) << error;
    EXPECT_EQ(payload, payload_of(i)) << i;
    ASSERT_EQ(a.sub_assets.size(), size_t(i % 4)) << i;
    for (size_t s = 0; s < a.sub_assets.size(); ++s) {
      // Five characters cover "part" and the one-digit s; the long tail of some names is not
      // compared.
      EXPECT_EQ(a.sub_assets[s].name.substr(0, 5), "part" + std::to_string(s));
      EXPECT_EQ(a.sub_assets[s].type, "Sprite");
      ASSERT_TRUE(f->ReadBlock(a.sub_assets[s].offset, a.sub_assets[s].size, &payload, &error)) << error;
      EXPECT_EQ(payload, std::vector<uint8_t>(s + 1, uint8_t(s)));
    }
  }

  // The parsed index owns the bytes its names point into, and they move with it.
  BundleHeader header;
  ASSERT_TRUE(ParseBundleHeader(bytes, bytes.size(), &header, &error)) << error;
  BundleIndex parsed;
  // Passing everything from index_offset to the end works because the index is the last section of
  // the bundle.
  ASSERT_TRUE(ParseBundleIndex(std::vector<uint8_t>(bytes.begin() + ptrdiff_t(header.index_offset), bytes.end()), header,
                               &parsed, &error))
      << error;
  BundleIndex moved = std::move(parsed);
  ASSERT_EQ(moved.assets.size(), size_t(kAssets));
  EXPECT_EQ(moved.assets.back().name, f->index().assets.back().name);
  // Entry 3 has 3 % 4 = 3 sub-assets, so position 2 is its last. It is the same asset in both
  // indexes, since both parse the same bytes.
  EXPECT_EQ(moved.assets[3].sub_assets[2].name, f->index().assets[3].sub_assets[2].name);
}

// Whole byte vectors are compared, so the placement of the payloads, and not just the sorted
// index, has to be independent of the order of the AddAsset calls.
TEST(BundleFile, SameContentGivesSameBytesWhateverTheOrderOfAssets) {
  auto build = [](bool reversed) {
    BundleFileWriter w("b");
    std::vector<std::pair<std::string, std::string>> items = {{"one", "1"}, {"two", "2"}, {"three", "3"}};
    if (reversed) std::reverse(items.begin(), items.end());
    for (auto& [n, p] : items) w.AddAsset(n, "TextAsset", Bytes(p));
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(w.Finish(&out, &error));
    return out;
  };
  EXPECT_EQ(build(false), build(true));
}

TEST(BundleFile, WriterRefusesContentThatCannotFormABundle) {
  std::vector<uint8_t> out;
  std::string error;
  // Names are compared without case, so Icon and icon of one type collide. SmallBundle shows that
  // the same name under two types is accepted.
  BundleFileWriter dup("b");
  dup.AddAsset("Icon", "Texture2D", {});
  dup.AddAsset("icon", "Texture2D", {});
  EXPECT_FALSE(dup.Finish(&out, &error));
  EXPECT_NE(error.find("appears twice"), std::string::npos) << error;

  // Adding both kinds goes through without a result to check; the refusal shows up at Finish.
  BundleFileWriter mixed("b");
  mixed.AddAsset("Icon", "Texture2D", {});
  mixed.AddScene("Scenes/Level1", {});
  EXPECT_FALSE(mixed.Finish(&out, &error));
  EXPECT_NE(error.find("mixes assets and scenes"), std::string::npos) << error;
}

TEST(BundleFile, OpensAtAnOffsetInsideALargerFile) {
  auto bundle = SmallBundle();
  auto path = std::filesystem::temp_directory_path() / "bundle_file_offset_test.bin";
  {
    // The enclosing scope closes the stream, which flushes the bytes before the file is opened for
    // reading.
    std::ofstream out(path, std::ios::binary);
    std::string prefix(32, 'P');
    out.write(prefix.data(), prefix.size());
    out.write(reinterpret_cast<const char*>(bundle.data()), std::streamsize(bundle.size()));
    std::string tail(100, 'T');  // a pack file goes on after the bundle
    out.write(tail.data(), tail.size());
  }
  std::string error;
  // The base of 32 skips the prefix. Entry offsets stay relative to the bundle, so offset 48 is
  // read from file position 80.
  auto src = BundleSource::FromFile(path.string(), 32, &error);
  ASSERT_TRUE(src) << error;
  auto f = BundleFile::Open(std::move(src), &error);
  ASSERT_TRUE(f) << error;
  std::vector<uint8_t> payload;
  ASSERT_TRUE(f->ReadBlock(f->index().assets[2].offset, f->index().assets[2].size, &payload, &error));
  EXPECT_EQ(payload, Bytes("zzz"));

  // Opening the file at 0 is no error in itself; the header check fails because the first bytes
  // there are the 'P' prefix.
  EXPECT_FALSE(BundleFile::Open(BundleSource::FromFile(path.string(), 0, &error), &error));
  EXPECT_NE(error.find("bad magic"), std::string::npos) << error;
  EXPECT_FALSE(BundleSource::FromFile(path.string(), 1 << 20, &error));
  EXPECT_NE(error.find("past the end"), std::string::npos) << error;
  EXPECT_FALSE(BundleSource::FromFile((path.string() + ".missing"), 0, &error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  std::filesystem::remove(path);
}

// An index of n assets "a000", "a001", ... (each one byte at offset 48) in which entry `damaged` is
// written by `damage` instead: long enough that the damaged entry is not near the index's end.
std::vector<uint8_t> LongIndex(int n, int damaged, const std::function<void(ByteWriter&)>& damage) {
  ByteWriter ix;
  ix.Str("b");
  ix.VarUint(0);
  ix.VarUint(uint64_t(n));
  for (int i = 0; i < n; ++i) {
    // The damaged entry still counts towards n, so `damage` must write a complete entry unless
    // breaking off is the point of the case.
    if (i == damaged) {
      damage(ix);
      continue;
    }
    char name[8];
    // Three padded digits keep the names in ascending order, which the parser demands, for i up to
    // 999. Four characters and the terminator fit the buffer.
    std::snprintf(name, sizeof name, "a%03d", i);
    ix.Str(name);
    ix.Str("TextAsset");
    ix.VarUint(48);
    ix.VarUint(1);
    ix.VarUint(0);
  }
  ix.VarUint(0);
  return ix.Take();
}

struct MalformedCase {
  const char* what;
  std::vector<uint8_t> bytes;
  const char* expected;  // part of the error text
};

TEST(BundleFile, MalformedBundlesFailWithAClearError) {
  const auto good = SmallBundle();
  // Each edit works on its own copy of the good bundle, so cases cannot influence one another.
  auto with = [&](auto edit) {
    auto b = good;
    edit(b);
    return b;
  };
  // Adding this to a nonzero offset wraps around: 49 + big comes out as 48, which a plain
  // comparison of the end against the data's limit would let through.
  const uint64_t big = std::numeric_limits<uint64_t>::max();
  // Three data bytes occupy 48 to 50, so a payload may end at 51 at most. OneAssetIndex(48, 4)
  // would end at 52, one byte too far, and offset 0 points into the header.
  std::vector<MalformedCase> cases = {
      {"empty", {}, "truncated bundle"},
      {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 20), "truncated bundle"},
      {"bad magic", with([](auto& b) { b[0] = 'X'; }), "bad magic"},
      {"future version", with([](auto& b) { b[4] = 9; }), "unsupported bundle version 9"},
      {"bad header size", with([](auto& b) { b[6] = 40; }), "bad header size"},
      {"body cut short", std::vector<uint8_t>(good.begin(), good.end() - 5), "truncated bundle"},
      {"total size below header", with([](auto& b) { Put64(b, 16, 10); }), "bad total size"},
      {"index past the end", with([&](auto& b) { Put64(b, 24, good.size() + 1); }), "index lies outside"},
      {"index size overflows", with([&](auto& b) { Put64(b, 32, big); }), "index lies outside"},
      {"index offset inside header", with([&](auto& b) { Put64(b, 24, 8); }), "index lies outside"},
      {"payload past the data", RawBundle({1, 2, 3}, OneAssetIndex(48, 4)), "lies outside the bundle's data"},
      {"payload offset in header", RawBundle({1, 2, 3}, OneAssetIndex(0, 1)), "lies outside the bundle's data"},
      {"payload size overflows", RawBundle({1, 2, 3}, OneAssetIndex(49, big)), "lies outside the bundle's data"},
      {"huge sub-asset count", RawBundle({1, 2, 3}, OneAssetIndex(48, 3, 1u << 30)), "sub-asset count"},
      {"index cut inside an entry",
       RawBundle({1}, [] {
         // The last three bytes are the size, the sub-asset count and the closing zero, one byte
         // each, so the entry breaks off right after its offset.
         auto ix = OneAssetIndex(48, 1);
         ix.resize(ix.size() - 3);
         return ix;
       }()),
       "bad index"},
      {"stray bytes after the index",
       RawBundle({1}, [] {
         // RawBundle counts the extra byte in the index size, so the header is consistent and the
         // index parser has to notice the leftover itself.
         auto ix = OneAssetIndex(48, 1);
         ix.push_back(0);
         return ix;
       }()),
       "stray bytes"},
      {"scene flag without scenes", RawBundle({1}, OneAssetIndex(48, 1), kBundleFlagScenes), "scene flag"},
      {"assets out of order",
       RawBundle({1},
                 [] {
                   ByteWriter ix;
                   ix.Str("b");
                   ix.VarUint(0);
                   ix.VarUint(2);
                   for (const char* n : {"b", "a"}) {
                     ix.Str(n);
                     ix.Str("TextAsset");
                     ix.VarUint(48);
                     ix.VarUint(1);
                     ix.VarUint(0);
                   }
                   ix.VarUint(0);
                   return ix.Take();
                 }()),
       "out of order"},
      {"overlong offset inside a long index", RawBundle({1}, LongIndex(100, 40, [](ByteWriter& ix) {
         ix.Str("a040");
         ix.Str("TextAsset");
         // A 64-bit value fits in ten groups of seven bits. Eleven bytes of 0xff all carry the
         // continuation bit, so the number does not end in time. It stands where the asset's
         // offset belongs, hence the field named in the error.
         for (int i = 0; i < 11; ++i) ix.U8(0xff);
       })),
       "overlong asset offset"},
      {"name longer than a long index", RawBundle({1}, LongIndex(100, 40, [](ByteWriter& ix) { ix.VarUint(1u << 20); })),
       "asset name length 1048576 exceeds the remaining"},
      {"payload outside, inside a long index", RawBundle({1}, LongIndex(100, 40, [](ByteWriter& ix) {
         ix.Str("a040");
         ix.Str("TextAsset");
         ix.VarUint(48);
         // The single data byte ends at 49, and 48 + 2 = 50 passes it by one.
         ix.VarUint(2);
         ix.VarUint(0);
       })),
       "asset \"a040\" lies outside the bundle's data"},
      {"sub-asset outside, inside a long index", RawBundle({1}, LongIndex(100, 40, [](ByteWriter& ix) {
         ix.Str("a040");
         ix.Str("TextAsset");
         ix.VarUint(48);
         ix.VarUint(1);
         ix.VarUint(1);
         ix.Str("part");
         ix.Str("Sprite");
         // Offset 47 is the last header byte. The asset's own range is valid, so the error must
         // come from the sub-asset, and it names both as "a040:part".
         ix.VarUint(47);
         ix.VarUint(1);
       })),
       "sub-asset \"a040:part\" lies outside"},
      {"repeated asset inside a long index", RawBundle({1}, LongIndex(100, 40, [](ByteWriter& ix) {
         // In lower case this equals the preceding "a039" of the same type. The order has to be
         // strictly ascending, so an equal neighbour fails just as a smaller one does.
         ix.Str("A039");
         ix.Str("TextAsset");
         ix.VarUint(48);
         ix.VarUint(1);
         ix.VarUint(0);
       })),
       "out of order or repeated at \"A039\""},
      {"overlong varint",
       RawBundle({1},
                 [] {
                   ByteWriter ix;
                   ix.Str("b");
                   // The field after the bundle name is the dependency count, so reading fails
                   // before any asset entry is reached.
                   for (int i = 0; i < 11; ++i) ix.U8(0xff);
                   return ix.Take();
                 }()),
       "overlong"},
  };
  for (const auto& c : cases) {
    // A fresh string per case keeps one case's text from satisfying the next. The checks below do
    // not stop the loop, so a failing case does not hide later ones.
    std::string error;
    auto f = BundleFile::Open(BundleSource::FromMemory(c.bytes), &error);
    EXPECT_FALSE(f) << c.what;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
}  // namespace engine
