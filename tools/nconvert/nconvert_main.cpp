// SPDX-License-Identifier: GPL-3.0-or-later
// nconvert -out png -colors 256 -quiet -D FILE...
// Writes each FILE as a PNG of at most 256 colours under the same name with the extension
// ".png", and with -D deletes FILE once the PNG is written. The palette holds the most frequent
// colours of the picture and every pixel takes the nearest of them, without dithering: a window
// picture has few colours, and a fixed colour cube or dithering would speckle its flat grey.
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

struct Options {
  int colours = 256;
  bool quiet = false;
  bool delete_source = false;
  std::vector<QString> files;
};

bool Parse(int argc, char* argv[], Options& options) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "-out") == 0 && i + 1 < argc) {
      if (std::strcmp(argv[++i], "png") != 0) return false;  // the only format we write
    } else if (std::strcmp(a, "-colors") == 0 && i + 1 < argc) {
      options.colours = std::atoi(argv[++i]);
      if (options.colours < 2 || options.colours > 256) return false;
    } else if (std::strcmp(a, "-quiet") == 0) {
      options.quiet = true;
    } else if (std::strcmp(a, "-D") == 0) {
      options.delete_source = true;
    } else if (a[0] == '-') {
      return false;
    } else {
      options.files.push_back(QFile::decodeName(a));
    }
  }
  return !options.files.empty();
}

int Distance(QRgb a, QRgb b) {
  const int r = qRed(a) - qRed(b);
  const int g = qGreen(a) - qGreen(b);
  const int bl = qBlue(a) - qBlue(b);
  return r * r + g * g + bl * bl;
}

// Line y of a picture in Format_RGB32 as pixels, copied from its bytes rather than cast from them.
std::vector<QRgb> Pixels(const QImage& rgb, int y) {
  std::vector<QRgb> line(static_cast<std::size_t>(rgb.width()));
  std::memcpy(line.data(), rgb.constScanLine(y), line.size() * sizeof(QRgb));
  return line;
}

// The picture with a palette of its `colours` most frequent colours.
QImage Reduced(const QImage& source, int colours) {
  const QImage rgb = source.convertToFormat(QImage::Format_RGB32);
  std::unordered_map<QRgb, int> count;
  for (int y = 0; y < rgb.height(); ++y) {
    for (const QRgb pixel : Pixels(rgb, y)) ++count[pixel | 0xFF000000u];
  }
  std::vector<std::pair<QRgb, int>> by_frequency(count.begin(), count.end());
  std::sort(by_frequency.begin(), by_frequency.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  QList<QRgb> palette;
  for (std::size_t i = 0; i < by_frequency.size() && palette.size() < colours; ++i) {
    palette.push_back(by_frequency[i].first);
  }

  // Each distinct colour is matched once; there are far fewer of them than pixels.
  std::unordered_map<QRgb, uchar> index;
  for (const auto& [colour, n] : by_frequency) {
    int best = 0;
    for (int p = 1; p < palette.size(); ++p) {
      if (Distance(colour, palette[p]) < Distance(colour, palette[best])) best = p;
    }
    index[colour] = static_cast<uchar>(best);
  }

  QImage reduced(rgb.size(), QImage::Format_Indexed8);
  reduced.setColorTable(palette);
  for (int y = 0; y < rgb.height(); ++y) {
    const std::vector<QRgb> in = Pixels(rgb, y);
    uchar* out = reduced.scanLine(y);
    for (std::size_t x = 0; x < in.size(); ++x) out[x] = index[in[x] | 0xFF000000u];
  }
  return reduced;
}

QString PngName(const QString& file) {
  const QFileInfo info(file);
  const QString suffix = info.suffix();
  const QString base = suffix.isEmpty() ? file : file.left(file.size() - suffix.size() - 1);
  return base + ".png";
}

bool Convert(const QString& file, const Options& options) {
  QImage picture;
  if (!picture.load(file)) {
    if (!options.quiet) std::fprintf(stderr, "nconvert: cannot read %s\n", qPrintable(file));
    return false;
  }
  const QString png = PngName(file);
  if (!Reduced(picture, options.colours).save(png, "PNG")) {
    if (!options.quiet) std::fprintf(stderr, "nconvert: cannot write %s\n", qPrintable(png));
    return false;
  }
  if (options.delete_source && png != file) QFile::remove(file);
  if (!options.quiet) std::printf("%s -> %s\n", qPrintable(file), qPrintable(png));
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  Options options;
  if (!Parse(argc, argv, options)) {
    std::fprintf(stderr, "usage: nconvert -out png [-colors N] [-quiet] [-D] FILE...\n");
    return 2;
  }
  bool all = true;
  for (const QString& file : options.files) all = Convert(file, options) && all;
  return all ? 0 : 1;
}
