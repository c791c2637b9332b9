// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowHooks.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>

#include "core/ProgramInfo.h"
#include "ui/ParameterPanel.h"
#include "ui/RecordNavigator.h"
#include "ui/monitor/MonitorView.h"
#include "ui/toolkit/TextCodec.h"

namespace zavaz3 {

namespace {

int ClampToInt(std::int64_t n) {
  return static_cast<int>(std::clamp<std::int64_t>(n, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

// How far maximum and value are shifted right so that the maximum fits the bar's int.
int ProgressShift(std::int64_t maximum) {
  int shift = 0;
  while ((maximum >> shift) > std::numeric_limits<int>::max()) ++shift;
  return shift;
}

// The width a one-line box gives its text: its contents less its text margins and the 2 pixels a
// side that the box keeps itself, less the glyphs' overhang.
int TextRoom(const QLineEdit& line) {
  const QFontMetrics fm = line.fontMetrics();
  return line.contentsRect().marginsRemoved(line.textMargins()).width() - 2 * 2 -
         std::max(0, -fm.minLeftBearing()) - std::max(0, -fm.minRightBearing()) - 1;
}

}  // namespace

qint64 FrugalClock::NowMs() {
  if (++calls_ < stride_) return last_;
  calls_ = 0;
  const qint64 now = timer_.elapsed();
  if (now - last_ < 1) {
    stride_ = std::min(stride_ * 2, kLongestStride);
  } else if (now - last_ > 2) {
    stride_ = std::max(stride_ / 2, 1);
  }
  last_ = now;
  return now;
}

WindowHooks::WindowHooks(const HookWidgets& widgets) : w_(widgets) {
  flush_timer_.setSingleShot(true);
  flush_timer_.setInterval(kGatherMs);
  QObject::connect(&flush_timer_, &QTimer::timeout, [this] { Flush(); });
}

WindowHooks::~WindowHooks() {
  if (busy_) QApplication::restoreOverrideCursor();
}

void WindowHooks::Gathered() {
  if (clock_.NowMs() - flushed_at_ >= kGatherMs) {
    Flush();
  } else if (!flush_due_) {
    flush_timer_.start();
    flush_due_ = true;
  }
}

void WindowHooks::Flush() {
  flush_timer_.stop();
  flush_due_ = false;
  flushed_at_ = clock_.NowMs();
  w_.monitor->Sync();
  if (counter_pending_) {
    w_.counter->setText(FrameText(*counter_pending_));
    counter_pending_.reset();
  }
  w_.navigator->Apply();
  FlushProgress();
}

void WindowHooks::FlushProgress() {
  if (!progress_pending_) return;
  progress_pending_ = false;
  const int shift = progress_max_ ? ProgressShift(*progress_max_) : 0;
  if (progress_max_) w_.progress->setMaximum(static_cast<int>(*progress_max_ >> shift));
  if (progress_value_) w_.progress->setValue(ClampToInt(*progress_value_ >> shift));
}

std::string WindowHooks::MonitorText() {
  Flush();
  return w_.monitor->Lines().Text();
}

std::string WindowHooks::CounterText() {
  Flush();
  return FrameBytes(w_.counter->text());
}

void WindowHooks::MonitorAppend(std::string_view text) {
  w_.monitor->Append(text);
  Gathered();
}

void WindowHooks::MonitorClear() {
  w_.monitor->Clear();
}

// A text wider than the line loses its middle, so that a long path keeps its file name and what
// was said of it; the tool tip holds it whole.
void WindowHooks::StatusSet(std::string_view text) {
  const QString whole = LocalText(text);
  const QLineEdit& line = *w_.status;
  w_.status->setText(line.fontMetrics().elidedText(whole, Qt::ElideMiddle, TextRoom(line)));
  w_.status->setCursorPosition(0);
  w_.status->setToolTip(whole);
}

void WindowHooks::CounterSet(std::string_view text) {
  counter_pending_ = std::string(text);
  Gathered();
}

void WindowHooks::NavigatorSetMax(std::int32_t n) {
  w_.navigator->SetMaximumLater(n);
  Gathered();
}

void WindowHooks::ProgressShow(bool on) {
  FlushProgress();
  w_.progress->setVisible(on);
}

void WindowHooks::ProgressSetMax(std::int64_t n) {
  // A bar whose maximum equals its minimum of 0 turns into a busy indicator; such a maximum is
  // refused, as the control refuses a maximum that is not above its minimum.
  if (n < 1) return;
  progress_max_ = n;
  progress_pending_ = true;
  Gathered();
}

void WindowHooks::ProgressSetValue(std::int64_t n) {
  progress_value_ = n;
  progress_pending_ = true;
  Gathered();
}

void WindowHooks::BusyCursor(bool on) {
  if (on == busy_) return;  // kept balanced: one override at most, removed once
  busy_ = on;
  if (on) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void WindowHooks::ShowMessage(std::string_view text, MessageIcon icon, std::string_view title) {
  Flush();
  QMessageBox box(w_.window);
  box.setWindowTitle(title.empty() ? QString::fromLatin1(kProgramTitle) : LocalText(title));
  box.setText(LocalText(text));
  box.setIcon(icon == MessageIcon::Information ? QMessageBox::Information : QMessageBox::NoIcon);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

void WindowHooks::ValueBoxesClear() {
  w_.panel->ValueBoxesClear();
}
void WindowHooks::PanelReset() {
  w_.panel->PanelReset();
}
void WindowHooks::PanelRefreshAfterLoad() {
  w_.panel->PanelRefreshAfterLoad();
}
void WindowHooks::PanelRefreshLive() {
  w_.panel->PanelRefreshLive();
}

void WindowHooks::BlockMapSet(std::string_view text) {
  w_.block_map->setPlainText(FrameText(text));
}

void WindowHooks::PictureShow(std::string_view path) {
  // Read as bytes: the path reaches the file system exactly as the logic wrote it.
  std::ifstream in{std::string(path), std::ios::binary};
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  QImage picture;
  if (!in.is_open() ||
      !picture.loadFromData(QByteArrayView(bytes.data(), qsizetype(bytes.size())))) {
    return;  // a missing or unreadable picture leaves the view as it was
  }
  w_.picture->setPixmap(QPixmap::fromImage(picture));
  w_.picture->resize(picture.size());
}

}  // namespace zavaz3
