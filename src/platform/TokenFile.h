// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

namespace zavaz3 {

// The API token kept in a file that only its owner may read (its first line); nothing, with the
// reason in `why`, when the file is missing, may be read by others or holds none. The token is
// never part of a reason.
std::optional<std::string> TokenFileRead(const std::string& path, std::string& why);

}  // namespace zavaz3
