// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/alarms/AlarmList.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

#include <array>

#include "ui/alarms/AlarmMarks.h"
#include "ui/toolkit/TextCodec.h"

namespace zavaz3 {

namespace {

constexpr std::array<const char*, 6> kColumns{"Time",  "Record", "Parameter",
                                              "Value", "Level",  "Limit"};

}  // namespace

AlarmTableModel::AlarmTableModel(const AlarmHistory& history, char decimal_separator,
                                 QObject* parent)
    : QAbstractTableModel(parent), history_(history), decimal_separator_(decimal_separator) {}

// Rows are only reset or inserted at the top, never moved. A restart, or fewer events than are
// shown, resets the whole model. Otherwise the new events go in as rows 0 to events-rows_-1: with
// 10 rows shown and 13 events, rows 0 to 2 are inserted and the old rows shift down.
void AlarmTableModel::Follow(const AlarmHistory::CatchUpResult& result) {
  const int events = static_cast<int>(history_.EventCount());
  if (result.restarted || events < rows_) {
    beginResetModel();
    rows_ = events;
    endResetModel();
    return;
  }
  if (events == rows_) return;
  beginInsertRows({}, 0, events - rows_ - 1);
  rows_ = events;
  endInsertRows();
}

// Row 0 is the newest event. The index counts from rows_ rather than the history's own count, so
// rows keep pointing at the events the view was told of even when the history has grown: with
// rows_ = 13, row 0 reads event 12.
AlarmEvent AlarmTableModel::EventAt(int row) const {
  return history_.Event(static_cast<std::size_t>(rows_ - 1 - row));
}

int AlarmTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int AlarmTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(kColumns.size());
}

QVariant AlarmTableModel::data(const QModelIndex& index, int role) const {
  // A row the view was not yet told of, or a stale index, yields nothing rather than reading the
  // history.
  if (!index.isValid() || index.row() >= rows_) return {};
  const AlarmEvent event = EventAt(index.row());
  const int k = event.parameter;
  // Only the Level column carries a colour, and only for a level other than Ok.
  if (role == Qt::DecorationRole && index.column() == 4 && event.level != AlarmLevel::Ok) {
    return AlarmColour(event.level);
  }
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case 0:
      return FrameText(event.time);
    case 1:
      return QVariant::fromValue(static_cast<qlonglong>(event.record));
    case 2:
      return FrameText(kParameters[k].name);
    case 3:
      return FrameText(ValueBoxText(k, event.value, decimal_separator_));
    case 4:
      return QString::fromLatin1(AlarmLevelWord(event.level));
    case 5:
      return FrameText(
          LimitText(history_.Limits().parameters[k], k, event.level, decimal_separator_));
    default:
      return {};
  }
}

QVariant AlarmTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  if (section < 0 || section >= static_cast<int>(kColumns.size())) return {};
  return QString::fromLatin1(kColumns[static_cast<std::size_t>(section)]);
}

AlarmsPage::AlarmsPage(const AlarmHistory& history, char decimal_separator,
                       std::function<void(int record)> show_record, QWidget* parent)
    : QWidget(parent), model_(history, decimal_separator), view_(new QTableView) {
  setAutoFillBackground(true);
  view_->setObjectName("AlarmList");
  view_->setModel(&model_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setWordWrap(false);
  view_->verticalHeader()->hide();
  // Rows of one height: a hundred thousand of them scroll without measuring each.
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
  view_->horizontalHeader()->setStretchLastSection(true);
  // Only the first five columns get a width; the last one stretches to fill whatever remains.
  const std::array<int, 6> widths{150, 60, 120, 80, 80};
  for (int c = 0; c < 5; ++c) view_->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
  // The row is mapped back through EventAt, so the record shown is the one of the event on that
  // row, newest on top.
  connect(view_, &QTableView::activated, this, [this, show_record](const QModelIndex& index) {
    if (index.isValid()) show_record(static_cast<int>(model_.EventAt(index.row()).record));
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(view_);
}

void AlarmsPage::Follow(const AlarmHistory::CatchUpResult& result, bool in_view) {
  // The title is captured before anything changes, so TitleChanged fires only when the text
  // actually differs. Say 3 events come while the tab is hidden: unseen_ goes from 0 to 3, and the
  // title goes from "Alarms" to "Alarms (3)".
  const QString before = Title();
  if (result.restarted) unseen_ = 0;
  model_.Follow(result);
  if (!in_view) unseen_ += static_cast<int>(result.new_events);
  if (Title() != before) emit TitleChanged(Title());
}

void AlarmsPage::Seen() {
  // Returning early here avoids sending a TitleChanged signal when the title stays the same.
  if (unseen_ == 0) return;
  unseen_ = 0;
  emit TitleChanged(Title());
}

QString AlarmsPage::Title() const {
  return unseen_ == 0 ? QString("Alarms") : QString("Alarms (%1)").arg(unseen_);
}

}  // namespace zavaz3
