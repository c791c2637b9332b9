// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string_view>

namespace zavaz3 {

struct WebAsset {
  std::string_view path;
  std::string_view content_type;
  std::string_view body;
};

std::span<const WebAsset> WebAssets();
const WebAsset* WebAssetFind(std::string_view path);

}  // namespace zavaz3
