// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "core/DisplayHooks.h"
#include "core/SessionState.h"

namespace zavaz3 {

inline constexpr std::string_view kRecordLimitMessage =
    "Record limit of 32767 reached: further telemetry frames are not decoded";

// The same for the limit of a store.
std::string RecordLimitMessage(int limit);

// Decodes the producer's telemetry frame into the next record and writes its monitor line.
// observer: the station that heard it, when its source names one. Returns false, changing
// nothing, when the store is full: the caller tells the user (RecordLimitMessage) as it sees fit.
bool DecodeTelemetryFrame(SessionState& state, const FrameState& frame, DisplayHooks& hooks,
                          std::string_view observer = {});

// The raw field values of a telemetry frame's bytes, as DecodeTelemetryFrame reads them into its
// record: bytes[0] is the command byte, and kTelemetryFrameLength bytes follow it at least.
void TelemetryFieldsRead(const std::uint8_t* bytes, RawValues& raw);

// The number in general format: at most 15 significant digits, no trailing zeros, no grouping.
std::string ValueText(double value, char decimal_separator);

}  // namespace zavaz3
