// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/QtFileDialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>
#include <vector>

#include "ui/toolkit/TextCodec.h"

namespace zavaz3 {

namespace {

constexpr int kDateColumn = 3;  // name, size, type, date modified

std::vector<std::string_view> SplitAtBars(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t bar = text.find('|'); bar != std::string_view::npos;
       bar = text.find('|', start)) {
    parts.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The toolkit's dialog in its several-files mode insists that every name exists. A typed name
// of a missing file is accepted here instead and handed on; the reader takes it as empty.
class AnyNameFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

 protected:
  void accept() override {
    const QStringList files = selectedFiles();
    const bool names_only =
        !files.isEmpty() && std::none_of(files.begin(), files.end(), [](const QString& file) {
          return QFileInfo(file).isDir();
        });
    if (names_only) {
      QDialog::accept();  // a folder still opens the way the toolkit opens it
    } else {
      QFileDialog::accept();
    }
  }

  // The name box's completer shows its list in a window of its own, which the toolkit leaves
  // on the screen when the dialog closes while the list is open.
  void done(int result) override {
    for (QCompleter* completer : findChildren<QCompleter*>()) {
      if (completer->popup()) completer->popup()->hide();
    }
    QFileDialog::done(result);
  }
};

// At its own size the toolkit's dialog cuts the places beside the list ("Com...") and the dates
// of the files. It opens large enough for both; the user may still resize it.
void RoomForNamesAndDates(QFileDialog& dialog) {
  const QFontMetrics fm = dialog.fontMetrics();
  const int em = fm.horizontalAdvance('M');
  dialog.resize(dialog.sizeHint().expandedTo(QSize(60 * em, 30 * fm.height())));
  if (auto* places = dialog.findChild<QSplitter*>("splitter")) {
    places->setSizes({12 * em, 48 * em});
  }
  if (auto* list = dialog.findChild<QTreeView*>("treeView")) {
    // The widest date the list shows, in the form it shows them.
    const QString date = QLocale::system().toString(
        QDateTime(QDate(2026, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat);
    list->header()->resizeSection(kDateColumn, fm.horizontalAdvance(date + "MM"));
    list->header()->resizeSection(0, 24 * em);
  }
}

}  // namespace

QStringList QtNameFilters(std::string_view filter) {
  const std::vector<std::string_view> parts = SplitAtBars(filter);
  QStringList filters;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    QString description = FrameText(parts[i]).trimmed();
    const qsizetype open = description.lastIndexOf('(');
    if (open > 0 && description.endsWith(')')) description = description.left(open).trimmed();
    QStringList patterns = FrameText(parts[i + 1]).split(';', Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      pattern = pattern.trimmed();
      if (pattern == "*.*") pattern = "*";
    }
    filters << description + " (" + patterns.join(' ') + ")";
  }
  return filters;
}

DialogAnswer AnswerFor(const QStringList& files) {
  if (files.isEmpty()) return {DialogOutcome::Cancel, {}};
  if (files.size() == 1) return {DialogOutcome::Selection, PathBytes(files.front())};
  const QString folder = QFileInfo(files.front()).absolutePath();
  std::string text = PathBytes(folder);
  for (const QString& file : files) {
    const QFileInfo info(file);
    if (info.absolutePath() != folder) return {DialogOutcome::Failure, {}};
    text.push_back('\0');
    text += PathBytes(info.fileName());
  }
  return {DialogOutcome::Selection, std::move(text)};
}

QtFileDialog::QtFileDialog(QWidget* parent) : dialog_(new AnyNameFileDialog(parent)) {
  dialog_->setFileMode(QFileDialog::ExistingFiles);
  dialog_->setAcceptMode(QFileDialog::AcceptOpen);
  // The toolkit's own dialog behaves the same on every desktop and under a test.
  dialog_->setOption(QFileDialog::DontUseNativeDialog);
  RoomForNamesAndDates(*dialog_);
}

QtFileDialog::~QtFileDialog() = default;  // the dialog is a child of its parent window

DialogAnswer QtFileDialog::Ask(std::string_view filter) {
  const QStringList filters = QtNameFilters(filter);
  dialog_->setNameFilters(filters);
  if (!filters.isEmpty()) dialog_->selectNameFilter(filters.front());
  dialog_->selectFile(QString());
  if (dialog_->exec() != QDialog::Accepted) return {DialogOutcome::Cancel, {}};
  return AnswerFor(dialog_->selectedFiles());
}

}  // namespace zavaz3
