// SPDX-License-Identifier: GPL-3.0-or-later
// Any byte stream from a KISS server, cut into arbitrary pieces: the de-framer must give the same
// frames as for the whole stream and as a plain split at FEND, hold no more than its bound
// between pieces, and the live client must take it all without crashing.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/Clock.h"
#include "sources/KissStream.h"
#include "sources/LiveArrival.h"

namespace {

using Frames = std::vector<std::vector<std::uint8_t>>;

// The complete, non-empty frames of a framed stream up to its last FEND, as a plain split.
Frames PlainSplit(std::span<const std::uint8_t> bytes) {
  Frames frames;
  std::vector<std::uint8_t> frame;
  for (const std::uint8_t b : bytes) {
    if (b != zavaz3::kFend) {
      frame.push_back(b);
      continue;
    }
    if (!frame.empty() && frame.size() <= zavaz3::kKissPendingLimit) frames.push_back(frame);
    frame.clear();
  }
  return frames;
}

// The cuts between pieces come from the first bytes of the input: piece lengths 1..256.
std::vector<std::span<const std::uint8_t>> Pieces(std::span<const std::uint8_t> bytes,
                                                  std::span<const std::uint8_t> lengths) {
  std::vector<std::span<const std::uint8_t>> pieces;
  std::size_t at = 0;
  for (std::size_t k = 0; at < bytes.size(); ++k) {
    const std::size_t length = lengths.empty() ? bytes.size() : lengths[k % lengths.size()] + 1u;
    const std::size_t n = std::min(length, bytes.size() - at);
    pieces.push_back(bytes.subspan(at, n));
    at += n;
  }
  return pieces;
}

Frames Cut(const std::vector<std::span<const std::uint8_t>>& pieces) {
  zavaz3::KissStreamState stream;
  stream.framed = true;
  Frames frames;
  for (const auto piece : pieces) {
    zavaz3::KissFramesCut(stream, piece, [&](std::span<const std::uint8_t> frame, std::size_t end) {
      if (end >= piece.size() || piece[end] != zavaz3::kFend) __builtin_trap();
      frames.emplace_back(frame.begin(), frame.end());
    });
    if (stream.pending.size() > zavaz3::kKissPendingLimit) __builtin_trap();
  }
  return frames;
}

class FixedClock : public zavaz3::ClockSource {
 public:
  zavaz3::DateTime UtcNow() override { return {2024, 3, 10, 12, 0, 0, 0}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t cut_bytes = size == 0 ? 0 : std::min<std::size_t>(data[0] % 8, size - 1);
  const std::span<const std::uint8_t> lengths(data + (size ? 1 : 0), cut_bytes);
  const std::span<const std::uint8_t> stream(data + (size ? 1 : 0) + cut_bytes,
                                             size - (size ? 1 : 0) - cut_bytes);
  const std::vector<std::span<const std::uint8_t>> pieces = Pieces(stream, lengths);

  const Frames whole = Cut({stream});
  if (Cut(pieces) != whole || PlainSplit(stream) != whole) __builtin_trap();

  // The live client over the same pieces, daily files in the scratch folder.
  static FixedClock clock;
  zavaz3::SessionState& state = zavaz3::fuzzing::FreshSession();
  zavaz3::NullDisplayHooks hooks;
  zavaz3::LiveLink link{&clock, zavaz3::fuzzing::FuzzFolder(),
                        zavaz3::KissByteStream(zavaz3::FrameOrigin::Tcp)};
  const auto label = [](const zavaz3::RecordStore&) { return std::string("fuzz"); };
  std::size_t used = 0;
  for (const auto piece : pieces) {
    used += zavaz3::LiveArrivalHandle(state, hooks, link, piece, label).frames.size();
  }
  if (link.stream.Pending() > zavaz3::kKissPendingLimit) __builtin_trap();
  // A stream that starts framed gives no frame the de-framer did not give.
  if (!stream.empty() && stream[0] == zavaz3::kFend && used > whole.size()) {
    __builtin_trap();
  }
  return 0;
}
