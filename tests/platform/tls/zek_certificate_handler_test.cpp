/*
 * Runs HTTPS requests against a local test server to show that a connection passes only when two
 * checks agree: the server's certificate must be trusted through the given CA file, and its key
 * must match TlsSettings::server_key_pin. Each case sets the static pin, starts a server, and
 * attaches a new ZEKCertificateHandler before the request is sent.
 */
#include "platform/tls/zek_certificate_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "engine/web/web_request.h"
#include "platform/tls/tls_settings.h"
#include "tests/engine/web/openssl_server.h"

// The engine's HTTP client with the pin handler: only the server holding the pinned key passes.
TEST(ZEKCertificateHandler, AcceptsOnlyThePinnedKey) {
  const std::string saved = TlsSettings::server_key_pin;
  // The second row fails on the pin alone and the fourth on the chain alone, so neither check can
  // stand in for the other.
  struct Case {
    const char* what;
    const char* server;
    std::string pin;
    std::string ca;
    bool ok;
  } cases[] = {
      {"pinned key, trusted", "server", tls_test::ReadPin("server"), "ca.crt", true},
      {"other key, trusted by itself", "other", tls_test::ReadPin("server"), "other.crt", false},
      {"pin of the other key", "other", tls_test::ReadPin("other"), "other.crt", true},
      {"pinned key, untrusted chain", "server", tls_test::ReadPin("server"), "other.crt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TlsSettings::server_key_pin = c.pin;
    tls_test::ReverseServer server(c.server, "-www");
    ASSERT_TRUE(server.ok());
    auto req = engine::WebRequest::Get("https://localhost:" + std::to_string(server.port()) + "/");
    req->caInfo = tls_test::DataDir() + c.ca;
    req->SetCertificateHandler(std::make_shared<ZEKCertificateHandler>());
    req->SendWebRequest();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!req->isDone() && std::chrono::steady_clock::now() < end) engine::WebClient::Wait(20);
    ASSERT_TRUE(req->isDone());
    EXPECT_EQ(req->result() == engine::WebResult::Success, c.ok) << req->error();
  }
  TlsSettings::server_key_pin = saved;
}
