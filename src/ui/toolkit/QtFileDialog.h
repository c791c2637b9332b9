// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

#include <string_view>

#include "ui/open/FileSelection.h"

class QFileDialog;
class QWidget;

namespace zavaz3 {

// "KISS Files (*.kss)|*.kss|All Files (*.*)|*.*" as the toolkit's name filters. The toolkit
// takes the patterns from the parentheses of each description, so they are rebuilt from the
// pattern half of each pair; "*.*" means every file there, which is "*" here.
QStringList QtNameFilters(std::string_view filter);

// The answer for the files a dialog returned: one file gives its path; several give the folder,
// then each name, separated by NUL characters; none is a cancel. Names from different folders
// cannot be told in that form and count as a failure.
DialogAnswer AnswerFor(const QStringList& files);

// CommonDialog1: the toolkit's multi-select open dialog. One instance for the program's life,
// so it opens where the user last picked files.
class QtFileDialog : public FileDialog {
 public:
  explicit QtFileDialog(QWidget* parent);
  ~QtFileDialog() override;

  DialogAnswer Ask(std::string_view filter) override;

 private:
  QFileDialog* dialog_;
};

}  // namespace zavaz3
