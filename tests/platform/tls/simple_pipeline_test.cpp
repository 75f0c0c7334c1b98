/*
 * Tests a blocking byte queue built of fixed-size blocks, and a mock socket with one stream for
 * each direction. Bytes come out of the queue in the order they went in, a read on an empty queue
 * waits for a write, and Destroy turns waiting and later reads into a return of 0. The blocking
 * test uses a second thread and looks at its result only after join. On the socket, MockServerRecv
 * takes what Write put in, and Read takes what MockServerSend put in.
 */
#include "platform/tls/simple_pipeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/tls/mock_socket_stream.h"

TEST(SimplePipeline, KeepsOrderAcrossBlocksAndDropsReadBlocks) {
  SimplePipeline pipe(8);
  std::vector<uint8_t> in(30);
  std::iota(in.begin(), in.end(), 0);
  pipe.WriteBytes(in, 0, 30);
  EXPECT_EQ(pipe.BlockCount(), 4);  // grown whole blocks
  std::vector<uint8_t> out(30);
  EXPECT_EQ(pipe.ReadBytes(out.data(), 30, 0, 12), 12);
  EXPECT_EQ(pipe.BlockCount(), 3);  // the first block, fully read, is gone
  // Twelve bytes read leave the position 4 bytes into the second block, so this read starts inside
  // a block and crosses two block borders.
  EXPECT_EQ(pipe.ReadBytes(out.data(), 30, 12, 18), 18);
  EXPECT_EQ(out, in);
  EXPECT_EQ(pipe.Queued(), 0);
  // A read takes what is there (at least one byte), up to the count.
  pipe.WriteBytes(in, 5, 3);
  EXPECT_EQ(pipe.ReadBytes(out.data(), 30, 0, 10), 3);
  EXPECT_EQ(out[0], 5);
}

TEST(SimplePipeline, RejectsBadArguments) {
  SimplePipeline pipe(16);
  uint8_t buf[4] = {};
  // The null row also asks for 1 byte out of a length of 0, so its message shows that the null
  // check comes before the range check.
  struct Case {
    const uint8_t* bytes;
    int length, offset, count;
    const char* message;
  } cases[] = {
      {nullptr, 0, 0, 1, "bytes is null"},
      {buf, 4, -1, 1, "offset < 0"},
      {buf, 4, 0, -1, "count < 0"},
      {buf, 4, 2, 3, "The sum of offset and count is greater than the buffer length"},
  };
  for (const auto& c : cases) {
    for (int read = 0; read < 2; ++read) {
      try {
        if (read) pipe.ReadBytes(const_cast<uint8_t*>(c.bytes), c.length, c.offset, c.count);
        else pipe.WriteBytes(c.bytes, c.length, c.offset, c.count);
        ADD_FAILURE() << c.message;
      } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
  }
  // An offset equal to the length is valid with a count of 0, since 4 + 0 is not greater than 4.
  pipe.WriteBytes(buf, 4, 4, 0);  // nothing to write is fine
  EXPECT_EQ(pipe.Queued(), 0);
}

TEST(SimplePipeline, BlockedReadWakesOnWriteAndEndsOnDestroy) {
  SimplePipeline pipe(4096);
  uint8_t out[16];
  int got = -1;
  auto start = std::chrono::steady_clock::now();
  std::thread reader([&] { got = pipe.ReadBytes(out, 16, 0, 16); });
  // Gives the reader time to find the queue empty and block, so that the write has a waiting
  // thread to wake.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const uint8_t one = 42;
  pipe.WriteBytes(&one, 1, 0, 1);
  reader.join();
  EXPECT_EQ(got, 1);
  EXPECT_EQ(out[0], 42);
  // Woken by the write, not by the 100 ms re-check (slack for slow machines).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20 + 90));

  std::thread waiter([&] { got = pipe.ReadBytes(out, 16, 0, 16); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  pipe.Destroy();
  waiter.join();
  EXPECT_EQ(got, 0);
  pipe.WriteBytes(&one, 1, 0, 1);  // writes still append, reads answer 0 even with bytes queued
  EXPECT_EQ(pipe.ReadBytes(out, 16, 0, 16), 0);
}

TEST(MockSocketStream, CarriesBothWaysAndRefusesStreamOperations) {
  MockSocketStream sock;
  const uint8_t hello[] = {'h', 'i'};
  sock.Write(hello, 2, 0, 2);
  uint8_t buf[8];
  EXPECT_EQ(sock.MockServerRecv(buf, 8, 0, 8), 2);
  sock.MockServerSend(hello, 2, 1, 1);
  EXPECT_EQ(sock.Read(buf, 8, 0, 8), 1);
  EXPECT_EQ(buf[0], 'i');
  EXPECT_EQ(sock._out_stream.buffer_length(), 1024);
  EXPECT_EQ(sock._in_stream.buffer_length(), 4096);
  EXPECT_TRUE(sock.CanRead() && sock.CanWrite() && !sock.CanSeek() && !sock.CanTimeout());
  EXPECT_THROW(sock.Length(), std::logic_error);
  EXPECT_THROW(sock.Seek(0, 0), std::logic_error);
  EXPECT_THROW(sock.SetPosition(1), std::logic_error);
  sock.Destroy();
  EXPECT_EQ(sock.Read(buf, 8, 0, 8), 0);
  EXPECT_EQ(sock.MockServerRecv(buf, 8, 0, 8), 0);
}
