// SPDX-License-Identifier: GPL-3.0-or-later
#include "influx/InfluxUrl.h"

#include <algorithm>
#include <cctype>

namespace zavaz3 {

namespace {

struct UrlParts {
  std::string_view scheme;     // before "://", as written
  std::string_view authority;  // [user[:password]@]host[:port]
  std::string_view rest;       // the path, the query and the fragment
};

UrlParts PartsOf(std::string_view url) {
  UrlParts parts;
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos) {
    parts.rest = url;
    return parts;
  }
  parts.scheme = url.substr(0, colon);
  const std::string_view after = url.substr(colon + 3);
  // With no "/", "?" or "#", the authority runs to the end and rest stays empty.
  const std::size_t end = after.find_first_of("/?#");
  parts.authority = after.substr(0, end);
  parts.rest = end == std::string_view::npos ? std::string_view{} : after.substr(end);
  return parts;
}

bool SchemeIs(std::string_view scheme, std::string_view name) {
  return std::ranges::equal(scheme, name, [](char a, char b) {
    // Only the URL's side is lowered, so name must be lower case: "HTTPS" matches "https".
    // Different lengths never match.
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

std::string_view HostPort(std::string_view authority) {
  // The last "@" ends the user part, so a password holding "@" is still cut off: "u:p@ss@h" gives
  // "h".
  const std::size_t at = authority.rfind('@');
  return at == std::string_view::npos ? authority : authority.substr(at + 1);
}

// The query without the parameters that carry a user or a password.
std::string QueryShown(std::string_view query) {
  std::string shown;
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    const std::string_view parameter = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
    const std::string_view key = parameter.substr(0, parameter.find('='));
    // Keys are matched exactly: "db=x&u=me&p=pw" gives "db=x", while "U=me" is kept.
    if (key == "u" || key == "p") continue;
    if (!shown.empty()) shown.push_back('&');
    shown.append(parameter);
  }
  return shown;
}

}  // namespace

std::string InfluxUrlCheck(std::string_view url) {
  const UrlParts parts = PartsOf(url);
  // The shown form is built before any test, so no message below can carry the user or password.
  const std::string shown = InfluxUrlShown(url);
  if (!SchemeIs(parts.scheme, "http") && !SchemeIs(parts.scheme, "https")) {
    return "--influx takes an http or https URL of the write API, such as "
           "http://localhost:8086/write?db=zavaz3: " +
           shown;
  }
  const std::string_view host = HostPort(parts.authority);
  const bool bad_character = std::ranges::any_of(
      url, [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; });
  if (host.empty() || host.front() == ':' || host.back() == ':' || bad_character) {
    return "--influx takes a URL with a host and no spaces: " + shown;
  }
  return {};
}

std::string InfluxUrlShown(std::string_view url) {
  const UrlParts parts = PartsOf(url);
  std::string shown;
  // A URL without "://" gets no scheme prefix and is shown as its rest only.
  if (!parts.scheme.empty() || !parts.authority.empty()) {
    shown.append(parts.scheme).append("://").append(HostPort(parts.authority));
  }
  std::string_view rest = parts.rest;
  const std::size_t fragment = rest.find('#');
  // "?" is looked for only before the fragment, so a "?" inside "#..." starts no query.
  const std::size_t query = rest.substr(0, fragment).find('?');
  if (query == std::string_view::npos) return shown.append(rest);
  shown.append(rest.substr(0, query));
  const std::string kept =
      QueryShown(rest.substr(query + 1, fragment == std::string_view::npos ? std::string_view::npos
                                                                           : fragment - query - 1));
  // When every parameter is removed, the "?" goes too: "/write?u=a&p=b" is shown as "/write".
  if (!kept.empty()) shown.append("?").append(kept);
  if (fragment != std::string_view::npos) shown.append(rest.substr(fragment));
  return shown;
}

}  // namespace zavaz3
