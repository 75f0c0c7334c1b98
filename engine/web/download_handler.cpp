/*
 * Stores a response body in a string or a file. For files, OnResponse only decides whether and how
 * to write; the first piece of the body opens the file, or Complete does when a replacing body was
 * empty. ReceiveData returns false to refuse data and leaves the reason for error().
 */
#include "engine/web/download_handler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace engine {

void DownloadHandlerBuffer::OnResponse(long, bool) {
  data_.clear();
  too_large_ = false;
}

bool DownloadHandlerBuffer::ReceiveData(const char* bytes, std::size_t length) {
  // Subtracting avoids overflow in a sum, and the difference can't wrap because data_ never grows
  // past max_bytes_. With a limit of 10 and 8 bytes held, 3 more are refused.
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
  // An earlier answer may have left the file open; closing it lets the next body reopen it in its
  // own mode.
  Close();
  writing_ = code >= 200 && code < 300;
  if (!writing_) return;
  touched_ = true;
  // A 200 to a range request is the whole body: appending it would put the prefix in twice.
  truncate_ = !append_ || (ranged && code == 200);
}

bool DownloadHandlerFile::Open() {
  if (beforeWrite) {
    if (std::string why = beforeWrite(); !why.empty()) {
      error_ = "DownloadHandlerFile open failed: " + path_ + ": " + why;
      return false;
    }
  }
  // Never through a link at the name: a link there fails the open, its target untouched.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (truncate_ ? O_TRUNC : O_APPEND),
                        0644);
  file_ = fd >= 0 ? ::fdopen(fd, truncate_ ? "wb" : "ab") : nullptr;
  if (!file_) {
    error_ = "DownloadHandlerFile open failed: " + path_ + ": " + std::strerror(errno);
    // fdopen owns the descriptor only on success, so it is closed here otherwise. The message
    // comes first because close may change errno.
    if (fd >= 0) ::close(fd);
    return false;
  }
  struct stat info {};
  // Appending starts from the existing size, so the limit in ReceiveData counts old bytes: 90
  // present under a limit of 100 leave room for 10.
  file_length_ = ::fstat(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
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
  if (maxFileBytes >= 0 && static_cast<std::int64_t>(length) > maxFileBytes - file_length_) {
    overflowed_ = true;
    error_ = "the body goes past the " + std::to_string(maxFileBytes) + " bytes the file may have";
    return false;
  }
  if (beforeWrite) {
    if (std::string why = beforeWrite(); !why.empty()) {
      error_ = "DownloadHandlerFile write failed: " + path_ + ": " + why;
      return false;
    }
  }
  if (std::fwrite(bytes, 1, length, file_) != length) {
    error_ = "DownloadHandlerFile write failed: " + path_ + ": " + std::strerror(errno);
    return false;
  }
  written_ += length;
  file_length_ += static_cast<std::int64_t>(length);
  return true;
}

// An append with an empty body opens nothing, as there is nothing to add.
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
