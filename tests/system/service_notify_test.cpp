// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/ServiceNotify.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/NotifyListener.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

using testing::NotifyListener;
using testing::TempFolder;
using namespace std::chrono_literals;

// The interval is taken only as plain decimal microseconds above zero, and only when the pid text,
// if set, is exactly this process's: "4243", "4242x" or "" refuse it, while an unset pid accepts
// it.
TEST(WatchdogInterval, ForThisProcessOnly) {
  struct Case {
    const char* usec;
    const char* pid;
    std::optional<std::chrono::microseconds> interval;
  };
  // For example, "500000" with pid "4242" gives 500 ms, and "60s" or "-5" give none.
  const Case cases[] = {
      {"60000000", nullptr, 60s}, {"60000000", "4242", 60s}, {"500000", "4242", 500ms},
      {"60000000", "4243", {}},   {nullptr, "4242", {}},     {"0", nullptr, {}},
      {"-5", nullptr, {}},        {"60s", nullptr, {}},      {"", nullptr, {}},
      {"60000000", "4242x", {}},  {"60000000", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WatchdogInterval(c.usec, c.pid, 4242), c.interval)
        << (c.usec ? c.usec : "(unset)") << " " << (c.pid ? c.pid : "(unset)");
  }
}

TEST(ServiceNotifySocket, SendsEachMessageAsOneDatagramToAPathOrAnAbstractName) {
  TempFolder dir;
  // A file path and an abstract name; the pid in the name keeps concurrent test runs from binding
  // the same one.
  const std::string addresses[] = {dir.File("notify"),
                                   "@zavaz3-test-notify-" + std::to_string(::getpid())};
  for (const std::string& address : addresses) {
    NotifyListener manager(address);
    ASSERT_TRUE(manager.Bound()) << address;
    ServiceNotifySocket socket(address);
    EXPECT_TRUE(socket.Listened());
    EXPECT_EQ(socket.Send("READY=1"), std::nullopt) << address;
    EXPECT_EQ(socket.Send("STATUS=connected to localhost:8001; 0 frames"), std::nullopt);
    // Received() does not wait, so both datagrams must already be queued once Send has returned.
    const auto& got = manager.Received();
    // Two sends give two separate datagrams, never one joined text.
    ASSERT_EQ(got.size(), 2u) << address;
    EXPECT_EQ(got[0].text, "READY=1");
    EXPECT_EQ(got[1].text, "STATUS=connected to localhost:8001; 0 frames");
  }
}

TEST(ServiceNotifySocket, WithoutAnAddressNothingIsSent) {
  // With an empty address nothing is listened to, and Send still reports no reason.
  ServiceNotifySocket socket("");
  EXPECT_FALSE(socket.Listened());
  EXPECT_EQ(socket.Send("READY=1"), std::nullopt);
}

TEST(ServiceNotifySocket, ASocketThatIsNotThereGivesTheReason) {
  TempFolder dir;
  // A missing socket gives the system's error text; a relative path, or one longer than sun_path
  // holds, is refused before any send.
  const std::pair<std::string, std::string> cases[] = {
      {dir.File("missing"), "No such file or directory"},
      {"relative/notify", "not a socket path or abstract name"},
      {"/" + std::string(200, 'x'), "not a socket path or abstract name"},
  };
  for (const auto& [address, reason] : cases) {
    EXPECT_EQ(ServiceNotifySocket(address).Send("READY=1"), reason) << address;
  }
}

}  // namespace
}  // namespace zavaz3
