// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LiveSignals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "support/QtWait.h"

namespace zavaz3 {
namespace {

using testing::WaitFor;

constexpr int kWatched[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t g_caught = 0;

// The handler the test process had before: it notes the signal.
void Caught(int number) {
  g_caught = number;
}

class LiveSignalsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "live_signals_test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
  }
  void SetUp() override {
    for (const int number : kWatched) std::signal(number, Caught);
    g_caught = 0;
  }
  void TearDown() override {
    for (const int number : kWatched) std::signal(number, SIG_DFL);
  }

  std::function<void()> Log(const std::string& what) {
    return [this, what] { calls.push_back(what); };
  }

  std::vector<std::string> calls;
};

TEST_F(LiveSignalsTest, SignalsAreToldFromTheEventLoopInTheOrderTheyCame) {
  LiveSignals watched(Log("stop"), Log("hangup"));
  ASSERT_EQ(watched.Failure(), std::nullopt);
  std::raise(SIGHUP);
  std::raise(SIGTERM);
  std::raise(SIGINT);
  EXPECT_TRUE(calls.empty());  // the handler only wrote to the pipe
  EXPECT_TRUE(WaitFor([&] { return calls.size() == 3; }));
  EXPECT_EQ(calls, (std::vector<std::string>{"hangup", "stop", "stop"}));
  EXPECT_EQ(g_caught, 0);
}

TEST_F(LiveSignalsTest, OneWatchesAtATime) {
  auto first = std::make_unique<LiveSignals>(Log("first stop"), Log("first hangup"));
  ASSERT_EQ(first->Failure(), std::nullopt);
  {
    LiveSignals second(Log("second stop"), Log("second hangup"));
    EXPECT_EQ(second.Failure(), "another receiver watches them already");
  }
  // The second going changed nothing of the first.
  std::raise(SIGHUP);
  EXPECT_TRUE(WaitFor([&] { return !calls.empty(); }));
  EXPECT_EQ(calls, std::vector<std::string>{"first hangup"});
  first.reset();
  LiveSignals third(Log("third stop"), Log("third hangup"));
  EXPECT_EQ(third.Failure(), std::nullopt);
}

// At the end the handlers from before come back; once a stop came, SIGINT and SIGTERM stay
// ignored, and SIGHUP's handler comes back.
TEST_F(LiveSignalsTest, AtTheEndTheHandlersFromBeforeComeBackOrAStopStaysIgnored) {
  { LiveSignals watched(Log("stop"), Log("hangup")); }
  std::raise(SIGTERM);
  EXPECT_EQ(g_caught, SIGTERM);
  g_caught = 0;
  {
    LiveSignals watched(Log("stop"), Log("hangup"));
    std::raise(SIGINT);
    EXPECT_TRUE(WaitFor([&] { return calls.size() == 1; }));
  }
  std::raise(SIGINT);
  std::raise(SIGTERM);
  EXPECT_EQ(g_caught, 0);
  std::raise(SIGHUP);
  EXPECT_EQ(g_caught, SIGHUP);
}

}  // namespace
}  // namespace zavaz3
