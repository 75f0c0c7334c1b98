// PUT with a raw body, POST with a form and a file, and other verbs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/web/web_request.h"
#include "tests/engine/web/test_http_server.h"

using engine::WebClient;
using engine::WebForm;
using engine::WebRequest;
using engine::WebResult;

namespace {

// True means finished and successful. An error status such as 405 gives false just as a timeout
// does, so a caller that needs the difference reads responseCode afterwards.
bool Send(WebRequest& req) {
  req.SendWebRequest();
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!req.isDone() && std::chrono::steady_clock::now() < end) WebClient::Wait(20);
  return req.isDone() && req.result() == WebResult::Success;
}

// Returns a copy of the newest request the server saw. At least one request must have arrived,
// since back() on an empty list is undefined.
test_http::SeenRequest Last(const test_http::TestHttpServer& server) { return server.Requests().back(); }

}  // namespace

TEST(WebRequestVerbs, PutSendsTheRawBodyWithLengthAndType) {
  test_http::TestHttpServer server;
  server.SetHandler([](const test_http::SeenRequest&) { return test_http::HandlerAnswer{200, "stored", {}}; });
  struct Case {
    std::string body, header_type, sent_type;
  } cases[] = {
      {std::string("\0\1binary\xff", 9), "", "application/octet-stream"},
      {"", "", "application/octet-stream"},  // an empty body still says Content-Length: 0
      {"{}", "application/json", "application/json"},
  };
  for (const auto& c : cases) {
    auto req = WebRequest::Put(server.Url("/put?a=1"), c.body);
    // Without a Content-Type of its own the request sends application/octet-stream; one set here
    // takes the place of that default.
    if (!c.header_type.empty()) req->SetRequestHeader("Content-Type", c.header_type);
    req->SetRequestHeader("Content-MD5", "abc");
    ASSERT_TRUE(Send(*req)) << req->error();
    EXPECT_EQ(req->method(), "PUT");
    EXPECT_EQ(req->downloadHandlerAs<engine::DownloadHandlerBuffer>()->text(), "stored");
    auto seen = Last(server);
    EXPECT_EQ(seen.method, "PUT");
    EXPECT_EQ(seen.path, "/put?a=1");
    EXPECT_EQ(seen.body, c.body);
    EXPECT_EQ(seen.headers["content-length"], std::to_string(c.body.size()));
    EXPECT_EQ(seen.headers["content-type"], c.sent_type);
    EXPECT_EQ(seen.headers["content-md5"], "abc");
    // curl may add an Expect header to requests with a body and then wait for the server's
    // go-ahead. count is used because indexing would insert the key.
    EXPECT_EQ(seen.headers.count("expect"), 0u);
  }
}

TEST(WebRequestVerbs, PostSendsAMultipartFormWithItsFile) {
  test_http::TestHttpServer server;
  server.SetHandler([](const test_http::SeenRequest&) { return test_http::HandlerAnswer{200, "ok", {}}; });
  WebForm form;
  form.AddField("name", "a b");
  form.AddBinaryData("file", std::string(70000, 'x'));  // large enough for curl to want a 100 first
  auto req = WebRequest::Post(server.Url("/form"), form);
  ASSERT_TRUE(Send(*req)) << req->error();
  auto seen = Last(server);
  EXPECT_EQ(seen.method, "POST");
  // The boundary is chosen per request, so just the start of the value is compared; rfind with
  // position 0 is a prefix test.
  EXPECT_EQ(seen.headers["content-type"].rfind("multipart/form-data; boundary=", 0), 0u);
  EXPECT_EQ(seen.headers.count("expect"), 0u);
  // The blank line directly after the name shows that a plain field has no further part headers
  // before its value. The file part below gets the name file.dat, although the form was given
  // none.
  EXPECT_NE(seen.body.find("name=\"name\"\r\n\r\na b\r\n"), std::string::npos);
  EXPECT_NE(seen.body.find("name=\"file\"; filename=\"file.dat\""), std::string::npos);
  EXPECT_NE(seen.body.find(std::string(70000, 'x')), std::string::npos);
}

TEST(WebRequestVerbs, OtherVerbsGoWithoutBody) {
  test_http::TestHttpServer server;
  // The answer depends on the verb that actually arrived, so DELETE succeeds just if it was sent
  // as DELETE, and another verb shows how a refusal looks to the caller.
  server.SetHandler([](const test_http::SeenRequest& r) { return test_http::HandlerAnswer{r.method == "DELETE" ? 200 : 405, "x", {}}; });
  auto del = WebRequest::Custom(server.Url("/thing"), "DELETE");
  ASSERT_TRUE(Send(*del)) << del->error();
  EXPECT_EQ(Last(server).method, "DELETE");
  EXPECT_EQ(Last(server).body, "");
  auto patch = WebRequest::Custom(server.Url("/thing"), "PATCH");
  EXPECT_FALSE(Send(*patch));
  EXPECT_EQ(patch->responseCode(), 405);
  // The method is known from construction; this request is never sent.
  EXPECT_EQ(WebRequest::Get(server.Url("/")).get()->method(), "GET");
}
