#include "platform/tls/mock_ssl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/tls/tls_settings.h"
#include "tests/engine/web/openssl_server.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string S(const Bytes& b) { return std::string(b.begin(), b.end()); }

class MockSslTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_pin_ = TlsSettings::server_key_pin;
    TlsSettings::server_key_pin = tls_test::ReadPin("server");
    ASSERT_EQ(TlsSettings::server_key_pin.size(), 32u);
  }
  void TearDown() override { TlsSettings::server_key_pin = saved_pin_; }

  // Recv until `want` bytes came back (or the time is up).
  static std::string RecvAll(MockSsl& ssl, tls_test::Pump<MockSsl>& pump, std::size_t want) {
    std::string got;
    pump.StepUntil([&] {
      if (auto r = ssl.Recv()) got += S(*r);
      return got.size() >= want;
    });
    return got;
  }

  std::string saved_pin_;
};

}  // namespace

TEST_F(MockSslTest, BytesSentBeforeTheHandshakeArriveOnceAfterIt) {
  tls_test::ReverseServer server("server");
  ASSERT_TRUE(server.ok());
  MockSsl ssl;
  ssl.Init("localhost");
  // The first ciphertext is the client's hello; right after it there is nothing more.
  std::optional<Bytes> hello;
  for (int i = 0; i < 5000 && !hello; ++i) {
    hello = ssl.MockServerRecv();
    if (!hello) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(hello.has_value());
  EXPECT_EQ((*hello)[0], 0x16);  // a handshake record
  EXPECT_FALSE(ssl.MockServerRecv().has_value());

  ssl.Send(B("first\n"));
  ssl.Send(B("xxsecond\n"), 2, 7);  // the last seven of nine: "second\n"
  EXPECT_FALSE(ssl.IsAuthComplete());
  EXPECT_FALSE(ssl.Recv().has_value());
  tls_test::Pump<MockSsl> pump(ssl, server.port());
  ASSERT_TRUE(pump.connected());
  pump.SendRaw(*hello);
  ASSERT_TRUE(pump.StepUntil([&] { return ssl.IsAuthComplete(); }));
  EXPECT_FALSE(ssl.cached_send.has_value());  // the Update that saw it succeed sent the queue
  EXPECT_EQ(RecvAll(ssl, pump, 13), "tsrif\ndnoces\n");
  // After the handshake, too, offset and count pick the bytes: the last three of five.
  ssl.Send(B("ab12\n"), 2, 3);
  EXPECT_EQ(RecvAll(ssl, pump, 3), "21\n");
  // Nothing more came: each queued byte was sent once.
  pump.StepUntil([] { return false; }, 100);
  EXPECT_FALSE(ssl.Recv().has_value());
}

TEST_F(MockSslTest, DataLargerThanTheBufferComesBackWholeFromOneRecv) {
  tls_test::ReverseServer server("server");
  ASSERT_TRUE(server.ok());
  MockSsl ssl;
  ssl.Init("localhost");
  tls_test::Pump<MockSsl> pump(ssl, server.port());
  ASSERT_TRUE(pump.StepUntil([&] { return ssl.IsAuthComplete(); }));
  std::string lines, expected;
  for (int i = 0; lines.size() < 30000; ++i) {
    std::string line = "line " + std::to_string(i) + " of the long answer";
    lines += line + "\n";
    expected += std::string(line.rbegin(), line.rend()) + "\n";
  }
  ssl.Send(B(lines));
  // Carry the ciphertext without calling Recv, until the answer's bytes all came and went quiet.
  std::size_t last = 0;
  auto quiet_since = std::chrono::steady_clock::now();
  pump.StepUntil([&] {
    if (pump.received != last) {
      last = pump.received;
      quiet_since = std::chrono::steady_clock::now();
    }
    return pump.received >= expected.size() && std::chrono::steady_clock::now() - quiet_since > std::chrono::milliseconds(150);
  });
  auto got = ssl.Recv();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->size(), expected.size());
  EXPECT_TRUE(S(*got) == expected);
  EXPECT_GT(ssl.recv_buffer_size(), 2u * MockSsl::kRecvChunk);  // grown, and it stays grown
  EXPECT_FALSE(ssl.Recv().has_value());
}

TEST_F(MockSslTest, ServerWithAnotherKeyNeverCompletes) {
  tls_test::ReverseServer server("other");  // valid for localhost too, but not the pinned key
  ASSERT_TRUE(server.ok());
  MockSsl ssl;
  ssl.Init("localhost");
  tls_test::Pump<MockSsl> pump(ssl, server.port());
  ASSERT_TRUE(pump.StepUntil([&] { return ssl.auth_complete; }));
  EXPECT_FALSE(ssl.auth_success);
  EXPECT_FALSE(ssl.IsAuthComplete());
  ssl.Send(B("queued\n"));  // a failed connection keeps queueing and never writes
  EXPECT_TRUE(ssl.cached_send.has_value());
  pump.StepUntil([] { return false; }, 50);
  EXPECT_FALSE(ssl.Recv().has_value());
}

TEST_F(MockSslTest, ArgumentErrorsAndDestroy) {
  MockSsl ssl;
  try {
    ssl.Send(B("abcde"), 2, 4);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "The sum of offset and count is greater than the bytes length");
  }
  ssl.Init("localhost");
  try {
    ssl.Init("localhost");
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "already is authenticating");
  }
  // Nobody answers: Destroy ends the handshake job and the pumps at once; a second one does nothing.
  const auto start = std::chrono::steady_clock::now();
  ssl.Destroy();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(ssl.destroyed);
  ssl.Destroy();
  ssl.Update();
  EXPECT_FALSE(ssl.IsAuthComplete());
}

TEST(TlsSettings, KeyDigestMatchesTheFixturePins) {
  for (const char* name : {"server", "other"}) {
    FILE* f = std::fopen((tls_test::DataDir() + name + ".crt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string pem;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) pem.append(buf, n);
    std::fclose(f);
    // PEM to DER by hand: the base64 between the armour lines.
    std::string b64;
    std::size_t from = pem.find('\n') + 1, to = pem.find("-----END");
    for (char c : pem.substr(from, to - from))
      if (c != '\n') b64 += c;
    std::string der;
    int val = 0, bits = -8;
    for (char c : b64) {
      const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      const char* p = std::strchr(table, c);
      if (!p || c == '=') break;
      val = (val << 6) + static_cast<int>(p - table);
      bits += 6;
      if (bits >= 0) {
        der.push_back(static_cast<char>((val >> bits) & 0xFF));
        bits -= 8;
      }
    }
    EXPECT_EQ(TlsSettings::KeyDigest(der), tls_test::ReadPin(name)) << name;
  }
  EXPECT_EQ(TlsSettings::KeyDigest("not a certificate"), "");
}
