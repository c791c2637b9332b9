// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/WebAssets.h"

#include <array>

namespace zavaz3 {

namespace {

constexpr std::array<WebAsset, 1> kAssets{{
    {"/", "text/html; charset=utf-8", "<!doctype html><title>ZAVAZ-3</title><p>ZAVAZ-3</p>"},
}};

}  // namespace

std::span<const WebAsset> WebAssets() {
  return kAssets;
}

const WebAsset* WebAssetFind(std::string_view path) {
  if (path == "/index.html") path = "/";
  for (const WebAsset& asset : kAssets) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

}  // namespace zavaz3
