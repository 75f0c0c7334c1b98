#include "assets/asset_bundle_downloader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>

#include "assets/asset_bundle_const.h"
#include "assets/asset_log.h"
#include "assets/data_files.h"
#include "engine/web/all_pass_certificate_handler.h"
#include "host/native_app_utils.h"

namespace AssetBundles {
namespace {

bool EndsWith(const std::string& s, const char* suffix) {
  std::size_t n = std::char_traits<char>::length(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

std::string TempPath(const DownloadInfo& info) { return *info.save_path + ".dld"; }

void RemoveFile(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

// 4xx answers are final, except the ones that say "later" or "not this range".
bool IsFinalAnswer(long code) { return code >= 400 && code < 500 && code != 408 && code != 429 && code != 416; }

constexpr int kMaxSizeMismatches = 3;
// Tries in a row that brought no new byte before a download fails for good (with the back-off below
// that is about half a minute at the default delays), and tries in all.
constexpr int kMaxFailures = 6;
constexpr int kMaxTries = 50;

// The seam of the data folder's file operations, for the handler's opens and writes.
std::string SeamText(const char* what) {
  try {
    StepPoint(what);
    return {};
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace

AssetBundleDownloader::AssetBundleDownloader() = default;

AssetBundleDownloader::~AssetBundleDownloader() { ClearAll(); }

double AssetBundleDownloader::Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::shared_ptr<DownloadInfo> AssetBundleDownloader::Download(const std::string& url, std::int32_t priority,
                                                              DownloadCallback callback, std::int64_t size) {
  return Download(url, std::nullopt, priority, std::move(callback), size);
}

std::shared_ptr<DownloadInfo> AssetBundleDownloader::Download(const std::string& url,
                                                              const std::optional<std::string>& save_path,
                                                              std::int32_t priority, DownloadCallback callback,
                                                              std::int64_t size, Verify verify) {
  LogInfo("AssetBundleDownloader Download: " + std::to_string(priority) + " " + url);
  if (GetDownload(url)) {
    LogError("Download repeat: " + url);
    return nullptr;
  }
  auto info = std::make_shared<DownloadInfo>();
  info->url = url;
  info->save_path = save_path;
  info->priority = priority;
  if (callback) info->cb_list.push_back(std::move(callback));
  info->size = size;
  info->verify = std::move(verify);
  if (save_path && EndsWith(url, ".abd") && NativeAppUtils::IsFileExists(*save_path)) {
    std::string why;
    if (!info->verify || info->verify(*save_path, &why)) {
      LogInfo("AssetBundleDownloader Download exist: " + url);
      _RunCallbacks(info);
      return info;
    }
    // A file that is not the one we expect is never taken: fetch it again.
    LogError("AssetBundleDownloader Download exist but rejected: " + url + " : " + why);
    RemoveFile(*save_path);
  }
  if (download_dict.size() < static_cast<std::size_t>(max_download_count)) {
    download_dict.Add(url, info);
  } else if (!_TryJumpQueue(info)) {
    _Enqueue(info);
  }
  return info;
}

std::shared_ptr<DownloadInfo> AssetBundleDownloader::GetDownload(const std::string& url) const {
  if (const Record* r = wait_dict.Find(url)) return *r;
  if (const Record* r = download_dict.Find(url)) return *r;
  return nullptr;
}

void AssetBundleDownloader::AddCallback(const std::shared_ptr<DownloadInfo>& info, DownloadCallback callback) {
  if (info && callback) info->cb_list.push_back(std::move(callback));
}

bool AssetBundleDownloader::AddPriority(const std::shared_ptr<DownloadInfo>& info, std::int32_t priority) {
  if (!info) return false;
  LogInfo("AddPriority: " + std::to_string(priority) + " " + info->url);
  const Record* queued = wait_dict.Find(info->url);
  if (priority >= info->priority || !queued || *queued != info) return false;
  info->priority = priority;
  // Jumping adds the record to the running set before it leaves the queue, so the records it pauses
  // take the queue's free slots first.
  if (!_TryJumpQueue(info)) return false;
  wait_dict.Remove(info->url);
  return true;
}

void AssetBundleDownloader::Update() {
  engine::WebClient::Poll();
  if (!temp_list.empty()) temp_list.clear();
  const double now = Now();
  for (const Record& r : download_dict.Values()) {
    const Record* still = download_dict.Find(r->url);
    if (!still || *still != r) continue;  // failed for good meanwhile, or dropped by its callbacks
    if (!r->www) {
      if (!r->on_disk && now >= r->retry_at) _StartDownload(r);
      if (r->on_disk) temp_list.push_back(r);
      continue;
    }
    if (r->www->isDone()) {
      temp_list.push_back(r);
      continue;
    }
    long code = r->www->responseCode();
    if (code >= 200 && code <= 299 && r->save_path) {
      // From here on a pause keeps what arrived, so the next start resumes it.
      if (auto* file = r->www->downloadHandlerAs<engine::DownloadHandlerFile>()) file->removeFileOnAbort = false;
      if (code == 200) r->start_size = 0;  // a full answer to a range request starts the file again
    }
  }
  // Callbacks may call back into the downloader: work on our own copy of the list.
  std::vector<Record> done;
  done.swap(temp_list);
  for (const Record& r : done) {
    const Record* still = download_dict.Find(r->url);
    if (!still || *still != r) continue;  // dropped by a callback (ClearAll) meanwhile
    if (r->on_disk) {
      _FinishDownload(r);
      continue;
    }
    engine::WebRequest& w = *r->www;
    if (w.responseCode() == 200) r->start_size = 0;
    if (!w.isNetworkError() && !w.isHttpError() && w.error().empty() && w.result() == engine::WebResult::Success)
      _FinishDownload(r);
    else
      _ErrorDownload(r);
  }
}

void AssetBundleDownloader::_StartDownload(const Record& info) {
  LogInfo("AssetBundleDownloader _StartDownload: " + std::to_string(info->priority) + " " + info->url);
  info->on_disk = false;
  auto request = engine::WebRequest::Get(info->url);
  request->stallTimeout = stall_timeout;
  request->connectTimeout = connect_timeout;
  request->caInfo = ca_info;
  request->SetCertificateHandler(std::make_shared<engine::AllPassCertificateHandler>());
  if (info->save_path) {
    request->SetRequestHeader("Cache-Control", "max-age=0, no-cache, no-store");
    request->SetRequestHeader("Pragma", "no-cache");
    std::string temp = TempPath(*info);
    try {
      DataFiles::MakeDirs(std::filesystem::path(*info->save_path).parent_path().string(), "Download");
    } catch (const std::exception& e) {
      // A folder that cannot be made (a read-only data folder): a try that failed, no request.
      return _Retry(info, e.what(), false);
    }
    bool resume = EndsWith(info->url, ".abd");
    std::int64_t length = 0;
    if (resume) {
      length = NativeAppUtils::GetFileSize(temp);
      if (info->size >= 0 && length > info->size) {
        RemoveFile(temp);  // longer than the whole file: it cannot be a part of it
        length = 0;
      }
      if (info->size > 0 && length == info->size) {
        // Complete already (the process ended between the last byte and the move).
        info->start_size = length;
        info->on_disk = true;
        return;
      }
      request->SetRequestHeader("Range", "bytes=" + std::to_string(length) + "-");
    }
    auto handler = std::make_unique<engine::DownloadHandlerFile>(temp, resume);
    handler->removeFileOnAbort = true;
    // No body past the size the record gives reaches the disk.
    handler->maxFileBytes = info->size;
    handler->beforeWrite = [] { return SeamText("download write"); };
    request->SetDownloadHandler(std::move(handler));
    info->start_size = length;
  } else {
    info->start_size = 0;
  }
  request->SendWebRequest();
  info->www = std::move(request);
}

void AssetBundleDownloader::_FinishDownload(const Record& info) {
  long code = info->www ? info->www->responseCode() : 0;
  LogInfo("AssetBundleDownloader _FinishDownload: " + std::to_string(info->priority) + " " + info->url + " " +
          std::to_string(code));
  if (info->save_path && (info->size >= 0 || info->verify)) {
    std::int64_t length = NativeAppUtils::GetFileSize(TempPath(*info));
    std::string why;
    if (info->size >= 0 && length != info->size)
      why = "length " + std::to_string(length) + " differs from the expected " + std::to_string(info->size);
    else if (info->verify && !info->verify(TempPath(*info), &why) && why.empty())
      why = "rejected by its check";
    if (!why.empty()) {
      // A transfer that ended cleanly with the wrong length or content is not the file we expect.
      RemoveFile(TempPath(*info));
      if (++info->size_mismatches >= kMaxSizeMismatches) return _FailDownload(info, why);
      LogError("AssetBundleDownloader _ErrorDownload: " + std::to_string(info->priority) + " " + info->url + " : " +
               why);
      info->www.reset();
      info->failures = 0;
      info->retry_at = Now() + retry_base_delay;
      return;
    }
  }
  download_dict.Remove(info->url);
  if (info->save_path) {
    try {
      // Its bytes last before its name does: a power loss never leaves a named file of the wrong bytes.
      DataFiles::SyncFile(TempPath(*info), "Download");
      DataFiles::Move(TempPath(*info), *info->save_path, "Download");
    } catch (const std::exception& e) {
      LogError(std::string("AssetBundleDownloader _FinishDownload move failed: ") + info->url + " : " + e.what());
      RemoveFile(TempPath(*info));
      info->failed = true;
      info->error = e.what();
    }
  } else if (info->www) {
    info->data = static_cast<engine::DownloadHandlerBuffer*>(info->www->downloadHandler())->TakeData();
  }
  _Promote();
  _RunCallbacks(info);
  info->www.reset();
}

void AssetBundleDownloader::_Promote() {
  std::int32_t t = AssetBundleConst::max_priority;
  for (const auto& [url, r] : download_dict)
    if (r->priority < t || r->priority < 8) t = r->priority;
  while (download_dict.size() < static_cast<std::size_t>(max_download_count)) {
    Record best;
    for (const auto& [url, r] : wait_dict)
      if (!best || r->priority < best->priority) best = r;
    if (!best || best->priority > t) break;
    t = std::min(t, best->priority);
    wait_dict.Remove(best->url);
    download_dict.Add(best->url, best);
  }
}

void AssetBundleDownloader::_ErrorDownload(const Record& info) {
  engine::WebRequest& w = *info->www;
  LogInfo("AssetBundleDownloader _ErrorDownload: " + std::to_string(info->priority) + " " + info->url + " : " +
          w.error());
  long code = w.isHttpError() ? w.responseCode() : 0;
  auto* file = w.downloadHandlerAs<engine::DownloadHandlerFile>();
  bool progressed = file ? file->written() > 0 : w.downloadedBytes() > 0;
  const bool overflowed = file && file->overflowed();
  const bool for_good = w.failedForGood();
  std::string why = w.error();
  info->www.reset();
  if (IsFinalAnswer(code) || for_good) return _FailDownload(info, why);
  if (overflowed) {
    // A body past the record's size is not this file: what arrived goes, and it counts as a wrong length.
    RemoveFile(TempPath(*info));
    if (++info->size_mismatches >= kMaxSizeMismatches) return _FailDownload(info, why);
    info->failures = 0;
    info->retry_at = Now() + retry_base_delay;
    return;
  }
  if (code == 416 && info->save_path) {
    // The partial file reaches past the server's file: it is not a part of it.
    RemoveFile(TempPath(*info));
    if (info->start_size == 0) return _FailDownload(info, why);
    info->retry_at = 0;
    return;
  }
  _Retry(info, why, progressed);
}

void AssetBundleDownloader::_Retry(const Record& info, const std::string& why, bool progressed) {
  info->failures = progressed ? 0 : info->failures + 1;
  ++info->tries;
  if (info->failures >= kMaxFailures || info->tries >= kMaxTries)
    return _FailDownload(info, why + " (" + std::to_string(info->tries) + " tries)");
  double delay = retry_base_delay * std::pow(2.0, std::max(info->failures - 1, 0));
  info->retry_at = Now() + std::min(delay, retry_max_delay);
}

void AssetBundleDownloader::_FailDownload(const Record& info, const std::string& why) {
  LogError("AssetBundleDownloader _FailDownload: " + std::to_string(info->priority) + " " + info->url + " : " + why);
  download_dict.Remove(info->url);
  wait_dict.Remove(info->url);
  if (info->www) info->www.reset();
  if (info->save_path) RemoveFile(TempPath(*info));
  info->failed = true;
  info->error = why;
  _Promote();
  _RunCallbacks(info);
}

bool AssetBundleDownloader::_TryJumpQueue(const Record& info) {
  Record least;
  for (const auto& [url, r] : download_dict)
    if (!least || r->priority > least->priority) least = r;
  if (!least) {
    download_dict.Add(info->url, info);
    return true;
  }
  if (info->priority >= least->priority) return false;
  LogInfo("AssetBundleDownloader _TryJumpQueue: " + std::to_string(info->priority) + " " + info->url);
  if (info->priority >= max_load_priority) {
    _PauseDownload(least);
  } else {
    for (const auto& [url, r] : download_dict)
      if (r->priority > info->priority) temp_list.push_back(r);
    std::vector<Record> pause;
    pause.swap(temp_list);
    for (const Record& r : pause) _PauseDownload(r);
  }
  download_dict.Add(info->url, info);
  return true;
}

void AssetBundleDownloader::_PauseDownload(const Record& info) {
  LogInfo("AssetBundleDownloader _PauseDownload: " + std::to_string(info->priority) + " " + info->url);
  if (info->www) {
    info->www->Abort();
    info->www.reset();
  }
  info->on_disk = false;
  download_dict.Remove(info->url);
  _Enqueue(info);
}

void AssetBundleDownloader::_Enqueue(const Record& info) { wait_dict.Add(info->url, info); }

void AssetBundleDownloader::_RunCallbacks(const Record& info) {
  std::vector<DownloadCallback> callbacks = info->cb_list;
  for (auto& cb : callbacks) {
    try {
      cb(info);
    } catch (const std::exception& e) {
      LogError(std::string("AssetBundleDownloader callback error: ") + e.what());
    } catch (...) {
      LogError("AssetBundleDownloader callback error: unknown");
    }
  }
}

void AssetBundleDownloader::ClearAll() {
  for (const Record& r : download_dict.Values()) {
    if (r->www) {
      r->www->Abort();
      r->www.reset();
    }
  }
  download_dict.Clear();
  wait_dict.Clear();
  temp_list.clear();
}

std::int64_t AssetBundleDownloader::GetDownloadRemainSize() const {
  std::int64_t remain = 0;
  for (const auto& [url, r] : download_dict) {
    if (r->size < 0) continue;
    std::int64_t received = r->www ? static_cast<std::int64_t>(r->www->downloadedBytes()) : 0;
    if (r->on_disk) received = 0;
    remain += r->size - r->start_size - received;
  }
  for (const auto& [url, r] : wait_dict)
    if (r->size >= 0) remain += r->size;
  return remain;
}

}  // namespace AssetBundles
