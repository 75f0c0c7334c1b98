/*
 * Requests a page over TLS from a local server once per certificate fixture, and checks that the
 * handler lets through a trusted certificate with a matching name or address and refuses a wrong
 * name, an expired one or an unknown root. Each case starts its own server and drives the client
 * by hand until the request is done.
 */
#include "engine/web/all_pass_certificate_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "engine/web/web_request.h"
#include "tests/engine/web/openssl_server.h"

using engine::WebClient;
using engine::WebRequest;
using engine::WebResult;

namespace {

// The request advances while WebClient::Wait runs; the 15 s limit turns a hang into a failed
// assertion.
bool RunUntilDone(WebRequest& req) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!req.isDone() && std::chrono::steady_clock::now() < end) WebClient::Wait(20);
  return req.isDone();
}

}  // namespace

// The standard validation, against servers of the test CA (tests/engine/data/tls/make_certs.sh).
TEST(AllPassCertificateHandler, AcceptsOnlyWhatPassesTheStandardCheck) {
  struct Case {
    const char* what;
    const char* server;
    const char* host;
    bool ok;
  } cases[] = {
      {"trusted, right name", "server", "localhost", true},
      {"trusted, right address", "server", "127.0.0.1", true},
      {"wrong name", "wrong_name", "localhost", false},
      {"expired", "expired", "localhost", false},
      {"untrusted root", "other", "localhost", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tls_test::ReverseServer server(c.server, "-www");
    ASSERT_TRUE(server.ok());
    auto req = WebRequest::Get("https://" + std::string(c.host) + ":" + std::to_string(server.port()) + "/");
    // The test CA is the root to check against, which "other" does not chain to.
    req->caInfo = tls_test::DataDir() + "ca.crt";
    req->SetCertificateHandler(std::make_shared<engine::AllPassCertificateHandler>());
    req->SendWebRequest();
    ASSERT_TRUE(RunUntilDone(*req));
    EXPECT_EQ(req->result() == WebResult::Success, c.ok) << req->error();
    // A refused certificate ends the request before any HTTP status arrives.
    if (c.ok) EXPECT_EQ(req->responseCode(), 200);
  }
}
