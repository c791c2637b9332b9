// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

namespace zavaz3 {

// The window names three fonts; each is matched to the nearest one this system has.
QFont SansFont(double points, bool bold = false);  // "MS Sans Serif"
QFont CondensedFont(double points);                // "Arial Narrow"
QFont MonoFont(double points);                     // "Consolas"

}  // namespace zavaz3
