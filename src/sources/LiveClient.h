// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Clock.h"
#include "core/DisplayHooks.h"
#include "core/SessionState.h"
#include "sources/KissStream.h"

namespace zavaz3 {

// Payload bytes after the KISS command byte in a live telemetry frame.
inline constexpr std::size_t kLivePayloadLength = 101;

// What the live client keeps besides the session: where the time and the daily capture files
// come from, and the de-framer's state between the arrivals of one connection.
struct LiveContext {
  ClockSource* clock;  // never null
  std::filesystem::path capture_folder;
  KissStreamState stream;
};

// The payload of one received frame: every FEND removed, unescaped, the command byte dropped.
std::vector<std::uint8_t> LivePayload(std::span<const std::uint8_t> frame);

enum class LiveFrameOutcome {
  Dropped,  // not a 101-byte payload: nothing touched
  Decoded,
  Refused,  // taken up, but the record store is full: no record
};

// Takes a frame whose payload is exactly 101 bytes: timestamp, frame buffer indexes 1..101, hex
// text, then DecodeTelemetryFrame. Any other length is dropped, touching nothing.
LiveFrameOutcome LiveFrameDecode(SessionState& state, DisplayHooks& hooks, ClockSource& clock,
                                 std::span<const std::uint8_t> frame);

// Path separators, NUL, control characters and <>:"|?* become "_": the label comes from radio
// bytes, which must never choose where a file is written.
std::string FileNameSafe(std::string_view text);

// <folder>/<yyyy-MM-dd>_<label>.kss, the date being the first ten characters of the timestamp.
std::filesystem::path DailyCapturePath(const std::filesystem::path& folder,
                                       std::string_view timestamp, std::string_view source_label);

// FEND, the frame's bytes as received, FEND: the daily file stays a valid KISS capture.
std::vector<std::uint8_t> DailyCaptureEntry(std::span<const std::uint8_t> frame);

// Appends the entry to the file (created when missing); the reason when that failed.
std::optional<std::string> DailyCaptureAppend(const std::filesystem::path& path,
                                              std::span<const std::uint8_t> entry);

inline constexpr std::string_view kDailyCaptureAddedText = " bytes has been added to ";
inline constexpr std::string_view kDailyCaptureFailedText = " bytes could not be added to ";

// "<n> bytes has been added to <path>", or, when the file could not be written,
// "<n> bytes could not be added to <path>: <reason>": the status line must not claim a capture
// it lost.
std::string DailyCaptureStatus(std::size_t byte_count, const std::filesystem::path& path,
                               const std::optional<std::string>& failure);

// Handles one arrival of data on the connection: every complete frame with a 101-byte payload
// is decoded and logged in arrival order, the panel is refreshed once after the last of them,
// then each is appended to the daily capture file of its date under the source label that the
// refreshed panel shows. Returns the number of frames used.
int TcpDataArrived(SessionState& state, DisplayHooks& hooks, LiveContext& live,
                   std::span<const std::uint8_t> arrival);

// Fill colour of the connection lamp.
struct LampColour {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  friend bool operator==(const LampColour&, const LampColour&) = default;
};

// The states of a live link (a TCP connection or a serial TNC), numbered as the connection
// label's table numbers them.
enum class ConnectionState : int {
  Closed = 0,
  Open = 1,
  Listening = 2,
  ConnectionPending = 3,
  ResolvingHost = 4,
  HostResolved = 5,
  Connecting = 6,
  Connected = 7,
  PeerClosing = 8,
  Error = 9,
};

struct ConnectionStateView {
  std::string_view text;           // empty for a state outside the table
  std::optional<LampColour> lamp;  // nothing: the lamp keeps its colour
};

// The connection label text and lamp colour of a state.
ConnectionStateView ConnectionStateText(ConnectionState state);

}  // namespace zavaz3
