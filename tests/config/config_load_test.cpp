// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/ConfigLoad.h"

#include "core/RecordStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zavaz3 {
namespace {

TEST(ConfigParse, CommentsAndEmptyLinesGiveNothing) {
  // A "#" in the first column makes the whole line a comment, so "#TCP_PORT=1" sets no port, and
  // the blank middle line is skipped without an error.
  const ConfigResult r = ConfigParse("# settings\r\n\r\n#TCP_PORT=1\r\n");
  ASSERT_FALSE(r.error);
  EXPECT_FALSE(r.settings.image_path);
  EXPECT_FALSE(r.settings.remote_host);
  EXPECT_FALSE(r.settings.remote_port);
  EXPECT_FALSE(r.settings.connection_label);
  EXPECT_FALSE(r.settings.snapshot_button_shown);
}

// Spaces around "=" are trimmed from both key and value, and the backslash that ends the path
// survives.
TEST(ConfigParse, ExampleFile) {
  const ConfigResult r =
      ConfigParse("IMAGE_PATH = c:\\snapshots\\\r\nTCP_PORT = 100\r\nSCREENSHOT = no\r\n");
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.settings.image_path, "c:\\snapshots\\");  // the path keeps its letter case
  EXPECT_EQ(r.settings.remote_port, 100);
  // The connection label takes the form "[host:port]"; with no server line the host part stays
  // empty, which gives "[:100]".
  EXPECT_EQ(r.settings.connection_label, "[:100]");
  // "no" gives an explicit false rather than leaving the setting unset.
  EXPECT_EQ(r.settings.snapshot_button_shown, false);
}

// Keys are matched without regard to case, so both lines set image_path and the later one
// overwrites the earlier; the value "Yes" also counts in any case.
TEST(ConfigParse, KeysMatchInAnyCaseAndTheLastLineWins) {
  const ConfigResult r = ConfigParse("image_path=/x/\nIMAGE_PATH=/data/Shots/\nScreenshot=Yes\n");
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.settings.image_path, "/data/Shots/");
  EXPECT_EQ(r.settings.snapshot_button_shown, true);
}

TEST(ConfigParse, LabelIsRebuiltAtEveryServerOrPortLine) {
  ConfigResult r = ConfigParse("TCP_PORT=100\r\n");
  EXPECT_EQ(r.settings.connection_label, "[:100]");
  r = ConfigParse("TCP_PORT=100\r\ntcp_server=host.example\r\n");
  // The server value is upper-cased both in the label and in remote_host, and the port read on the
  // earlier line is kept when the label is rebuilt.
  EXPECT_EQ(r.settings.connection_label, "[HOST.EXAMPLE:100]");
  EXPECT_EQ(r.settings.remote_host, "HOST.EXAMPLE");
  r = ConfigParse("TCP_SERVER=h\r\n");
  // A server without any port line leaves the port part of the label empty.
  EXPECT_EQ(r.settings.connection_label, "[H:]");
}

TEST(ConfigParse, SettingLineRules) {
  struct Case {
    const char* text;
    std::optional<std::string> image_path;
    std::optional<bool> shown;
  };
  // Each line must parse without an error. Only "yes" in any case, after spaces are trimmed, turns
  // the button on: "1", "true" and a "yes" led by a tab all give false. An unknown key or an empty
  // key is accepted and sets nothing.
  const Case cases[] = {
      {"IMAGE_PATH=C:\\A=B\\", "C:\\A=B\\", std::nullopt},   // a further "=" is in the value
      {"IMAGE_PATH\t=C:\\X\\", std::nullopt, std::nullopt},  // the tab stays in the key
      {" #note=1", std::nullopt, std::nullopt},              // a setting with an unknown key
      {"=value", std::nullopt, std::nullopt},                // empty key
      {"SCREENSHOT=1", std::nullopt, false},
      {"SCREENSHOT=true", std::nullopt, false},
      {"SCREENSHOT=  yes  ", std::nullopt, true},
      {"SCREENSHOT=\tyes", std::nullopt, false},        // tabs are not stripped
      {"IMAGE_PATH=/a/\rSCREENSHOT=YES", "/a/", true},  // a lone CR ends a line
      {"IMAGE_PATH=/last line without end/", "/last line without end/", std::nullopt},
  };
  for (const Case& c : cases) {
    const ConfigResult r = ConfigParse(c.text);
    // ASSERT stops at the first case that errs, naming its text, before its fields are compared.
    ASSERT_FALSE(r.error) << c.text;
    EXPECT_EQ(r.settings.image_path, c.image_path) << c.text;
    EXPECT_EQ(r.settings.snapshot_button_shown, c.shown) << c.text;
  }
}

// The URLs of the page and of InfluxDB keep their case: a path or a database name may need it.
TEST(ConfigParse, InfluxUrlKeepsItsCase) {
  // Surrounding spaces are trimmed, but the upper-case letters stay, unlike the server name, which
  // is upper-cased.
  const ConfigResult r = ConfigParse("influx_url = http://Host:8086/write?db=Zavaz3 \n");
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.settings.influx_url, "http://Host:8086/write?db=Zavaz3");
  // An unrelated key never fills influx_url.
  EXPECT_FALSE(ConfigParse("HTTP=8080\n").settings.influx_url);
}

TEST(ConfigParse, PortNumbers) {
  // A sign and spaces are accepted, and decimals round to the nearest integer with halves going to
  // the even one (2.5 gives 2, 3.5 gives 4). Values above 65535 are kept as they are, up to the
  // int32 maximum.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"TCP_PORT=8001", 8001},   {"TCP_PORT= 7 ", 7},
      {"TCP_PORT=-5", -5},       {"TCP_PORT=2.5", 2},
      {"TCP_PORT=3.5", 4},       {"TCP_PORT=+9", 9},
      {"TCP_PORT=70000", 70000}, {"TCP_PORT=2147483647", 2147483647},
  };
  for (const auto& [text, port] : cases) {
    const ConfigResult r = ConfigParse(text);
    ASSERT_FALSE(r.error) << text;
    EXPECT_EQ(r.settings.remote_port, port) << text;
  }
}

TEST(ConfigParse, RecordLimit) {
  // With no MAX_RECORDS line the limit stays unset; a number is stored as written, and "All" in
  // any case maps to RecordStore::kNoLimit.
  EXPECT_EQ(ConfigParse("TCP_PORT=1\r\n").settings.max_records, std::nullopt);
  EXPECT_EQ(ConfigParse("max_records = 2000000\r\n").settings.max_records, 2'000'000);
  EXPECT_EQ(ConfigParse("MAX_RECORDS=All\r\n").settings.max_records, RecordStore::kNoLimit);
}

TEST(ConfigParse, FailuresNameTheirKindAndLine) {
  struct Case {
    std::string text;
    ConfigFailure kind;
    int line;
  };
  // Lines count from 1, and CRLF counts as one line end. Empty input is InputPastEndOfFile. A line
  // that is neither a comment nor key=value, such as " #note" or blanks only, is InvalidArgument.
  // A value that will not convert is TypeMismatch: empty, letters, exponent form, too large for
  // int32, 400 digits, or a tiny fraction. For MAX_RECORDS, 0 and 100000001 are also rejected.
  const Case cases[] = {
      {"", ConfigFailure::InputPastEndOfFile, 1},
      {"# ok\r\n #note\r\n", ConfigFailure::InvalidArgument, 2},
      {"   \r\n", ConfigFailure::InvalidArgument, 1},
      {"TCP_PORT=\r\n", ConfigFailure::TypeMismatch, 1},
      {"\r\n\r\nTCP_PORT=abc\r\n", ConfigFailure::TypeMismatch, 3},
      {"TCP_PORT=1e3", ConfigFailure::TypeMismatch, 1},
      {"TCP_PORT=99999999999", ConfigFailure::TypeMismatch, 1},
      {"TCP_PORT=" + std::string(400, '9'), ConfigFailure::TypeMismatch, 1},
      {"TCP_PORT=0." + std::string(400, '0') + "1", ConfigFailure::TypeMismatch, 1},
      {"MAX_RECORDS=0\r\n", ConfigFailure::TypeMismatch, 1},
      {"# limit\r\nMAX_RECORDS=100000001\r\n", ConfigFailure::TypeMismatch, 2},
      {"MAX_RECORDS=1e6\r\n", ConfigFailure::TypeMismatch, 1},
      {"MAX_RECORDS=\r\n", ConfigFailure::TypeMismatch, 1},
  };
  for (const Case& c : cases) {
    const ConfigResult r = ConfigParse(c.text);
    // The error must be present before it is dereferenced, so ASSERT ends the case first.
    ASSERT_TRUE(r.error) << c.text;
    EXPECT_EQ(r.error->kind, c.kind) << c.text;
    EXPECT_EQ(r.error->line, c.line) << c.text;
  }
}

TEST(ConfigLoad, ReadsTheFileAndReportsAMissingOne) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zavaz3_config_test";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "conf.ini").string();
  // Binary mode keeps the CRLF endings exactly as given. The temporary stream is closed at the end
  // of the statement, before ConfigLoad opens the file.
  std::ofstream(path, std::ios::binary) << "TCP_SERVER=localhost\r\nTCP_PORT=8001\r\n";
  const ConfigResult r = ConfigLoad(path);
  ASSERT_FALSE(r.error);
  // The server and port from the file combine into the label just as they do when the text is
  // parsed directly.
  EXPECT_EQ(r.settings.connection_label, "[LOCALHOST:8001]");

  const ConfigResult missing = ConfigLoad((dir / "nothing.ini").string());
  ASSERT_TRUE(missing.error);
  EXPECT_EQ(missing.error->kind, ConfigFailure::FileNotFound);
  // The message for a missing file names only the path, while a type mismatch below adds ", line
  // N".
  EXPECT_EQ(missing.error->Message("x/conf.ini"), "File not found: x/conf.ini");
  // A path that names a folder is reported as FileNotFound too, not as a read failure.
  const ConfigResult folder = ConfigLoad(dir.string());
  ASSERT_TRUE(folder.error);
  EXPECT_EQ(folder.error->kind, ConfigFailure::FileNotFound);
  EXPECT_EQ(ConfigError({ConfigFailure::TypeMismatch, 4}).Message("conf.ini"),
            "Type mismatch: conf.ini, line 4");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zavaz3

namespace zavaz3 {
namespace {

TEST(ConfigParse, StationSettings) {
  // The callsign is upper-cased, latitude and longitude are read as decimals, NORAD_ID as an
  // integer, and SHARE as yes or no. Both URLs keep their case, and DB_URL gains a trailing slash.
  const ConfigResult r = ConfigParse(
      "CALLSIGN = dl1abc\nLATITUDE=48.1351\nLONGITUDE = -11.582\nNORAD_ID=99999\n"
      "SIDS_URL=http://localhost:8080/Api/telemetry/\nSHARE=Yes\nDB_URL=http://localhost:8080/"
      "Api\n");
  ASSERT_FALSE(r.error);
  const StationSettings& s = r.settings.station;
  EXPECT_EQ(s.callsign, "DL1ABC");
  EXPECT_EQ(s.latitude, 48.1351);
  EXPECT_EQ(s.longitude, -11.582);
  EXPECT_EQ(s.norad_id, 99999);
  EXPECT_EQ(s.sids_url, "http://localhost:8080/Api/telemetry/");  // keeps its case
  EXPECT_EQ(s.db_url, "http://localhost:8080/Api/") << "keeps its case, ends with /";
  EXPECT_TRUE(s.share);
  // StationMissing is empty once callsign, latitude, longitude and NORAD ID are all given.
  EXPECT_TRUE(StationMissing(s).empty());

  // With only SHARE given, both URLs fall back to built-in defaults.
  const StationSettings defaults = ConfigParse("SHARE=no\n").settings.station;
  EXPECT_EQ(defaults.sids_url, "https://db.satnogs.org/api/telemetry/");
  EXPECT_EQ(defaults.db_url, "https://db.satnogs.org/api/");
  EXPECT_FALSE(defaults.share);
  // Missing values are listed in this fixed order, under display names rather than keys.
  EXPECT_EQ(StationMissing(defaults),
            (std::vector<std::string>{"callsign", "latitude", "longitude", "NORAD ID"}));
}

TEST(ConfigParse, StationValueThatDoesNotParseNamesKeyAndLine) {
  // The rejected values include latitude beyond 90, a comma as decimal mark, longitude beyond
  // -180, exponent form, and NORAD_ID that is zero, a fraction or letters. SHARE=1 also fails,
  // unlike SCREENSHOT=1, which quietly gives false. So do a URL that does not start with http, and
  // empty values.
  const char* const bad[] = {
      "LATITUDE=91",   "LATITUDE=48,1", "LONGITUDE=-180.5", "LONGITUDE=1e2",    "NORAD_ID=0",
      "NORAD_ID=12.5", "NORAD_ID=abc",  "SHARE=1",          "SIDS_URL=ftp://x", "SIDS_URL=",
      "CALLSIGN=",     "LATITUDE=",     "DB_URL=file:///x", "DB_URL=",
  };
  for (const char* line : bad) {
    const ConfigResult r = ConfigParse(std::string("# station\n") + line + "\n");
    ASSERT_TRUE(r.error) << line;
    // The key is the text before the first "=", as written, and the message names it in
    // parentheses.
    const std::string key(line, std::string_view(line).find('='));
    EXPECT_EQ(r.error->Message("conf.ini"), "Type mismatch: conf.ini, line 2 (" + key + ")")
        << line;
  }
}

}  // namespace
}  // namespace zavaz3
