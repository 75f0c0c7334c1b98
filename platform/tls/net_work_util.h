#pragma once
// NetWorkUtil: the scripts' DNS lookup.
//
//   std::string ip = NetWorkUtil::GetHostAddress("localhost");   // "127.0.0.1" (or IPv6 text)
//
// Resolves through the system's resolver, blocking the calling thread; logs
// "GetHostAddresses, host:<name>, ip:<first>" and returns the first address as dotted IPv4 or IPv6
// text. A failed lookup, or one without addresses, throws std::runtime_error naming the host.
#include <string>

class NetWorkUtil {
 public:
  static std::string GetHostAddress(const std::string& host_name);
};
