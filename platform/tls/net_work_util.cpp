/*
 * Resolves a host name through getaddrinfo and returns the first result as text. The result list
 * is freed on the success and failure paths alike before the function returns or throws.
 */
#include "platform/tls/net_work_util.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <stdexcept>

#include "engine/core/debug.h"
#include "platform/sdk/sdk_log_redactor.h"

std::string NetWorkUtil::GetHostAddress(const std::string& host_name) {
  addrinfo hints{};
  // Accepts IPv4 and IPv6; asking for stream sockets avoids a repeated entry per socket type.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host_name.c_str(), nullptr, &hints, &found);
  if (rc != 0 || !found) {
    if (found) ::freeaddrinfo(found);
    // getaddrinfo reports through its return code, which gai_strerror translates; rc 0 with an
    // empty list has no such text.
    throw std::runtime_error("GetHostAddress: cannot resolve " + host_name + ": " +
                             (rc != 0 ? ::gai_strerror(rc) : "no address"));
  }
  // Sized for the longest IPv6 text, which also covers IPv4.
  char text[INET6_ADDRSTRLEN] = {};
  const void* where = found->ai_family == AF_INET6
                          ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(found->ai_addr)->sin6_addr)
                          : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr);
  // The outcome is kept in ok so that the list can be freed before the throw.
  const bool ok = ::inet_ntop(found->ai_family, where, text, sizeof text) != nullptr;
  ::freeaddrinfo(found);
  if (!ok) throw std::runtime_error("GetHostAddress: no address for " + host_name);
  std::string ip = text;
  engine::Debug::Log("GetHostAddresses, host:" + SDKLogRedactor::Cut(host_name) + ", ip:" + ip);
  return ip;
}
