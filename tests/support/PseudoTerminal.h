// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace zavaz3::testing {

// A pseudo terminal pair in this process, a TNC on a serial line for the program under test:
// the test writes to the master side what the TNC would send, and the program opens the slave
// side (Path()) as its serial device. Closing the master side hangs the slave side up, as
// unplugging a USB adapter does.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    // Raw from the start, so that nothing written before the program sets its modes is changed
    // or echoed.
    termios modes{};
    if (::tcgetattr(slave_, &modes) == 0) {
      ::cfmakeraw(&modes);
      ::tcsetattr(slave_, TCSANOW, &modes);
    }
    if (const char* name = ::ttyname(slave_)) path_ = name;
  }
  ~PseudoTerminal() {
    Unplug();
    if (slave_ >= 0) ::close(slave_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // The slave side's device path; empty when no pair could be made.
  const std::string& Path() const { return path_; }
  // The slave side, held open here so that its modes can be read.
  int Slave() const { return slave_; }

  // Writes all the bytes to the master side; false when that failed.
  bool Write(std::string_view bytes) {
    while (!bytes.empty() && master_ >= 0) {
      const ssize_t n = ::write(master_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return bytes.empty();
  }

  // Closes the master side: the slave side hangs up and its device goes away.
  void Unplug() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

}  // namespace zavaz3::testing
