// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>

#include "limits/AlarmHistory.h"

class QTableView;

namespace zavaz3 {

// The alarm events of the history as a table, newest on top: time, record, parameter, value,
// level, limit. It reads the history, which tells it what changed.
class AlarmTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  AlarmTableModel(const AlarmHistory& history, char decimal_separator, QObject* parent = nullptr);

  // After the history caught up: new events come in at the top, a new run replaces them all.
  void Follow(const AlarmHistory::CatchUpResult& result);
  // The event of a row, its time and value read from the records.
  AlarmEvent EventAt(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  const AlarmHistory& history_;
  char decimal_separator_;
  int rows_ = 0;  // the events shown, which may lag the history until Follow
};

// The tab "Alarms": the table of alarm events. A double click or Enter on a row shows its record;
// the tab's title counts the events that came while it was not in view.
class AlarmsPage : public QWidget {
  Q_OBJECT

 public:
  AlarmsPage(const AlarmHistory& history, char decimal_separator,
             std::function<void(int record)> show_record, QWidget* parent = nullptr);

  void Follow(const AlarmHistory::CatchUpResult& result, bool in_view);
  // The tab came into view: everything in it is seen.
  void Seen();
  int Unseen() const { return unseen_; }
  // "Alarms", or "Alarms (3)" with events not yet seen.
  QString Title() const;

  QTableView* View() const { return view_; }
  AlarmTableModel& Model() { return model_; }

 signals:
  void TitleChanged(const QString& title);

 private:
  AlarmTableModel model_;
  QTableView* view_;
  int unseen_ = 0;
};

}  // namespace zavaz3
