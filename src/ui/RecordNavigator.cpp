// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/RecordNavigator.h"

#include <QSignalBlocker>

#include <algorithm>

namespace zavaz3 {

namespace {
constexpr int kMinimum = 1;
constexpr int kStartMaximum = 32767;
}  // namespace

RecordNavigator::RecordNavigator(QScrollBar* bar) : bar_(bar), maximum_(kStartMaximum) {
  const QSignalBlocker quiet(bar_);
  bar_->setRange(kMinimum, kStartMaximum);
  bar_->setValue(kMinimum);
  bar_->setTracking(false);  // the value counts as changed when the thumb is released
}

void RecordNavigator::SetMaximumLater(std::int16_t n) {
  maximum_ = std::max<int>(n, 0);
  pending_ = true;
}

void RecordNavigator::Apply() {
  if (!pending_) return;
  pending_ = false;
  const QSignalBlocker quiet(bar_);
  bar_->setRange(kMinimum, std::max(kMinimum, maximum_));
}

int RecordNavigator::Maximum() {
  Apply();
  return maximum_;
}

int RecordNavigator::Value() {
  Apply();
  return bar_->value();
}

}  // namespace zavaz3
