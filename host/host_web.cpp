#include "host/host_web.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>

namespace {

size_t ToMemory(char* data, size_t size, size_t n, void* user) {
  auto* v = static_cast<std::vector<uint8_t>*>(user);
  v->insert(v->end(), reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + size * n);
  return size * n;
}

size_t ToFile(char* data, size_t size, size_t n, void* user) {
  return std::fwrite(data, size, n, static_cast<FILE*>(user)) * size;
}

}  // namespace

HostWebResult HostWebFetch(const std::string& url, const std::string& body_file) {
  HostWebResult r;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    r.error = "cannot create request";
    return r;
  }
  std::unique_ptr<FILE, decltype(&std::fclose)> file(nullptr, std::fclose);
  if (!body_file.empty()) {
    file.reset(std::fopen(body_file.c_str(), "wb"));
    if (!file) {
      r.error = "cannot create " + body_file;
      return r;
    }
  }
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, file ? ToFile : ToMemory);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, file ? static_cast<void*>(file.get()) : &r.body);
  CURLcode code = curl_easy_perform(curl.get());
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (file && std::fflush(file.get()) != 0 && code == CURLE_OK) code = CURLE_WRITE_ERROR;
  if (code != CURLE_OK) {
    r.error = curl_easy_strerror(code);
  } else if (status >= 400) {
    r.error = "HTTP " + std::to_string(status);
  } else {
    r.ok = true;
  }
  if (!r.ok) r.body.clear();
  return r;
}
