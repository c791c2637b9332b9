// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/WebAssets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace zavaz3 {
namespace {

namespace fs = std::filesystem;

const fs::path kWebDir = ZAVAZ3_WEB_DIR;

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Body(std::string_view path) {
  const WebAsset* asset = WebAssetFind(path);
  return asset ? std::string(asset->body) : std::string();
}

// Where a file below web/ is served: the page and the chart library under short names.
std::string ServedPath(const std::string& relative) {
  if (relative == "index.html") return "/";
  if (relative == "vendor/uplot/uPlot.iife.min.js") return "/uplot.min.js";
  if (relative == "vendor/uplot/uPlot.min.css") return "/uplot.min.css";
  return "/" + relative;
}

TEST(WebAssets, EveryFileOfTheFolderIsServedByteForByte) {
  std::set<std::string> expected;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kWebDir)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = entry.path().lexically_relative(kWebDir).generic_string();
    const bool readme = entry.path().filename().string().starts_with("README");
    const WebAsset* asset = WebAssetFind(ServedPath(relative));
    if (readme) {
      EXPECT_EQ(asset, nullptr) << relative;
      continue;
    }
    expected.insert(ServedPath(relative));
    ASSERT_NE(asset, nullptr) << relative;
    EXPECT_TRUE(asset->body == FileBytes(entry.path())) << relative;
  }
  std::set<std::string> served;
  for (const WebAsset& asset : WebAssets())
    EXPECT_TRUE(served.insert(std::string(asset.path)).second) << asset.path << " twice";
  EXPECT_EQ(served, expected);
}

TEST(WebAssets, WhatThePageLoadsIsEmbedded) {
  const std::string page = Body("/");
  ASSERT_FALSE(page.empty());
  const std::regex reference(R"re((?:src|href)\s*=\s*"([^"]*)")re");
  std::vector<std::string> references;
  for (std::sregex_iterator it(page.begin(), page.end(), reference), end; it != end; ++it)
    references.push_back((*it)[1]);
  ASSERT_GE(references.size(), 4u);  // its script, its style, the chart library's two
  for (const std::string& target : references) {
    if (target.starts_with("#")) continue;  // a place on the page
    // A station may have no internet: the page takes everything from the program. The answers
    // of the API and the camera picture are made by the server, the rest is embedded.
    ASSERT_TRUE(target.starts_with("/")) << target;
    const std::string path = target.substr(0, target.find_first_of("?#"));
    if (path.starts_with("/api/") || path == "/picture.jpg") continue;
    EXPECT_NE(WebAssetFind(path), nullptr) << target;
  }
}

TEST(WebAssets, ContentTypes) {
  const struct {
    std::string_view path;
    std::string_view type;
  } cases[] = {
      {"/", "text/html; charset=utf-8"},
      {"/app.js", "text/javascript; charset=utf-8"},
      {"/style.css", "text/css; charset=utf-8"},
      {"/uplot.min.js", "text/javascript; charset=utf-8"},
      {"/uplot.min.css", "text/css; charset=utf-8"},
      {"/vendor/uplot/LICENSE", "text/plain; charset=utf-8"},
      {"/favicon.svg", "image/svg+xml"},
  };
  for (const auto& c : cases) {
    const WebAsset* asset = WebAssetFind(c.path);
    ASSERT_NE(asset, nullptr) << c.path;
    EXPECT_EQ(asset->content_type, c.type) << c.path;
  }
  for (const WebAsset& asset : WebAssets()) {
    EXPECT_NE(asset.content_type, "application/octet-stream") << asset.path;
    if (asset.content_type.starts_with("text/")) {
      EXPECT_TRUE(asset.content_type.ends_with("; charset=utf-8")) << asset.path;
    }
  }
}

TEST(WebAssetFind, NamesOfThePageAndPathsThatNameNothing) {
  EXPECT_EQ(WebAssetFind("/index.html"), WebAssetFind("/"));
  EXPECT_NE(WebAssetFind("/"), nullptr);
  // The server takes the query off and decodes the path before it asks.
  for (std::string_view path :
       {"", "index.html", "app.js", "/app.js?v=1", "/APP.JS", "//app.js", "/app.js/", "/api/latest",
        "/picture.jpg", "/vendor/uplot/uPlot.iife.min.js", "/../web/app.js"})
    EXPECT_EQ(WebAssetFind(path), nullptr) << path;
}

}  // namespace
}  // namespace zavaz3
