// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "web/LiveFeed.h"
#include "web/WebRoutes.h"

namespace zavaz3 {

// Puts the calling thread at the page's priority: the reception comes first, and the page takes
// what the processors have left. Where there is one, the idle scheduling class, whose threads run
// only on a processor that nothing else wants and never take one from the reception; else, or as
// well, the lowest niceness.
void PagePriorityTake();

// What the server allows a client. A client past a limit gets its status (414, 431, 503) or is
// dropped; none can hold the server or the reception up.
struct WebServerLimits {
  int connections = 128;  // more are answered 503 and closed
  std::size_t header_bytes = 8 * 1024;
  std::size_t target_bytes = 2 * 1024;
  std::chrono::milliseconds request_time{10'000};  // for a request's head to arrive whole
  std::chrono::milliseconds idle_time{30'000};     // between two requests of one connection
  std::chrono::milliseconds write_time{30'000};    // for a write to be taken
  std::chrono::milliseconds keep_alive{15'000};    // a comment line to an event stream so often
  int queries_waiting = 16;                        // answers from the history; more get 503
};

// The station's page over HTTP: an event loop on a thread of its own, and a second thread for
// the answers that read the daily captures, so that neither a client nor a long query slows the
// reception or the event streams. Both threads run at a lower priority than the reception.
class WebServer {
 public:
  WebServer(const WebRoutes& routes, LiveFeed& feed, WebServerLimits limits = {});
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds the address (numeric, v4 or v6) and starts serving; the reason when it cannot.
  std::optional<std::string> Start(const std::string& address, int port);
  // The address it listens on, as a URL: "http://127.0.0.1:8080/".
  std::string Url() const;
  int Port() const;
  void Stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zavaz3
