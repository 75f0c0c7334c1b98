#pragma once
// SimplePipeline: a blocking first-in first-out byte queue of equal blocks, one writer side that never
// waits and one reader that waits for bytes.
//
//   SimplePipeline pipe(4096);
//   pipe.WriteBytes(bytes, 0, n);            // any thread; grows the queue, never blocks
//   int got = pipe.ReadBytes(buf, 0, 1024);  // waits until at least one byte is queued (>= 1), or 0
//   pipe.Destroy();                          // from then on every read answers 0, even with bytes queued
//
// A waiting reader is woken by each write (an auto-reset event) and re-checks at least every 100 ms, so
// a missed wake-up costs at most that. Blocks are allocated and freed whole; fully read leading blocks
// are dropped on each read. Argument errors throw std::invalid_argument: "bytes is null", "offset < 0",
// "count < 0", "The sum of offset and count is greater than the buffer length". Thread-safe; meant for
// one reader at a time.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class SimplePipeline {
 public:
  static constexpr int kWaitSliceMs = 100;

  explicit SimplePipeline(int buffer_length);

  // `bytes` holds at least offset + count bytes; `length` is its size.
  void WriteBytes(const uint8_t* bytes, int length, int offset, int count);
  int ReadBytes(uint8_t* buffer, int length, int offset, int count);
  void WriteBytes(const std::vector<uint8_t>& bytes, int offset, int count) {
    WriteBytes(bytes.data(), static_cast<int>(bytes.size()), offset, count);
  }
  void Destroy();

  // --- state, for tests ---
  int buffer_length() const { return buffer_length_; }
  int BlockCount() const;
  int Queued() const;

 private:
  static void Check(const void* bytes, int length, int offset, int count);

  const int buffer_length_;
  mutable std::mutex locker_;
  std::condition_variable event_cv_;
  bool event_ = false;  // auto-reset: a reader that sees it set clears it
  std::deque<std::vector<uint8_t>> buffer_list_;
  int read_pos_ = 0;
  int write_pos_ = 0;
  int capacity_ = 0;
  bool is_quit_ = false;
};
