// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SessionState.h"

namespace zavaz3 {

const TelemetryRecord& RecordStore::Slot(int n) const {
  static const TelemetryRecord kEmpty;
  if (n < 1 || n > static_cast<int>(slots_.size())) return kEmpty;
  return slots_[n - 1];
}

TelemetryRecord& RecordStore::Append() {
  ++count_;
  if (count_ > static_cast<int>(slots_.size())) {
    // Room for a full store at once, touched only as records arrive: growing by doubling moved
    // every record again and touched twice the memory, the larger part of a fresh load's time.
    if (slots_.capacity() < static_cast<std::size_t>(kMaxRecords)) slots_.reserve(kMaxRecords);
    slots_.resize(count_);
  }
  return slots_[count_ - 1];
}

}  // namespace zavaz3
