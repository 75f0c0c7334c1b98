#include "engine/web/download_handler.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace engine {

void DownloadHandlerBuffer::OnResponse(long, bool) {
  data_.clear();
  too_large_ = false;
}

bool DownloadHandlerBuffer::ReceiveData(const char* bytes, std::size_t length) {
  if (max_bytes_ > 0 && length > max_bytes_ - data_.size()) {
    too_large_ = true;
    data_.clear();
    data_.shrink_to_fit();
    return false;
  }
  data_.append(bytes, length);
  return true;
}

std::string DownloadHandlerBuffer::error() const {
  return too_large_ ? "the reply is larger than " + std::to_string(max_bytes_) + " bytes" : std::string();
}

DownloadHandlerFile::DownloadHandlerFile(std::string path, bool append) : path_(std::move(path)), append_(append) {}

DownloadHandlerFile::~DownloadHandlerFile() { Close(); }

void DownloadHandlerFile::OnResponse(long code, bool ranged) {
  Close();
  writing_ = code >= 200 && code < 300;
  if (!writing_) return;
  touched_ = true;
  // A 200 to a range request is the whole body: appending it would put the prefix in twice.
  truncate_ = !append_ || (ranged && code == 200);
}

bool DownloadHandlerFile::Open() {
  file_ = std::fopen(path_.c_str(), truncate_ ? "wb" : "ab");
  if (!file_) {
    error_ = "DownloadHandlerFile open failed: " + path_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void DownloadHandlerFile::Close() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

bool DownloadHandlerFile::ReceiveData(const char* bytes, std::size_t length) {
  if (!writing_) return true;  // an error answer's body is dropped
  if (!file_ && !Open()) return false;
  if (std::fwrite(bytes, 1, length, file_) != length) {
    error_ = "DownloadHandlerFile write failed: " + path_ + ": " + std::strerror(errno);
    return false;
  }
  written_ += length;
  return true;
}

void DownloadHandlerFile::Complete(bool success) {
  // A good answer with an empty body still replaces the file.
  if (success && touched_ && writing_ && truncate_ && !file_) Open();
  Close();
}

void DownloadHandlerFile::OnAbort() {
  Close();
  if (removeFileOnAbort) std::remove(path_.c_str());
}

}  // namespace engine
