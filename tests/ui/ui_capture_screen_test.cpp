/*
 * Drives UICaptureScreen through stepped frames and checks the stored texture, the saved PNG and
 * the failure cases. A capture is asynchronous: StartScreenShoot starts a coroutine, two frame
 * steps must follow, and then IsShoot turns true and SaveScreenShoot has a picture to write. The
 * fixture pins what the results depend on, namely a 64 x 32 screen, the clock, the time zone and
 * an output folder, so that pixels and the file name can be compared with exact values.
 */
#include "ui/ui_capture_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/application.h"
#include "engine/core/date_time.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/screen.h"
#include "engine/core/rect_transform.h"
#include "engine/core/transform.h"
#include "engine/gui/canvas.h"
#include "engine/gui/image.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/render_texture.h"
#include "engine/render/renderer.h"

namespace {

namespace fs = std::filesystem;
using engine::Color;

// 2026-01-01 00:00:00 UTC in Unix seconds, and the same instant at UTC+2 as ticks since year 1 (by hand:
// 739,616 days to 2026 plus 2 h, times 10^7).
constexpr int64_t kUnix2026 = 1767225600;
constexpr const char* kTicksAtPlus2 = "639028296000000000";

// Needs at + 3 to be inside b. The bytes are widened to uint32_t before shifting, because a
// uint8_t promotes to signed int, and a byte of 0x80 or more shifted by 24 would not fit there.
uint32_t BigEndian(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}

class UICaptureScreenTest : public ::testing::Test {
 protected:
  UICaptureScreenTest() : dir(fs::temp_directory_path() / ("capture_" + std::to_string(::getpid()))) {
    registration::RegisterAllTypes();
    // The folder name depends only on the process id, so tests run in one process share it;
    // emptying it first is what lets a test expect fs::is_empty.
    fs::remove_all(dir);
    fs::create_directories(dir);
    engine::Application::SetPersistentDataPath(dir.string());
    engine::Screen::SetResolution(64, 32);
    // The value is copied into a string because the pointer from getenv may not survive the setenv
    // below. had_tz keeps an unset variable apart from one set to an empty string.
    old_tz = std::getenv("TZ") ? std::getenv("TZ") : "";
    had_tz = std::getenv("TZ") != nullptr;
    // POSIX gives the offset as what must be added to local time to reach UTC, hence the minus
    // sign for a zone east of it.
    setenv("TZ", "UTC-2", 1);  // two hours ahead of UTC, no daylight saving
    tzset();
    // The fixed clock counts ticks from the Unix epoch, while the stamp in the file name counts
    // from year 1 in local time.
    engine::DateTime::SetClock([] { return kUnix2026 * engine::DateTime::kTicksPerSecond; });
    cap = engine::GameObject::Create("Capture")->AddComponent<UICaptureScreen>();
  }
  // Puts TZ back as it was found, then calls tzset so that the C library picks the change up for
  // later tests.
  ~UICaptureScreenTest() override {
    if (had_tz) setenv("TZ", old_tz.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    fs::remove_all(dir);
  }

  engine::FrameLoop loop;
  fs::path dir;
  std::string old_tz;
  bool had_tz = false;
  UICaptureScreen* cap = nullptr;
};

TEST_F(UICaptureScreenTest, SaveBeforeACaptureReturnsEmptyAndWritesNothing) {
  EXPECT_EQ(cap->SaveScreenShoot(), "");
  EXPECT_FALSE(cap->IsShoot());
  EXPECT_EQ(cap->GetTexture(), nullptr);
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(UICaptureScreenTest, CapturesTheScreenAtTheEndOfAFrameAndSavesADecodablePng) {
  engine::Graphics::screenBuffer()->ClearPixels(Color(1, 0, 0, 1));
  // A target left active is not what is read.
  auto other = std::make_shared<engine::RenderTexture>(8, 8, 0);
  // The active target differs from the screen in both size and colour, so reading the wrong one
  // would show up as 8 x 8 or as blue.
  other->ClearPixels(Color(0, 0, 1, 1));
  engine::RenderTexture::SetActive(other);
  cap->StartScreenShoot();
  cap->StartScreenShoot();  // ignored while the first runs
  EXPECT_EQ(cap->runningCoroutineCount(), 1u);
  loop.Step(1.0f / 30);
  EXPECT_FALSE(cap->IsShoot()) << "read at the end of the frame, stored one frame later";
  loop.Step(1.0f / 30);
  ASSERT_TRUE(cap->IsShoot());
  // The capture has to leave the caller's active target in place, whatever it switches to while
  // reading.
  EXPECT_EQ(engine::RenderTexture::active(), other);
  const auto tex = cap->GetTexture();
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->width(), 64);
  EXPECT_EQ(tex->height(), 32);
  EXPECT_EQ(tex->format(), engine::TextureFormat::RGB24);
  EXPECT_EQ(tex->GetPixel(5, 30), Color(1, 0, 0, 1));

  std::vector<std::string> logs;
  const int token = engine::Application::logMessageReceived().Add(
      [&](const std::string& text, const std::string&, engine::LogType) { logs.push_back(text); });
  const std::string path = cap->SaveScreenShoot();
  // The listener holds logs by reference, so it is removed before that vector goes out of scope.
  engine::Application::logMessageReceived().Remove(token);
  EXPECT_EQ(path, dir.string() + "/shoot" + kTicksAtPlus2 + ".png");
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs.back(), "sava path:" + path);
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The PNG signature, then the IHDR chunk with the width and height, read from the bytes themselves.
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
            (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
  // After the 8 signature bytes come a 4-byte chunk length (8 to 11), the type (12 to 15), the
  // width (16 to 19) and the height (20 to 23).
  EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
  EXPECT_EQ(BigEndian(bytes, 16), 64u);
  EXPECT_EQ(BigEndian(bytes, 20), 32u);
  engine::Texture2D back;
  ASSERT_TRUE(back.LoadImage(bytes));
  EXPECT_EQ(back.GetPixel(40, 2), Color(1, 0, 0, 1));

  cap->StartScreenShoot();
  EXPECT_FALSE(cap->IsShoot()) << "a new capture drops the last one";
  EXPECT_EQ(cap->SaveScreenShoot(), "");
}

TEST_F(UICaptureScreenTest, AWriteErrorThrowsAndReturnsNoPath) {
  cap->StartScreenShoot();
  loop.RunFrames(2, 1.0f / 30);
  ASSERT_TRUE(cap->IsShoot());
  // Neither folder level exists, so the file cannot be opened. The check on dir below also shows
  // that the failed save creates no folders.
  engine::Application::SetPersistentDataPath((dir / "missing" / "deeper").string());
  EXPECT_THROW(cap->SaveScreenShoot(), std::runtime_error);
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(UICaptureScreenTest, TheCaptureHoldsTheScenesPixelsAndTheOverlayOverThem) {
  // A camera's clear (blue), a red quad whose corners project to pixels (16, 8) and (48, 24), and an
  // overlay image over pixels x 40..55, y 4..11.
  auto* cam = engine::GameObject::Create("cam")->AddComponent<engine::Camera>();
  cam->SetClearFlags(engine::CameraClearFlags::SolidColor);
  cam->SetBackgroundColor(Color(0, 0, 1, 1));
  // fov 60, aspect 2, depth 5: the view is 5 tan 30 high either side, twice that wide.
  const float h = 5.0f * std::tan(30.0f * 3.14159265f / 180.0f), w = 2 * h;
  auto mesh = std::make_shared<engine::Mesh>();
  // The quad spans half the view in both directions, so it covers the middle half of the screen:
  // 64 / 4 = 16 to 48 across and 32 / 4 = 8 to 24 up.
  mesh->SetVertices({{-w / 2, -h / 2, 5}, {w / 2, -h / 2, 5}, {-w / 2, h / 2, 5}, {w / 2, h / 2, 5}});
  mesh->SetTriangles({0, 2, 1, 1, 2, 3});
  auto shader = engine::Shader::Create("Test/Unlit");
  auto mat = std::make_shared<engine::Material>(shader);
  mat->SetColor("_Color", Color(1, 0, 0, 1));
  engine::GameObject* quad = engine::GameObject::Create("quad");
  quad->AddComponent<engine::MeshFilter>()->SetSharedMesh(mesh);
  quad->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(mat);
  engine::GameObject* root = engine::GameObject::Create("Canvas");
  root->AddComponent<engine::Canvas>();
  engine::GameObject* img = engine::GameObject::Create("img", root->transform());
  auto* rt = img->AddComponent<engine::RectTransform>();
  // With anchors and pivot at the lower left corner, the anchored position is the image's own
  // lower left pixel: 40 + 16 = 56 and 4 + 8 = 12 are the first pixels outside it.
  rt->SetAnchorMin({0, 0});
  rt->SetAnchorMax({0, 0});
  rt->SetPivot({0, 0});
  rt->SetSizeDelta({16, 8});
  rt->SetAnchoredPosition({40, 4});
  img->AddComponent<engine::Image>()->SetColor(Color(0, 1, 0, 1));
  cap->StartScreenShoot();
  loop.Step(1.0f / 30);
  loop.Step(1.0f / 30);
  ASSERT_TRUE(cap->IsShoot());
  const auto tex = cap->GetTexture();
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      // The two areas overlap at x 40..47, y 8..11. The image is tested first below because the
      // overlay has to win there.
      const bool image = x >= 40 && x < 56 && y >= 4 && y < 12, scene = x >= 16 && x < 48 && y >= 8 && y < 24;
      const Color want = image ? Color(0, 1, 0, 1) : scene ? Color(1, 0, 0, 1) : Color(0, 0, 1, 1);
      EXPECT_EQ(tex->GetPixel(x, y), want) << "pixel " << x << "," << y;
    }
}

}  // namespace
