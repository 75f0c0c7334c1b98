#pragma once
// MockSsl: a TLS client over an in-memory socket, for scripts that carry their own connections.
//
//   local ssl = MockSsl()
//   ssl:Init("game.example")                  -- handshake starts on a pool thread
//   every frame:
//     ssl:Update()                            -- notices the finished handshake, sends what was queued
//     local out = ssl:MockServerRecv()        -- encrypted bytes for the connection, or nil
//     if out then sock:send(out) end
//     ssl:MockServerSend(sock:receive())      -- encrypted bytes from the connection
//     local plain = ssl:Recv()                -- decrypted bytes, or nil
//   ssl:Send("hello")                         -- before the handshake: queued, sent by the Update that sees it succeed
//   ssl:Destroy()
//
// The server is accepted exactly when its certificate's key digest equals TlsSettings::server_key_pin
// (the chain and name do not decide). A failed handshake is silent: IsAuthComplete stays false, Send
// keeps queueing, Recv answers nil; a caller that must react keeps its own time limit.
//
// Threads: script calls on the main thread never wait for bytes. Three threads per object: the
// handshake job, the ciphertext pump (_out_stream -> server_recv_buffer) and, after Update has seen the
// handshake end, the read pump (TLS layer -> recv_buffer). The TLS layer (OpenSSL on memory BIOs) is
// guarded by one lock that every use holds only while it runs, never while it waits for bytes, so Send
// never waits behind the read pump. The two output buffers are guarded by spin flags: pumps retry
// (yielding), the main thread tries once and answers nothing when the flag is held.
//
// Errors (std::invalid_argument): Init while a handshake runs "already is authenticating"; Send with
// offset plus count past the array "The sum of offset and count is greater than the bytes length".
// One Init per object; Destroy ends it (and runs from the destructor); a second Destroy does nothing.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/tls/mock_socket_stream.h"

class TlsClientStream;

class MockSsl {
 public:
  using Bytes = std::vector<uint8_t>;
  static constexpr int kServerChunk = 1024;
  static constexpr int kRecvChunk = 10240;

  MockSsl();
  ~MockSsl();
  MockSsl(const MockSsl&) = delete;
  MockSsl& operator=(const MockSsl&) = delete;

  void Init(const std::string& targetHost);
  // CheckAuthenticate.
  void Update();
  bool IsAuthComplete() const { return auth_complete && auth_success; }
  void MockServerSend(const uint8_t* bytes, int length, int offset, int count);
  void MockServerSend(const Bytes& bytes) { MockServerSend(bytes.data(), static_cast<int>(bytes.size()), 0, static_cast<int>(bytes.size())); }
  std::optional<Bytes> MockServerRecv();
  void Send(const uint8_t* bytes, int length, int offset, int count);
  void Send(const Bytes& bytes, int offset, int count) { Send(bytes.data(), static_cast<int>(bytes.size()), offset, count); }
  void Send(const Bytes& bytes) { Send(bytes, 0, static_cast<int>(bytes.size())); }
  std::optional<Bytes> Recv();
  void Destroy();

  // --- state (read by tests) ---
  bool auth_complete = false;
  std::atomic<bool> auth_success{false};
  bool destroyed = false;
  std::optional<Bytes> cached_send;
  std::size_t recv_buffer_size() const { return recv_buffer.size(); }
  std::size_t server_recv_buffer_size() const { return server_recv_buffer.size(); }

 private:
  void ServerRecvPump();
  void RecvPump();
  static void Append(std::atomic<int>& flag, Bytes& buffer, int& offset, const uint8_t* data, int count);
  static std::optional<Bytes> Take(std::atomic<int>& flag, Bytes& buffer, int& offset);

  std::unique_ptr<MockSocketStream> sock;
  std::unique_ptr<TlsClientStream> ssl;
  std::thread auth_caller;
  std::atomic<bool> auth_done{false};  // the handshake job has returned
  bool auth_running = false;           // a handshake job is registered
  Bytes recv_buffer;
  int recv_offset = 0;
  std::atomic<int> recv_lock{0};
  std::thread recv_caller;
  Bytes server_recv_buffer;
  int server_recv_offset = 0;
  std::atomic<int> server_recv_lock{0};
  std::thread server_recv_caller;
};
