// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TcpKissClient.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>

#include "sources/LiveArrival.h"
#include "support/FixedClock.h"
#include "support/LiveFrames.h"
#include "support/QtWait.h"
#include "support/RecordingHooks.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Framed;
using testing::RunPending;
using testing::WaitFor;

// The frame is returned without FENDs; the cases wrap it with testing::Framed, except the one that
// sends a bare frame.
QByteArray Frame(int n, std::size_t payload_length = kLivePayloadLength) {
  return testing::LiveFrame(n, payload_length);
}

class TcpKissClientTest : public ::testing::Test {
 protected:
  // A single QCoreApplication serves the event loop for every test in the suite; argc and argv
  // stay static for Qt.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "tcp_kiss_client_test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
  }

  // Listens on loopback and connects the client to it; the server side is `peer`.
  void ConnectToServer() {
    // No port is given, so the system picks a free one, which serverPort then reports to the
    // client.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    client.SetRemote("127.0.0.1", server.serverPort());
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
    // `peer` owns the accepted socket and deletes it on reset.
    peer.reset(server.nextPendingConnection());
    // Connect only starts the connection; Connected is reached later, through the event loop.
    ASSERT_TRUE(WaitFor([&] { return client.State() == ConnectionState::Connected; }));
  }

  // Sends the bytes and waits until the client has delivered them, so that each send is an
  // arrival of its own.
  void Send(const QByteArray& bytes) {
    // Both totals run over the whole test and are never reset, so a later case waits only for its
    // own bytes on top of the earlier ones.
    bytes_sent += bytes.size();
    peer->write(bytes);
    peer->flush();
    ASSERT_TRUE(WaitFor([&] { return bytes_delivered >= bytes_sent; }))
        << bytes_delivered << " of " << bytes_sent;
  }

  // This counting slot stays connected for the whole test, apart from the per-case decoding slot.
  TcpKissClientTest() {
    QObject::connect(&client, &TcpKissClient::DataArrived,
                     [this](const QByteArray& bytes) { bytes_delivered += bytes.size(); });
  }

  qsizetype bytes_sent = 0;
  qsizetype bytes_delivered = 0;
  QTcpServer server;
  std::unique_ptr<QTcpSocket> peer;
  TcpKissClient client;
};

TEST_F(TcpKissClientTest, FramesOverLoopbackBecomeRecords) {
  struct Case {
    const char* name;
    std::vector<QByteArray> sends;
    std::vector<int> counters;  // mission counters of the expected records
  };
  const QByteArray a = Framed(Frame(1));
  const QByteArray b = Framed(Frame(2));
  std::vector<QByteArray> byte_by_byte;
  for (char c : a + b) byte_by_byte.emplace_back(1, c);
  const QByteArray escape_cut = a.left(a.indexOf('\xDB') + 1);
  const Case cases[] = {
      {"whole", {a, b}, {1, 2}},
      {"joined", {a + b + a}, {1, 2, 1}},
      {"split byte by byte", byte_by_byte, {1, 2}},
      {"escape at the end of a read", {escape_cut, a.mid(escape_cut.size()), b}, {1, 2}},
      {"bare frame in its own arrival", {Frame(3)}, {3}},
      {"other lengths around good frames",
       {Framed(Frame(4, 100)), a, Framed(Frame(5, 102)) + b + "\xC0\xC0garbage"},
       {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Closes the previous listener so that ConnectToServer can listen again for each case.
    server.close();
    ConnectToServer();
    SessionState state;
    testing::RecordingHooks hooks;
    testing::FixedClock clock;
    testing::TempFolder folder;
    LiveLink link{&clock, folder.Path(), KissByteStream(client.Origin())};
    QByteArray received;
    // The handle lets the case remove just this decoding slot, leaving the byte counter in place.
    const QMetaObject::Connection handled = QObject::connect(
        &client, &TcpKissClient::DataArrived, &client, [&](const QByteArray& bytes) {
          received += bytes;
          LiveArrivalHandle(state, hooks, link,
                            {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                             static_cast<std::size_t>(bytes.size())},
                            [](const RecordStore&) { return std::string("label"); });
        });
    QByteArray sent;
    for (const QByteArray& bytes : c.sends) {
      Send(bytes);
      sent += bytes;
    }
    EXPECT_EQ(received, sent);
    // Asserted first so that the loop below never reads past the last slot.
    ASSERT_EQ(state.records.Count(), static_cast<int>(c.counters.size()));
    for (std::size_t k = 0; k < c.counters.size(); ++k) {
      EXPECT_EQ(state.records.Slot(static_cast<int>(k) + 1).values[1], c.counters[k]) << k;
    }
    QObject::disconnect(handled);
    // The client closes before the peer is deleted, so the ending is the asked-for kind.
    client.Close();
    peer.reset();
  }
}

TEST_F(TcpKissClientTest, StatesFollowTheConnection) {
  int ended = 0;
  QObject::connect(&client, &TcpKissClient::Ended, [&] { ++ended; });
  EXPECT_EQ(client.State(), ConnectionState::Closed);

  ConnectToServer();
  EXPECT_EQ(client.State(), ConnectionState::Connected);

  peer->disconnectFromHost();
  // A close from the server side leads to PeerClosing, and RunPending shows the state stays there
  // with one Ended.
  ASSERT_TRUE(WaitFor([&] { return client.State() == ConnectionState::PeerClosing; }));
  RunPending();
  EXPECT_EQ(client.State(), ConnectionState::PeerClosing) << "stays until the user closes";
  EXPECT_EQ(ended, 1);

  client.Close();
  EXPECT_EQ(client.State(), ConnectionState::Closed);
  peer.reset();
  // The listener is closed so that ConnectToServer can listen again for the second connection.
  server.close();
  ConnectToServer();
  client.Close();
  RunPending();
  EXPECT_EQ(ended, 1) << "a close asked for is no ending";
}

TEST_F(TcpKissClientTest, ConnectingPassesThroughHostLookup) {
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  client.SetRemote("localhost", server.serverPort());
  ASSERT_TRUE(client.Connect());
  // With a host name, Connect returns while the name is still being looked up.
  EXPECT_EQ(client.State(), ConnectionState::ResolvingHost);
  EXPECT_TRUE(WaitFor([&] { return client.State() == ConnectionState::Connected; }));
}

TEST_F(TcpKissClientTest, RefusedConnectionIsAnErrorUntilClosed) {
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  // The port is taken and then freed, so the connection attempt is refused.
  const quint16 port = server.serverPort();
  server.close();
  client.SetRemote("127.0.0.1", port);
  int ended = 0;
  QObject::connect(&client, &TcpKissClient::Ended, [&] {
    ++ended;
    // Checked inside the slot, to show Error is already set when Ended is emitted.
    EXPECT_EQ(client.State(), ConnectionState::Error)
        << "the error is known when the ending is told";
  });
  ASSERT_TRUE(client.Connect());
  ASSERT_TRUE(WaitFor([&] { return ended == 1; }));
  EXPECT_EQ(client.State(), ConnectionState::Error);
  client.Close();
  EXPECT_EQ(client.State(), ConnectionState::Closed);
}

TEST_F(TcpKissClientTest, ConnectThatCannotStartIsAnErrorAtOnce) {
  struct Case {
    const char* host;
    int port;
  };
  // An empty host or a port outside 1 to 65535 makes Connect fail at once, with Error set before
  // it returns.
  for (const Case& c :
       {Case{"", 8001}, Case{"127.0.0.1", 0}, Case{"127.0.0.1", 65536}, Case{"127.0.0.1", -1}}) {
    client.SetRemote(c.host, c.port);
    EXPECT_FALSE(client.Connect()) << c.host << ":" << c.port;
    EXPECT_EQ(client.State(), ConnectionState::Error) << c.host << ":" << c.port;
  }
  // Close brings the client back to Closed from Error.
  client.Close();
  EXPECT_EQ(client.State(), ConnectionState::Closed);
}

}  // namespace
}  // namespace zavaz3
