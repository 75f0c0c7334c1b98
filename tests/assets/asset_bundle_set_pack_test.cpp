/*
 * Packs a folder of loose bundles into .ast pack files plus one scrambled index, then reads the
 * index back and compares the result with the loose files. A test writes a loose set, loads it
 * into a source catalogue and calls Pack with a seeded PackRandom, then lists the output folder,
 * because the file names are not known beforehand. The index text found there goes to ReadPack for
 * the catalogue's view, or to PackTable for the raw table. The last test builds index blocks by
 * hand, breaks them in one way at a time and expects ReadPack to throw.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "assets/asset_bundle_set.h"
#include "assets/catalogue_io.h"
#include "assets/encrypt_util.h"
#include "assets/pack_random.h"
#include "tests/assets/assets_test_util.h"

using AssetBundles::AssetBundleSet;
using AssetBundles::CatalogueReader;
using AssetBundles::CatalogueWriter;
using AssetBundles::EncryptUtil;
using AssetBundles::PackRandom;
using namespace assets_test;

namespace {

// Numbers start at 100 so that the names have equal length and sort in the order they were made.
// Contents grow by 13 bytes per bundle, so both lengths and MD5s differ. Only the first in_state
// bundles are marked as present: Bundles(12, 9) marks b100 to b108 and leaves b109 to b111 out.
std::vector<LooseBundle> Bundles(int count, int in_state) {
  std::vector<LooseBundle> out;
  for (int i = 0; i < count; ++i)
    out.push_back({"b" + std::to_string(100 + i) + ".abd", "bundle bytes " + std::to_string(i) + std::string(i * 13, 'z'),
                   i < in_state, i});
  return out;
}

struct Packed {
  std::vector<std::string> pack_files;  // file names found
  std::string index_name;
  std::string index;
};

// Tells the two kinds of output apart by name alone. Directory order is unspecified, so pack_files
// is good for counting but not for matching against the order of the pack table.
Packed ListPacked(const fs::path& dir) {
  Packed p;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    // An index name is 32 characters plus ".txt", 36 in total. If no file matches, index_name
    // stays empty.
    if (name.size() == 36 && name.ends_with(".txt")) {
      p.index_name = name;
      p.index = ReadAll(entry.path());
    } else if (name.ends_with(".ast")) {
      p.pack_files.push_back(name);
    }
  }
  return p;
}

// The pack table of an index: pack name -> MD5s in order.
std::vector<std::pair<std::string, std::vector<std::string>>> PackTable(const std::string& index) {
  std::string block = EncryptUtil::Decrypt(index);
  CatalogueReader r(block);
  // Steps over the version, set and state blocks, each stored as a length followed by that many
  // bytes. The pack table after them has no length of its own.
  for (int i = 0; i < 3; ++i) {
    std::int32_t n;
    std::string_view skip;
    r.ReadInt(&n);
    r.ReadBytes(static_cast<std::size_t>(n), &skip);
  }
  std::int32_t packs = 0;
  r.ReadInt(&packs);
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  for (int i = 0; i < packs; ++i) {
    std::string_view name, md5;
    std::int32_t items = 0, offset = 0;
    r.ReadText(&name);
    r.ReadInt(&items);
    out.push_back({std::string(name), {}});
    for (int k = 0; k < items; ++k) {
      r.ReadText(&md5);
      r.ReadInt(&offset);
      out.back().second.emplace_back(md5);
    }
  }
  // Reaching the end exactly shows that the counts in the table agree with the bytes written, with
  // nothing left over.
  EXPECT_TRUE(r.ok() && r.AtEnd());
  return out;
}

}  // namespace

// Nine of twelve bundles are in the state, so the test covers both packed entries and entries that
// exist in the catalogue only.
TEST(AssetBundleSet, PacksTheStateBundlesAndReadsThePackBack) {
  TempDir loose, out;
  auto bundles = Bundles(12, 9);
  WriteLooseSet(loose.dir(), bundles, 77);
  AssetBundleSet source(loose.dir(), "Android");
  ASSERT_TRUE(source.ReadVersion() && source.ReadSet() && source.ReadState());
  PackRandom random(2024);
  source.Pack(out.path().string(), random);

  Packed packed = ListPacked(out.path());
  ASSERT_FALSE(packed.index_name.empty());
  EXPECT_GE(packed.pack_files.size(), 5u);
  EXPECT_LE(packed.pack_files.size(), 29u);

  AssetBundleSet set(out.path().string(), "Android");  // the streaming folder, no trailing "/"
  ASSERT_TRUE(set.ReadPack(packed.index));
  EXPECT_EQ(set.svn_version_, 77);
  EXPECT_EQ(set.md5_, source.md5_);
  EXPECT_EQ(set.list_.size(), 12u);
  EXPECT_EQ(set.file_state_, source.file_state_);
  for (const auto& b : bundles) {
    SCOPED_TRACE(b.name);
    const auto* e = set.list_.Find(b.name);
    ASSERT_NE(e, nullptr);
    // A bundle outside the state keeps its record but gets no place in a pack, which shows as an
    // empty pack name and offset 0.
    if (!b.in_state) {
      EXPECT_EQ(e->pack_name_, "");
      EXPECT_EQ(e->offset_, 0);
      continue;
    }
    auto [file, at] = set.GetBundleLocation(b.name);
    EXPECT_EQ(file, out.path().string() + "/" + std::string(e->pack_name_));
    // offset_ points at the start of the stored file, whose first 32 bytes are a prefix. The
    // bundle itself begins after them, so an item at offset 150 has its bundle at 182.
    EXPECT_EQ(at, e->offset_ + 32);
    std::string pack = ReadAll(file);
    ASSERT_LE(static_cast<std::size_t>(at) + b.bundle.size(), pack.size());
    EXPECT_EQ(pack.substr(static_cast<std::size_t>(at), b.bundle.size()), b.bundle);
    std::string loose_file = ReadAll(loose.dir() + AssetBundleSet::GetFileRelativePath(e->md5_));
    // The loose file is copied whole, prefix included, so the pack must match it from offset_ and
    // not just from the bundle start.
    EXPECT_EQ(pack.substr(static_cast<std::size_t>(e->offset_), loose_file.size()), loose_file);
    // Each item sits behind a filler of 120 to 299 bytes.
    EXPECT_GE(e->offset_, 120);
  }
}

TEST(AssetBundleSet, PackDistributionFollowsTheRules) {
  struct Case {
    // Bundle counts are chosen around the number of packs: none at all, fewer than the packs, and
    // more than the packs.
    int bundles;
    std::uint64_t seed;
  } cases[] = {{0, 1}, {3, 2}, {60, 3}, {200, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bundles);
    TempDir loose, out;
    WriteLooseSet(loose.dir(), Bundles(c.bundles, c.bundles));
    AssetBundleSet source(loose.dir(), "Android");
    // The version is not read here, as PackTable skips that block by its length without looking
    // inside.
    ASSERT_TRUE(source.ReadSet() && source.ReadState());
    PackRandom random(c.seed);
    source.Pack(out.path().string(), random);
    Packed packed = ListPacked(out.path());
    auto table = PackTable(packed.index);
    ASSERT_EQ(table.size(), packed.pack_files.size());
    std::size_t n = table.size(), total = 0;
    for (std::size_t i = 0; i < n; ++i) {
      total += table[i].second.size();
      // The first bundles are spread one to a pack before any pack gets a second. With 3 bundles,
      // packs 0 to 2 hold at least one and the later ones none.
      if (static_cast<int>(i) < c.bundles) EXPECT_GE(table[i].second.size(), 1u) << "pack " << i;
      else EXPECT_EQ(table[i].second.size(), 0u) << "pack " << i;
      EXPECT_TRUE(fs::exists(out.path() / table[i].first));
      // A pack without items is still created and listed, but has no filler either, so its file is
      // 0 bytes long.
      if (table[i].second.empty()) EXPECT_EQ(fs::file_size(out.path() / table[i].first), 0u);
    }
    EXPECT_EQ(total, static_cast<std::size_t>(c.bundles));
    // Once there are more bundles than packs, the surplus goes to the earlier packs and the last
    // one keeps exactly one.
    if (static_cast<std::size_t>(c.bundles) > n) EXPECT_EQ(table[n - 1].second.size(), 1u);
  }
}

// Pack draws its random choices from the generator passed in, so equal seeds must give equal file
// names and equal bytes. Maps keyed by name make the comparison independent of directory order.
TEST(AssetBundleSet, SeededPackIsReproducible) {
  TempDir loose, a, b;
  WriteLooseSet(loose.dir(), Bundles(20, 15));
  AssetBundleSet source(loose.dir(), "Android");
  ASSERT_TRUE(source.ReadSet() && source.ReadState());
  PackRandom ra(7), rb(7);
  source.Pack(a.path().string(), ra);
  source.Pack(b.path().string(), rb);
  std::map<std::string, std::string> fa, fb;
  for (const auto& e : fs::directory_iterator(a.path())) fa[e.path().filename().string()] = ReadAll(e.path());
  for (const auto& e : fs::directory_iterator(b.path())) fb[e.path().filename().string()] = ReadAll(e.path());
  EXPECT_EQ(fa, fb);
}

TEST(AssetBundleSet, PackFailsWhenAStateBundleFileIsMissing) {
  TempDir loose, out;
  WriteLooseSet(loose.dir(), Bundles(3, 3));
  AssetBundleSet source(loose.dir(), "Android");
  ASSERT_TRUE(source.ReadSet() && source.ReadState());
  // No loose file carries this MD5, so Pack has nothing to copy for it and must throw rather than
  // leave it out.
  source.file_state_.insert("00000000000000000000000000000000");
  PackRandom random(1);
  EXPECT_THROW(source.Pack(out.path().string(), random), std::runtime_error);
}

namespace {

// A pack index block built by hand: version, set, state, then the given pack table bytes.
std::string IndexBlock(const std::string& state, const std::string& table) {
  CatalogueWriter set;
  set.WriteText("a.abd");
  set.WriteText("0123456789ABCDEF0123456789ABCDEF");
  set.WriteInt(10);
  set.WriteInt(0);
  std::string version = "3\n" "0123456789ABCDEF0123456789ABCDEF" "\nt\n";
  CatalogueWriter w;
  w.WriteInt(static_cast<std::int32_t>(version.size()));
  w.WriteBytes(version);
  w.WriteInt(static_cast<std::int32_t>(set.bytes().size()));
  w.WriteBytes(set.bytes());
  w.WriteInt(static_cast<std::int32_t>(state.size()));
  w.WriteBytes(state);
  w.WriteBytes(table);
  return w.Take();
}

// One pack with one item, which is the smallest table that can cover a state of one MD5.
std::string Table(const std::string& pack_name, const std::string& md5, std::int32_t offset) {
  CatalogueWriter w;
  w.WriteInt(1);
  w.WriteText(pack_name);
  w.WriteInt(1);
  w.WriteText(md5);
  w.WriteInt(offset);
  return w.Take();
}

}  // namespace

TEST(AssetBundleSet, ReadPackRefusesBrokenIndexesWithAClearError) {
  const std::string md5 = "0123456789ABCDEF0123456789ABCDEF";
  CatalogueWriter state;
  state.WriteText(md5);
  const std::string pack = "00112233445566778899AABBCCDDEEFF.ast";
  std::string good = IndexBlock(state.bytes(), Table(pack, md5, 200));
  {
    PackRandom random(3);
    AssetBundleSet set("/s", "Android");
    ASSERT_TRUE(set.ReadPack(EncryptUtil::RandomEncrypt(good, random)));
    EXPECT_EQ(set.list_.Find("a.abd")->pack_name_, pack);
    EXPECT_EQ(set.list_.Find("a.abd")->offset_, 200);
  }
  std::vector<std::pair<std::string, std::string>> cases;
  // The good block is 211 bytes long. The cuts leave an empty block, half of the first length, 6
  // of the 37 version bytes, part of the state MD5, and an offset that lacks its last byte.
  for (std::size_t cut : {std::size_t{0}, std::size_t{2}, std::size_t{10}, good.size() / 2, good.size() - 1})
    cases.push_back({"cut at " + std::to_string(cut), good.substr(0, cut)});
  // Pack names are joined to the folder to form a path, so a name with ".." in it would point
  // outside that folder.
  cases.push_back({"pack name leaving the folder", IndexBlock(state.bytes(), Table("../../../../etc/passwd.ast", md5, 1))});
  cases.push_back({"state MD5 in no pack", IndexBlock(state.bytes(), Table(pack, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 1))});
  cases.push_back({"negative offset", IndexBlock(state.bytes(), Table(pack, md5, -5))});
  // The first four bytes are the version length. Replacing them with 0xFF makes it read as -1
  // while the rest stays intact.
  cases.push_back({"negative file length", std::string("\xff\xff\xff\xff", 4) + good.substr(4)});
  // The count reads as 2147483647 with no bytes after it, so it must be refused by what the block
  // can hold.
  cases.push_back({"huge pack count", IndexBlock(state.bytes(), std::string("\xff\xff\xff\x7f", 4))});
  for (const auto& [what, block] : cases) {
    SCOPED_TRACE(what);
    PackRandom random(4);
    AssetBundleSet set("/s", "Android");
    EXPECT_THROW(set.ReadPack(EncryptUtil::RandomEncrypt(block, random)), std::runtime_error);
  }
  AssetBundleSet set("/s", "Android");
  // The block is valid, but it did not go through RandomEncrypt, so decoding has to fail.
  EXPECT_THROW(set.ReadPack(good), std::runtime_error);  // not scrambled
  EXPECT_THROW(set.ReadPack(""), std::runtime_error);
}
