// 8 MiB through the TLS bridge and back from `openssl s_server -rev` on loopback, the way a script
// carries it (Send, MockServerRecv to the socket, the socket to MockServerSend, Recv), against a plain
// OpenSSL client on a non-blocking socket exchanging the same bytes with the same server. Both move the
// data in windows of 64 KiB (sent, then all of it back) so neither side's socket buffers fill up, and
// both count the handshake of their connection.
#include <benchmark/benchmark.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/tls/mock_ssl.h"
#include "platform/tls/tls_settings.h"
#include "tests/engine/web/openssl_server.h"

namespace {

// Times 8 MiB of text sent over TLS to a server that reverses each line, and read back, through
// MockSsl or through OpenSSL on the socket. Each iteration opens and closes its own connection,
// while the server and the payload are made once and shared. In both loops `sent` and `got` steer
// the exchange: a new window starts only when they are equal, which gives 128 windows in all.
constexpr std::size_t kTotal = 8u << 20;
// Must stay a multiple of the 64-byte line: a window is 1,024 whole lines. If it ended inside a
// line, the loop could wait for the reply to a line the server has not fully received.
constexpr std::size_t kWindow = 64u << 10;

// Lines of 64 bytes; the server sends each one back reversed (same length).
const std::string& Payload() {
  static const std::string text = [] {
    std::string s;
    s.reserve(kTotal);
    for (std::size_t i = 0; s.size() < kTotal; ++i) {
      std::string line = "line " + std::to_string(i) + " ";
      line.resize(63, static_cast<char>('a' + i % 26));
      s += line + "\n";
    }
    s.resize(kTotal);
    return s;
  }();
  return text;
}

tls_test::ReverseServer& Server() {
  static tls_test::ReverseServer server("server");
  return server;
}

bool SendAll(int fd, const uint8_t* data, std::size_t n) {
  std::size_t at = 0;
  while (at < n) {
    // May take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into an
    // error return instead of a SIGPIPE that would end the process.
    ssize_t w = ::send(fd, data + at, n - at, MSG_NOSIGNAL);
    if (w > 0) {
      at += static_cast<std::size_t>(w);
    } else if (errno == EAGAIN) {
      // The socket buffer is full: wait up to 5 ms for room, then try again.
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 5);
    } else {
      return false;
    }
  }
  return true;
}

// One connection through MockSsl: false when it failed.
bool MockSslRoundTrip() {
  MockSsl ssl;
  ssl.Init("localhost");
  int fd = tls_test::Connect(Server().port());
  if (fd < 0) return false;
  const std::string& data = Payload();
  std::size_t sent = 0, got = 0;
  bool ok = true;
  uint8_t buf[65536];
  // Bounds the whole exchange, since the loop otherwise ends only on a send error or when every
  // byte is back.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (got < kTotal && ok) {
    if (std::chrono::steady_clock::now() > deadline) ok = false;
    bool busy = false;
    ssl.Update();
    if (ssl.IsAuthComplete() && sent == got && sent < kTotal) {
      const std::size_t n = std::min(kWindow, kTotal - sent);
      ssl.Send(reinterpret_cast<const uint8_t*>(data.data()) + sent, static_cast<int>(n), 0, static_cast<int>(n));
      sent += n;
      busy = true;
    }
    // Runs on every pass, not just after a Send, because the handshake's own messages also leave
    // this way before IsAuthComplete turns true.
    if (auto out = ssl.MockServerRecv()) {
      ok = ok && SendAll(fd, out->data(), out->size());
      busy = true;
    }
    ssize_t r;
    // Drains the socket until recv has nothing more to give; the encrypted bytes go into the
    // bridge, and the plain text comes out of Recv below.
    while ((r = ::recv(fd, buf, sizeof buf, 0)) > 0) {
      ssl.MockServerSend(buf, static_cast<int>(r), 0, static_cast<int>(r));
      busy = true;
    }
    if (auto plain = ssl.Recv()) {
      got += plain->size();
      busy = true;
    }
    // Gives up the processor only when a pass moved nothing in either direction.
    if (!busy) std::this_thread::yield();
  }
  ::close(fd);
  ssl.Destroy();
  return ok && got == kTotal;
}

// The same exchange with OpenSSL straight on the socket.
bool PlainRoundTrip(SSL_CTX* ctx) {
  int fd = tls_test::Connect(Server().port());
  if (fd < 0) return false;
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  SSL_set_tlsext_host_name(ssl, "localhost");
  bool ok = true;
  // On a non-blocking socket SSL_connect has to be repeated until it returns 1. WANT_READ and
  // WANT_WRITE name the direction to poll for; another error ends the attempt.
  while (true) {
    const int r = SSL_connect(ssl);
    if (r == 1) break;
    const int e = SSL_get_error(ssl, r);
    if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
      ok = false;
      break;
    }
    pollfd p{fd, static_cast<short>(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
    ::poll(&p, 1, 100);
  }
  const std::string& data = Payload();
  std::size_t sent = 0, got = 0;
  std::vector<uint8_t> buf(65536);
  while (ok && got < kTotal) {
    if (sent == got && sent < kTotal) {
      // Fixed before the inner loop because `sent` moves: from 65,536 the window ends at 131,072.
      std::size_t window_end = sent + std::min(kWindow, kTotal - sent);
      while (ok && sent < window_end) {
        // `sent` advances only on success, so a retry passes the same pointer and length, as
        // OpenSSL requires after WANT_READ or WANT_WRITE.
        const int w = SSL_write(ssl, data.data() + sent, static_cast<int>(window_end - sent));
        if (w > 0) {
          sent += static_cast<std::size_t>(w);
        } else {
          const int e = SSL_get_error(ssl, w);
          if (e != SSL_ERROR_WANT_WRITE && e != SSL_ERROR_WANT_READ) ok = false;
          pollfd p{fd, POLLOUT, 0};
          ::poll(&p, 1, 5);
        }
      }
    }
    // One call returns at most one TLS record, up to 16 KiB, so a window takes several passes.
    const int r = SSL_read(ssl, buf.data(), static_cast<int>(buf.size()));
    if (r > 0) {
      got += static_cast<std::size_t>(r);
    } else {
      const int e = SSL_get_error(ssl, r);
      if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) ok = false;
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, 5);
    }
  }
  SSL_free(ssl);
  ::close(fd);
  return ok && got == kTotal;
}

void BM_MockSslRoundTrip8MiB(benchmark::State& state) {
  if (!Server().ok()) return state.SkipWithError("openssl s_server did not start");
  TlsSettings::server_key_pin = tls_test::ReadPin("server");
  // Builds the text now, so the first iteration is not charged for it.
  Payload();
  for (auto _ : state) {
    if (!MockSslRoundTrip()) return state.SkipWithError("the round trip failed");
  }
  // Doubled because the bytes travel both ways: 16 MiB per iteration.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTotal) * 2);
}
// Wall time is used because the server works in another process, whose share this process's CPU
// time would leave out.
BENCHMARK(BM_MockSslRoundTrip8MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainOpensslRoundTrip8MiB(benchmark::State& state) {
  if (!Server().ok()) return state.SkipWithError("openssl s_server did not start");
  // One context serves all iterations, so the CA file is loaded once, outside the timing. With
  // SSL_VERIFY_PEER the handshake fails unless the server's certificate chains to that CA.
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_load_verify_locations(ctx, (tls_test::DataDir() + "ca.crt").c_str(), nullptr);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  Payload();
  for (auto _ : state) {
    if (!PlainRoundTrip(ctx)) {
      SSL_CTX_free(ctx);
      return state.SkipWithError("the round trip failed");
    }
  }
  SSL_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTotal) * 2);
}
BENCHMARK(BM_PlainOpensslRoundTrip8MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
