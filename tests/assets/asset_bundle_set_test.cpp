/*
 * Checks the catalogue of one asset folder, which is kept in three files: the set of bundle
 * records, the state listing the MD5s present, and a three-line version text. Expected bytes come
 * from fixtures or from Record and StateRecord, and are compared with what the catalogue writes or
 * are fed to its readers. A failed read returns false and leaves the catalogue as it was, while
 * failed writes and bad arguments throw. Reading a set replaces the list, but reading a state adds
 * to the MD5s already held. Later tests cover paths, pack places and reading through a package
 * URL.
 */
#include "assets/asset_bundle_set.h"
#include "assets/asset_log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <unordered_set>

#include "assets/asset_bundle_const.h"
#include "assets/catalogue_io.h"
#include "tests/assets/asset_pipeline_support.h"
#include "tests/assets/assets_test_util.h"

using AssetBundles::AssetBundleInfo;
using AssetBundles::AssetBundleSet;
using AssetBundles::CatalogueWriter;
using namespace assets_test;

namespace {

const std::string kMd5A = "0123456789ABCDEF0123456789ABCDEF";
const std::string kMd5B = "FEDCBA9876543210FEDCBA9876543210";

// Builds one set record: name and MD5 as length-prefixed text, then size and priority as four
// bytes each. For "a.abd" that is 1 + 5 + 1 + 32 + 4 + 4 = 47 bytes.
std::string Record(const std::string& name, const std::string& md5, int size, int priority) {
  CatalogueWriter w;
  w.WriteText(name);
  w.WriteText(md5);
  w.WriteInt(size);
  w.WriteInt(priority);
  return w.Take();
}

// A state record is the MD5 alone as length-prefixed text: one length byte and 32 digits, 33 bytes
// together.
std::string StateRecord(const std::string& md5) {
  CatalogueWriter w;
  w.WriteText(md5);
  return w.Take();
}

}  // namespace

TEST(AssetBundleSet, WritesTheOneRecordSetFileByteForByte) {
  TempDir dir;
  AssetBundleSet set(dir.dir(), "Android");
  set.Add("a.abd", kMd5A, 1234, 7);
  set.WriteSet();
  std::string written = ReadAll(dir / "_AssetBundleSet.txt");
  EXPECT_EQ(written.size(), 47u);
  EXPECT_EQ(written, Fixture("catalogue/set_one_record.bin"));
  // The temporary file must be gone after a successful write, because the new contents are moved
  // into place under the real name.
  EXPECT_FALSE(fs::exists(dir / "_AssetBundleSet.txt.tmp"));
}

TEST(AssetBundleSet, ReadsTheOneRecordSetFile) {
  AssetBundleSet set("unused/", "Android");
  ASSERT_TRUE(set.ReadSet(Fixture("catalogue/set_one_record.bin")));
  ASSERT_EQ(set.list_.size(), 1u);
  const AssetBundleInfo* e = set.list_.Find("a.abd");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->name_, "a.abd");
  EXPECT_EQ(e->md5_, kMd5A);
  EXPECT_EQ(e->size_, 1234);
  EXPECT_EQ(e->priority_, 7);
  // Pack name and offset are not part of a set record, so after ReadSet they hold their defaults.
  EXPECT_EQ(e->offset_, 0);
  EXPECT_EQ(e->pack_name_, "");
}

// A length is written seven bits at a time, lowest group first, with the high bit set while more
// groups follow. So 200 is 0x48 with the high bit, 0xC8, and then 0x01. The cases sit on both
// sides of the steps from one byte to two and from two to three.
TEST(AssetBundleSet, LengthPrefixesUseSevenBitGroups) {
  struct Case {
    std::size_t length;
    std::string prefix;
  } cases[] = {
      {0, "\x00"}, {127, "\x7f"}, {128, "\x80\x01"}, {200, "\xc8\x01"}, {16383, "\xff\x7f"}, {16384, "\x80\x80\x01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    CatalogueWriter w;
    w.WriteText(std::string(c.length, 'x'));
    // A string made from the literal "\x00" ends at the zero and is empty, so the single zero byte
    // is built by hand for length 0.
    std::string prefix = c.length == 0 ? std::string(1, '\0') : c.prefix;
    EXPECT_EQ(w.bytes().substr(0, prefix.size()), prefix);
    EXPECT_EQ(w.bytes().size(), prefix.size() + c.length);
  }
}

// The names are long enough to need two- and three-byte prefixes. The numbers include the largest
// size and the smallest priority an int can hold, so a sign or width error would show in the round
// trip.
TEST(AssetBundleSet, LongNamesRoundTripByteForByte) {
  std::string fixture = Fixture("catalogue/set_long_names.bin");
  TempDir dir;
  AssetBundleSet set(dir.dir(), "Android");
  ASSERT_TRUE(set.ReadSet(fixture));
  ASSERT_EQ(set.list_.size(), 4u);
  EXPECT_EQ(set.GetSize(std::string(16384, 'd')), 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int literal.
  EXPECT_EQ(set.list_.Find(std::string(16384, 'd'))->priority_, -2147483647 - 1);
  EXPECT_EQ(set.list_.Find(std::string(128, 'b'))->priority_, -1);
  EXPECT_EQ(set.GetMD5(std::string(200, 'c')), kMd5A);
  set.WriteSet();
  // WriteSet sorts by name, so equal bytes also depend on the fixture having its records in that
  // order.
  EXPECT_EQ(ReadAll(dir / "_AssetBundleSet.txt"), fixture);
}

TEST(AssetBundleSet, WriterSortsByNameAndReaderTakesAnyOrder) {
  TempDir dir;
  AssetBundleSet set(dir.dir(), "Android");
  set.Add("ui.b.abd", kMd5B, 2, 0);
  set.Add("audio.a.abd", kMd5A, 1, 0);
  set.Add("unit.c.ast", kMd5A, 3, 0);
  set.WriteSet();
  EXPECT_EQ(ReadAll(dir / "_AssetBundleSet.txt"),
            Record("audio.a.abd", kMd5A, 1, 0) + Record("ui.b.abd", kMd5B, 2, 0) + Record("unit.c.ast", kMd5A, 3, 0));

  AssetBundleSet other(dir.dir(), "Android");
  // The records come from the argument, in falling order, and not from the file that set wrote
  // into the folder. Iterating the list still gives rising names.
  ASSERT_TRUE(other.ReadSet(Record("z.abd", kMd5A, 1, 0) + Record("m.abd", kMd5B, 2, 0) + Record("a.abd", kMd5A, 3, 0)));
  EXPECT_EQ(other.GetSize("m.abd"), 2);
  std::vector<std::string> names;
  for (const auto& e : other.list_) names.emplace_back(e.name_);
  EXPECT_EQ(names, (std::vector<std::string>{"a.abd", "m.abd", "z.abd"}));
}

// The repeated name must end up as one entry with MD5, size and priority all taken from the later
// record, even with another name between the two.
TEST(AssetBundleSet, KeepsLastRecordOfARepeatedName) {
  AssetBundleSet set("x/", "Android");
  ASSERT_TRUE(set.ReadSet(Record("a.abd", kMd5A, 1, 1) + Record("b.abd", kMd5A, 5, 5) + Record("a.abd", kMd5B, 2, 2)));
  EXPECT_EQ(set.list_.size(), 2u);
  EXPECT_EQ(set.GetMD5("a.abd"), kMd5B);
  EXPECT_EQ(set.GetSize("a.abd"), 2);
}

// Mixes entries that came from the file with ones added or changed afterwards. It makes sure that
// lookups, iteration order and the addresses of entries already handed out survive the changes.
TEST(AssetBundleSet, EntriesReadFromTheFileMixWithAddedOnes) {
  // The MD5 length of the last record is written in two groups (32, then an empty group): the
  // reader takes it, and so must the entry made from it later.
  const std::string long_prefix = std::string("\x05" "h.abd" "\xa0\x00", 8) + kMd5B + std::string(8, '\x01');
  AssetBundleSet set("x/", "Android");
  ASSERT_TRUE(set.ReadSet(Record("b.abd", kMd5A, 1, 10) + Record("d.abd", kMd5A, 2, 20) + Record("f.abd", kMd5A, 3, 30) +
                          long_prefix));
  EXPECT_EQ(set.list_.size(), 4u);
  // This pointer is held across the Add and SetPack calls below and compared again afterwards.
  // Callers may keep the result of Find while other names are added.
  const AssetBundleInfo* d = set.list_.Find("d.abd");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->md5_, kMd5A);
  EXPECT_EQ(d->size_, 2);
  EXPECT_EQ(d->priority_, 20);
  EXPECT_EQ(d->offset_, 0);
  EXPECT_EQ(d->pack_name_, "");
  EXPECT_EQ(set.GetMD5("h.abd"), kMd5B);
  // The last eight bytes of the hand-made record are all 0x01, so its size and priority both read
  // as 0x01010101.
  EXPECT_EQ(set.GetSize("h.abd"), 0x01010101);

  set.Add("c.abd", kMd5B, 4, 40);
  set.Add("f.abd", kMd5B, 9, 90);  // overwrites the file's record
  // Placing an entry in a pack must also work when the entry came from the file and was never
  // passed to Add.
  ASSERT_TRUE(set.list_.SetPack("b.abd", "P.ast", 5));
  EXPECT_EQ(set.list_.size(), 5u);
  std::vector<std::string> names;
  for (const AssetBundleInfo& e : set.list_) {
    names.emplace_back(e.name_);
    if (e.name_ == "d.abd") EXPECT_EQ(&e, d) << "an entry found before stays the same entry";
  }
  EXPECT_EQ(names, (std::vector<std::string>{"b.abd", "c.abd", "d.abd", "f.abd", "h.abd"}));
  EXPECT_EQ(set.list_.Find("d.abd"), d);
  EXPECT_EQ(set.GetMD5("f.abd"), kMd5B);
  EXPECT_EQ(set.list_.Find("f.abd")->priority_, 90);
  EXPECT_EQ(set.list_.Find("b.abd")->pack_name_, "P.ast");
  EXPECT_EQ(set.list_.Find("b.abd")->offset_, 5);

  AssetBundleSet again("x/", "Android");
  ASSERT_TRUE(again.ReadSet(Record("b.abd", kMd5A, 1, 10) + Record("d.abd", kMd5A, 2, 20)));
  EXPECT_TRUE(again.list_.Remove("b.abd"));
  // Removing the same name again reports false and is not an error.
  EXPECT_FALSE(again.list_.Remove("b.abd"));
  EXPECT_EQ(again.list_.Find("b.abd"), nullptr);
  // The copy is taken after a removal, so it must hold only the entry that is left, with its
  // values intact.
  AssetBundles::BundleList copy = again.list_;
  EXPECT_EQ(copy.size(), 1u);
  EXPECT_EQ(copy.Find("d.abd")->priority_, 20);
}

// An empty file is a valid one, unlike a missing file. For the set it means no bundles, so the old
// entry goes. For the state it means nothing to add, so the MD5 inserted before stays.
TEST(AssetBundleSet, ZeroByteFilesReadAsEmpty) {
  AssetBundleSet set("x/", "Android");
  set.Add("old.abd", kMd5A, 1, 1);
  EXPECT_TRUE(set.ReadSet(std::string()));
  EXPECT_TRUE(set.list_.empty());
  set.file_state_.insert(kMd5A);
  EXPECT_TRUE(set.ReadState(std::string()));
  EXPECT_EQ(set.file_state_.size(), 1u);
}

// Reading a set is all or nothing: the valid record in front of a broken one must not get in, and
// the entry added beforehand must stay.
TEST(AssetBundleSet, RefusesCutShortOrHostileSetFilesAndKeepsTheCatalogue) {
  std::string good = Record("a.abd", kMd5A, 1, 0);
  // The cuts leave three of five name bytes, three of four size bytes and three of four priority
  // bytes. The five-byte prefix announces 2147483647 bytes where three follow. Two of the bad MD5s
  // are exactly 32 characters long, so a length check would let them through and only the check
  // for hex digits refuses them. This matters because the MD5 becomes part of a file path.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut inside the length prefix", good + "\x80"},
      {"cut inside the name", good + "\x05" "a.a"},
      {"cut inside the size", good.substr(0, good.size() - 5)},
      {"cut inside the priority", good.substr(0, good.size() - 1)},
      {"prefix longer than 5 bytes", std::string("\x80\x80\x80\x80\x80\x01", 6)},
      {"length beyond the file", std::string("\xff\xff\xff\xff\x07", 5) + "abc"},
      {"MD5 that walks out of the folder", Record("a.abd", "../../../../../../../etc/passwd_", 1, 0)},
      {"MD5 of 31 digits", Record("a.abd", kMd5A.substr(1), 1, 0)},
      {"MD5 with a separator", Record("a.abd", "0123456789ABCDEF/123456789ABCDEF", 1, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AssetBundleSet set("x/", "Android");
    set.Add("kept.abd", kMd5B, 9, 9);
    EXPECT_FALSE(set.ReadSet(c.bytes));
    EXPECT_EQ(set.list_.size(), 1u);
    EXPECT_EQ(set.GetSize("kept.abd"), 9);
  }
}

// A missing file gives false without an exception, and the entry already in memory is kept.
TEST(AssetBundleSet, MissingFilesAreReadErrors) {
  TempDir dir;
  AssetBundleSet set(dir.dir(), "Android");
  set.Add("kept.abd", kMd5B, 9, 9);
  EXPECT_FALSE(set.ReadSet());
  EXPECT_FALSE(set.ReadState());
  EXPECT_FALSE(set.ReadVersion());
  EXPECT_EQ(set.list_.size(), 1u);
}

TEST(AssetBundleSet, ReadsStateIntoASetAndRefusesNonMD5Records) {
  AssetBundleSet set("x/", "Android");
  // This MD5 is in neither source read below. The total of three is this one plus the two of the
  // fixture, and shows both that ReadState merges and that the repeated kMd5A counts once.
  set.file_state_.insert("11111111111111111111111111111111");
  ASSERT_TRUE(set.ReadState(Fixture("catalogue/state_two.bin") + StateRecord(kMd5A)));
  EXPECT_EQ(set.file_state_.size(), 3u);
  EXPECT_TRUE(set.GetState(kMd5A));
  EXPECT_TRUE(set.GetState(kMd5B));
  EXPECT_FALSE(set.GetState("22222222222222222222222222222222"));

  // These records are complete but do not hold an MD5, so the whole file is refused, including the
  // good record in front. A record that is merely cut short at the end is treated differently, as
  // the next test shows.
  for (std::string bad : {StateRecord(kMd5A) + StateRecord("..%2F..%2Fsecret"), StateRecord("")}) {
    AssetBundleSet other("x/", "Android");
    EXPECT_FALSE(other.ReadState(bad));
    EXPECT_TRUE(other.file_state_.empty());
  }
}

// A crash mid-append leaves a torn last record: the whole ones before it stand, and the next write
// rewrites the file whole rather than appending after the torn bytes.
TEST(AssetBundleSet, ATornStateRecordKeepsTheRecordsBeforeItAndTheNextWriteRewritesTheFile) {
  const std::string kMd5C = "ABCDEFABCDEFABCDEFABCDEFABCDEFAB";
  // The three torn ends are a prefix with 10 of 32 digits, a length prefix that stops while its
  // high bit promises another byte, and a prefix with no digits at all.
  for (std::string torn : {StateRecord(kMd5B).substr(0, 11), std::string("\x80"), StateRecord(kMd5B).substr(0, 1)}) {
    TempDir dir;
    WriteAll(dir / "_AssetBundleState.txt", StateRecord(kMd5A) + torn);
    // Must exist before ReadState, because it collects only the lines logged during its own
    // lifetime.
    LogLines log;
    AssetBundleSet set(dir.dir(), "Android");
    ASSERT_TRUE(set.ReadState());
    EXPECT_EQ(set.file_state_, (std::unordered_set<std::string>{kMd5A}));
    EXPECT_TRUE(log.Contains("ReadState: torn record dropped")) << log.All();
    // Had this been a plain append, the new record would follow the torn bytes, which would then
    // be read as part of it.
    set.AddState(kMd5C);
    EXPECT_EQ(ReadAll(dir / "_AssetBundleState.txt"), StateRecord(kMd5A) + StateRecord(kMd5C));
    set.AddState(kMd5B);  // appends again once the file is whole
    AssetBundleSet reread(dir.dir(), "Android");
    // Drops the message of the first read, which would otherwise make the check for "torn" below
    // fail.
    log.Clear();
    ASSERT_TRUE(reread.ReadState());
    EXPECT_EQ(reread.file_state_, (std::unordered_set<std::string>{kMd5A, kMd5B, kMd5C}));
    EXPECT_FALSE(log.Contains("torn")) << log.All();
  }
}

// The torn mark goes only with a rewrite that succeeded: a failed one leaves the file torn, and the next
// write still rewrites it whole instead of appending after the torn bytes.
TEST(AssetBundleSet, AFailedRewriteOfATornStateFileKeepsItMarkedTorn) {
  const std::string kMd5C = "ABCDEFABCDEFABCDEFABCDEFABCDEFAB";
  TempDir dir;
  WriteAll(dir / "_AssetBundleState.txt", StateRecord(kMd5A) + StateRecord(kMd5B).substr(0, 11));
  AssetBundleSet set(dir.dir(), "Android");
  ASSERT_TRUE(set.ReadState());
  // The hook is asked by step name and its result stands for that step's error. Here only the
  // rename fails, so the new contents are written but never take the place of the old file.
  AssetBundles::SetStepHook([](std::string_view what) { return what == "rename" ? EIO : 0; });
  EXPECT_THROW(set.WriteState(), std::runtime_error);
  // The hook stays set until it is cleared, and the rewrite that AddState does next must be able
  // to rename.
  AssetBundles::SetStepHook(nullptr);
  set.AddState(kMd5C);
  // Only kMd5A and the new MD5 are there: the 11 torn bytes of kMd5B are gone, so AddState rewrote
  // the file.
  EXPECT_EQ(ReadAll(dir / "_AssetBundleState.txt"), StateRecord(kMd5A) + StateRecord(kMd5C));
}

// Sizes are 64-bit arithmetic everywhere; a size no file can have is refused when a catalogue is read.
TEST(AssetBundleSet, SizesOutsideWhatAFileCanBeAreRefused) {
  auto record = [](const std::string& name, std::int32_t size) {
    AssetBundles::CatalogueWriter w;
    w.WriteText(name);
    w.WriteText(kMd5A);
    w.WriteInt(size);
    w.WriteInt(0);
    return w.Take();
  };
  AssetBundleSet set("x/", "Android");
  ASSERT_TRUE(set.ReadSet(record("big.abd", 2147483647)));
  EXPECT_EQ(set.GetSize("big.abd"), 2147483647);
  // A bundle's file is 32 bytes longer than the bundle. For the largest int size that gives
  // 2147483679, which an int cannot hold, so the sum has to be made in 64 bits.
  EXPECT_EQ(AssetBundles::AssetBundleConst::FileLength(2147483647), 2147483647LL + 32);
  LogLines log;
  // The bad record comes second, so the valid a.abd before it has to be thrown away as well.
  EXPECT_FALSE(set.ReadSet(record("a.abd", 1) + record("neg.abd", -1)));
  EXPECT_TRUE(log.Contains("record neg.abd has a negative size -1")) << log.All();
  EXPECT_TRUE(set.list_.Contains("big.abd")) << "the catalogue stays as it was";
  // With the 32-byte prefix added, a size of -32 would give a file length of 0, so the size itself
  // has to be checked and not the sum.
  EXPECT_THROW(set.Add("neg.abd", kMd5A, -32, 0), std::invalid_argument);
}

// AddState writes a record even for an MD5 it already holds, and duplicates fall away when the
// file is read. Here the file ends up with A, A and B, which read back as two MD5s.
TEST(AssetBundleSet, AddStateAppendsEveryTimeAndReadsBackOnce) {
  TempDir dir;
  {
    AssetBundleSet set(dir.dir(), "Android");
    set.AddState(kMd5A);
    EXPECT_TRUE(set.HasStateWriter());
    set.AddState(kMd5A);
    // Flushed at once: a second catalogue on the folder sees both records and appends too.
    EXPECT_EQ(ReadAll(dir / "_AssetBundleState.txt"), StateRecord(kMd5A) + StateRecord(kMd5A));
    AssetBundleSet other(dir.dir(), "Android");
    other.AddState(kMd5B);
    // The refused text must not reach the file either, since one record that is not an MD5 makes
    // the later ReadState fail.
    EXPECT_THROW(set.AddState("not an md5"), std::invalid_argument);
  }
  AssetBundleSet reread(dir.dir(), "Android");
  ASSERT_TRUE(reread.ReadState());
  EXPECT_EQ(reread.file_state_.size(), 2u);
}

TEST(AssetBundleSet, WriteStateClosesTheAppendWriterAndWritesTheSetSorted) {
  TempDir dir;
  AssetBundleSet set(dir.dir(), "Android");
  set.AddState(kMd5B);
  set.AddState(kMd5B);
  // Goes straight into the set in memory, so only the rewrite can bring it into the file. The file
  // then has each MD5 once and in order, although B was appended twice.
  set.file_state_.insert(kMd5A);
  set.WriteState();
  EXPECT_FALSE(set.HasStateWriter());
  EXPECT_EQ(ReadAll(dir / "_AssetBundleState.txt"), Fixture("catalogue/state_two.bin"));
}

// The lines are number, MD5, time and an optional URL. When the fourth line is absent or blank,
// url_ takes the version number as text, so version 7 gives "7" and -3 gives "-3". Either kind of
// line end is accepted, and so is a last line without one.
TEST(AssetBundleSet, ReadsVersionFilesTolerantly) {
  struct Case {
    const char* what;
    std::string text;
    int version;
    std::string md5, time, url;
  } cases[] = {
      {"plain", Fixture("catalogue/version_plain.txt"), 42, kMd5A, "2024-05-01 10:00:00", "42"},
      {"mark, CRLF, padding, fourth line", Fixture("catalogue/version_server.txt"), 42, kMd5A, "2024-05-01 10:00:00",
       "http://cdn.invalid/v42/"},
      {"blank fourth line", "7\n" + kMd5A + "\nt\n   \n", 7, kMd5A, "t", "7"},
      {"empty fourth line", "7\n" + kMd5A + "\nt\n\n", 7, kMd5A, "t", "7"},
      {"no final line end", "7\n" + kMd5A + "\nt", 7, kMd5A, "t", "7"},
      {"negative", "-3\n" + kMd5A + "\nt\n", -3, kMd5A, "t", "-3"},
      {"CR line ends with fourth", "8\r\n" + kMd5B + "\r\ntime text\r\nurl\r\n", 8, kMd5B, "time text", "url"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AssetBundleSet set("x/", "Android");
    ASSERT_TRUE(set.ReadVersion(c.text));
    EXPECT_EQ(set.svn_version_, c.version);
    EXPECT_EQ(set.md5_, c.md5);
    EXPECT_EQ(set.time_, c.time);
    EXPECT_EQ(set.url_, c.url);
  }
}

// The number must fill its whole line and fit the field: "42x" has a letter after it, 99999999999
// is beyond 32 bits, and the last text has an empty first line. The second text is one line short.
TEST(AssetBundleSet, RefusesVersionFilesWithoutThreeLinesOrANumber) {
  for (std::string text : {std::string(), "42\n" + kMd5A + "\n", "forty-two\n" + kMd5A + "\nt\n",
                           "42x\n" + kMd5A + "\nt\n", "99999999999\n" + kMd5A + "\nt\n", "\n" + kMd5A + "\nt\n"}) {
    SCOPED_TRACE(text);
    AssetBundleSet set("x/", "Android");
    // Known values placed before the read show that a refused text changes nothing.
    set.svn_version_ = 5;
    set.md5_ = "kept";
    EXPECT_FALSE(set.ReadVersion(text));
    EXPECT_EQ(set.svn_version_, 5);
    EXPECT_EQ(set.md5_, "kept");
  }
}

TEST(AssetBundleSet, WritesVersionAsThreeLines) {
  TempDir dir;
  AssetBundleSet set(dir.dir(), "Android");
  ASSERT_TRUE(set.ReadVersion(Fixture("catalogue/version_server.txt")));
  set.WriteVersion();
  // The URL line is server-side only: it is never written.
  EXPECT_EQ(ReadAll(dir / "_AssetBundleSetVersion.txt"), Fixture("catalogue/version_plain.txt"));
  fs::create_directories(dir / "other");
  // The folder can be given as an argument and needs no trailing "/". The file then goes there and
  // not to the catalogue's own folder.
  set.WriteVersion((dir / "other").string());
  EXPECT_EQ(ReadAll(dir / "other/_AssetBundleSetVersion.txt"), Fixture("catalogue/version_plain.txt"));
}

TEST(AssetBundleSet, WritesReplaceTheOldFileAndFailLoudlyWithoutTheFolder) {
  TempDir dir;
  AssetBundleSet set(dir.dir(), "Android");
  set.Add("a.abd", kMd5A, 1, 0);
  // The old contents are longer than the 47 new bytes, so writing over them in place without
  // cutting the file would leave a tail behind.
  WriteAll(dir / "_AssetBundleSet.txt", "old contents that are longer than the new ones ...............");
  set.WriteSet();
  EXPECT_EQ(ReadAll(dir / "_AssetBundleSet.txt"), Record("a.abd", kMd5A, 1, 0));

  // Writers do not create the folder they are given. The failed calls must also leave the good
  // file in the catalogue's own folder alone.
  std::string missing = (dir / "no/such/folder").string();
  EXPECT_THROW(set.WriteSet(missing), std::runtime_error);
  EXPECT_THROW(set.WriteState(missing), std::runtime_error);
  EXPECT_THROW(set.WriteVersion(missing), std::runtime_error);
  EXPECT_EQ(ReadAll(dir / "_AssetBundleSet.txt"), Record("a.abd", kMd5A, 1, 0));
}

// The MD5 is taken from the set file on disk and not from the list in memory, so WriteSet has to
// come first. Without that file GenerateVersion throws.
TEST(AssetBundleSet, GenerateVersionHashesTheWrittenSetFile) {
  TempDir dir;
  AssetBundleSet set(dir.dir(), "Android");
  set.Add("a.abd", kMd5A, 1234, 7);
  set.WriteSet();
  set.GenerateVersion(43, "now");
  // md5sum of the 47-byte fixture, in upper case
  EXPECT_EQ(set.md5_, "6A2DF240D34E7D5C5008A199228C0907");
  EXPECT_EQ(set.svn_version_, 43);
  EXPECT_EQ(set.time_, "now");
  AssetBundleSet none((dir / "empty/").string(), "Android");
  EXPECT_THROW(none.GenerateVersion(1, "t"), std::runtime_error);
}

// The folder level is the first two digits of the MD5, and the case of the digits is kept, so "0A"
// and "0a" are different paths.
TEST(AssetBundleSet, MapsNamesToFilePaths) {
  AssetBundleSet set("/ext/Android/", "Android");
  std::string md5 = "0A1B2C3D4E5F60718293A4B5C6D7E8F9";
  set.Add("ui.login.abd", md5, 10, 0);
  EXPECT_EQ(AssetBundleSet::GetFileRelativePath(md5), "data/0A/0A1B2C3D4E5F60718293A4B5C6D7E8F9.abd");
  EXPECT_EQ(AssetBundleSet::GetFileRelativePath("0a1b2c3d4e5f60718293a4b5c6d7e8f9"),
            "data/0a/0a1b2c3d4e5f60718293a4b5c6d7e8f9.abd");
  EXPECT_EQ(set.GetFilePath("ui.login.abd"), "/ext/Android/data/0A/0A1B2C3D4E5F60718293A4B5C6D7E8F9.abd");
  // A loose file has no pack offset, so the bundle starts right after its 32-byte prefix.
  EXPECT_EQ(set.GetBundleLocation("ui.login.abd").second, 32);
  // For an unknown name the path lookup throws, while GetMD5 and GetSize answer with an empty
  // string and 0. Callers of those two have to check the result.
  EXPECT_THROW(set.GetFilePath("none.abd"), std::runtime_error);
  EXPECT_EQ(set.GetMD5("none.abd"), "");
  EXPECT_EQ(set.GetSize("none.abd"), 0);

  AssetBundleSet packed("/streaming", "Android");
  packed.Add("ui.login.abd", md5, 10, 0);
  packed.list_.SetPack("ui.login.abd", "00112233445566778899AABBCCDDEEFF.ast", 5000);
  // With a pack name set, the path is that of the pack file and no longer depends on the MD5. The
  // bundle then starts at 5000 + 32.
  EXPECT_EQ(packed.GetFilePath("ui.login.abd"), "/streaming/00112233445566778899AABBCCDDEEFF.ast");
  EXPECT_EQ(packed.GetBundleLocation("ui.login.abd").second, 5032);
}

// Add on a known name replaces MD5, size and priority but leaves pack name and offset, so a pack
// place set earlier outlives the update.
TEST(AssetBundleSet, AddOverwritesAndKeepsThePackPlace) {
  AssetBundleSet set("x/", "Android");
  set.Add("a.abd", kMd5A, 1, 1);
  set.list_.SetPack("a.abd", "P.ast", 77);
  set.Add("a.abd", kMd5B, 2, 3);
  const AssetBundleInfo* e = set.list_.Find("a.abd");
  EXPECT_EQ(e->md5_, kMd5B);
  EXPECT_EQ(e->size_, 2);
  EXPECT_EQ(e->priority_, 3);
  EXPECT_EQ(e->pack_name_, "P.ast");
  EXPECT_EQ(e->offset_, 77);
  EXPECT_THROW(set.Add("b.abd", "xyz", 1, 1), std::invalid_argument);
  // The MD5 is checked before anything is stored, so the failed Add leaves no half-made entry.
  EXPECT_FALSE(set.list_.Contains("b.abd"));
}

TEST(AssetBundleSet, ReadsThePackageThroughTheBlockingRequest) {
  TempDir dir;
  WriteAll(dir / "pkg/assets/Android/_AssetBundleSet.txt", Fixture("catalogue/set_one_record.bin"));
  WriteAll(dir / "pkg/assets/Android/_AssetBundleSetVersion.txt", Fixture("catalogue/version_plain.txt"));
  // The package is a plain folder in this test: the part before "!" names it, and the part after
  // is the path inside. With such a URL the same Read calls work without change.
  AssetBundleSet set("jar:file://" + (dir / "pkg").string() + "!/assets/Android/", "Android");
  EXPECT_TRUE(set.ReadVersion());
  EXPECT_EQ(set.svn_version_, 42);
  EXPECT_TRUE(set.ReadSet());
  EXPECT_EQ(set.GetSize("a.abd"), 1234);
  EXPECT_FALSE(set.ReadState());  // not shipped
}
