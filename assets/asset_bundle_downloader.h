// AssetBundleDownloader: downloads bundle files from the patch server into files, at most 8 at a
// time, the most urgent (lowest priority number) first.
//
//   AssetBundleDownloader downloader;            // one per bundle database, for the whole run
//   auto info = downloader.Download(url, save_path, priority,
//       [](const std::shared_ptr<DownloadInfo>& d) { if (!d->failed) use(d->save_path); },
//       size + 32);
//   ... once per frame: downloader.Update();
//
// How it runs
// - Download() puts the record into the running set when fewer than 8 run; otherwise a more urgent
//   record may push less urgent ones back into the queue (queue jumping, below), else it queues.
//   Its request starts at the next Update(). A record is in at most one of the two maps.
// - A ".abd" download writes into save_path + ".dld" and resumes it with "Range: bytes=<length>-".
//   Once the answer is known to be good (2xx) the partial file survives a pause or a failure; a
//   pause before that deletes it. When the file is complete it replaces save_path.
// - Queue jumping: a new record more urgent than the least urgent running one pauses every running
//   record less urgent than itself (priority < 999), or only that least urgent one (priority >= 999,
//   background downloads), and runs. A finish promotes queued records of the single most urgent
//   priority that does not exceed the threshold of the records still running.
// - Both maps enumerate in slot order (SlotOrderMap), which decides every tie.
//
// Endings (each record's callbacks run exactly once, in the order added, on the main thread inside
// Update(), or inside Download() when the file is already at save_path):
// - completed: failed false, the file is at save_path (no save path: the body is in `data`);
// - failed for good: failed true, `error` says why, nothing is at save_path and the partial file is
//   gone. That is an answer of 4xx (except 408, 429 and 416: timeouts, throttling, and a range
//   past the end, after which the file starts again from 0), a redirect loop or a redirect to another
//   scheme than http/https (file:// too), three transfers in a row whose length differs from the
//   expected size (or that fail the caller's check, or whose body goes past the size: such a body is
//   refused at its first byte past it and its partial file removed), 6 failed tries in a row that
//   brought no new byte (5xx, refused connections, a folder or file that cannot be written), 50 failed
//   tries in all, or a finished file that cannot be moved.
// - ClearAll() drops records without calling anything.
// Every other failure (refused or cut connection, no data for `stall_timeout` seconds, 5xx) is
// retried from what the partial file holds after a delay that starts at retry_base_delay and
// doubles with each failure that brought no new bytes, up to retry_max_delay. A finished file is
// fsynced before it is moved to save_path.
//
// Mended against the original behaviour: a completed length that differs from the expected size
// fails the transfer (the partial file is deleted) instead of being taken; an error answer's body is
// never appended to the partial file; a range request answered 200 starts the file again; 4xx is
// final; retries back off; a partial file that already holds the expected size completes without a
// request, and one longer than it starts again.
//
// Costs: Update() is O(running + queued) and polls the engine's HTTP client (WebClient::Poll), so a
// caller without a frame loop only needs to call Update(). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/slot_order_map.h"
#include "engine/web/web_request.h"

namespace AssetBundles {

class AssetBundleDownloader {
 public:
  struct DownloadInfo;
  using DownloadCallback = std::function<void(const std::shared_ptr<DownloadInfo>&)>;
  // Checks a complete file before it is taken (the bundle database compares its MD5 with the
  // catalogue's); false, with the reason in `why`, rejects it.
  using Verify = std::function<bool(const std::string& file, std::string* why)>;

  struct DownloadInfo {
    std::string url;
    std::optional<std::string> save_path;  // none: a download into memory (`data`)
    std::int32_t priority = 0;
    std::unique_ptr<engine::WebRequest> www;  // the request in flight; none while queued
    std::vector<DownloadCallback> cb_list;
    std::int64_t size = -1;                   // expected length of the file; -1 unknown
    std::int64_t start_size = 0;              // length of the partial file when the request started
    Verify verify;                            // none: any file of the expected length is taken

    // The ending, once the callbacks run.
    bool failed = false;
    std::string error;
    std::string data;  // the body of a download without a save path

    // Retry bookkeeping.
    double retry_at = 0;       // steady seconds before which the request is not started again
    int failures = 0;          // consecutive failures that brought no new bytes
    int size_mismatches = 0;   // consecutive completed transfers of the wrong length (or past it)
    int tries = 0;             // failed tries in all
    bool on_disk = false;      // the partial file already holds the expected size
  };

  static constexpr int max_download_count = 8;
  static constexpr int max_load_priority = 999;

  AssetBundleDownloader();
  ~AssetBundleDownloader();
  AssetBundleDownloader(const AssetBundleDownloader&) = delete;
  AssetBundleDownloader& operator=(const AssetBundleDownloader&) = delete;

  // Settings.
  double retry_base_delay = 1.0;  // seconds
  double retry_max_delay = 60.0;
  int stall_timeout = 30;         // seconds without a byte before a request counts as failed
  int connect_timeout = 15;
  std::string ca_info;            // trusted roots instead of the system's (tests)

  // Requests a download. A URL already queued or running: logs "Download repeat: ", returns none
  // and drops the callback (join with GetDownload + AddCallback instead). `size` -1 = unknown.
  // With `verify`, a file already at save_path is taken only when it passes (else it is deleted and
  // downloaded again), and a finished transfer that fails counts like one of the wrong length.
  std::shared_ptr<DownloadInfo> Download(const std::string& url, const std::optional<std::string>& save_path,
                                         std::int32_t priority, DownloadCallback callback, std::int64_t size,
                                         Verify verify = {});
  // The same without a save path.
  std::shared_ptr<DownloadInfo> Download(const std::string& url, std::int32_t priority, DownloadCallback callback,
                                         std::int64_t size);
  // The queued record of the URL, else the running one, else none.
  std::shared_ptr<DownloadInfo> GetDownload(const std::string& url) const;
  void AddCallback(const std::shared_ptr<DownloadInfo>& info, DownloadCallback callback);
  // Raises a queued record's urgency; true when it moved into the running set. A running record
  // keeps its priority (false).
  bool AddPriority(const std::shared_ptr<DownloadInfo>& info, std::int32_t priority);
  void Update();
  void ClearAll();
  // Bytes still to come: running records' size - start_size - bytes received, queued records' size.
  std::int64_t GetDownloadRemainSize() const;

  // For tests and diagnostics: the maps in slot order.
  std::vector<std::shared_ptr<DownloadInfo>> Running() const { return download_dict.Values(); }
  std::vector<std::shared_ptr<DownloadInfo>> Waiting() const { return wait_dict.Values(); }

 private:
  friend class AssetBundleDownloaderTestPeer;
  using Record = std::shared_ptr<DownloadInfo>;

  void _StartDownload(const Record& info);
  void _FinishDownload(const Record& info);
  void _ErrorDownload(const Record& info);
  bool _TryJumpQueue(const Record& info);
  void _PauseDownload(const Record& info);
  void _Enqueue(const Record& info);
  void _FailDownload(const Record& info, const std::string& why);
  // A failed try: again after the back-off, or failed for good past the bounds.
  void _Retry(const Record& info, const std::string& why, bool progressed);
  void _Promote();
  void _RunCallbacks(const Record& info);
  static double Now();

  SlotOrderMap<Record> download_dict;
  SlotOrderMap<Record> wait_dict;
  std::vector<Record> temp_list;
};

using DownloadInfo = AssetBundleDownloader::DownloadInfo;

}  // namespace AssetBundles
