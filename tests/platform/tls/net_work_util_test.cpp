/*
 * Checks that literal addresses of both families come back as their own text, that a host name
 * gives one address, and that an unresolvable or empty name throws.
 */
#include "platform/tls/net_work_util.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(NetWorkUtil, ResolvesToTheFirstAddressText) {
  EXPECT_EQ(NetWorkUtil::GetHostAddress("127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(NetWorkUtil::GetHostAddress("::1"), "::1");
  const std::string local = NetWorkUtil::GetHostAddress("localhost");
  EXPECT_TRUE(local == "127.0.0.1" || local == "::1") << local;
  EXPECT_THROW(NetWorkUtil::GetHostAddress("no-such-host.invalid"), std::runtime_error);
  EXPECT_THROW(NetWorkUtil::GetHostAddress(""), std::runtime_error);
}
