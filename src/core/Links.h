// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <system_error>

namespace zavaz3 {

// Links followed one after another before the path counts as a loop; as many as the kernel
// follows.
inline constexpr int kLinkHops = 40;

// The path a write through `path` lands on: the links at its end followed, also one that points
// to no file yet (writing there creates that file). A relative link target is taken from the
// link's folder, an absolute one replaces the path. Nothing is made canonical, so ".." after a
// linked folder means what the kernel makes of it. Past kLinkHops links, or when a link cannot
// be read, the result is empty and ec says why.
std::filesystem::path LinkTarget(const std::filesystem::path& path, std::error_code& ec);

}  // namespace zavaz3
