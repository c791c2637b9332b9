// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Links.h"

namespace zavaz3 {

namespace fs = std::filesystem;

fs::path LinkTarget(const fs::path& path, std::error_code& ec) {
  ec.clear();
  fs::path target = path;
  for (int hops = 0;; ++hops) {
    // A path that cannot be looked at (a missing folder) is no link: opening it says why.
    std::error_code status_error;
    if (!fs::is_symlink(fs::symlink_status(target, status_error))) return target;
    if (hops == kLinkHops) break;
    const fs::path link = fs::read_symlink(target, ec);
    if (ec) return {};
    target = target.parent_path() / link;  // "/" makes an absolute link replace the whole path
  }
  ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  return {};
}

}  // namespace zavaz3
