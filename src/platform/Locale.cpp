// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Locale.h"

#include <QLocale>

namespace zavaz3 {

char LocaleDecimalSeparator() {
  const QString separator = QLocale::system().decimalPoint();
  // A separator of several units or outside ASCII cannot fit in one char, so '.' is returned
  // instead.
  return separator.size() == 1 && separator.at(0).unicode() < 0x80 ? separator.at(0).toLatin1()
                                                                   : '.';
}

}  // namespace zavaz3
