// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string_view>

namespace zavaz3 {

// A file of the station's page, embedded into the program when it is built: the server reads
// nothing from disk.
struct WebAsset {
  std::string_view path;          // as requested: "/" for the page, "/app.js", "/uplot.min.js"
  std::string_view content_type;  // with a charset for text
  std::string_view body;
};

// Every asset, once each, in the order of their files below web/.
std::span<const WebAsset> WebAssets();

// The asset a request's path names ("/index.html" is the page too), or nullptr.
const WebAsset* WebAssetFind(std::string_view path);

}  // namespace zavaz3
