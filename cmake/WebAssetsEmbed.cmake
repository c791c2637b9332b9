# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DWEB_DIR=<web folder> -DOUT=<file.cpp> -P WebAssetsEmbed.cmake
# Writes the station page's files as one C++ source: each file's bytes as a string literal of
# hex escapes (a NUL or a byte over 0x7F passes unchanged, and the size comes from the literal,
# not from a terminator), with its path on the server and its content type. index.html is served
# as "/"; the chart library's two files get the short paths the page names; everything else
# keeps its path below web/. READMEs are notes for developers and stay out.

cmake_minimum_required(VERSION 3.25)

# The path the server answers for a file below web/.
function(web_asset_path relative out)
  set(aliases
      "index.html|/"
      "vendor/uplot/uPlot.iife.min.js|/uplot.min.js"
      "vendor/uplot/uPlot.min.css|/uplot.min.css")
  foreach(alias ${aliases})
    string(REPLACE "|" ";" pair "${alias}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    if(relative STREQUAL from)
      set(${out} "${to}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "/${relative}" PARENT_SCOPE)
endfunction()

function(web_asset_type relative out)
  get_filename_component(name "${relative}" NAME)
  string(TOLOWER "${name}" name)
  set(utf8 "; charset=utf-8")
  if(name MATCHES "\\.html$")
    set(type "text/html${utf8}")
  elseif(name MATCHES "\\.js$")
    set(type "text/javascript${utf8}")
  elseif(name MATCHES "\\.css$")
    set(type "text/css${utf8}")
  elseif(name MATCHES "\\.txt$" OR name STREQUAL "license")
    set(type "text/plain${utf8}")
  elseif(name MATCHES "\\.json$")
    set(type "application/json")
  elseif(name MATCHES "\\.svg$")
    set(type "image/svg+xml")
  elseif(name MATCHES "\\.png$")
    set(type "image/png")
  elseif(name MATCHES "\\.ico$")
    set(type "image/x-icon")
  elseif(name MATCHES "\\.woff2$")
    set(type "font/woff2")
  else()
    set(type "application/octet-stream")
  endif()
  set(${out} "${type}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${WEB_DIR}" "${WEB_DIR}/*")
list(FILTER files EXCLUDE REGEX "(^|/)README[^/]*$")
list(SORT files)

set(text "// Generated from web/ by cmake/WebAssetsEmbed.cmake: edit the files there.\n")
string(APPEND text "#include \"web/WebAssets.h\"\n\n#include <array>\n\nnamespace zavaz3 {\nnamespace {\n\n")
set(entries "")
set(count 0)
foreach(relative ${files})
  file(READ "${WEB_DIR}/${relative}" hex HEX)
  string(LENGTH "${hex}" digits)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  # 40 bytes to a line of the literal.
  string(REPEAT "\\\\x[0-9a-f][0-9a-f]" 40 line)
  string(REGEX REPLACE "(${line})" "\\1\"\n    \"" escaped "${escaped}")
  math(EXPR size "${digits} / 2")
  web_asset_path("${relative}" path)
  web_asset_type("${relative}" content_type)
  string(APPEND text "// ${relative}\nconstexpr char kBody${count}[] =\n    \"${escaped}\";\n\n")
  string(APPEND entries
         "    WebAsset{\"${path}\", \"${content_type}\", std::string_view(kBody${count}, ${size})},\n")
  math(EXPR count "${count} + 1")
endforeach()

string(APPEND text "constexpr std::array<WebAsset, ${count}> kAssets{{\n${entries}}};\n\n")
string(APPEND text "}  // namespace\n\nstd::span<const WebAsset> WebAssets() { return kAssets; }\n\n")
string(APPEND text "}  // namespace zavaz3\n")

# Written only when it changed, so that touching a file without changing it compiles nothing.
file(WRITE "${OUT}.new" "${text}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
