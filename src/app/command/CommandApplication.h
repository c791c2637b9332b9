// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <memory>

#include "app/command/Command.h"

namespace zavaz3 {

// The application object that a subcommand's event loop and the program's folder come from;
// nothing when one exists already (a test's).
std::unique_ptr<QCoreApplication> CommandApplication();

// Whether progress is shown: the messages go to standard error, and that is a terminal.
bool ProgressWatched(const CommandIo& io);

}  // namespace zavaz3
