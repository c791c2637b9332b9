// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/ImageBlocks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/FieldReaders.h"
#include "support/Hex.h"
#include "support/RecordingHooks.h"
#include "support/TempFolder.h"

namespace zavaz3 {
namespace {

using testing::HexOf;
using testing::RecordingHooks;
using testing::TempFolder;

// 28 data bytes of the value b as a block text.
std::string Block(std::uint8_t b) {
  std::string text;
  for (int k = 0; k < kBlockDataBytes; ++k) text += HexOf(b);
  return text;
}

// Narrows to a byte before formatting, so a value outside 0..255 would wrap; every caller here
// stays within a byte, as k * 9 reaches at most 243.
std::string HexOfInt(int b) {
  return HexOf(static_cast<std::uint8_t>(b));
}

// Places an image block frame as the KISS reader leaves it: buffer from the command byte, hex
// text from byte 1.
void PlaceBlockFrame(FrameState& frame, int code, int block, const std::string& block_text) {
  frame.bytes[2] = static_cast<std::uint8_t>(code);
  frame.bytes[3] = static_cast<std::uint8_t>(block);
  // bytes[2] and bytes[3] hold the code and block, and the hex text repeats them after a leading
  // 01, followed by four more bytes and then the block data.
  frame.hex = "01" + HexOfInt(code) + HexOfInt(block) + "00000215" + block_text;
}

TEST(PicturePosition, StoresFollowEachOther) {
  // Each row is store, block, expected position: stores 1 and 2 take 256 blocks and store 3 only
  // 22, so store 2 block 7 is 256 + 7 = 263 and store 3 ends at 512 + 21 = 533; a store outside
  // 1..3 or a block past that gives -1.
  const std::array<int, 3> rows[] = {
      {1, 0, 0},   {1, 255, 255}, {2, 0, 256}, {2, 7, 263}, {3, 0, 512},  {3, 21, 533}, {3, 22, -1},
      {3, 30, -1}, {3, 255, -1},  {0, 0, -1},  {4, 0, -1},  {1, 256, -1}, {1, -1, -1},
  };
  for (const auto& [store, block, position] : rows) {
    EXPECT_EQ(PicturePosition(store, block), position) << store << " " << block;
  }
}

TEST(ImageBlockAccept, StoreCodesAndMonitorLines) {
  struct Row {
    int code;
    int block;
    std::string line;
    int store;  // 0: stored nowhere
  };
  // Codes 192 to 194 fill stores 1 to 3, while 191 and 195 store nothing. Every frame still adds
  // one monitor line: the block number in three digits, the block text and CRLF.
  const Row rows[] = {
      {192, 0, "000 : ", 1}, {193, 5, "005 : ", 2}, {194, 255, "255 : ", 3},
      {195, 7, "007 : ", 0}, {191, 9, "009 : ", 0},
  };
  for (const Row& row : rows) {
    SessionState state;
    FrameState frame;
    RecordingHooks hooks;
    const std::string text = Block(0x5A);
    PlaceBlockFrame(frame, row.code, row.block, text);
    ImageBlockAccept(state, frame, hooks);
    EXPECT_EQ(hooks.calls, std::vector<std::string>{"MonitorAppend " + row.line + text + "\r\n"})
        << row.code;
    for (int s = 1; s <= kImageStoreCount; ++s) {
      EXPECT_EQ(state.image_blocks.stores[s - 1][row.block], s == row.store ? text : "")
          << row.code << " store " << s;
    }
  }
}

TEST(ImageBlockAccept, ALaterBlockReplacesTheEarlierOne) {
  SessionState state;
  FrameState frame;
  RecordingHooks hooks;
  PlaceBlockFrame(frame, 193, 7, Block(1));
  ImageBlockAccept(state, frame, hooks);
  PlaceBlockFrame(frame, 193, 7, Block(2));
  ImageBlockAccept(state, frame, hooks);
  EXPECT_EQ(state.image_blocks.stores[1][7], Block(2));
}

TEST(BlockMapText, HeldAndMissingBlocks) {
  ImageBlockStore store;
  std::string none;
  for (int s = 0; s < 3; ++s) {
    for (int b = 0; b < (s < 2 ? 256 : 22); ++b) none += "(" + std::to_string(b) + ")";
  }
  EXPECT_EQ(BlockMapText(store), none);
  // A missing block is its number in brackets: 10 * 3 + 90 * 4 + 156 * 5 = 1,170 characters for
  // each full store, plus 10 * 3 + 12 * 4 = 78 for store 3's 22 blocks, makes 2,418.
  EXPECT_EQ(none.size(), 2418u);

  store.stores[0][1] = Block(1);
  store.stores[2][30] = Block(1);  // outside the picture
  EXPECT_EQ(BlockMapText(store).substr(0, 9), "(0)*(2)(3");
  // A held block shows as one star in place of its three-character (1), two fewer; block 30 of
  // store 3 is not in the map, so the length changes only once.
  EXPECT_EQ(BlockMapText(store).size(), 2418u - 2);

  for (auto& s : store.stores) s.fill(Block(1));
  EXPECT_EQ(BlockMapText(store), std::string(kPictureBlockCount, '*'));
}

TEST(PictureBytes, BlocksAtTheirPositionsMissingOnesZero) {
  ImageBlockStore store;
  EXPECT_EQ(PictureBytes(store), std::vector<std::uint8_t>(kPictureBytes, 0));

  store.stores[1][7] = Block(0xAB);
  store.stores[2][21] = Block(0x21);
  store.stores[2][30] = Block(0xEE);
  const std::vector<std::uint8_t> bytes = PictureBytes(store);
  ASSERT_EQ(bytes.size(), std::size_t(kPictureBytes));
  for (int i = 0; i < kPictureBytes; ++i) {
    std::uint8_t expected = 0;
    // Store 2 block 7 is position 263, so its 28 bytes start at 263 * 28 = 7,364. Store 3 block 21
    // is the last position and fills the last 28 bytes. Block 30 of store 3 has no position, so
    // 0xEE appears nowhere.
    if (i >= 7364 && i <= 7391) expected = 0xAB;
    if (i >= kPictureBytes - 28) expected = 0x21;
    ASSERT_EQ(bytes[i], expected) << i;
  }
}

TEST(PictureBytes, BytesInFrameOrder) {
  ImageBlockStore store;
  std::string text;
  for (int k = 0; k < kBlockDataBytes; ++k) text += HexOfInt(k * 9);
  store.stores[0][0] = text;
  const std::vector<std::uint8_t> bytes = PictureBytes(store);
  for (int k = 0; k < kBlockDataBytes; ++k) EXPECT_EQ(bytes[k], k * 9) << k;
}

class PictureAssembleTest : public ::testing::Test {
 protected:
  PictureAssembleTest() {
    state.picture_path = dir.File("image.jpg");
    state.image_blocks.stores[0][0] = Block(0xFF);
  }
  TempFolder dir;
  SessionState state;
  RecordingHooks hooks;
};

TEST_F(PictureAssembleTest, WritesTheMapAndThePictureThenShowsIt) {
  PictureAssemble(state, hooks);
  EXPECT_EQ(hooks.calls,
            (std::vector<std::string>{"BlockMapSet " + BlockMapText(state.image_blocks),
                                      "PictureShow " + state.picture_path.string()}));
  const std::string picture = TempFolder::Read(state.picture_path);
  ASSERT_EQ(picture.size(), std::size_t(kPictureBytes));
  // Store 1 block 0 holds only 0xFF, so the file opens with 28 such bytes, and the missing block 1
  // begins with zero.
  EXPECT_EQ(picture.substr(0, 29), std::string(28, '\xFF') + '\0');
}

TEST_F(PictureAssembleTest, AnOlderLongerPictureKeepsItsTail) {
  dir.Write("image.jpg", std::string(kPictureBytes, 'x') + "tail");
  PictureAssemble(state, hooks);
  const std::string picture = TempFolder::Read(state.picture_path);
  // The older file is written over from its start and not cut, so its four bytes past the
  // picture's length stay.
  ASSERT_EQ(picture.size(), std::size_t(kPictureBytes) + 4);
  EXPECT_EQ(picture.substr(0, 28), std::string(28, '\xFF'));
  EXPECT_EQ(picture.substr(28, 28), std::string(28, '\0'));
  EXPECT_EQ(picture.substr(kPictureBytes), "tail");
}

TEST_F(PictureAssembleTest, APictureThatCannotBeWrittenIsStillShown) {
  // One path sits in a folder that does not exist and the other is a folder itself; neither can
  // take the file, and no folder is made or removed.
  for (const std::string& path : {dir.File("no folder/image.jpg"), dir.Path().string()}) {
    hooks.calls.clear();
    state.picture_path = path;
    PictureAssemble(state, hooks);
    EXPECT_EQ(hooks.Calls("PictureShow"), std::vector<std::string>{"PictureShow " + path});
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("no folder")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path()));
}

TEST_F(PictureAssembleTest, NeverOverAFileOfTheLoadAndNothingWhenNotWanted) {
  const std::string capture = dir.Write("image.jpg", "a capture oddly named");
  state.input_paths = {capture};
  PictureAssemble(state, hooks);
  EXPECT_EQ(TempFolder::Read(capture), "a capture oddly named");
  // When the picture path is also an input file, the picture goes to a name with _picture before
  // the extension, and that file is the one shown.
  EXPECT_EQ(TempFolder::Read(dir.File("image_picture.jpg")).size(), std::size_t(kPictureBytes));
  EXPECT_EQ(hooks.Calls("PictureShow"),
            std::vector<std::string>{"PictureShow " + dir.File("image_picture.jpg")});

  hooks.calls.clear();
  state.picture_path.clear();  // a front end that writes the picture itself
  PictureAssemble(state, hooks);
  // An empty picture path leaves only the block map to be set: no file is written and nothing is
  // shown.
  EXPECT_EQ(hooks.calls,
            std::vector<std::string>{"BlockMapSet " + BlockMapText(state.image_blocks)});
}

}  // namespace
}  // namespace zavaz3
