/*
 * Checks NativeAppUtils, the host's helpers for digests, Base64, image scaling, files, folders and
 * web reads, against known answers and against input that must fail. Tests that write files do so
 * in a TempDir that goes away with the test, and web reads go to servers on loopback. A call that
 * might block for ever runs through EndsByItself, whose second thread lets the server go after a
 * cap, so the test fails rather than hangs; RunAskedToBreak adds a thread that plays the script
 * watchdog. The web time limit, the body bound, the time stamp source and the application's paths
 * outlive a single test, so a test that changes one sets it back before later tests run.
 */
#include "host/native_app_utils.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/core/application.h"
#include "engine/gui/font.h"
#include "engine/lua/lua_runtime.h"
#include "engine/lua/standard_library.h"
#include "engine/render/texture_2d.h"
#include "host/host_web.h"
#include "host/lua_runtime.h"
#include "tests/host/test_http_server_support.h"
#include "tests/loopback_socket.h"
#include "tests/paced_http_server.h"

namespace fs = std::filesystem;

namespace {

// The font cases below are chosen for what this one file holds and lacks, so another font here
// would need other expectations.
const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Goes by the string's length, not by a terminator, so NUL bytes inside come through, and bytes
// from 0x80 up keep their bit pattern as uint8_t.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A folder of its own for each instance, removed with all its content by the destructor. The
// process id keeps test processes that run side by side apart, and the counter keeps instances
// within one process apart.
class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() / ("nau_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    // Process ids are used again, so a folder of the same name may be left from a run that was
    // killed; its files would upset the tests that compare whole listings.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  // Gives a string because the functions under test are called with strings. A NUL byte inside
  // `name` is kept, which PathsWithANulByteAreRefused relies on.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  std::string str() const { return path_.string(); }

 private:
  // A plain int is enough as long as instances are made on the test's own thread, not on the
  // helper threads.
  static inline int counter_ = 0;
  fs::path path_;
};

// Reads the raw bytes without NativeAppUtils, so a test can see what is really on disk, such as a
// byte-order mark that ReadFile would strip. A file that cannot be opened gives the empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 1.5 has an exact binary form, so the test may compare it with EXPECT_EQ.
double FixedStamp() { return 1.5; }

}  // namespace

// Each text is hashed four ways: hex and binary, from memory and from a file. The empty text also
// covers a file of zero bytes.
TEST(NativeAppUtils, DigestsMatchKnownVectors) {
  struct Case { std::string in, md5; } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    EXPECT_EQ(NativeAppUtils::MD5(Bytes(c.in)), c.md5) << c.in;
    auto bin = NativeAppUtils::BinaryMD5(Bytes(c.in));
    // The raw digest is 16 bytes, half the 32 characters of the hex form.
    ASSERT_EQ(bin.size(), 16u);
    NativeAppUtils::WriteFile(dir / "f", c.in);
    EXPECT_EQ(NativeAppUtils::MD5File(dir / "f"), c.md5);
    EXPECT_EQ(NativeAppUtils::BinaryMD5File(dir / "f"), bin);
  }
}

TEST(NativeAppUtils, BinaryMD5FileOpensReadOnly) {
  // Even root cannot open a running executable for writing, so this only passes read-only.
  auto bytes = NativeAppUtils::ReadBinaryFile("/proc/self/exe");
  // Stops here if the read failed, since the next line dereferences the optional.
  ASSERT_TRUE(bytes);
  // The running binary has no digest known beforehand, so the in-memory hash of the same bytes
  // serves as the expected value.
  EXPECT_EQ(NativeAppUtils::BinaryMD5File("/proc/self/exe"), NativeAppUtils::BinaryMD5(*bytes));
}

TEST(NativeAppUtils, MD5FileOfMissingFileCarriesThePrefixTwice) {
  try {
    NativeAppUtils::MD5File("/nonexistent/file");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    std::string msg = e.what();
    // rfind with position 0 can match only at the start, so this is a starts-with test. The
    // doubled prefix is part of the expected text; dropping one of the two breaks this test.
    EXPECT_EQ(msg.rfind("md5file() fail, error:md5file() fail, error:", 0), 0u) << msg;
  }
}

TEST(NativeAppUtils, Base64MatchesKnownVectorsBothWays) {
  // Lengths 0 to 6 cover each remainder of three: one byte left over ends in "==", two end in "=",
  // none needs padding. The last case reaches the end of the alphabet: ff fe 00 splits into the
  // six-bit values 63, 63, 56, 0, which are "//4A". It needs the explicit length 3, as a string
  // made from the bare literal would stop at the NUL.
  std::pair<std::string, std::string> cases[] = {{"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},
                                                 {"foo", "Zm9v"},    {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                                 {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"}};
  for (const auto& [plain, enc] : cases) {
    EXPECT_EQ(NativeAppUtils::Base64Encode(Bytes(plain)), enc);
    EXPECT_EQ(NativeAppUtils::Base64Decode(enc), Bytes(plain)) << enc;
  }
  // Line breaks between groups are skipped when decoding, not refused.
  EXPECT_EQ(NativeAppUtils::Base64Decode("Zm9v\r\nYmFy"), Bytes("foobar"));
}

TEST(NativeAppUtils, Base64DecodeRejectsInvalidText) {
  // One case for each rule: a length that is no multiple of four, a single character before the
  // padding (6 bits make no byte), a character outside the alphabet, padding at the start, a
  // second group after a padded one, and padding followed by more data within a group.
  for (const char* bad : {"abc", "a===", "ab!d", "=abc", "Zg==Zg==", "Z=g=", "QQ=A"})
    EXPECT_THROW(NativeAppUtils::Base64Decode(bad), std::invalid_argument) << bad;
}

// The expected values are HMAC-SHA1 codes in Base64. The empty text is a valid message and still
// has a code that depends on the key.
TEST(NativeAppUtils, ToBase64hmacMatchesKnownVectors) {
  struct Case { std::string text, key, mac; } cases[] = {
      {"what do ya want for nothing?", "Jefe", "7/zfauXrL6LSdBbV8YTfnCWafHk="},
      {"The quick brown fox jumps over the lazy dog", "key", "3nybhbi3iqa8ino29wqQcBydtNk="},
      {"", "key", "9Cuw7rAY671Fl65yE3EexgdghD8="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NativeAppUtils::ToBase64hmac(c.text, c.key), c.mac);
    // A code of 20 bytes takes seven groups of four characters, the last with one "=", which makes
    // 28.
    EXPECT_EQ(c.mac.size(), 28u);
  }
  // Text comes first and key second; the two are not interchangeable, so swapped arguments in the
  // implementation would show here.
  EXPECT_NE(NativeAppUtils::ToBase64hmac("key", "Jefe"), NativeAppUtils::ToBase64hmac("Jefe", "key"));
}

TEST(NativeAppUtils, GetSizeFitsWithoutEnlarging) {
  // tw and th are the limits, cw and ch the present size, w and h the result. The scale is the
  // smallest of tw/cw, th/ch and 1. For 100x40 on 400x200 it is min(0.25, 0.2, 1) = 0.2, giving
  // 80x40; for 500x500 it is held at 1, so the size stays 400x200.
  struct Case { int tw, th, cw, ch, w, h; } cases[] = {
      {100, 100, 400, 200, 100, 50}, {100, 40, 400, 200, 80, 40}, {500, 500, 400, 200, 400, 200},
      {400, 100, 400, 200, 200, 100}, {3, 3, 10, 10, 3, 3},
  };
  for (const auto& c : cases) {
    // Starting from -1 makes an output that was never written fail the comparison.
    int w = -1, h = -1;
    NativeAppUtils::GetSize(c.tw, c.th, c.cw, c.ch, w, h);
    EXPECT_EQ(w, c.w) << c.tw << "x" << c.th << " of " << c.cw << "x" << c.ch;
    EXPECT_EQ(h, c.h) << c.tw << "x" << c.th << " of " << c.cw << "x" << c.ch;
  }
}

TEST(NativeAppUtils, ScaleTextureSamplesBilinearlyAndKeepsChannels) {
  // 4x1 grey ramp 0, 100, 200, 250 halved: u = 0 and 0.5 hit texel positions -0.5 (clamped) and 1.5.
  NativeImage ramp{4, 1, 1, {0, 100, 200, 250}};
  // The limits 2x10 give the scale min(2/4, 10/1, 1) = 0.5. The height works out at 0.5 and must
  // still come back as 1 row, not 0.
  NativeImage half = NativeAppUtils::ScaleTexture(ramp, 2, 10);
  ASSERT_EQ(half.width, 2);
  ASSERT_EQ(half.height, 1);
  EXPECT_EQ(half.channels, 1);
  // Position -0.5 clamps to the first texel, 0; position 1.5 lies halfway between 100 and 200,
  // hence 150.
  EXPECT_EQ(half.pixels, (std::vector<uint8_t>{0, 150}));

  // Never enlarged; at the same size the sample points sit half a texel off the centres.
  NativeImage same = NativeAppUtils::ScaleTexture(ramp, 10, 10);
  // Here the sample positions are -0.5, 0.5, 1.5 and 2.5: the first clamps to 0, the others are
  // the means of neighbours, (0+100)/2, (100+200)/2 and (200+250)/2.
  EXPECT_EQ(same.pixels, (std::vector<uint8_t>{0, 50, 150, 225}));

  EXPECT_THROW(NativeAppUtils::ScaleTexture(ramp, 0, 10), std::invalid_argument);
  // A 2x2 image of 4 channels needs 16 bytes. With only 2 given it has to be refused before
  // sampling, which would read past the end of the vector.
  EXPECT_THROW(NativeAppUtils::ScaleTexture(NativeImage{2, 2, 4, {1, 2}}, 4, 4), std::invalid_argument);
}

TEST(NativeAppUtils, ScaleTextureOfATextureFitsTheLimitsAndKeepsTheFormat) {
  engine::Texture2D wide(400, 200, engine::TextureFormat::RGB24);
  // 400x200 within 100x100 scales by min(0.25, 0.5) = 0.25, so the width sets the result, 100x50.
  auto scaled = NativeAppUtils::ScaleTexture(wide, 100, 100);
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(scaled->width(), 100);
  EXPECT_EQ(scaled->height(), 50);
  EXPECT_EQ(scaled->format(), engine::TextureFormat::RGB24);
  EXPECT_GT(scaled->mipmapCount(), 1) << "made with a mipmap chain";
  EXPECT_EQ(wide.width(), 400) << "the source is not changed";
  EXPECT_THROW(NativeAppUtils::ScaleTexture(wide, 0, 100), std::invalid_argument);
  // A texture without pixels has no texel to sample, so it is an error like a zero limit, and not
  // an empty result.
  EXPECT_THROW(NativeAppUtils::ScaleTexture(engine::Texture2D(0, 0), 10, 10), std::invalid_argument);
}

TEST(NativeAppUtils, ScaleTextureOfATextureSamplesBilinearlyByTheSourceWrapMode) {
  // A 4 x 2 source whose red bytes are 0, 100, 200, 50 along each row, halved to 2 x 1. Pixel x samples
  // u = x / 2: source position 4u - 0.5, so pixel 0 sits between texels -1 and 0 and pixel 1 between 1
  // and 2, both halfway; v = 0 sits between rows -1 and 0 (both row 0 once clamped or wrapped).
  struct Case {
    engine::TextureWrapMode wrap;
    float red0, red1;  // bytes
  };
  const Case cases[] = {
      {engine::TextureWrapMode::Clamp, 0, 150},    // texel -1 clamps to texel 0
      {engine::TextureWrapMode::Repeat, 25, 150},  // texel -1 wraps to texel 3: (50 + 0) / 2
  };
  for (const auto& c : cases) {
    engine::Texture2D source(4, 2);
    source.SetWrapMode(c.wrap);
    // Both rows get the same reds, so blending between rows changes nothing and the results depend
    // on the horizontal position alone.
    const float reds[] = {0, 100, 200, 50};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) source.SetPixel(x, y, engine::Color(reds[x] / 255, 0, 0, 1));
    // The limits 2x2 on a 4x2 source give the scale 0.5, so the result has one row.
    auto half = NativeAppUtils::ScaleTexture(source, 2, 2);
    ASSERT_EQ(half->width(), 2);
    ASSERT_EQ(half->height(), 1);
    // The tolerance leaves room for rounding to a whole byte, at most 0.5, plus a little float
    // error.
    EXPECT_NEAR(half->GetPixel(0, 0).r * 255, c.red0, 0.51) << int(c.wrap);
    // Position 4 * 0.5 - 0.5 = 1.5 touches no edge, so both wrap modes must give (100 + 200) / 2 =
    // 150 here; only pixel 0 tells them apart.
    EXPECT_NEAR(half->GetPixel(1, 0).r * 255, c.red1, 0.51) << int(c.wrap);
  }
}

TEST(NativeAppUtils, CompressImageWritesAScaledJpeg) {
  TempDir dir;
  // One flat grey, so scaling leaves the value alone and JPEG loss stays within the small
  // tolerance checked at the end.
  std::vector<uint8_t> rgb(64 * 32 * 3, 200);
  // The last argument is the length of a row in bytes: 64 pixels of 3 channels.
  ASSERT_TRUE(stbi_write_png((dir / "src.png").c_str(), 64, 32, 3, rgb.data(), 64 * 3));
  EXPECT_TRUE(NativeAppUtils::CompressImage(dir / "src.png", dir / "out.jpg", 80, 16, 16));
  auto out = NativeAppUtils::DecodeImage(*NativeAppUtils::ReadBinaryFile(dir / "out.jpg"));
  ASSERT_TRUE(out);
  // 64x32 within 16x16 scales by min(0.25, 0.5) = 0.25, which gives 16x8.
  EXPECT_EQ(out->width, 16);
  EXPECT_EQ(out->height, 8);
  EXPECT_NEAR(out->pixels[0], 200, 3);
}

// A bad source is reported by the return value false, not by an exception, and must not leave an
// output file.
TEST(NativeAppUtils, CompressImageFailsForMissingOrUndecodableSource) {
  TempDir dir;
  EXPECT_FALSE(NativeAppUtils::CompressImage(dir / "missing.png", dir / "out.jpg", 80, 16, 16));
  NativeAppUtils::WriteFile(dir / "junk.png", "this is not an image");
  EXPECT_FALSE(NativeAppUtils::CompressImage(dir / "junk.png", dir / "out.jpg", 80, 16, 16));
  EXPECT_FALSE(NativeAppUtils::IsFileExists(dir / "out.jpg"));
}

// Each reader has its own way to report failure without throwing: ReadFile the empty text,
// ReadBinaryFile an empty optional, GetFileSize 0. From ReadFile alone a caller cannot tell a
// missing file from an empty one.
TEST(NativeAppUtils, ReadFileOfMissingPathIsEmpty) {
  EXPECT_EQ(NativeAppUtils::ReadFile("/nonexistent/x.txt"), "");
  EXPECT_FALSE(NativeAppUtils::ReadBinaryFile("/nonexistent/x.txt"));
  EXPECT_EQ(NativeAppUtils::GetFileSize("/nonexistent/x.txt"), 0);
}

TEST(NativeAppUtils, ReadFileLetsAByteOrderMarkDecide) {
  // Without a mark the bytes are taken as UTF-8; otherwise the mark picks UTF-8, UTF-16 or UTF-32
  // and is dropped, and the text comes back as UTF-8, so U+00E9 becomes c3 a9. The last case
  // starts with ff fe, also the UTF-16 mark, so the four-byte mark has to be tried first. The
  // literals are split before "A" because a hex escape would take the A as one more digit, and the
  // lengths are given because the bytes contain NULs.
  struct Case { std::string bytes, text; } cases[] = {
      {"plain \xc3\xa9", "plain \xc3\xa9"},
      {"\xEF\xBB\xBFwith bom", "with bom"},
      {std::string("\xFF\xFE" "A\0\xE9\0", 6), "A\xc3\xa9"},
      {std::string("\xFE\xFF\0A\0\xE9", 6), "A\xc3\xa9"},
      {std::string("\xFF\xFE\0\0" "A\0\0\0", 8), "A"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    NativeAppUtils::WriteBinaryFile(dir / "t", Bytes(c.bytes));
    EXPECT_EQ(NativeAppUtils::ReadFile(dir / "t"), c.text);
  }
}

TEST(NativeAppUtils, WriteReadAndSizeRoundTrip) {
  TempDir dir;
  NativeAppUtils::WriteFile(dir / "a.txt", "hello\n\xe4\xb8\xad");
  EXPECT_EQ(Slurp(dir / "a.txt"), "hello\n\xe4\xb8\xad");  // no byte-order mark
  EXPECT_EQ(NativeAppUtils::ReadFile(dir / "a.txt"), "hello\n\xe4\xb8\xad");
  // The size counts bytes, not characters: five letters, one newline and the three UTF-8 bytes of
  // the last character make 9.
  EXPECT_EQ(NativeAppUtils::GetFileSize(dir / "a.txt"), 9);
  // A shorter text over a longer one shows that writing replaces the content and leaves no tail of
  // the old text.
  NativeAppUtils::WriteFile(dir / "a.txt", "x");
  EXPECT_EQ(NativeAppUtils::ReadFile(dir / "a.txt"), "x");
  // WriteFile does not create missing parent folders; that is left to CreateDirectory.
  EXPECT_THROW(NativeAppUtils::WriteFile(dir / "no/such/dir.txt", "x"), std::runtime_error);
}

TEST(NativeAppUtils, MoveCopyAndDeleteFiles) {
  TempDir dir;
  NativeAppUtils::WriteFile(dir / "src", "new");
  NativeAppUtils::WriteFile(dir / "dst", "old");
  // An existing target is replaced, not treated as an error.
  NativeAppUtils::MoveFile(dir / "src", dir / "dst");
  EXPECT_EQ(NativeAppUtils::ReadFile(dir / "dst"), "new");
  EXPECT_FALSE(NativeAppUtils::IsFileExists(dir / "src"));

  // A missing source is an error and must not cost the target.
  EXPECT_THROW(NativeAppUtils::MoveFile(dir / "src", dir / "dst"), std::runtime_error);
  EXPECT_EQ(NativeAppUtils::ReadFile(dir / "dst"), "new");

  NativeAppUtils::WriteFile(dir / "copy", "stale");
  NativeAppUtils::CopyFile(dir / "dst", dir / "copy");
  EXPECT_EQ(NativeAppUtils::ReadFile(dir / "copy"), "new");
  EXPECT_THROW(NativeAppUtils::CopyFile(dir / "missing", dir / "copy"), std::runtime_error);

  NativeAppUtils::DeleteFile(dir / "copy");
  EXPECT_FALSE(NativeAppUtils::IsFileExists(dir / "copy"));
  // Deleting a file that is already gone is no error, in contrast to DeleteDirectory, which throws
  // for a missing folder.
  EXPECT_NO_THROW(NativeAppUtils::DeleteFile(dir / "copy"));
}

TEST(NativeAppUtils, DirectoriesAreCreatedListedAndDeleted) {
  TempDir dir;
  const std::string root = dir / "r";
  // Missing parents are created along the way: neither `r` nor `b` exists yet.
  NativeAppUtils::CreateDirectory(root + "/b/deep");
  NativeAppUtils::CreateDirectory(root + "/b/deep");  // existing: no error
  NativeAppUtils::CreateDirectory(root + "/a");
  NativeAppUtils::WriteFile(root + "/z.txt", "1");
  NativeAppUtils::WriteFile(root + "/y.txt", "2");
  NativeAppUtils::WriteFile(root + "/b/inner.txt", "3");
  EXPECT_TRUE(NativeAppUtils::IsDirectoryExists(root + "/b/deep"));
  EXPECT_FALSE(NativeAppUtils::IsDirectoryExists(root + "/z.txt"));
  EXPECT_FALSE(NativeAppUtils::IsFileExists(root + "/b"));
  // The listing is sorted by name, as z.txt was written before y.txt. It covers one level only, so
  // b/inner.txt is absent, and it names no folders. Each entry is the given folder joined with the
  // name.
  EXPECT_EQ(NativeAppUtils::GetFiles(root), (std::vector<std::string>{root + "/y.txt", root + "/z.txt"}));
  EXPECT_EQ(NativeAppUtils::GetDirectories(root), (std::vector<std::string>{root + "/a", root + "/b"}));
  // A trailing slash on the folder must not turn into a double slash in the results.
  EXPECT_EQ(NativeAppUtils::GetFiles(root + "/"), (std::vector<std::string>{root + "/y.txt", root + "/z.txt"}));

  // The folder still holds `deep` and inner.txt, so deletion has to take the content with it.
  NativeAppUtils::DeleteDirectory(root + "/b");
  EXPECT_FALSE(NativeAppUtils::IsDirectoryExists(root + "/b"));
  EXPECT_THROW(NativeAppUtils::DeleteDirectory(root + "/b"), std::runtime_error);
  EXPECT_THROW(NativeAppUtils::GetFiles(root + "/b"), std::runtime_error);
  EXPECT_THROW(NativeAppUtils::GetDirectories(root + "/b"), std::runtime_error);
}

TEST(NativeAppUtils, ReadsThroughABlockingRequest) {
  TestHttpServer server;
  // The body is a 3-byte mark and 7 bytes of JSON. ReadFile drops the mark as it does for a local
  // file, while ReadBinaryFile keeps it, hence the size of 10 below.
  server.Set("/ok.json", {200, "\xEF\xBB\xBF{\"a\":1}"});
  EXPECT_EQ(NativeAppUtils::ReadFile(server.Url("/ok.json")), "{\"a\":1}");
  EXPECT_EQ(NativeAppUtils::ReadBinaryFile(server.Url("/ok.json"))->size(), 10u);
  EXPECT_EQ(NativeAppUtils::ReadFile(server.Url("/missing")), "");
  EXPECT_FALSE(NativeAppUtils::ReadBinaryFile(server.Url("/missing")));
  // A refused connection looks to the caller just like an error status: the empty text. Port 1 is
  // used on the assumption that nothing listens there.
  EXPECT_EQ(NativeAppUtils::ReadFile("http://127.0.0.1:1/refused"), "");
}

TEST(NativeAppUtils, CopyFileOverAnAddressFailsWithoutPartialTarget) {
  TestHttpServer server;
  std::string big(100000, 'x');
  server.Set("/big", {200, big});
  // The third field makes this reply fail during the copy even though its status is 200, unlike
  // "/big" with the same body.
  server.Set("/cut", {200, big, true});
  TempDir dir;

  NativeAppUtils::CopyFile(server.Url("/big"), dir / "got");
  EXPECT_EQ(Slurp(dir / "got"), big);

  EXPECT_THROW(NativeAppUtils::CopyFile(server.Url("/missing"), dir / "none"), std::runtime_error);
  // A failed copy must not leave even an empty target behind.
  EXPECT_FALSE(fs::exists(dir / "none"));

  NativeAppUtils::WriteFile(dir / "kept", "earlier");
  // The target exists already, so the failed transfer must not have written into it: its earlier
  // text has to survive.
  EXPECT_THROW(NativeAppUtils::CopyFile(server.Url("/cut"), dir / "kept"), std::runtime_error);
  EXPECT_EQ(NativeAppUtils::ReadFile(dir / "kept"), "earlier");
  // Listing the whole folder also shows that no temporary file is left next to the targets.
  EXPECT_EQ(NativeAppUtils::GetFiles(dir.str()), (std::vector<std::string>{dir / "got", dir / "kept"}));
}

TEST(NativeAppUtils, GetTimeStampIsUnixTimeWithFraction) {
  NativeAppUtils::SetTimeStampSource(FixedStamp);
  EXPECT_EQ(NativeAppUtils::GetTimeStamp(), 1.5);
  // Passing nullptr brings the real clock back; without it later calls of GetTimeStamp would keep
  // returning 1.5.
  NativeAppUtils::SetTimeStampSource(nullptr);
  double now = static_cast<double>(std::time(nullptr));
  // std::time drops the fraction, which alone can make a difference of nearly 1 s; the rest of the
  // 2 s covers the time between the two calls.
  EXPECT_NEAR(NativeAppUtils::GetTimeStamp(), now, 2.0);
}

TEST(NativeAppUtils, ClipBoardKeepsTheLastText) {
  // The character beyond ASCII must come back as the same three UTF-8 bytes.
  NativeAppUtils::SetClipBoard("copied \xe4\xb8\xad");
  EXPECT_EQ(NativeAppUtils::GetClipBoard(), "copied \xe4\xb8\xad");
}

TEST(NativeAppUtils, CheckStringVisibleInFontNeedsEveryUnit) {
  // One unit that cannot be shown makes the whole text false, as "abc" followed by the ideograph
  // shows. The empty text has no such unit and is therefore true.
  struct Case { std::string text; bool visible; } cases[] = {
      {"", true},
      {"Hello, world", true},
      {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", true},  // Cyrillic
      {"abc\xe4\xb8\xad", false},                                  // a CJK ideograph the font lacks
      {"e\xcc\x81", false},                                        // combining mark: zero advance
      {"\xf0\x9f\x98\x80", false},                                 // outside the BMP: two surrogate units
  };
  for (const auto& c : cases) EXPECT_EQ(NativeAppUtils::CheckStringVisibleInFont(c.text, kFont), c.visible) << c.text;
  // A font that cannot be loaded raises an error; returning false would look like a missing
  // character.
  EXPECT_THROW(NativeAppUtils::CheckStringVisibleInFont("a", "/nonexistent.ttf"), std::runtime_error);
}

TEST(NativeAppUtils, CheckStringVisibleInFontWithAnEngineFont) {
  auto font = engine::Font::FromFile(kFont);
  // Without the font file there is nothing to dereference in the loop below, so the test stops
  // here.
  ASSERT_NE(font, nullptr);
  struct Case { std::string text; bool visible; } cases[] = {
      {"", true},
      {"Hello, world", true},
      {"abc\xe4\xb8\xad", false},     // a CJK ideograph the font lacks
      {"e\xcc\x81", false},            // combining mark: zero advance
      {"\xf0\x9f\x98\x80", false},    // outside the BMP: two surrogate units
  };
  for (const auto& c : cases) EXPECT_EQ(NativeAppUtils::CheckStringVisibleInFont(c.text, *font), c.visible) << c.text;
  // A font made in code has every character but the controls.
  auto fixed = engine::Font::CreateFixed("Fixed");
  EXPECT_TRUE(NativeAppUtils::CheckStringVisibleInFont("abc\xe4\xb8\xad", *fixed));
  // 0x01 is a control character, which even the font made in code does not have.
  EXPECT_FALSE(NativeAppUtils::CheckStringVisibleInFont("a\x01", *fixed));
}

TEST(NativeAppUtils, IsRunningIn32BitFollowsPointerSize) {
  EXPECT_EQ(NativeAppUtils::IsRunningIn32Bit(), sizeof(void*) == 4);
}

namespace {

// Accepts connections on 127.0.0.1 and never writes; Release() closes them (so that a call that still
// waits on one returns and the test can fail instead of hanging).
class SilentServer {
 public:
  SilentServer() {
    // The port is known before the thread starts, so Url() gives a usable address as soon as the
    // constructor returns.
    listen_fd_ = test_support::ListenOnLoopback(8, &port_);
    thread_ = std::thread([this] {
      for (;;) {
        // Blocks without holding the mutex, so Release() can run meanwhile. It returns a negative
        // value once the destructor shuts the listening socket down, and that ends the thread.
        const int fd = ::accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) return;
        std::lock_guard<std::mutex> lock(mutex_);
        // A connection accepted after Release() has run would otherwise stay open with nobody left
        // to close it, and its caller would go on waiting.
        if (released_) ::close(fd); else open_.push_back(fd);
      }
    });
  }
  ~SilentServer() {
    // Connections are let go first, then the shutdown wakes the blocked accept, and only then can
    // the join return. The join has to come last but before the members go, as the thread uses
    // them.
    Release();
    ::shutdown(listen_fd_, SHUT_RDWR);
    ::close(listen_fd_);
    thread_.join();
  }
  // May be called more than once: by the guard of EndsByItself and again by the destructor.
  // Clearing the list keeps a descriptor from being closed twice, when its number might already
  // belong to another file.
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    for (int fd : open_) ::close(fd);
    open_.clear();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int listen_fd_ = -1;
  int port_ = 0;
  // Guards released_ and open_, which the accepting thread shares with whichever thread calls
  // Release().
  std::mutex mutex_;
  bool released_ = false;
  std::vector<int> open_;
  std::thread thread_;
};

// Runs `call` while a guard waits up to a generous cap; past it, `release` frees the call. Returns
// whether the call ended by itself.
template <class Call, class Release>
bool EndsByItself(Call call, Release release, int cap_ms = 60000) {
  std::atomic<bool> done{false};
  // Needs no atomic: only the guard writes it, and it is read after the join, which orders the
  // two.
  bool released = false;
  std::thread guard([&] {
    // Short sleeps let the guard notice the end of the call within about a millisecond, so a quick
    // call is not held up by the cap. Each round sleeps at least 1 ms, so the default cap is at
    // least 60 s.
    for (int i = 0; i < cap_ms && !done.load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop also ends when the call is done, so the flag is looked at again before the server
    // is let go.
    if (!done.load()) {
      released = true;
      release();
    }
  });
  // The call has to catch its own errors: an exception passing through here would destroy the
  // joinable guard and end the process.
  call();
  done = true;
  guard.join();
  return !released;
}

}  // namespace

TEST(NativeAppUtils, FetchOfASilentServerEndsAtTheTimeLimit) {
  // Pins the default of 15 s. It holds only if tests that ran earlier have set their changed limit
  // back.
  EXPECT_EQ(HostWebTimeLimit(), 15);
  // With 1 s each, the three fetches end after a few seconds, far below the cap of EndsByItself.
  SetHostWebTimeLimit(1);
  SilentServer server;
  TempDir dir;
  // Text and bytes start with values that no failed fetch returns, so the checks below pass only
  // if the calls have really replaced them.
  std::string text = "unset";
  std::optional<std::vector<uint8_t>> bytes = std::vector<uint8_t>{1};
  std::string copy_error;
  const bool ended = EndsByItself(
      [&] {
        text = NativeAppUtils::ReadFile(server.Url("/x"));
        bytes = NativeAppUtils::ReadBinaryFile(server.Url("/x"));
        try {
          NativeAppUtils::CopyFile(server.Url("/x"), dir / "copy");
        } catch (const std::runtime_error& e) {
          copy_error = e.what();
        }
      },
      [&] { server.Release(); });
  // Set back before the checks, as the limit holds for later tests too.
  SetHostWebTimeLimit(kHostWebTimeLimitSeconds);
  EXPECT_TRUE(ended) << "a fetch waited on the silent server until the test let it go";
  // The failed request as ReadFile reports any: the empty text, nil; CopyFile raises.
  EXPECT_EQ(text, "");
  EXPECT_FALSE(bytes);
  EXPECT_NE(copy_error.find("request failed"), std::string::npos) << copy_error;
  EXPECT_FALSE(fs::exists(dir / "copy"));
}

namespace {


}  // namespace

// A server that is never silent for the time limit, yet never done: the copy ends at the slowest pace it
// takes, and leaves no target behind. An honest copy of many bytes still goes through.
TEST(NativeAppUtils, CopyFromATricklingServerEndsAtItsSlowestPace) {
  SetHostWebTimeLimit(1);
  test_support::PacedHttpServer server;
  TempDir dir;
  std::string copy_error;
  const bool ended = EndsByItself(
      [&] {
        try {
          NativeAppUtils::CopyFile(server.Url("/slow"), dir / "copy");
        } catch (const std::runtime_error& e) {
          copy_error = e.what();
        }
      },
      [&] { server.Release(); });
  EXPECT_TRUE(ended) << "the copy went on until the test let the server go";
  // The 1 s in the message is the time limit set above, so the same setting bounds both silence
  // and a pace below 1024 bytes/s.
  EXPECT_NE(copy_error.find("slower than 1024 bytes/s for 1 s"), std::string::npos) << copy_error;
  EXPECT_FALSE(fs::exists(dir / "copy"));

  TestHttpServer honest;
  // 16 << 20 is 16777216 bytes. The copy runs while the 1 s limit is still in force, to show that
  // the pace rule does not stop a fast transfer.
  const std::string big(16 << 20, 'b');
  honest.Set("/big", {200, big});
  NativeAppUtils::CopyFile(honest.Url("/big"), dir / "big");
  SetHostWebTimeLimit(kHostWebTimeLimitSeconds);
  EXPECT_EQ(NativeAppUtils::GetFileSize(dir / "big"), static_cast<int64_t>(big.size()));
}

namespace {

test_support::PacedHttpServer EndlessServer() {
  // The returned temporary initialises the caller's variable directly (copy elision), so the
  // server need not be movable.
  return test_support::PacedHttpServer(test_support::kEndlessChunk, test_support::kEndlessPauseMs,
                                       test_support::kEndlessLength);
}

// Runs `call` as inside a script call (a call window of a state of the scripts on this thread) that is
// asked to break after `delay`, again every 100 ms while it lasts, as the watchdog asks.
template <class Call>
void RunAskedToBreak(Call call, std::chrono::milliseconds delay) {
  lua_State* L = engine::lua::NewState();
  // The window is opened on the calling thread before the watchdog starts, so that a break request
  // always meets an open window.
  engine::lua::BeginBreakWindow(L);
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    const auto at = std::chrono::steady_clock::now() + delay;
    // Waits in steps of 10 ms and not in one long sleep: a test may pass a delay of an hour, and
    // the join below must still return soon after the call ends. In that case the second loop is
    // never entered.
    while (!done.load() && std::chrono::steady_clock::now() < at) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    while (!done.load()) {
      engine::lua::RequestBreak(L);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  call();
  done = true;
  // The watchdog uses L, so it must have ended before the window is closed and the state freed.
  watchdog.join();
  engine::lua::EndBreakWindow(L);
  engine::lua::CloseState(L);
}

}  // namespace

// A copy from a server that keeps sending is cancelled by the break of the script call it runs in,
// and raises the break's message; no target is left. The next call (no break asked) copies as before.
TEST(NativeAppUtils, ACopyThatNeverEndsIsCancelledByTheBreak) {
  test_support::PacedHttpServer server = EndlessServer();
  TempDir dir;
  std::string copy_error;
  // Measured inside the call, so that creating and closing the script state do not count towards
  // the time.
  std::chrono::steady_clock::duration took{};
  const bool ended = EndsByItself(
      [&] {
        RunAskedToBreak(
            [&] {
              const auto start = std::chrono::steady_clock::now();
              try {
                NativeAppUtils::CopyFile(server.Url("/endless"), dir / "copy");
              } catch (const std::runtime_error& e) {
                copy_error = e.what();
              }
              took = std::chrono::steady_clock::now() - start;
            },
            std::chrono::milliseconds(300));
      },
      [&] { server.Release(); }, 10000);
  EXPECT_TRUE(ended) << "the copy went on until the test let the server go";
  // The whole message is compared from the function's name to the break text, so a failure for
  // another reason, such as the time limit, does not pass.
  EXPECT_NE(copy_error.find(std::string("NativeAppUtils.CopyFile: request failed for ") +
                            server.Url("/endless") + ": " + engine::lua::kBreakMessage),
            std::string::npos)
      << copy_error;
  // The break comes at 0.3 s; the transfer looks at it at least once a second.
  EXPECT_LT(took, std::chrono::milliseconds(2500));
  EXPECT_FALSE(fs::exists(dir / "copy"));
  // Looks for the part-written file beside the target as well; it must go together with the failed
  // copy.
  EXPECT_FALSE(fs::exists(dir / "copy.copying"));

  TestHttpServer honest;
  honest.Set("/small", {200, "small body"});
  // The break is due after an hour and so is never asked for: an open window alone must not
  // disturb a copy.
  RunAskedToBreak([&] { NativeAppUtils::CopyFile(honest.Url("/small"), dir / "copy"); },
                  std::chrono::hours(1));
  EXPECT_EQ(Slurp(dir / "copy"), "small body");
}

// A read into memory (ReadFile, ReadBinaryFile) over an address is bounded: a body past the bound is
// refused with an error as it passes it, whether it ends later or never; a body at the bound is read.
// A read asked to break raises the break's message.
TEST(NativeAppUtils, AReadIntoMemoryPastItsBoundIsRefused) {
  // Pins the default of 256 << 20 = 268435456 bytes before it is lowered.
  EXPECT_EQ(HostWebMaxBody(), std::size_t(256) << 20);
  // 1 << 20 is 1048576, the number that the error text below has to name.
  SetHostWebMaxBody(1 << 20);
  SetHostWebTimeLimit(5);  // well past the 0.5 s the endless server takes to pass the bound
  test_support::PacedHttpServer endless = EndlessServer();
  TestHttpServer server;
  // Exactly as long as the bound, so it is still read; "/past" has a single byte more and is
  // refused.
  const std::string at_bound(1 << 20, 'a');
  server.Set("/at", {200, at_bound});
  server.Set("/past", {200, at_bound + "b"});
  // Each url is read both as text and as bytes. The endless ones show that the refusal does not
  // wait for the end of the body.
  struct Case {
    std::string url;
    bool binary;
  } cases[] = {{endless.Url("/e"), false},
               {endless.Url("/e"), true},
               {server.Url("/past"), false},
               {server.Url("/past"), true}};
  for (const auto& c : cases) {
    std::string error;
    try {
      if (c.binary) {
        NativeAppUtils::ReadBinaryFile(c.url);
      } else {
        NativeAppUtils::ReadFile(c.url);
      }
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    // Both functions report under the name ReadFile, so the prefix is the same whichever one was
    // called. Unlike a missing page, which gives an empty result, passing the bound throws.
    EXPECT_EQ(error.rfind("NativeAppUtils.ReadFile: request failed for " + c.url + ": ", 0), 0u)
        << c.url << ": " << error;
    EXPECT_NE(error.find("larger than 1048576 bytes"), std::string::npos) << c.url << ": " << error;
  }
  EXPECT_EQ(NativeAppUtils::ReadFile(server.Url("/at")), at_bound);
  const auto bytes = NativeAppUtils::ReadBinaryFile(server.Url("/at"));
  // A failed read counts as 0, so the comparison fails cleanly without dereferencing an empty
  // optional.
  EXPECT_EQ(bytes ? bytes->size() : 0u, at_bound.size());

  // The default bound has to be back before the break is tried. At about 0.5 s for each MiB the
  // endless server would need some 128 s to reach 256 MiB, so the break at 0.3 s is what ends the
  // read and not the size.
  SetHostWebMaxBody(kHostWebMaxBodyBytes);
  std::string broken;
  RunAskedToBreak(
      [&] {
        try {
          NativeAppUtils::ReadFile(endless.Url("/e"));
        } catch (const std::runtime_error& e) {
          broken = e.what();
        }
      },
      std::chrono::milliseconds(300));
  SetHostWebTimeLimit(kHostWebTimeLimitSeconds);
  EXPECT_NE(broken.find(engine::lua::kBreakMessage), std::string::npos) << broken;
}

TEST(NativeAppUtils, MD5FileHashesRegularFilesOnly) {
  TempDir dir;
  const std::string fifo = dir / "fifo";
  // Opening a FIFO to read normally blocks until a writer comes, so a hash function that simply
  // opened the path would hang. The calls therefore run under EndsByItself.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A pipe, a character device and a folder: three kinds of path that exist but are no regular
  // file.
  for (const std::string& path : {fifo, std::string("/dev/null"), dir.str()}) {
    std::string error;
    const bool ended = EndsByItself(
        [&] {
          try {
            NativeAppUtils::MD5File(path);
          } catch (const std::runtime_error& e) {
            error = e.what();
          }
        },
        [&] {  // a writer that closes at once: the reader sees the end
          // With O_NONBLOCK the open fails at once if no reader waits, so the guard cannot get
          // stuck on the pipe itself.
          const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
          if (fd >= 0) ::close(fd);
        });
    EXPECT_TRUE(ended) << path;
    EXPECT_NE(error.find("md5file() fail, error:md5file() fail, error:no regular file " + path), std::string::npos)
        << path << ": " << error;
  }
  // A regular file as before: MD5 of "abc".
  NativeAppUtils::WriteFile(dir / "abc", "abc");
  EXPECT_EQ(NativeAppUtils::MD5File(dir / "abc"), "900150983cd24fb0d6963f7d28e17f72");
}

// A device that never ends: refused before the first read (it would hash for ever).
TEST(NativeAppUtils, MD5FileOfAnEndlessDeviceIsRefused) {
  // Both forms of the digest are tried, as each has to refuse the device by itself.
  EXPECT_THROW(NativeAppUtils::MD5File("/dev/zero"), std::runtime_error);
  EXPECT_THROW(NativeAppUtils::BinaryMD5File("/dev/zero"), std::runtime_error);
}

// Every file function refuses a path with a NUL byte, each as it reports a failure: the cut path
// ("/real") exists, so a function that passed the path on would find it.
// The host's folders for the scripts, as the application's paths stand when a path is judged: the data
// folder (its "tmp" folder is the scripts' temporary one) and the statistics export folder to write, the
// game folder to read, nothing else: not the system's temporary folder.
TEST(NativeAppUtils, ScriptPathsStayInTheHostsFolders) {
  // Placed under the current folder, not the temporary one, because the cases expect paths under
  // /tmp to be refused; for the same reason the test is skipped when the current folder lies
  // there.
  const fs::path root = fs::current_path() / ("nau_folders_" + std::to_string(::getpid()));
  if (root.string().rfind("/tmp/", 0) == 0) GTEST_SKIP() << "the test folder is inside the temporary folder";
  auto Repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  fs::create_directories(root / "client" / "game");
  fs::create_directories(root / "client" / "data");
  fs::create_directories(root / "other");
  LuaRuntime runtime;  // sets up the scripts' folders
  // Kept in the order in which they are restored at the end of the test.
  const std::string saved[] = {engine::Application::persistentDataPath(), engine::Application::dataPath(),
                               engine::Application::streamingAssetsPath(), engine::Application::temporaryCachePath()};
  engine::Application::SetPersistentDataPath((root / "client" / "data").string());
  engine::Application::SetDataPath((root / "client" / "game").string());
  engine::Application::SetStreamingAssetsPath((root / "client" / "game").string());
  engine::Application::SetTemporaryCachePath((root / "client" / "data" / "cache").string());
  const std::string r = root.string();
  struct Case {
    std::string path;
    bool write;
    std::string refusal;  // "" = allowed
  } cases[] = {
      {r + "/client/data/save.txt", true, ""},
      {r + "/client/data/cache/x", true, ""},
      {r + "/client/game/config.txt", false, ""},
      {r + "/client/game/config.txt", true, "NativeAppUtils.Op: " + r + "/client/game/config.txt is in a read-only folder"},
      // The export folder lies outside the game's folders here: out of the scripts' reach.
      {r + "/sharedata/exceldata/excel/logic/1.5.csv", true,
       "NativeAppUtils.Op: " + r + "/sharedata/exceldata/excel/logic/1.5.csv is outside the game's folders"},
      {r + "/sharedata/other.csv", true, "NativeAppUtils.Op: " + r + "/sharedata/other.csv is outside the game's folders"},
      {r + "/other/x", false, "NativeAppUtils.Op: " + r + "/other/x is outside the game's folders"},
      {r + "/client/data/../../other/x", true, "NativeAppUtils.Op: " + r + "/client/data/../../other/x is outside the game's folders"},
      {"/proc/self/mem", true, "NativeAppUtils.Op: /proc/self/mem is outside the game's folders"},
      {"file:///proc/self/mem", false, "NativeAppUtils.Op: /proc/self/mem is outside the game's folders"},
      {"file://" + r + "/client/game/config.txt", false, ""},
      {"http://127.0.0.1:1/any", true, ""},
      {r + "/client/data/tmp/x", true, ""},  // the scripts' temporary folder is the client's own
      {"/tmp/x", true, "NativeAppUtils.Op: /tmp/x is outside the game's folders"},
      // Each refusal names its cause.
      {"", true, "NativeAppUtils.Op: empty path"},
      {"", false, "NativeAppUtils.Op: empty path"},
      {r + "/client/data/" + Repeat("n", 256), true,
       "NativeAppUtils.Op: " + r + "/client/data/" + Repeat("n", 256) + ": name too long"},
      {r + "/client/data/" + Repeat("n", 255), true, ""},  // the longest name the system takes
      {r + "/client/data/" + Repeat("d/", 2100), true,
       "NativeAppUtils.Op: " + r + "/client/data/" + Repeat("d/", 2100) + ": name too long"},
      {r + "/client/data/" + Repeat("n", 300) + "/../x", false,
       "NativeAppUtils.Op: " + r + "/client/data/" + Repeat("n", 300) + "/../x: name too long"},
      // "://" in a name that is no address: a path like any other
      {r + "/client/data/d://" + Repeat("../", 12) + "dev/shm/x", true,
       "NativeAppUtils.Op: " + r + "/client/data/d://" + Repeat("../", 12) + "dev/shm/x is outside the game's folders"},
      {r + "/client/data/d://" + Repeat("../", 12) + "etc/passwd", false,
       "NativeAppUtils.Op: " + r + "/client/data/d://" + Repeat("../", 12) + "etc/passwd is outside the game's folders"},
  };
  for (const auto& c : cases) {
    // Stays empty if the judge does not throw, which is how an allowed path is written in the
    // table.
    std::string got;
    try {
      // As the bindings take them: a write path, or a file or address to read.
      if (c.write && c.path.find("http://") != 0) {
        engine::lua::WritePath::Judge(c.path);
      } else {
        // An http address goes this way even if its case says write, since only a source can be an
        // address.
        engine::lua::ReadSource::Judge(c.path);
      }
    } catch (const engine::lua::PathRefused& e) {
      // The exception carries only the reason; the "NativeAppUtils.Op: " in front is added here to
      // match the table.
      got = "NativeAppUtils.Op: " + e.why;
    }
    EXPECT_EQ(got, c.refusal) << c.path;
  }
  // Later tests would otherwise have their paths judged by folders that are removed below. The
  // folders source is dropped for the same reason.
  engine::Application::SetPersistentDataPath(saved[0]);
  engine::Application::SetDataPath(saved[1]);
  engine::Application::SetStreamingAssetsPath(saved[2]);
  engine::Application::SetTemporaryCachePath(saved[3]);
  engine::lua::SetScriptFoldersSource(nullptr);
  fs::remove_all(root);
}

TEST(NativeAppUtils, PathsWithANulByteAreRefused) {
  TempDir dir;
  NativeAppUtils::WriteFile(dir / "real", "secret");
  NativeAppUtils::CreateDirectory(dir / "sub");
  // The explicit lengths, 4 + 1 + 4 and 3 + 1 + 4, keep the part after the NUL. Built from the
  // bare literals the names would be just "real" and "sub", which exist.
  const std::string nul_file = dir / std::string("real\0junk", 9);
  const std::string nul_dir = dir / std::string("sub\0junk", 8);
  // First the functions that report failure by their result. "real" and "sub" exist, so finding
  // either would show that the path was cut at the NUL.
  EXPECT_FALSE(NativeAppUtils::IsFileExists(nul_file));
  EXPECT_EQ(NativeAppUtils::ReadFile(nul_file), "");
  EXPECT_FALSE(NativeAppUtils::ReadBinaryFile(nul_file));
  EXPECT_EQ(NativeAppUtils::GetFileSize(nul_file), 0);
  EXPECT_FALSE(NativeAppUtils::IsDirectoryExists(nul_dir));
  EXPECT_FALSE(NativeAppUtils::CompressImage(nul_file, dir / "out.jpg", 80, 10, 10));
  EXPECT_EQ(NativeAppUtils::ReadFile(std::string("http://127.0.0.1:1/\0x", 21)), "");
  // The functions that throw, with source and target tried separately where there are two paths.
  // CompressImage is in both groups: a NUL in the source gives false, one in the target throws.
  // Its source here is no image, so the target must be judged before the decoding fails, or the
  // result would be false and no error.
  struct Case {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"WriteFile", [&] { NativeAppUtils::WriteFile(nul_file, "x"); }},
      {"WriteBinaryFile", [&] { NativeAppUtils::WriteBinaryFile(nul_file, Bytes("x")); }},
      {"DeleteFile", [&] { NativeAppUtils::DeleteFile(nul_file); }},
      {"MoveFile source", [&] { NativeAppUtils::MoveFile(nul_file, dir / "moved"); }},
      {"MoveFile target", [&] { NativeAppUtils::MoveFile(dir / "real", nul_file); }},
      {"CopyFile source", [&] { NativeAppUtils::CopyFile(nul_file, dir / "copied"); }},
      {"CopyFile target", [&] { NativeAppUtils::CopyFile(dir / "real", nul_file); }},
      {"CreateDirectory", [&] { NativeAppUtils::CreateDirectory(nul_dir); }},
      {"DeleteDirectory", [&] { NativeAppUtils::DeleteDirectory(nul_dir); }},
      {"GetFiles", [&] { NativeAppUtils::GetFiles(nul_dir); }},
      {"GetDirectories", [&] { NativeAppUtils::GetDirectories(nul_dir); }},
      {"MD5File", [&] { NativeAppUtils::MD5File(nul_file); }},
      {"BinaryMD5File", [&] { NativeAppUtils::BinaryMD5File(nul_file); }},
      {"CheckStringVisibleInFont", [&] { NativeAppUtils::CheckStringVisibleInFont("a", std::string(kFont) + '\0'); }},
      {"CompressImage target", [&] { NativeAppUtils::CompressImage(dir / "real", nul_file, 80, 10, 10); }},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      // Records the failure and goes on, so one function that does not throw does not hide the
      // results of the rest.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const std::exception& e) {
      // Catches std::exception and checks the text, so a failure for another reason, such as a
      // missing file, does not count.
      EXPECT_NE(std::string(e.what()).find("path contains a NUL byte"), std::string::npos) << c.name << ": " << e.what();
    }
  }
  // Nothing was touched.
  EXPECT_EQ(NativeAppUtils::ReadFile(dir / "real"), "secret");
  EXPECT_TRUE(NativeAppUtils::IsDirectoryExists(dir / "sub"));
  // No "moved", "copied" or cut name may have appeared. "sub" is not in the list because GetFiles
  // leaves folders out.
  EXPECT_EQ(NativeAppUtils::GetFiles(dir.str()), (std::vector<std::string>{dir / "real"}));
}
