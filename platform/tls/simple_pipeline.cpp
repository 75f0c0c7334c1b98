/*
 * Implements a blocking byte queue over a chain of equal-sized blocks. Writers append under
 * locker_ and signal; a reader copies what is there or waits, then drops the blocks it has used
 * up. Both positions and capacity_ count from the start of the first remaining block, so they
 * shift together whenever one is dropped. Destroy ends the waits, and reads from then on return 0.
 */
#include "platform/tls/simple_pipeline.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

// A length below 1 becomes 1, since the positions are divided by it.
SimplePipeline::SimplePipeline(int buffer_length) : buffer_length_(buffer_length > 0 ? buffer_length : 1) {
  buffer_list_.emplace_back(static_cast<std::size_t>(buffer_length_));
  capacity_ = buffer_length_;
}

void SimplePipeline::Check(const void* bytes, int length, int offset, int count) {
  if (!bytes && length > 0) throw std::invalid_argument("bytes is null");
  if (!bytes && count > 0) throw std::invalid_argument("bytes is null");
  if (offset < 0) throw std::invalid_argument("offset < 0");
  if (count < 0) throw std::invalid_argument("count < 0");
  if (static_cast<int64_t>(offset) + count > length)
    throw std::invalid_argument("The sum of offset and count is greater than the buffer length");
}

void SimplePipeline::WriteBytes(const uint8_t* bytes, int length, int offset, int count) {
  Check(bytes, length, offset, count);
  if (count == 0) return;
  {
    std::lock_guard<std::mutex> lock(locker_);
    // With 1024-byte blocks and write_pos_ 1000, writing 100 finds 24 free and adds a block. The
    // copy then puts 24 bytes at the end of block 0 and 76 at the start of block 1, leaving
    // write_pos_ at 1100.
    while (capacity_ - write_pos_ < count) {
      buffer_list_.emplace_back(static_cast<std::size_t>(buffer_length_));
      capacity_ += buffer_length_;
    }
    int done = 0;
    while (done < count) {
      const int block = write_pos_ / buffer_length_;
      const int at = write_pos_ % buffer_length_;
      const int piece = std::min(buffer_length_ - at, count - done);
      std::memcpy(buffer_list_[static_cast<std::size_t>(block)].data() + at, bytes + offset + done,
                  static_cast<std::size_t>(piece));
      done += piece;
      write_pos_ += piece;
    }
    event_ = true;
  }
  event_cv_.notify_one();
}

int SimplePipeline::ReadBytes(uint8_t* buffer, int length, int offset, int count) {
  Check(buffer, length, offset, count);
  std::unique_lock<std::mutex> lock(locker_);
  while (true) {
    // Tested before the data, so bytes still queued at Destroy are not delivered.
    if (is_quit_) return 0;
    // A count of 0 returns at once instead of waiting. Otherwise the read gives what is available,
    // which may be less than count.
    if (read_pos_ < write_pos_ || count == 0) {
      int done = 0;
      while (done < count && read_pos_ < write_pos_) {
        const int block = read_pos_ / buffer_length_;
        const int at = read_pos_ % buffer_length_;
        const int piece = std::min({buffer_length_ - at, write_pos_ - read_pos_, count - done});
        std::memcpy(buffer + offset + done, buffer_list_[static_cast<std::size_t>(block)].data() + at,
                    static_cast<std::size_t>(piece));
        done += piece;
        read_pos_ += piece;
      }
      // After reading up to 1100 with 1024-byte blocks, the first block goes and both positions
      // become 76. The last block is kept even when fully read, and the next write then adds
      // another behind it.
      while (read_pos_ >= buffer_length_ && buffer_list_.size() > 1) {
        buffer_list_.pop_front();
        read_pos_ -= buffer_length_;
        write_pos_ -= buffer_length_;
        capacity_ -= buffer_length_;
      }
      return done;
    }
    // The lock is held from the position test until the wait releases it, so a write cannot slip
    // in unnoticed. A wake-up or timeout merely repeats the tests above.
    event_cv_.wait_for(lock, std::chrono::milliseconds(kWaitSliceMs), [this] { return event_ || is_quit_; });
    event_ = false;
  }
}

void SimplePipeline::Destroy() {
  {
    std::lock_guard<std::mutex> lock(locker_);
    is_quit_ = true;
    event_ = true;
  }
  // Wakes all waiters, as each of them has to see is_quit_.
  event_cv_.notify_all();
}

int SimplePipeline::BlockCount() const {
  std::lock_guard<std::mutex> lock(locker_);
  return static_cast<int>(buffer_list_.size());
}

int SimplePipeline::Queued() const {
  std::lock_guard<std::mutex> lock(locker_);
  return write_pos_ - read_pos_;
}
