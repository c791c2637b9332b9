// SPDX-License-Identifier: GPL-3.0-or-later
#include "influx/InfluxUrl.h"

#include <gtest/gtest.h>

#include <string>

namespace zavaz3 {
namespace {

TEST(InfluxUrl, OnlyAnAbsoluteHttpUrlWithAHostIsTaken) {
  const struct {
    const char* url;
    bool taken;
  } cases[] = {
      {"http://localhost:8086/write?db=zavaz3", true},
      {"HTTPS://influx.example.org/write?db=zavaz3&rp=year", true},
      {"http://user:pw@[::1]:8086/write?db=zavaz3", true},
      {"http://127.0.0.1:8086", true},
      {"localhost:8086/write?db=zavaz3", false},  // no scheme
      {"/write?db=zavaz3", false},
      {"ftp://host/write", false},
      {"http:///write?db=zavaz3", false},  // no host
      {"http://user@/write", false},
      {"http://:8086/write", false},
      {"http://127.0.0.1:/write", false},  // no port after the colon
      {"http://host/write?db=two words", false},
      {"http://host/write\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InfluxUrlCheck(c.url).empty(), c.taken) << c.url << ": " << InfluxUrlCheck(c.url);
  }
}

// A URL in a message keeps no password: neither before the host nor in the query.
TEST(InfluxUrl, TheUrlShownHoldsNoCredentials) {
  const struct {
    const char* url;
    const char* shown;
  } cases[] = {
      {"http://localhost:8086/write?db=zavaz3", "http://localhost:8086/write?db=zavaz3"},
      {"http://me:s3cret@host:8086/write?db=zavaz3", "http://host:8086/write?db=zavaz3"},
      {"https://host/write?u=me&db=zavaz3&p=s3cret&rp=a", "https://host/write?db=zavaz3&rp=a"},
      {"https://host/write?p=s3cret#part", "https://host/write#part"},
      {"http://a@b@host/write", "http://host/write"},
      {"http://host", "http://host"},
      {"host/write?p=s3cret", "host/write"},
  };
  for (const auto& c : cases) EXPECT_EQ(InfluxUrlShown(c.url), c.shown) << c.url;
  EXPECT_EQ(InfluxUrlCheck("ftp://me:s3cret@host/?p=x").find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace zavaz3
