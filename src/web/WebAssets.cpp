// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/WebAssets.h"

#include <algorithm>

namespace zavaz3 {

const WebAsset* WebAssetFind(std::string_view path) {
  // The page has one entry, "/", so "/index.html" is mapped to it before the exact match on each
  // asset's path.
  if (path == "/index.html") path = "/";
  const std::span<const WebAsset> assets = WebAssets();
  const auto found = std::ranges::find(assets, path, &WebAsset::path);
  return found == assets.end() ? nullptr : &*found;
}

}  // namespace zavaz3
