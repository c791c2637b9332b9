// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

namespace zavaz3 {

// The API token kept in a file of the user running the program that only they may read (its
// first line). The file is opened once and its owner and mode are those of the file opened.
// Nothing, with the reason in `why`, when the file is missing, belongs to another user, may be
// read by others or holds none. The token is never part of a reason.
std::optional<std::string> TokenFileRead(const std::string& path, std::string& why);

// A token from the file when a path is given (as TokenFileRead), else from the environment
// variable: empty when neither gives one. Nothing, with the reason, when the file fails.
std::optional<std::string> TokenRead(const std::string& path, const char* variable,
                                     std::string& why);

}  // namespace zavaz3
