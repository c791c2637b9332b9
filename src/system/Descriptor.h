// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zavaz3 {

// The calls on an open file's descriptor that a signal may interrupt, called again until they
// end. Each returns 0 or the errno of the failure (EIO where the call failed without one).

// Brings what was written to the file (its bytes and its size) to the disk: fdatasync where the
// system has it (the times the file was written at may wait), fsync elsewhere, _commit on
// Windows.
int DescriptorDataSync(int fd);
// Brings the whole file to the disk, a folder's names included (POSIX).
int DescriptorSync(int fd);
// Reads at most into.size() bytes from offset on, fewer only where the file ends first; `got` is
// the count read. The position of the descriptor stays (POSIX).
int DescriptorReadAt(int fd, std::uint64_t offset, std::span<char> into, std::size_t& got);

}  // namespace zavaz3
