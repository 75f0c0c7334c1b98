/*
 * Checks which downloads run, wait or get paused, and how transfers cope with drops, stalls,
 * errors and wrong sizes. The scheduling tests only read the order of Running and Waiting after
 * Download, AddPriority or a record put in place by the test peer. The transfer tests script a
 * local server's answers, then let RunUntil drive Update until the callbacks have filled a list of
 * ended records. A lower priority number is more urgent, and at most eight records run at once.
 */
#include "assets/asset_bundle_downloader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "tests/assets/assets_test_util.h"
#include "tests/engine/web/nginx_server.h"
#include "tests/engine/web/test_http_server.h"

using AssetBundles::AssetBundleDownloader;
using AssetBundles::DownloadInfo;
using test_http::Fault;
using test_http::TestHttpServer;
using namespace assets_test;

namespace AssetBundles {
// Sets up the downloader's maps directly, for the scheduling rules that the public calls reach only
// through real transfers.
class AssetBundleDownloaderTestPeer {
 public:
  // Puts a record straight into the running table: no limit is checked and no other record is
  // paused. The tests keep the returned pointer, because Finish takes the record itself.
  static std::shared_ptr<DownloadInfo> Run(AssetBundleDownloader& d, const std::string& url, int priority) {
    auto r = Make(url, priority);
    d.download_dict.Add(url, r);
    return r;
  }
  // Fills the waiting table even while running places are free, so a test can set up the moment
  // before a promotion.
  static std::shared_ptr<DownloadInfo> Queue(AssetBundleDownloader& d, const std::string& url, int priority) {
    auto r = Make(url, priority);
    d.wait_dict.Add(url, r);
    return r;
  }
  static void Finish(AssetBundleDownloader& d, const std::shared_ptr<DownloadInfo>& r) { d._FinishDownload(r); }
  static void Unqueue(AssetBundleDownloader& d, const std::string& url) { d.wait_dict.Remove(url); }

 private:
  static std::shared_ptr<DownloadInfo> Make(const std::string& url, int priority) {
    auto r = std::make_shared<DownloadInfo>();
    r->url = url;
    r->priority = priority;
    return r;
  }
};
}  // namespace AssetBundles

using Peer = AssetBundles::AssetBundleDownloaderTestPeer;

namespace {

// Keeps the order of the list, so a comparison checks which slot a record took as well as which
// records are there.
std::vector<int> Priorities(const std::vector<std::shared_ptr<DownloadInfo>>& list) {
  std::vector<int> out;
  for (const auto& r : list) out.push_back(r->priority);
  return out;
}

std::vector<std::string> Urls(const std::vector<std::shared_ptr<DownloadInfo>>& list) {
  std::vector<std::string> out;
  for (const auto& r : list) out.push_back(r->url);
  return out;
}

// The i / 251 term adds one every 251 bytes, so data written 256 bytes off does not match: with
// seed 1, byte 0 is 7 and byte 256 is 8, though i * 31 has the same low byte for both.
std::string Body(std::size_t n, int seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + seed * 7 + i / 251) & 0xff);
  return s;
}

// URLs that are never fetched: the scheduling tests make no Update call.
std::string U(int i) { return "http://127.0.0.1:9/q/" + std::to_string(i) + ".abd"; }

// Tests done before the first Update, so a condition that already holds costs no frame. False
// means the time ran out; callers assert on it so that later lines do not read an empty list.
bool RunUntil(AssetBundleDownloader& d, const std::function<bool()>& done, int seconds = 20) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    engine::WebClient::Wait(5);
    d.Update();
  }
  return true;
}

// Keeps shared pointers, so a record can still be read after the downloader has dropped it. The
// list itself must stay alive while a callback can still run.
AssetBundleDownloader::DownloadCallback Into(std::vector<std::shared_ptr<DownloadInfo>>* ended) {
  return [ended](const std::shared_ptr<DownloadInfo>& r) { ended->push_back(r); };
}

}  // namespace

// ------------------------------------------------------------------ scheduling rules

TEST(AssetBundleDownloader, NinthUrgentDownloadPausesEveryLessUrgentOne) {
  AssetBundleDownloader d;
  int i = 0;
  for (int p : {0, 10, 20, 30, 50, 50, 60, 70}) {
    d.Download(U(i), "/tmp/x" + std::to_string(i), p, nullptr, 10);
    ++i;
  }
  // 40 is more urgent than 50, 50, 60 and 70, so all four are paused, not just the one whose place
  // is needed. Three places then stay empty: pausing does not refill them from the queue.
  d.Download(U(99), "/tmp/y", 40, nullptr, 10);
  EXPECT_EQ(Priorities(d.Running()), (std::vector<int>{0, 10, 20, 30, 40}));
  EXPECT_EQ(Priorities(d.Waiting()), (std::vector<int>{50, 50, 60, 70}));
  // The new record took the most recently freed slot: the one of the last paused (70).
  EXPECT_EQ(Urls(d.Running()), (std::vector<std::string>{U(0), U(1), U(2), U(3), U(99)}));
}

// With numbers this high only one record makes room. Among eight equal 2000s the first in slot
// order is paused, and the 1500 takes its slot 0, so it heads the running list.
TEST(AssetBundleDownloader, BackgroundDownloadPausesOnlyTheFirstLeastUrgent) {
  AssetBundleDownloader d;
  for (int i = 0; i < 8; ++i) d.Download(U(i), "/tmp/x", 2000, nullptr, 10);
  d.Download(U(99), "/tmp/y", 1500, nullptr, 10);
  EXPECT_EQ(Urls(d.Waiting()), std::vector<std::string>{U(0)});
  EXPECT_EQ(Urls(d.Running()), (std::vector<std::string>{U(99), U(1), U(2), U(3), U(4), U(5), U(6), U(7)}));
}

// Pausing needs a strictly smaller number: the new 70 only ties with the running 70, so it waits.
TEST(AssetBundleDownloader, EqualPriorityQueuesBehind) {
  AssetBundleDownloader d;
  for (int i = 0; i < 8; ++i) d.Download(U(i), "/tmp/x", 10 * i, nullptr, 10);  // least urgent: 70
  d.Download(U(99), "/tmp/y", 70, nullptr, 10);
  EXPECT_EQ(Urls(d.Waiting()), std::vector<std::string>{U(99)});
  EXPECT_EQ(d.Running().size(), 8u);
}

// Promotion compares the smallest queued number with a threshold taken from the records still
// running. Only queued records with that smallest number start, if it does not exceed the
// threshold and places are free. In the first case 5 ends while 30 and 40 run, so both 20s start
// and 35 waits, though there is room for it.
TEST(AssetBundleDownloader, FinishPromotesOnlyTheMostUrgentPriorityWithinTheThreshold) {
  // The threshold by example: with 3, 5 and 30 still running, 5 counts as the last number below 8,
  // so the queued 4s start although 3 runs. With 5, 3 and 30 the last one is 3, and a 2 gets
  // through. With 30 alone, 31 is refused. With nothing running the limit is 10000, so 10001 stays
  // queued.
  struct Case {
    const char* what;
    std::vector<int> running;  // the first one finishes
    std::vector<int> queued;
    // Listed in slot order: the first promoted record takes the slot of the finished one and the
    // next is added at the end, so {5, 30, 40} becomes {20, 30, 40, 20}.
    std::vector<int> running_after;
    std::vector<int> queued_after;
  } cases[] = {
      {"Part example", {5, 30, 40}, {20, 20, 35}, {20, 30, 40, 20}, {35}},
      {"last one, queue at the limit", {1}, {10000, 10001}, {10000}, {10001}},
      {"nothing within the threshold", {1, 30}, {31, 40}, {30}, {31, 40}},
      {"several below 8: the last of them counts", {0, 3, 5, 30}, {4, 4, 6}, {4, 3, 5, 30, 4}, {6}},
      {"below 8 and the lowest", {0, 5, 3, 30}, {2, 4, 4}, {2, 5, 3, 30}, {4, 4}},
      {"full again after one", {0, 10, 10, 10, 10, 10, 10, 10}, {10, 10}, {10, 10, 10, 10, 10, 10, 10, 10}, {10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AssetBundleDownloader d;
    std::vector<std::shared_ptr<DownloadInfo>> running;
    int n = 0;
    for (int p : c.running) running.push_back(Peer::Run(d, U(n++), p));
    for (int p : c.queued) Peer::Queue(d, U(n++), p);
    std::vector<std::shared_ptr<DownloadInfo>> ended;
    running[0]->cb_list.push_back(Into(&ended));
    Peer::Finish(d, running[0]);
    EXPECT_EQ(ended.size(), 1u);
    EXPECT_EQ(Priorities(d.Running()), c.running_after);
    EXPECT_EQ(Priorities(d.Waiting()), c.queued_after);
  }
}

// Table order decides between equals, not the order of the requests: U(4) is queued last but
// promoted first. One 5 and six 30s run, so when the 5 ends exactly two of the three queued 20s
// fit.
TEST(AssetBundleDownloader, EqualQueuedPrioritiesPromoteInSlotOrder) {
  AssetBundleDownloader d;
  auto f = Peer::Run(d, U(0), 5);
  for (int i = 1; i <= 6; ++i) Peer::Run(d, U(10 + i), 30);
  Peer::Queue(d, U(1), 20);
  Peer::Queue(d, U(2), 20);
  Peer::Queue(d, U(3), 20);
  Peer::Unqueue(d, U(1));
  Peer::Queue(d, U(4), 20);  // takes U(1)'s freed slot: first in table order
  EXPECT_EQ(Urls(d.Waiting()), (std::vector<std::string>{U(4), U(2), U(3)}));
  Peer::Finish(d, f);  // t = 30; two places free
  EXPECT_EQ(Urls(d.Waiting()), std::vector<std::string>{U(3)});
  auto running = Urls(d.Running());
  EXPECT_EQ(running[0], U(4));  // promoted first, into the slot the finished record freed
  EXPECT_EQ(running.back(), U(2));
}

// The result tells whether the queued record started running, not whether its number changed.
// Going from 40 to 30 is stored but gives false, because 30 only ties with the running records.
TEST(AssetBundleDownloader, AddPriorityMovesOnlyQueuedRecords) {
  AssetBundleDownloader d;
  std::vector<std::shared_ptr<DownloadInfo>> recs;
  for (int i = 0; i < 8; ++i) recs.push_back(d.Download(U(i), "/tmp/x", 30, nullptr, 10));
  auto queued = d.Download(U(8), "/tmp/x", 40, nullptr, 10);
  ASSERT_EQ(d.Waiting().size(), 1u);
  EXPECT_FALSE(d.AddPriority(recs[0], 1));  // running: unchanged
  EXPECT_EQ(recs[0]->priority, 30);
  EXPECT_FALSE(d.AddPriority(queued, 50));  // not more urgent
  EXPECT_EQ(queued->priority, 40);
  EXPECT_FALSE(d.AddPriority(queued, 30));  // more urgent, but not more than the running ones
  EXPECT_EQ(queued->priority, 30);
  EXPECT_EQ(d.Waiting().size(), 1u);
  EXPECT_TRUE(d.AddPriority(queued, 20));  // jumps: every running 30 is paused
  EXPECT_EQ(Urls(d.Running()), std::vector<std::string>{U(8)});
  // Eight paused 30s wait although seven places are free, since the call does not promote records
  // after pausing.
  EXPECT_EQ(d.Waiting().size(), 8u);
}

TEST(AssetBundleDownloader, RepeatedUrlIsRefusedAndItsCallbackDropped) {
  AssetBundleDownloader d;
  int calls = 0;
  auto first = d.Download(U(1), "/tmp/x", 1, [&](auto&) { ++calls; }, 10);
  ASSERT_NE(first, nullptr);
  // Priority 0 is more urgent than the first record's 1, yet the repeat still gets null. A caller
  // who also wants to hear of the end has to find the record and use AddCallback.
  EXPECT_EQ(d.Download(U(1), "/tmp/x", 0, [&](auto&) { ++calls; }, 10), nullptr);
  EXPECT_EQ(d.GetDownload(U(1)), first);
  d.AddCallback(first, [&](auto&) { ++calls; });
  EXPECT_EQ(first->cb_list.size(), 2u);
  d.ClearAll();  // dropped: no callback
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(d.GetDownload(U(1)), nullptr);
}

// When the target file is already there, the callback runs before Download returns, so it cannot
// rely on the pointer that Download is about to hand back.
TEST(AssetBundleDownloader, ExistingFileCompletesInsideTheCall) {
  TempDir dir;
  WriteAll(dir / "data/AA/AA.abd", "bundle");
  AssetBundleDownloader d;
  std::vector<std::shared_ptr<DownloadInfo>> ended;
  auto r = d.Download(U(1), (dir / "data/AA/AA.abd").string(), 1, Into(&ended), 6);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0], r);
  EXPECT_FALSE(r->failed);
  EXPECT_TRUE(d.Running().empty());
  EXPECT_EQ(d.GetDownload(U(1)), nullptr);
}

TEST(AssetBundleDownloader, RemainSizeCountsQueuedInFullAndRunningByWhatIsLeft) {
  AssetBundleDownloader d;
  auto a = Peer::Run(d, U(0), 1);
  a->size = 1000;
  a->start_size = 300;
  auto b = Peer::Run(d, U(1), 1);  // unknown size counts nothing
  auto q = Peer::Queue(d, U(2), 1);
  q->size = 50;
  q->start_size = 20;  // a queued record's partial file is not subtracted
  EXPECT_EQ(d.GetDownloadRemainSize(), 700 + 50);
  (void)b;
}

// ------------------------------------------------------------------ transfers

class DownloaderTransfers : public ::testing::Test {
 protected:
  // Short delays keep the retry tests quick. Tests that depend on the waiting itself set longer
  // values, as those for server errors and for pausing do.
  void SetUp() override {
    d.retry_base_delay = 0.01;
    d.retry_max_delay = 0.05;
    d.stall_timeout = 1;
  }
  std::string Save(const std::string& name) { return (dir / ("data/" + name)).string(); }

  // Members are destroyed in reverse order, so the downloader goes before the server it talks to
  // and the folder it writes to.
  TempDir dir;
  TestHttpServer server;
  AssetBundleDownloader d;
  std::vector<std::shared_ptr<DownloadInfo>> ended;
};

TEST_F(DownloaderTransfers, ResumesAfterThreeDropsToAnIdenticalFile) {
  std::string body = Body(1 << 20, 1);
  server.SetFile("/data/a.abd", body);
  // One fault is used up per request, and once the list is empty the server answers normally. The
  // 1048576 bytes therefore arrive as three pieces of 100000 and a last one of 748576, each range
  // starting at the bytes already saved.
  server.Script("/data/a.abd", {Fault::DropAfter(100000), Fault::DropAfter(100000), Fault::DropAfter(100000)});
  d.Download(server.Url("/data/a.abd"), Save("a.abd"), 10, Into(&ended), static_cast<int>(body.size()));
  ASSERT_TRUE(RunUntil(d, [&] { return !ended.empty(); }));
  EXPECT_FALSE(ended[0]->failed) << ended[0]->error;
  EXPECT_EQ(ReadAll(Save("a.abd")), body);
  EXPECT_FALSE(fs::exists(Save("a.abd") + ".dld"));
  auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 4u);
  const char* ranges[] = {"bytes=0-", "bytes=100000-", "bytes=200000-", "bytes=300000-"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(seen[i].headers["range"], ranges[i]);
    EXPECT_EQ(seen[i].headers["cache-control"], "max-age=0, no-cache, no-store");
    EXPECT_EQ(seen[i].headers["pragma"], "no-cache");
  }
}

TEST_F(DownloaderTransfers, NotFoundIsFinalAndReportedAsFailed) {
  WriteAll(Save("gone.abd") + ".dld", "old partial");
  d.Download(server.Url("/data/gone.abd"), Save("gone.abd"), 10, Into(&ended), 100);
  ASSERT_TRUE(RunUntil(d, [&] { return !ended.empty(); }));
  EXPECT_TRUE(ended[0]->failed);
  EXPECT_EQ(ended[0]->error, "HTTP 404");
  EXPECT_FALSE(fs::exists(Save("gone.abd")));
  EXPECT_FALSE(fs::exists(Save("gone.abd") + ".dld"));
  for (int i = 0; i < 20; ++i) d.Update();
  EXPECT_EQ(server.RequestCount("/data/gone.abd"), 1);
  EXPECT_TRUE(d.Running().empty());
}

TEST_F(DownloaderTransfers, ServerErrorsAreRetriedWithBackoffAndNeverWrittenIntoTheFile) {
  std::string body = Body(5000, 2);
  server.SetFile("/data/e.abd", body);
  server.Script("/data/e.abd", {Fault::Status(500), Fault::Status(503)});
  // The 50 frames below take roughly 50 ms, so the first delay has to be well above that; the
  // fixture's 0.01 could already let the retry out.
  d.retry_base_delay = 0.3;
  d.retry_max_delay = 5;
  d.Download(server.Url("/data/e.abd"), Save("e.abd"), 10, Into(&ended), static_cast<int>(body.size()));
  // Between tries the record keeps its place in Running and www is null. The request count is
  // tested first, so a record that has not begun is not mistaken for one waiting to retry.
  ASSERT_TRUE(RunUntil(d, [&] { return server.RequestCount("/data/e.abd") == 1 && d.Running()[0]->www == nullptr; }));
  // Many frames right after the failure: no new request until the delay has passed.
  for (int i = 0; i < 50; ++i) {
    d.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(server.RequestCount("/data/e.abd"), 1);
  ASSERT_TRUE(RunUntil(d, [&] { return !ended.empty(); }));
  EXPECT_FALSE(ended[0]->failed);
  EXPECT_EQ(ReadAll(Save("e.abd")), body);
  EXPECT_EQ(server.RequestCount("/data/e.abd"), 3);
}

TEST_F(DownloaderTransfers, StalledTransferIsRetriedFromWhatArrived) {
  std::string body = Body(20000, 3);
  server.SetFile("/data/s.abd", body);
  // The server sends 5000 bytes and then goes quiet, so the fixture's stall limit of 1 has to end
  // this try. The second one asks only for the remaining 15000.
  server.Script("/data/s.abd", {Fault::Stall(5000)});
  d.Download(server.Url("/data/s.abd"), Save("s.abd"), 10, Into(&ended), static_cast<int>(body.size()));
  ASSERT_TRUE(RunUntil(d, [&] { return !ended.empty(); }));
  EXPECT_FALSE(ended[0]->failed);
  EXPECT_EQ(ReadAll(Save("s.abd")), body);
  auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].headers["range"], "bytes=5000-");
}

TEST_F(DownloaderTransfers, FullAnswerToAResumeStartsTheFileAgain) {
  std::string body = Body(30000, 4);
  server.SetFile("/data/f.abd", body);
  // The second request asks for the file from byte 7000 but gets all of it. Appending that answer
  // would give 37000 bytes, so the partial file has to be started afresh.
  server.Script("/data/f.abd", {Fault::DropAfter(7000), Fault::IgnoreRange()});
  d.Download(server.Url("/data/f.abd"), Save("f.abd"), 10, Into(&ended), static_cast<int>(body.size()));
  ASSERT_TRUE(RunUntil(d, [&] { return !ended.empty(); }));
  EXPECT_FALSE(ended[0]->failed);
  EXPECT_EQ(ReadAll(Save("f.abd")), body);
}

TEST_F(DownloaderTransfers, WrongLengthIsAFailureNotACompletion) {
  std::string body = Body(1000, 5);
  server.SetFile("/data/w.abd", body);
  // The record expects 1005 bytes and the server has 1000. The answer itself is a normal one, so
  // only the comparison of lengths shows that the file is wrong.
  d.Download(server.Url("/data/w.abd"), Save("w.abd"), 10, Into(&ended), static_cast<int>(body.size()) + 5);
  ASSERT_TRUE(RunUntil(d, [&] { return !ended.empty(); }));
  EXPECT_TRUE(ended[0]->failed);
  EXPECT_FALSE(fs::exists(Save("w.abd")));
  EXPECT_FALSE(fs::exists(Save("w.abd") + ".dld"));
  EXPECT_EQ(server.RequestCount("/data/w.abd"), 3);
}

// The size given with the download decides what a partial file is worth. With 4000 expected, the
// 4000 bytes of c become the finished file, while the 4011 bytes of l cannot be its beginning and
// are replaced.
TEST_F(DownloaderTransfers, PartialFilesThatAreCompleteOrTooLong) {
  std::string body = Body(4000, 6);
  server.SetFile("/data/c.abd", body);
  server.SetFile("/data/l.abd", body);
  WriteAll(Save("c.abd") + ".dld", body);                 // complete: no request needed
  WriteAll(Save("l.abd") + ".dld", body + "extra bytes");  // longer than the file: start again
  d.Download(server.Url("/data/c.abd"), Save("c.abd"), 10, Into(&ended), static_cast<int>(body.size()));
  d.Download(server.Url("/data/l.abd"), Save("l.abd"), 10, Into(&ended), static_cast<int>(body.size()));
  ASSERT_TRUE(RunUntil(d, [&] { return ended.size() == 2; }));
  EXPECT_EQ(ReadAll(Save("c.abd")), body);
  EXPECT_EQ(ReadAll(Save("l.abd")), body);
  EXPECT_EQ(server.RequestCount("/data/c.abd"), 0);
  ASSERT_EQ(server.RequestCount("/data/l.abd"), 1);
  EXPECT_EQ(server.Requests()[0].headers["range"], "bytes=0-");
}

// What a pause does with the partial file depends on whether this try has had a good answer. p1
// has one, so its 2000 bytes stay; p0 has none, so even the 100 bytes from earlier go and it
// begins again at 0.
TEST_F(DownloaderTransfers, PauseBeforeAnAnswerDeletesThePartialFileAndAfterKeepsIt) {
  std::string body = Body(50000, 7);
  for (int i = 0; i < 9; ++i) server.SetFile("/data/p" + std::to_string(i) + ".abd", body);
  // p0 answers late; p1 sends 2000 bytes and holds the connection.
  server.Script("/data/p0.abd", {Fault::Delay(3000)});
  server.Script("/data/p1.abd", {Fault::Stall(2000, 3000)});
  for (int i = 2; i < 8; ++i) server.Script("/data/p" + std::to_string(i) + ".abd", {Fault::Delay(3000)});
  WriteAll(Save("p0.abd") + ".dld", body.substr(0, 100));  // an old partial file
  // The fixture's limit of 1 could end the held transfers as stalled before the pause is tested.
  d.stall_timeout = 30;
  for (int i = 0; i < 8; ++i)
    d.Download(server.Url("/data/p" + std::to_string(i) + ".abd"), Save("p" + std::to_string(i) + ".abd"), 50,
               Into(&ended), static_cast<int>(body.size()));
  ASSERT_TRUE(RunUntil(d, [&] {
    auto r = d.GetDownload(server.Url("/data/p1.abd"));
    return r->www && r->www->downloadedBytes() >= 2000;
  }));
  d.Update();  // sees p1's 2xx
  d.Download(server.Url("/data/p8.abd"), Save("p8.abd"), 10, Into(&ended), static_cast<int>(body.size()));
  EXPECT_EQ(d.Waiting().size(), 8u);
  EXPECT_FALSE(fs::exists(Save("p0.abd") + ".dld"));                 // no answer yet: deleted, old part too
  EXPECT_EQ(ReadAll(Save("p1.abd") + ".dld"), body.substr(0, 2000));  // kept for the resume
  ASSERT_TRUE(RunUntil(d, [&] { return ended.size() == 9; }, 30));
  for (const auto& r : ended) EXPECT_FALSE(r->failed) << r->url;
  EXPECT_EQ(ended[0]->url, server.Url("/data/p8.abd"));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(ReadAll(Save("p" + std::to_string(i) + ".abd")), body);
  // Requests from several transfers arrive in no fixed order, so the whole list is searched for
  // p1's resume at byte 2000.
  bool resumed = false;
  for (auto& r : server.Requests())
    resumed |= r.path == "/data/p1.abd" && r.headers["range"] == "bytes=2000-";
  EXPECT_TRUE(resumed);
}

TEST_F(DownloaderTransfers, LowerPriorityNumbersFinishFirstAndNeverMoreThanEightRun) {
  std::string body = Body(20000, 8);
  // Eight 50s fill the places, so the last four wait. While a 50 still runs, 55 is above the
  // threshold and nothing is promoted; when the last 50 is gone both 55s start, then the 60, then
  // the 70.
  std::vector<int> priorities = {50, 50, 50, 50, 50, 50, 50, 50, 60, 55, 70, 55};
  for (std::size_t i = 0; i < priorities.size(); ++i) {
    std::string path = "/data/o" + std::to_string(i) + ".abd";
    server.SetFile(path, body);
    server.Script(path, {Fault::Delay(100 + static_cast<long>(i) * 10)});
    d.Download(server.Url(path), Save("o" + std::to_string(i) + ".abd"), priorities[i], Into(&ended),
               static_cast<int>(body.size()));
  }
  std::size_t most = 0;
  ASSERT_TRUE(RunUntil(d, [&] {
    std::size_t in_flight = 0;
    // www is set only while a request is under way, so this counts real transfers rather than
    // taken places.
    for (const auto& r : d.Running()) in_flight += r->www != nullptr;
    most = std::max(most, in_flight);
    EXPECT_LE(d.Running().size(), 8u);
    return ended.size() == priorities.size();
  }));
  EXPECT_EQ(most, 8u);
  std::vector<int> order = Priorities(ended);
  EXPECT_EQ(order, (std::vector<int>{50, 50, 50, 50, 50, 50, 50, 50, 55, 55, 60, 70}));
}

TEST(AssetBundleDownloaderNginx, DownloadsAndResumesFromNginx) {
  TempDir www, dir;
  std::vector<std::string> bodies;
  for (int i = 0; i < 12; ++i) {
    bodies.push_back(Body(300000 + i * 1000, i));
    WriteAll(www / ("data/n" + std::to_string(i) + ".abd"), bodies.back());
  }
  test_http::NginxServer nginx(www.path().string());
  ASSERT_TRUE(nginx.ok()) << nginx.failure();
  // Half of the files are resumed from a partial file made earlier.
  for (int i = 0; i < 12; i += 2) WriteAll(dir / ("data/n" + std::to_string(i) + ".abd.dld"), bodies[i].substr(0, 12345));
  AssetBundleDownloader d;
  std::vector<std::shared_ptr<DownloadInfo>> ended;
  for (int i = 0; i < 12; ++i)
    d.Download(nginx.Url("/data/n" + std::to_string(i) + ".abd"), (dir / ("data/n" + std::to_string(i) + ".abd")).string(),
               i, Into(&ended), static_cast<int>(bodies[i].size()));
  EXPECT_EQ(d.Running().size(), 8u);
  EXPECT_EQ(d.GetDownloadRemainSize() > 0, true);
  ASSERT_TRUE(RunUntil(d, [&] { return ended.size() == 12; }));
  // ended is in order of completion, so ended[i] need not be file i; over the whole loop every
  // record and every file is still checked.
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(ended[i]->failed);
    EXPECT_EQ(ReadAll(dir / ("data/n" + std::to_string(i) + ".abd")), bodies[i]);
  }
  EXPECT_EQ(d.GetDownloadRemainSize(), 0);
}

// ------------------------------------------------------------------ bounds


// A body past the size the record gives (10 GB announced, or an endless chunked one, for a file of 951
// bytes) is refused at its first byte past it: the disk never holds more than the size, the partial file
// goes, and after the bounded tries the one callback says it failed.
TEST(AssetBundleDownloaderBounds, ABodyPastTheExpectedSizeIsRefusedAtOnce) {
  struct Case {
    const char* what;
    std::int64_t length;  // 0: chunked, endless
  };
  for (const Case c : {Case{"10 GB announced", std::int64_t{10} << 30}, Case{"an endless chunked body", 0}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    TestHttpServer server;
    server.Always("/data/big.abd", Fault::Endless(static_cast<long>(c.length)));
    AssetBundleDownloader d;
    d.retry_base_delay = 0.01;
    d.retry_max_delay = 0.05;
    std::vector<std::shared_ptr<DownloadInfo>> ended;
    const std::string save = (dir / "data/big.abd").string();
    d.Download(server.Url("/data/big.abd"), save, 10, Into(&ended), 951);
    // The partial file is gone once the callback has run, so its size is sampled in each round and
    // the largest value kept.
    std::int64_t largest = 0;
    ASSERT_TRUE(RunUntil(d, [&] {
      std::error_code ec;
      const auto n = fs::file_size(save + ".dld", ec);
      if (!ec) largest = std::max<std::int64_t>(largest, static_cast<std::int64_t>(n));
      return !ended.empty();
    }));
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0]->failed);
    EXPECT_NE(ended[0]->error.find("the body goes past the 951 bytes"), std::string::npos) << ended[0]->error;
    EXPECT_LE(largest, 951);
    EXPECT_FALSE(fs::exists(save));
    EXPECT_FALSE(fs::exists(save + ".dld"));
    // Three tries, each cut short: a few blocks of the socket's buffers, not gigabytes.
    EXPECT_LT(server.EndlessBytesSent(), 256ll << 20);
    for (int i = 0; i < 20; ++i) d.Update();
    EXPECT_EQ(ended.size(), 1u);
  }
}

// Failures no try again mends end after a bounded number of tries, each download answered once, failed,
// with the cause.
TEST(AssetBundleDownloaderBounds, PermanentFailuresEndAfterBoundedTries) {
  TempDir dir;
  TestHttpServer server;
  // Each path brings out its own kind of failure: an error status, a redirect to itself, a
  // redirect out of HTTP, and an ordinary answer that cannot be saved.
  server.SetHandler([&](const test_http::SeenRequest& r) {
    test_http::HandlerAnswer a;
    if (r.path == "/data/500.abd") a.status = 500;
    if (r.path == "/data/loop.abd") a = {302, "", {{"Location", server.Url("/data/loop.abd")}}};
    if (r.path == "/data/file.abd") a = {302, "", {{"Location", "file:///etc/hostname"}}};
    if (r.path == "/data/blocked/x.abd") a.body = "x";
    return a;
  });
  // A folder that cannot be made: a file stands where it should be.
  WriteAll(dir / "data/blocked", "a file, not a folder");
  struct Case {
    const char* path;
    // Part of the expected error text. The redirect and protocol entries leave out the first
    // letter, so either capitalisation matches.
    const char* cause;
    // An upper bound that includes followed redirects: the first request to the loop plus 32 more
    // make 33. The blocked folder is found before anything is sent, so it has 0.
    int most_requests;
  };
  const Case cases[] = {
      {"/data/500.abd", "HTTP 500 (6 tries)", 6},
      {"/data/loop.abd", "edirect", 33},  // one try: 32 redirects followed
      {"/data/file.abd", "otocol", 1},
      {"/data/blocked/x.abd", "cannot use the folder", 0},
  };
  AssetBundleDownloader d;
  d.retry_base_delay = 0.01;
  d.retry_max_delay = 0.05;
  std::map<std::string, int> calls;
  std::map<std::string, std::string> errors;
  for (const Case& c : cases)
    d.Download(server.Url(c.path), dir.path().string() + c.path, 10,
               [&, path = std::string(c.path)](const std::shared_ptr<DownloadInfo>& r) {
                 ++calls[path];
                 errors[path] = r->failed ? r->error : "(no failure)";
               },
               1);
  // The map has one entry per path, so a second callback for one download cannot stand in for a
  // missing one.
  ASSERT_TRUE(RunUntil(d, [&] { return calls.size() == std::size(cases); }, 40));
  for (int i = 0; i < 20; ++i) d.Update();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(calls[c.path], 1);
    EXPECT_NE(errors[c.path].find(c.cause), std::string::npos) << errors[c.path];
    EXPECT_LE(server.RequestCount(c.path), c.most_requests);
    EXPECT_FALSE(fs::exists(dir.path().string() + c.path + ".dld"));
  }
  EXPECT_TRUE(d.Running().empty());
}
