// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/ImageBlocks.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

#include "core/FieldReaders.h"
#include "core/InputFiles.h"
#include "system/FileOpen.h"

namespace zavaz3 {

namespace {

constexpr int kFirstStoreCode = 192;  // 0xC0 is store 1, 0xC1 store 2, 0xC2 store 3
constexpr int kStoreCodeIndex = 2;
constexpr int kBlockNumberIndex = 3;
// The frame hex text starts at frame byte 1; the picture data at byte 8, its 15th digit.
constexpr std::size_t kBlockTextStart = 14;

// Calls visit(position, block number, block text) for every block of the picture, in order.
template <class Visit>
void ForEachPictureBlock(const ImageBlockStore& store, Visit visit) {
  for (int s = 1; s <= kImageStoreCount; ++s) {
    for (int block = 0; block < kImageBlocksPerStore; ++block) {
      const int position = PicturePosition(s, block);
      if (position >= 0) visit(position, block, store.stores[s - 1][block]);
    }
  }
}

std::string ThreeDigits(int n) {
  return {static_cast<char>('0' + n / 100), static_cast<char>('0' + n / 10 % 10),
          static_cast<char>('0' + n % 10)};
}

// Opened for writing without truncating: bytes of an older, longer picture past ours stay.
// Written in place, not through OutputFile: it is no output to keep but the picture view's copy
// of the block stores, rewritten from them after every file of a load and read back at once. A
// new file would drop those older bytes, and a sync and a rename for each file would slow a load
// of many files to guard a picture that the next load writes again whole.
bool PictureWrite(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  errno = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(FileOpen(path, "r+b"), &std::fclose);
  if (!file && errno == ENOENT) file.reset(FileOpen(path, "wb"));
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  return std::fclose(file.release()) == 0 && written;
}

}  // namespace

int PicturePosition(int store, int block) {
  if (store < 1 || store > kImageStoreCount || block < 0 || block >= kImageBlocksPerStore) {
    return -1;
  }
  const int position = (store - 1) * kImageBlocksPerStore + block;
  return position < kPictureBlockCount ? position : -1;
}

void ImageBlockAccept(SessionState& state, const FrameState& frame, DisplayHooks& hooks) {
  const int code = frame.bytes[kStoreCodeIndex];
  const int block = frame.bytes[kBlockNumberIndex];
  const std::string_view hex = frame.hex;
  const std::string_view block_text =
      hex.size() > kBlockTextStart ? hex.substr(kBlockTextStart) : std::string_view{};

  std::string line = ThreeDigits(block);
  line.append(" : ").append(block_text).append("\r\n");
  hooks.MonitorAppend(line);

  const int store = code - kFirstStoreCode + 1;
  if (store >= 1 && store <= kImageStoreCount) {
    state.image_blocks.stores[store - 1][block].assign(block_text);
  }
}

std::string BlockMapText(const ImageBlockStore& store) {
  // "(0)" .. "(255)", made once: the map is rebuilt after every file.
  static const std::array<std::string, kImageBlocksPerStore> kMissing = [] {
    std::array<std::string, kImageBlocksPerStore> texts;
    for (int block = 0; block < kImageBlocksPerStore; ++block) {
      texts[block].append("(").append(std::to_string(block)).append(")");
    }
    return texts;
  }();
  std::string map;
  map.reserve(2418);  // every block missing
  ForEachPictureBlock(store, [&map](int, int block, const std::string& text) {
    if (text.empty()) {
      map += kMissing[block];
    } else {
      map += '*';
    }
  });
  return map;
}

std::vector<std::uint8_t> PictureBytes(const ImageBlockStore& store) {
  std::vector<std::uint8_t> bytes(kPictureBytes, 0);
  ForEachPictureBlock(store, [&bytes](int position, int, std::string_view text) {
    // A missing block, or the missing end of a short one, stays zero.
    for (std::size_t k = 0; k < kBlockDataBytes && 2 * k < text.size(); ++k) {
      bytes[position * kBlockDataBytes + k] =
          static_cast<std::uint8_t>(HexPairValue(text.substr(2 * k, 2)));
    }
  });
  return bytes;
}

void PictureAssemble(SessionState& state, DisplayHooks& hooks) {
  hooks.BlockMapSet(BlockMapText(state.image_blocks));
  if (state.picture_path.empty()) return;  // a front end that writes the picture itself
  // Never over a file of the load, be it ever so oddly named.
  const std::string path = PathBesideInputs(state, state.picture_path, "_picture");
  // A picture that cannot be written leaves the file as it was; the view then shows that.
  PictureWrite(path, PictureBytes(state.image_blocks));
  hooks.PictureShow(path);
}

}  // namespace zavaz3
