// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace zavaz3 {

// The decimal separator of the user's locale settings ('.' under LC_ALL=C).
char LocaleDecimalSeparator();

}  // namespace zavaz3
