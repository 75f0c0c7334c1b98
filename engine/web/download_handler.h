// Download handlers: where the body of a WebRequest goes.
//
// A WebRequest owns exactly one handler (a DownloadHandlerBuffer unless told otherwise). The request
// calls the handler on the main thread, from WebClient::Poll() or from WebRequest::SendBlocking():
//   OnResponse(code, ranged)  once per answer, before its body (again after a redirect or a retry);
//   ReceiveData(bytes)        for each piece of the final answer's body; returning false fails the
//                             request with a data-processing error;
//   Complete(success)         once, when the request ends (success false for every failure);
//   OnAbort()                 instead of Complete when the request is aborted or destroyed unfinished.
//
//   DownloadHandlerBuffer keeps the body in memory (text(), data()), up to an optional size limit.
//   DownloadHandlerFile   writes the body into a file:
//     - append mode adds to the existing file (resuming a partial download with a "Range" request);
//     - the body of an answer that is not 2xx is never written, so an error page cannot end up
//       inside a partial file;
//     - when the request asked for a range and the server answers 200 (the whole body), the file is
//       started again instead of appending the whole body behind the partial one;
//     - the file is opened only when a 2xx body begins, so a failed request leaves it untouched;
//     - removeFileOnAbort (default true) deletes the file when the request is aborted; a resuming
//       caller clears it once the answer is known to be good, so the partial file survives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace engine {

class DownloadHandler {
 public:
  virtual ~DownloadHandler() = default;

  // `ranged`: the request carried a "Range" header.
  virtual void OnResponse(long code, bool ranged) { (void)code, (void)ranged; }
  virtual bool ReceiveData(const char* bytes, std::size_t length) = 0;
  virtual void Complete(bool success) { (void)success; }
  virtual void OnAbort() {}
  // Short reason when ReceiveData refused data (disk full, open failed).
  virtual std::string error() const { return {}; }
};

class DownloadHandlerBuffer : public DownloadHandler {
 public:
  // `max_bytes` > 0: a body longer than that is refused (the request fails, error() says why) instead
  // of being held whole in memory.
  explicit DownloadHandlerBuffer(std::size_t max_bytes = 0) : max_bytes_(max_bytes) {}
  void OnResponse(long code, bool ranged) override;
  bool ReceiveData(const char* bytes, std::size_t length) override;
  std::string error() const override;

  const std::string& text() const { return data_; }
  const std::string& data() const { return data_; }
  std::string TakeData() { return std::move(data_); }

 private:
  std::string data_;
  std::size_t max_bytes_ = 0;
  bool too_large_ = false;
};

class DownloadHandlerFile : public DownloadHandler {
 public:
  // `append` false: the body replaces the file; true: the body is added behind its current end.
  explicit DownloadHandlerFile(std::string path, bool append = false);
  ~DownloadHandlerFile() override;
  DownloadHandlerFile(const DownloadHandlerFile&) = delete;
  DownloadHandlerFile& operator=(const DownloadHandlerFile&) = delete;

  void OnResponse(long code, bool ranged) override;
  bool ReceiveData(const char* bytes, std::size_t length) override;
  void Complete(bool success) override;
  void OnAbort() override;
  std::string error() const override { return error_; }

  bool removeFileOnAbort = true;
  // >= 0: the file may not grow past this many bytes (what it held before an append counts); a body
  // that would take it further is refused at its first byte past the bound (overflowed() true), so an
  // endless or oversized answer never fills the disk.
  std::int64_t maxFileBytes = -1;
  // Asked before the file is opened and before each write: a non-empty text refuses the data with that
  // reason (a caller's fault seam). Empty: never.
  std::function<std::string()> beforeWrite;
  bool overflowed() const { return overflowed_; }

  const std::string& path() const { return path_; }
  // Body bytes written to the file by this request.
  std::uint64_t written() const { return written_; }

 private:
  bool Open();
  void Close();

  std::string path_;
  bool append_;
  bool writing_ = false;    // the current answer is 2xx, its body goes to the file
  bool truncate_ = false;   // the current answer replaces the file
  bool touched_ = false;    // a 2xx answer arrived (an empty body still creates the file)
  std::FILE* file_ = nullptr;
  std::uint64_t written_ = 0;
  std::int64_t file_length_ = 0;  // the file's length as this request writes it
  bool overflowed_ = false;
  std::string error_;
};

}  // namespace engine
