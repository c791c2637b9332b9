// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

namespace zavaz3 {

// The window names three fonts; each is matched to the nearest one this system has.
QFont SansFont(double points, bool bold = false);  // "MS Sans Serif"
QFont CondensedFont(double points);                // "Arial Narrow"
QFont MonoFont(double points);                     // "Consolas"

// The window's font, 8.25 points of the sans face. The window makes it the program's font, so
// that its menus, dialogs, message boxes and tool tips use it too.
QFont WindowFont();

}  // namespace zavaz3
