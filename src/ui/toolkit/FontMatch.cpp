// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/FontMatch.h"

#include <QFontDatabase>
#include <QStringList>

#include <initializer_list>
#include <optional>

namespace zavaz3 {
namespace {

// The first of the families, in order of likeness, that the font database knows.
std::optional<QString> FirstInstalled(std::initializer_list<const char*> families) {
  // The installed names are read once per call; a match returns the database's own spelling of the
  // name.
  const QStringList installed = QFontDatabase::families();
  // The outer loop runs over the wanted names, so their order decides, not the database's order.
  for (const char* family : families) {
    for (const QString& name : installed) {
      if (name.compare(QLatin1String(family), Qt::CaseInsensitive) == 0) return name;
    }
  }
  return std::nullopt;
}

// Bold is always set, so a font passed in bold comes back plain unless asked otherwise.
QFont Sized(QFont font, double points, bool bold = false) {
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

}  // namespace

QFont SansFont(double points, bool bold) {
  const std::optional<QString> family =
      FirstInstalled({"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "Arimo", "Arial",
                      "Nimbus Sans", "DejaVu Sans Condensed", "Noto Sans", "DejaVu Sans"});
  // With none of the names installed, the system's general font is used.
  QFont font = family ? QFont(*family) : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  return Sized(font, points, bold);
}

QFont WindowFont() {
  return SansFont(8.25);
}

QFont CondensedFont(double points) {
  const std::optional<QString> narrow =
      FirstInstalled({"Arial Narrow", "Liberation Sans Narrow", "Nimbus Sans Narrow"});
  // A narrow family is used at its own width, with no stretch.
  if (narrow) return Sized(QFont(*narrow), points);
  // A condensed cut is still wider than a narrow one; the font engine narrows it further.
  const std::optional<QString> condensed =
      FirstInstalled({"DejaVu Sans Condensed", "Noto Sans Condensed"});
  // Without a condensed family the sans font is taken, already sized, and sized again to the same
  // points with bold cleared.
  QFont font = Sized(condensed ? QFont(*condensed) : SansFont(points), points);
  // A condensed cut is drawn at 88 percent; the plain sans face at the toolkit's Condensed stretch
  // of 75.
  font.setStretch(condensed ? 88 : QFont::Condensed);
  return font;
}

QFont MonoFont(double points) {
  const std::optional<QString> family = FirstInstalled(
      {"Consolas", "Cascadia Mono", "Liberation Mono", "Noto Sans Mono", "DejaVu Sans Mono"});
  QFont font = family ? QFont(*family) : QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // The hint lets the font engine substitute a fixed-pitch face if the chosen family lacks glyphs.
  font.setStyleHint(QFont::Monospace);
  return Sized(font, points);
}

}  // namespace zavaz3
