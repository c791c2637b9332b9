// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/SnapshotName.h"

#include <gtest/gtest.h>

#include <string>

namespace zavaz3 {
namespace {

struct NameCase {
  const char* label;
  const char* current;
  const char* image_path;
  const char* separators;
  const char* bitmap;
  const char* png;
};

// The rows expect the folder of `current` to be dropped for `image_path`, and only the last
// extension to be replaced whatever its case ("a.b.kss" gives "a.b.bmp", "PASS.KSS" gives
// "PASS.bmp"). A name without an extension just gains ".bmp". A "/" that is not among `separators`
// is deleted from both the name and the image folder: "C:\\caps\\a/b.kss" with folder "C:\\s/x\\"
// gives "C:\\sx\\ab.bmp", while with separators "\\/" it still splits folders.
TEST(SnapshotName, ExtensionBecomesBmpAndTheImagePathStaysUntouched) {
  const NameCase cases[] = {
      {"session named by a snapshot", "zediraruz_screenshot.bmp", "/opt/zavaz3/", "/",
       "/opt/zavaz3/zediraruz_screenshot.bmp", "/opt/zavaz3/zediraruz_screenshot.png"},
      {"capture", "/caps/2022-08-20.kss", "/shots/", "/", "/shots/2022-08-20.bmp",
       "/shots/2022-08-20.png"},
      {"SatNOGS export", "/caps/log.csv", "/shots/", "/", "/shots/log.bmp", "/shots/log.png"},
      {"upper-case extension", "/caps/PASS.KSS", "/shots/", "/", "/shots/PASS.bmp",
       "/shots/PASS.png"},
      {"TLM default", "zavaz3.tlm", "/shots/", "/", "/shots/zavaz3.bmp", "/shots/zavaz3.png"},
      {"folder named kss", "/kss/csv.kss", "/kss/bmp/", "/", "/kss/bmp/csv.bmp",
       "/kss/bmp/csv.png"},
      {"dots in the name", "/caps/a.b.kss", "/s/", "/", "/s/a.b.bmp", "/s/a.b.png"},
      {"no extension", "/caps/pass", "/s/", "/", "/s/pass.bmp", "/s/pass.png"},
      {"backslash folders", "C:\\caps\\day.kss", "C:\\shots\\", "\\", "C:\\shots\\day.bmp",
       "C:\\shots\\day.png"},
      {"slash removed where it is no separator", "C:\\caps\\a/b.kss", "C:\\s/x\\", "\\",
       "C:\\sx\\ab.bmp", "C:\\sx\\ab.png"},
      {"slash kept where it separates", "/caps/a.kss", "/s/", "\\/", "/s/a.bmp", "/s/a.png"},
  };
  for (const NameCase& c : cases) {
    // Names the row in any failure below, since every row runs in the same test.
    SCOPED_TRACE(c.label);
    const SnapshotNames names = SnapshotFileNames(c.current, c.image_path, c.separators);
    EXPECT_EQ(names.bitmap, c.bitmap);
    EXPECT_EQ(names.png, c.png);
  }
}

// In these rows only How::Exited with code 0 and an existing PNG reads as saved. A non-zero exit
// is reported even beside an older PNG. Only the first line of the converter's text is quoted,
// without its "\r\n" ("usage: nconvert\r\nmore\n" becomes "(usage: nconvert)"). The text is left
// out on success. A crash quotes the text but not the number 11.
TEST(SnapshotName, ConversionStatusSaysSavedOnlyOfAPngWrittenByAConverterThatSucceeded) {
  using How = ConversionEnd::How;
  struct Case {
    const char* label;
    ConversionEnd end;
    bool png_exists;
    const char* status;
  };
  const Case cases[] = {
      {"converted", {How::Exited, 0, ""}, true, "/s/a.png converted and saved"},
      {"converted with a warning",
       {How::Exited, 0, "a warning\n"},
       true,
       "/s/a.png converted and saved"},
      {"failed quietly",
       {How::Exited, 1, ""},
       false,
       "/s/a.png could not be converted: exit status 1"},
      {"failed beside an older PNG",
       {How::Exited, 1, ""},
       true,
       "/s/a.png could not be converted: exit status 1"},
      {"failed saying why",
       {How::Exited, 2, "usage: nconvert\r\nmore\n"},
       false,
       "/s/a.png could not be converted: exit status 2 (usage: nconvert)"},
      {"no PNG",
       {How::Exited, 0, ""},
       false,
       "/s/a.png could not be converted: no PNG was written"},
      {"did not start",
       {How::DidNotStart, 0, ""},
       false,
       "/s/a.png could not be converted: it did not start"},
      {"crashed",
       {How::Crashed, 11, "out of memory"},
       true,
       "/s/a.png could not be converted: it crashed (out of memory)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConversionStatus("/s/a.png", c.end, c.png_exists), c.status) << c.label;
  }
}

// The path is the last argument and a single vector element after the fixed options, so its blanks
// never split it into several arguments.
TEST(SnapshotName, ConverterArgumentsKeepANameWithBlanksWhole) {
  EXPECT_EQ(ConverterArguments("/my shots/a b.bmp"),
            (std::vector<std::string>{"-out", "png", "-colors", "256", "-quiet", "-D",
                                      "/my shots/a b.bmp"}));
}

}  // namespace
}  // namespace zavaz3
