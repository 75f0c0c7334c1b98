/*
 * Checks a list of bundle entries keyed by name: lookup, sorted iteration, stable addresses,
 * removal and copying. Entries go in through Put, gain a pack through SetPack and come back
 * through Find or a range-for. Each test builds its own list, so none depends on another.
 */
#include "assets/bundle_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using AssetBundles::AssetBundleInfo;
using AssetBundles::BundleList;

namespace {

std::vector<std::string> Names(const BundleList& list) {
  std::vector<std::string> out;
  for (const AssetBundleInfo& e : list) out.emplace_back(e.name_);
  return out;
}

}  // namespace

TEST(BundleList, FindsEveryNameWhateverTheOrderOfPuts) {
  std::vector<std::string> names;
  // 10007 is prime and i stays below it, so the remainders all differ and no two Puts share a
  // name; i = 2 gives 15838 % 10007 = 5831, hence "bundle.5831.abd".
  for (int i = 0; i < 5000; ++i) names.push_back("bundle." + std::to_string(i * 7919 % 10007) + ".abd");
  std::mt19937 rng(3);
  std::shuffle(names.begin(), names.end(), rng);
  BundleList list;
  for (std::size_t i = 0; i < names.size(); ++i) list.Put(names[i], "md5", static_cast<int>(i), 0);
  ASSERT_EQ(list.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const AssetBundleInfo* e = list.Find(names[i]);
    ASSERT_NE(e, nullptr) << names[i];
    EXPECT_EQ(e->size_, static_cast<int>(i));
  }
  EXPECT_EQ(list.Find("bundle.x.abd"), nullptr);
  auto sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Names(list), sorted);
}

TEST(BundleList, EntriesStayPutWhileTheListGrows) {
  BundleList list;
  // "m.abd" sorts before the "n" names and after "a.abd", so the later Puts land on both sides of
  // the entry this pointer refers to.
  const AssetBundleInfo* first = &list.Put("m.abd", "A", 1, 1);
  for (int i = 0; i < 20000; ++i) list.Put("n" + std::to_string(i), "B", i, 0);
  list.Put("a.abd", "C", 1, 1);
  EXPECT_EQ(list.Find("m.abd"), first);
  EXPECT_EQ(first->md5_, "A");
}

TEST(BundleList, RemoveClearAndCopy) {
  BundleList list;
  list.Put("b", "B", 2, 0);
  list.Put("a", "A", 1, 0);
  // Set before the copy is made, so the copy must carry the pack name and offset as well.
  list.SetPack("a", "P.ast", 9);
  BundleList copy = list;
  EXPECT_TRUE(list.Remove("a"));
  EXPECT_FALSE(list.Remove("a"));
  EXPECT_EQ(Names(list), std::vector<std::string>{"b"});
  EXPECT_EQ(Names(copy), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(copy.Find("a")->pack_name_, "P.ast");
  EXPECT_EQ(copy.Find("a")->offset_, 9);
  EXPECT_FALSE(copy.SetPack("zz", "P.ast", 1));
  list.Clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(copy.size(), 2u);
}
