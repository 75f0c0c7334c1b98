/*
 * Runs a TLS client whose network side is a pair of in-memory pipes pumped by the caller. Init
 * starts a handshake thread and a ciphertext pump; Update, on the caller's thread, notices the end
 * of the handshake, starts the read pump and sends the queued plaintext. Encrypted bytes enter
 * through MockServerSend and leave through MockServerRecv, while plaintext uses Send and Recv. The
 * pumps and the caller meet in two growing buffers, each with its own spin flag. Destroy must quit
 * the pipes before it joins the threads.
 */
#include "platform/tls/mock_ssl.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "platform/tls/zek_certificate_handler.h"

// A TLS client stream over a MockSocketStream: OpenSSL on a pair of memory BIOs. Every use of the SSL
// object holds mutex_ while it runs; bytes are awaited from the socket without it.
class TlsClientStream {
 public:
  explicit TlsClientStream(MockSocketStream* sock) : sock_(sock) {
    ctx_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    // SSL_VERIFY_PEER makes a refusal by the callback below abort the handshake. That callback
    // replaces OpenSSL's built-in chain verification, so its return value alone decides.
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(ctx_, &TlsClientStream::ValidateServerCertificate, nullptr);
    ssl_ = SSL_new(ctx_);
    rbio_ = BIO_new(BIO_s_mem());
    wbio_ = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl_, rbio_, wbio_);  // the SSL owns both now
  }
  ~TlsClientStream() {
    // Also frees both BIOs, so they must not be freed separately.
    SSL_free(ssl_);
    SSL_CTX_free(ctx_);
  }

  // Throws std::runtime_error when the handshake fails (or the socket ends first).
  void AuthenticateAsClient(const std::string& host) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      SSL_set_connect_state(ssl_);
      SSL_set_tlsext_host_name(ssl_, host.c_str());
    }
    while (true) {
      int err;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        const int r = SSL_do_handshake(ssl_);
        // Flushed before the result is examined: the handshake message just produced must reach
        // the server, or FeedIn would wait for a reply to something that was not sent.
        FlushOut();
        if (r == 1) {
          authenticated_ = true;
          return;
        }
        // SSL_get_error needs the result of the call just made and this thread's error queue, so
        // it runs before the queue is cleared. Clearing keeps an old entry from being taken for a
        // failure of the next call.
        err = SSL_get_error(ssl_, r);
        ERR_clear_error();
      }
      if (err != SSL_ERROR_WANT_READ) throw std::runtime_error("TLS handshake failed");
      // Waits without mutex_, then the loop retries the handshake with the new bytes.
      if (!FeedIn()) throw std::runtime_error("TLS handshake: the connection ended");
    }
  }

  // Decrypted bytes (>= 1); 0 when the stream ended or failed (or the handshake never succeeded).
  int Read(uint8_t* buffer, int count) {
    if (!authenticated_) return 0;
    while (true) {
      int err;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        const int r = SSL_read(ssl_, buffer, count);
        // SSL_read can produce output of its own, such as an alert or a key update reply, so the
        // outgoing BIO is drained here too.
        FlushOut();
        if (r > 0) return r;
        err = SSL_get_error(ssl_, r);
        ERR_clear_error();
      }
      if (err != SSL_ERROR_WANT_READ) return 0;
      if (!FeedIn()) return 0;
    }
  }

  // Encrypts all of it into the socket; memory BIOs never make it wait. Throws on a TLS failure.
  void Write(const uint8_t* bytes, int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    int done = 0;
    while (done < count) {
      const int r = SSL_write(ssl_, bytes + done, count - done);
      if (r <= 0) {
        ERR_clear_error();
        FlushOut();
        throw std::runtime_error("TLS write failed");
      }
      done += r;
    }
    FlushOut();
  }

  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (authenticated_) {
      SSL_shutdown(ssl_);
      ERR_clear_error();
      FlushOut();
    }
  }

 private:
  static int ValidateServerCertificate(X509_STORE_CTX* store, void*) {
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    if (!leaf) return 0;
    unsigned char* der = nullptr;
    // With der null, i2d_X509 allocates the buffer itself; the bytes are copied into the string
    // before OPENSSL_free releases it.
    const int length = i2d_X509(leaf, &der);
    if (length <= 0) return 0;
    std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return ZEKCertificateHandler::MatchesPin(bytes) ? 1 : 0;
  }

  // Under mutex_: what the TLS layer wrote goes to the socket.
  void FlushOut() {
    uint8_t chunk[4096];
    int n;
    while ((n = BIO_read(wbio_, chunk, sizeof chunk)) > 0) sock_->Write(chunk, n, 0, n);
  }

  // Without mutex_: waits for network bytes, then hands them to the TLS layer. False at the end.
  bool FeedIn() {
    // Must be called without mutex_: the socket read can block until the network delivers, and
    // holding the lock would stall Write for that long. The lock is taken just to hand over the
    // bytes.
    uint8_t chunk[4096];
    const int n = sock_->Read(chunk, sizeof chunk, 0, sizeof chunk);
    if (n <= 0) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    BIO_write(rbio_, chunk, n);
    return true;
  }

  MockSocketStream* sock_;
  std::mutex mutex_;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  BIO* rbio_ = nullptr;
  BIO* wbio_ = nullptr;
  // Atomic because Read tests it before taking mutex_.
  std::atomic<bool> authenticated_{false};
};

MockSsl::MockSsl() : recv_buffer(kRecvChunk), server_recv_buffer(kServerChunk) {}

MockSsl::~MockSsl() { Destroy(); }

void MockSsl::Init(const std::string& targetHost) {
  if (auth_running) throw std::invalid_argument("already is authenticating");
  if (destroyed) return;
  // One Init per object: a second one after the handshake ended would race the running pumps.
  if (sock) throw std::invalid_argument("MockSsl Init: this connection was already started");
  sock = std::make_unique<MockSocketStream>();
  // Keeps a raw pointer to sock, so the socket has to outlive this stream.
  ssl = std::make_unique<TlsClientStream>(sock.get());
  cached_send.reset();
  auth_running = true;
  auth_done = false;
  auth_caller = std::thread([this, targetHost] {
    try {
      ssl->AuthenticateAsClient(targetHost);
      // Stored before auth_done, so an Update that sees auth_done also sees the final result. The
      // catch below is needed because an exception leaving a thread function ends the process.
      auth_success = true;
    } catch (...) {
      auth_success = false;
    }
    auth_done = true;
  });
  // Started together with the handshake, whose own messages must already go out through
  // server_recv_buffer.
  server_recv_caller = std::thread([this] { ServerRecvPump(); });
}

void MockSsl::Append(std::atomic<int>& flag, Bytes& buffer, int& offset, const uint8_t* data, int count) {
  while (flag.exchange(1, std::memory_order_acquire) == 1) std::this_thread::yield();
  const std::size_t need = static_cast<std::size_t>(count);
  // Grows to at least double. With 1024 bytes of which 1000 are used, adding 100 finds 24 free and
  // resizes to max(2048, 1124) = 2048.
  if (buffer.size() - static_cast<std::size_t>(offset) < need) {
    buffer.resize(std::max(buffer.size() * 2, buffer.size() + need));
  }
  std::memcpy(buffer.data() + offset, data, need);
  offset += count;
  flag.exchange(0, std::memory_order_release);
}

std::optional<MockSsl::Bytes> MockSsl::Take(std::atomic<int>& flag, Bytes& buffer, int& offset) {
  // A single attempt: if a pump holds the flag the caller gets nullopt, just as for an empty
  // buffer, and the bytes stay for a later call.
  if (flag.exchange(1, std::memory_order_acquire) == 1) return std::nullopt;
  std::optional<Bytes> out;
  if (offset > 0) {
    out.emplace(buffer.begin(), buffer.begin() + offset);
    // Only the fill mark is reset; the buffer keeps its size for the next Append.
    offset = 0;
  }
  flag.exchange(0, std::memory_order_release);
  return out;
}

void MockSsl::ServerRecvPump() {
  uint8_t chunk[kServerChunk];
  while (true) {
    const int n = sock->MockServerRecv(chunk, kServerChunk, 0, kServerChunk);
    if (n <= 0) return;
    Append(server_recv_lock, server_recv_buffer, server_recv_offset, chunk, n);
  }
}

void MockSsl::RecvPump() {
  std::vector<uint8_t> chunk(kRecvChunk);
  while (true) {
    const int n = ssl->Read(chunk.data(), kRecvChunk);
    if (n <= 0) return;
    Append(recv_lock, recv_buffer, recv_offset, chunk.data(), n);
  }
}

void MockSsl::Update() {
  if (auth_complete) return;
  if (!auth_running || !auth_done) return;
  // Set before the queued Send below, which would otherwise put the bytes back into cached_send.
  auth_complete = true;
  // Joined before the read pump starts, so the handshake thread and the pump do not both read from
  // _in_stream.
  if (auth_caller.joinable()) auth_caller.join();
  auth_running = false;
  // Also after a failed handshake: its first read fails and it ends.
  recv_caller = std::thread([this] { RecvPump(); });
  if (auth_success) {
    std::optional<Bytes> queued;
    queued.swap(cached_send);
    if (queued && !queued->empty()) Send(*queued);
  }
}

void MockSsl::MockServerSend(const uint8_t* bytes, int length, int offset, int count) {
  if (!sock || destroyed) return;
  sock->MockServerSend(bytes, length, offset, count);
}

std::optional<MockSsl::Bytes> MockSsl::MockServerRecv() {
  return Take(server_recv_lock, server_recv_buffer, server_recv_offset);
}

std::optional<MockSsl::Bytes> MockSsl::Recv() {
  if (!auth_complete || !auth_success) return std::nullopt;
  return Take(recv_lock, recv_buffer, recv_offset);
}

void MockSsl::Send(const uint8_t* bytes, int length, int offset, int count) {
  if (offset < 0) throw std::invalid_argument("offset < 0");
  if (count < 0) throw std::invalid_argument("count < 0");
  // Summed in 64 bits, since offset 2147483647 plus count 1 would overflow an int.
  if (static_cast<int64_t>(offset) + count > length)
    throw std::invalid_argument("The sum of offset and count is greater than the bytes length");
  if (auth_complete && auth_success) {
    if (destroyed || count == 0) return;
    ssl->Write(bytes + offset, count);
    return;
  }
  // Taken until Update has recorded a successful handshake, even if the handshake thread has
  // already finished. Chunks are joined in call order.
  if (!cached_send) cached_send.emplace();
  cached_send->insert(cached_send->end(), bytes + offset, bytes + offset + count);
}

void MockSsl::Destroy() {
  if (destroyed) return;
  destroyed = true;
  if (sock) sock->Destroy();  // both pipes quit: every pending read answers 0 and the jobs end
  // The joins follow the quit because the threads may be blocked in a pipe read. An unfinished
  // handshake then throws inside its thread and is recorded as failed.
  if (auth_caller.joinable()) auth_caller.join();
  if (server_recv_caller.joinable()) server_recv_caller.join();
  if (recv_caller.joinable()) recv_caller.join();
  // Makes a later Update return early instead of starting a read pump on the released ssl.
  auth_running = false;
  if (ssl) ssl->Close();
  // Released after the joins, as the handshake thread and the read pump use it until they end.
  ssl.reset();
}
