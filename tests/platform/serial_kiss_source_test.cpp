// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SerialKissSource.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <QCoreApplication>
#include <filesystem>
#include <memory>
#include <vector>

#include "sources/LiveArrival.h"
#include "support/FixedClock.h"
#include "support/LiveFrames.h"
#include "support/PseudoTerminal.h"
#include "support/QtWait.h"
#include "support/RecordingHooks.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

using testing::PseudoTerminal;
using testing::RunPending;
using testing::WaitFor;

// A live frame between FENDs whose mission counter is n.
QByteArray Framed(int n, std::size_t payload_length = kLivePayloadLength) {
  return testing::Framed(testing::LiveFrame(n, payload_length));
}

// Everything the source delivers, and the records decoded from it as `zavaz3 live` decodes.
struct Receiver {
  // The lambda captures `this` but its context object is the source, so the connection outlives
  // this Receiver. The test that builds one Receiver per case therefore disconnects every
  // DataArrived slot before the next case.
  explicit Receiver(KissSource& source) {
    QObject::connect(&source, &KissSource::DataArrived, &source, [this](const QByteArray& bytes) {
      // Raw bytes are kept so the test can compare them with what was written; each arrival is
      // then decoded as one span, with a label callback that always answers "label".
      received += bytes;
      LiveArrivalHandle(state, hooks, link,
                        {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                         static_cast<std::size_t>(bytes.size())},
                        [](const RecordStore&) { return std::string("label"); });
    });
  }

  // Record slots are numbered from 1 to Count(), and values[1] is taken as the mission counter the
  // cases expect.
  std::vector<int> Counters() const {
    std::vector<int> counters;
    for (int n = 1; n <= state.records.Count(); ++n) {
      counters.push_back(state.records.Slot(n).values[1]);
    }
    return counters;
  }

  QByteArray received;
  SessionState state;
  testing::RecordingHooks hooks;
  testing::FixedClock clock;
  testing::TempFolder folder;
  // Members initialize in declaration order, so `clock` and `folder` exist before `link` takes the
  // clock's address and the folder's path.
  LiveLink link{&clock, folder.Path(), KissByteStream(FrameOrigin::Serial)};
};

class SerialKissSourceTest : public ::testing::Test {
 protected:
  // QCoreApplication is made once per process, for the event loop that WaitFor and RunPending
  // drive; argc and argv are static because Qt keeps referring to them after construction.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "serial_kiss_source_test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
  }

  // These counters gather Connected and Ended for the whole test, across every case and reconnect.
  SerialKissSourceTest() {
    QObject::connect(&source, &KissSource::Connected, [this] { ++connected; });
    QObject::connect(&source, &KissSource::Ended, [this] { ++ended; });
  }

  // Points the link at the TNC, as Dire Wolf's /tmp/kisstnc points at its pseudo terminal, and
  // opens the source on the link.
  void Open(const PseudoTerminal& tnc, int baud = 9600) {
    ASSERT_FALSE(tnc.Path().empty()) << "no pseudo terminal";
    // create_symlink fails if the name already exists, so the link left by an earlier Open is
    // removed first; remove on a missing name simply returns false.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(tnc.Path(), link);
    source.SetDevice(QString::fromStdString(link), baud);
    ASSERT_TRUE(source.Connect()) << source.EndReason();
  }

  // Writes the bytes and waits until the source has delivered them, so that each write is an
  // arrival of its own.
  void Send(PseudoTerminal& tnc, Receiver& receiver, const QByteArray& bytes) {
    // The size is taken before writing so the wait ends only once this write's bytes have all come
    // through, keeping writes from merging into one arrival.
    const qsizetype before = receiver.received.size();
    ASSERT_TRUE(tnc.Write({bytes.constData(), static_cast<std::size_t>(bytes.size())}));
    ASSERT_TRUE(WaitFor([&] { return receiver.received.size() >= before + bytes.size(); }));
  }

  // `folder` is declared before `link`, which is built from folder.File.
  testing::TempFolder folder;
  const std::string link = folder.File("tnc");
  SerialKissSource source;
  int connected = 0;
  int ended = 0;
};

TEST_F(SerialKissSourceTest, FramesWrittenInAnyPiecesBecomeRecords) {
  struct Case {
    const char* name;
    std::vector<QByteArray> writes;
    std::vector<int> counters;  // mission counters of the expected records
  };
  const QByteArray a = Framed(1);
  const QByteArray b = Framed(2);
  std::vector<QByteArray> byte_by_byte;
  // QByteArray(1, c) makes each byte its own write.
  for (char c : a + b) byte_by_byte.emplace_back(1, c);
  // a.left(escape) ends on the FESC byte (0xDB), so the escaped byte arrives in the next write.
  const qsizetype escape = a.indexOf('\xDB') + 1;  // cut between FESC and what it escapes
  // In the last case the frames with payloads of 100 and 102 bytes, and the trailing
  // "\xC0\xC0noise", must add no records; only a and b count.
  const Case cases[] = {
      {"one write each", {a, b}, {1, 2}},
      {"joined in one write", {a + b + a}, {1, 2, 1}},
      {"a frame split over two writes", {a.left(40), a.mid(40) + b}, {1, 2}},
      {"cut after an escape byte", {a.left(escape), a.mid(escape), b}, {1, 2}},
      {"byte by byte", byte_by_byte, {1, 2}},
      {"other lengths around good frames",
       {Framed(4, 100), a, Framed(5, 102) + b + "\xC0\xC0noise"},
       {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PseudoTerminal tnc;
    Open(tnc);
    Receiver receiver(source);
    QByteArray sent;
    for (const QByteArray& bytes : c.writes) {
      Send(tnc, receiver, bytes);
      sent += bytes;
    }
    EXPECT_EQ(receiver.received, sent);
    EXPECT_EQ(receiver.Counters(), c.counters);
    // Clears the slot tied to this case's Receiver before it is destroyed, so no later data
    // reaches it.
    QObject::disconnect(&source, &KissSource::DataArrived, nullptr, nullptr);
    source.Close();
  }
  // Closing between cases must not have raised Ended.
  EXPECT_EQ(ended, 0);
}

TEST_F(SerialKissSourceTest, UnpluggingEndsWithTheReasonAndTheDeviceBackGoesOn) {
  // One Receiver spans both devices, so its counters show frame 1 from the first and frame 2 from
  // the replacement.
  Receiver receiver(source);
  {
    PseudoTerminal tnc;
    Open(tnc);
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(source.State(), ConnectionState::Connected);
    Send(tnc, receiver, Framed(1));
    tnc.Unplug();
    ASSERT_TRUE(WaitFor([&] { return ended == 1; }));
    EXPECT_EQ(source.State(), ConnectionState::Error);
    EXPECT_EQ(source.EndReason(), "the device was unplugged");
    // Runs queued events so that a second, late Ended would be counted.
    RunPending();
    EXPECT_EQ(ended, 1) << "one report per ending";
  }
  // The link now points nowhere: trying again fails at once, and says why.
  EXPECT_FALSE(source.Connect());
  // The reason is the system's text for the failed open of a link whose target is gone.
  EXPECT_EQ(source.EndReason(), "No such file or directory");

  PseudoTerminal back;
  Open(back);
  EXPECT_EQ(connected, 2);
  EXPECT_EQ(source.State(), ConnectionState::Connected);
  // A successful Connect clears the previous end reason.
  EXPECT_EQ(source.EndReason(), "");
  Send(back, receiver, Framed(2));
  EXPECT_EQ(receiver.Counters(), (std::vector<int>{1, 2}));
  EXPECT_EQ(ended, 1);
}

TEST_F(SerialKissSourceTest, ADeviceThatCannotBeOpenedIsAnErrorAtOnce) {
  struct Case {
    std::string path;
    std::string reason;
  };
  // The missing file fails to open; the plain file opens but is no terminal, so setting its line
  // fails; the empty path fails before any system call.
  const Case cases[] = {
      {folder.File("missing"), "No such file or directory"},
      {folder.Write("plain", "not a terminal"), "Inappropriate ioctl for device"},
      {"", "no device and speed to open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    source.SetDevice(QString::fromStdString(c.path), 9600);
    EXPECT_FALSE(source.Connect());
    EXPECT_EQ(source.State(), ConnectionState::Error);
    EXPECT_EQ(source.EndReason(), c.reason);
  }
  // Any queued signal is delivered before the counts are checked.
  RunPending();
  EXPECT_EQ(connected, 0);
  EXPECT_EQ(ended, 0) << "a failed open is told by Connect alone";
  // Close from Error returns to Closed and clears the reason.
  source.Close();
  EXPECT_EQ(source.State(), ConnectionState::Closed);
  EXPECT_EQ(source.EndReason(), "");
}

TEST_F(SerialKissSourceTest, ACloseAskedForIsNoEnding) {
  PseudoTerminal tnc;
  Open(tnc);
  source.Close();
  EXPECT_EQ(source.State(), ConnectionState::Closed);
  // After an asked-for Close, the unplug must raise nothing.
  tnc.Unplug();
  RunPending();
  EXPECT_EQ(ended, 0);
}

// A line left at other settings (7E2 at 300 baud, both flow controls, a line editor that echoes)
// is set as the options say: 8N1 at the given speed, no flow control, raw bytes.
TEST_F(SerialKissSourceTest, TheLineIsSetTo8N1AtTheGivenSpeed) {
  const std::pair<int, speed_t> speeds[] = {{9600, B9600}, {1200, B1200}, {115200, B115200}};
  for (const auto& [baud, speed] : speeds) {
    SCOPED_TRACE(baud);
    PseudoTerminal tnc;
    termios modes{};
    ASSERT_EQ(::tcgetattr(tnc.Slave(), &modes), 0);
    // Seven data bits, parity, two stop bits and hardware flow control are set before Open, so the
    // checks below prove that the source overwrote each of them.
    modes.c_cflag = (modes.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB | CRTSCTS;
    modes.c_iflag |= IXON | IXOFF | ICRNL | ISTRIP;
    modes.c_lflag |= ICANON | ECHO;
    ::cfsetspeed(&modes, B300);
    ASSERT_EQ(::tcsetattr(tnc.Slave(), TCSANOW, &modes), 0);
    Open(tnc, baud);
    // The modes are read again after Open, on the same side that was spoiled above.
    ASSERT_EQ(::tcgetattr(tnc.Slave(), &modes), 0);
    EXPECT_EQ(::cfgetispeed(&modes), speed);
    EXPECT_EQ(::cfgetospeed(&modes), speed);
    EXPECT_EQ(modes.c_cflag & CSIZE, tcflag_t{CS8});
    EXPECT_EQ(modes.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(modes.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), 0u);
    source.Close();
  }
}

}  // namespace
}  // namespace zavaz3
