// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ParameterPanel.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>

#include <algorithm>

#include "ui/KeyState.h"
#include "ui/RecordNavigator.h"
#include "ui/chart/HistoryChart.h"
#include "ui/toolkit/FontMatch.h"
#include "ui/toolkit/TextCodec.h"
#include "ui/toolkit/TextFit.h"
#include "ui/toolkit/Twips.h"

namespace zavaz3 {

namespace {

const QColor kPanelBackground(240, 240, 240);
const QColor kHighlight(255, 255, 192);
const QColor kPlainBox(255, 255, 255);
const QColor kSourceColour(192, 0, 192);

// Boxes that show status words use a narrow font.
bool ShowsWordsOnly(int k) {
  const StatusWords words = kParameters[k].words;
  return words == StatusWords::ObcMode || words == StatusWords::Burnwire;
}

// Parameter k = 3 r + c sits in row r and column c: selector, value box and unit label.
constexpr std::array<int, 3> kSelectorLeft{120, 3600, 7080};
constexpr std::array<int, 3> kBoxLeft{2040, 5520, 9000};
constexpr std::array<int, 3> kUnitLeft{2880, 6360, 9840};
constexpr int kBoxWidth = 735;
constexpr int kUnitWidth = 495;

// A value box is as wide as its design or as its widest text needs, whichever is more. It grows
// to the right, as far as its unit label reaches: for a parameter without unit over all of the
// label, which it never writes; else up to the room the unit's text needs, the label moved right
// to keep its gap to the box. Widths and places in pixels.
struct BoxAndUnit {
  int box_width;
  int unit_left;
  int unit_width;
};

BoxAndUnit FitBoxAndUnit(const QLineEdit& box, const QLabel& unit, int k, char decimal_separator) {
  const int c = k % 3;
  const int box_left = Px(kBoxLeft[c]);
  const int end = Px(kUnitLeft[c] + kUnitWidth);
  const int gap = Px(kUnitLeft[c]) - Px(kBoxLeft[c] + kBoxWidth);
  const int text = WidestTextWidth(box.fontMetrics(), ValueBoxWidestTexts(k, decimal_separator));
  const int wanted = std::max(Px(kBoxWidth), LineEditWidthFor(box, text));
  if (kParameters[k].unit.empty()) {
    return {std::min(wanted, end - box_left), Px(kUnitLeft[c]), Px(kUnitWidth)};
  }
  const int unit_text = unit.fontMetrics().horizontalAdvance(FrameText(kParameters[k].unit));
  const int unit_need = LabelWidthFor(unit, unit_text);
  const int box_width = std::min(wanted, end - unit_need - gap - box_left);
  const int unit_left = std::max(Px(kUnitLeft[c]), box_left + box_width + gap);
  return {box_width, unit_left, end - unit_left};
}

void SetBackground(QWidget* w, QPalette::ColorRole role, QColor colour) {
  if (w->palette().color(role) == colour) return;
  QPalette p = w->palette();
  p.setColor(role, colour);
  w->setPalette(p);
}

}  // namespace

std::string RecordCounterText(std::int64_t shown, std::int64_t count) {
  std::string text = "#";
  text.append(std::to_string(shown)).append(" / ");
  return text.append(std::to_string(count));
}

ParameterPanel::ParameterPanel(SessionState& state, DisplayHooks& hooks, RecordNavigator& navigator,
                               KeyState& keys, char decimal_separator, QWidget* parent)
    : TwipsPage(parent),
      state_(state),
      hooks_(hooks),
      navigator_(navigator),
      keys_(keys),
      decimal_separator_(decimal_separator) {
  BuildGrid();

  source_label_ = new QLabel;
  source_label_->setObjectName("Label7");
  source_label_->setFont(SansFont(8.25, true));
  SetBackground(source_label_, QPalette::WindowText, kSourceColour);
  Place(source_label_, 240, 1920, 3975, 255);

  timestamp_label_ = new QLabel;
  timestamp_label_->setObjectName("Label4");
  timestamp_label_->setFont(SansFont(8.25, true));
  timestamp_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Place(timestamp_label_, 6600, 1920, 4215, 255);

  BuildChartFrame();
}

void ParameterPanel::BuildGrid() {
  for (int k = 0; k < kParameterCount; ++k) {
    const int c = k % 3;
    const int top = 480 + 240 * (k / 3);
    const QString index = QString::number(k);

    auto* selector = new QRadioButton;
    selector->setObjectName("Option1_" + index);
    // Checked and unchecked by the panel alone: a click on the checked one keeps it checked,
    // and SelectorClicked may leave none checked.
    selector->setAutoExclusive(false);
    SetBackground(selector, QPalette::Window, kPanelBackground);
    selector->installEventFilter(this);
    connect(selector, &QRadioButton::clicked, this, [this, k] { SelectorActivated(k); });
    Place(selector, kSelectorLeft[c], top, 1815, 255);
    selectors_[k] = selector;

    auto* box = new QLineEdit;
    box->setObjectName("Text1_" + index);
    if (ShowsWordsOnly(k)) box->setFont(CondensedFont(8.25));
    // The user may write into a box; the TLM report then holds what was typed. Only a click
    // reaches a box: Tab passes over them, as over boxes that only show.
    box->setFocusPolicy(Qt::ClickFocus);
    connect(box, &QLineEdit::textEdited, this,
            [this, k](const QString& text) { overrides_[k] = FrameBytes(text); });
    Place(box, kBoxLeft[c], top, kBoxWidth, 285);
    value_boxes_[k] = box;

    auto* unit = new QLabel;
    unit->setObjectName("Label1_" + index);
    const BoxAndUnit fit = FitBoxAndUnit(*box, *unit, k, decimal_separator_);
    box->resize(fit.box_width, box->height());
    Place(unit, fit.unit_left * kTwipsPerPixel, top, fit.unit_width * kTwipsPerPixel, 255);
    unit_labels_[k] = unit;
  }
}

void ParameterPanel::BuildChartFrame() {
  chart_frame_ = new QGroupBox;
  chart_frame_->setObjectName("Frame1");
  chart_frame_->setFont(SansFont(9.75, true));
  SetBackground(chart_frame_, QPalette::Window, kPanelBackground);
  chart_frame_->setAutoFillBackground(true);
  Place(chart_frame_, 120, 2280, 10815, 5055);

  chart_ = new HistoryChart(decimal_separator_, chart_frame_);
  chart_->setObjectName("MSChart1");
  chart_->setFont(WindowFont());
  chart_->setGeometry(PxRect(120, 240, 10575, 4575));

  // Made after the chart, as "B" below it; in the margin right of the plot. Checked, the chart
  // places records at their times, passes apart.
  time_toggle_ = new QCheckBox("T", chart_frame_);
  time_toggle_->setObjectName("Check2");
  time_toggle_->setFont(WindowFont());
  time_toggle_->setStyleSheet("QCheckBox { spacing: 1px; }");
  time_toggle_->setGeometry(PxRect(10080, 4305, 375, 255));
  connect(time_toggle_, &QCheckBox::clicked, this, [this](bool on) { chart_->SetTimeAxis(on); });

  // Made after the chart, so it stands over the chart's lower right corner.
  bar_toggle_ = new QCheckBox("B", chart_frame_);
  bar_toggle_->setObjectName("Check1");
  bar_toggle_->setFont(WindowFont());
  bar_toggle_->setChecked(true);
  bar_toggle_->setStyleSheet("QCheckBox { spacing: 1px; }");  // "B" fits beside the box
  bar_toggle_->setGeometry(PxRect(10080, 4560, 375, 255));
  connect(bar_toggle_, &QCheckBox::clicked, this, [this] { BarToggleClicked(); });
}

bool ParameterPanel::eventFilter(QObject* watched, QEvent* event) {
  const auto* found = std::find(selectors_.begin(), selectors_.end(), watched);
  if (found == selectors_.end()) return TwipsPage::eventFilter(watched, event);
  const int k = static_cast<int>(found - selectors_.begin());
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(event)->button() != Qt::RightButton) break;
      SelectorActivated(k);
      return true;
    case QEvent::KeyPress:
      if (SelectorKeyPressed(k, *static_cast<QKeyEvent*>(event))) return true;
      break;
    case QEvent::KeyRelease:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) return true;  // taken on press
      break;
    default:
      break;
  }
  return TwipsPage::eventFilter(watched, event);
}

// The arrows move along the grid of selectors (three a row); Space charts the focused one and
// Shift+Space its group. True when the key was taken.
bool ParameterPanel::SelectorKeyPressed(int k, const QKeyEvent& key) {
  int next = k;
  switch (key.key()) {
    case Qt::Key_Left:
      next = k - 1;
      break;
    case Qt::Key_Right:
      next = k + 1;
      break;
    case Qt::Key_Up:
      next = k - 3;
      break;
    case Qt::Key_Down:
      next = k + 3;
      break;
    case Qt::Key_Space:
      if (key.isAutoRepeat()) return true;
      group_key_ = key.modifiers().testFlag(Qt::ShiftModifier);
      SelectorActivated(k);
      group_key_ = false;
      return true;
    default:
      return false;
  }
  if (next >= 0 && next < kParameterCount) selectors_[next]->setFocus(Qt::TabFocusReason);
  return true;
}

// A click by the user: the toolkit has checked the selector; the panel does the rest.
void ParameterPanel::SelectorActivated(int k) {
  selectors_[k]->setChecked(true);
  SelectorClicked(k);
}

void ParameterPanel::PanelReset() {
  for (int k = 0; k < kParameterCount; ++k) {
    selectors_[k]->setText(FrameText(kParameters[k].name));
    // A parameter without unit never writes its label, which keeps whatever it holds.
    if (!kParameters[k].unit.empty()) unit_labels_[k]->setText(FrameText(kParameters[k].unit));
  }
  hooks_.ProgressShow(false);
}

void ParameterPanel::ValueBoxesClear() {
  for (QLineEdit* box : value_boxes_) box->clear();
  overrides_.fill(std::string());
}

// Only records that exist are shown: before a load, or past its end, the boxes keep their texts
// rather than show an empty slot's zeros as a record.
void ParameterPanel::RecordShow(int n) {
  if (n < 1 || n > state_.records.Count()) return;
  const TelemetryRecord& record = state_.records.Slot(n);
  for (int k = 0; k < kParameterCount; ++k) {
    value_boxes_[k]->setText(
        FrameText(zavaz3::ValueBoxText(k, record.values[k], decimal_separator_)));
    value_boxes_[k]->setCursorPosition(0);
  }
  source_label_->setText(FrameText(RecordSourceLabel(record)));
  timestamp_label_->setText("RX Timestamp: " + FrameText(record.timestamp));
  shown_ = record;
  overrides_ = {};
  if (record_shown_) record_shown_(record, n);
}

// Empty without records, as before the first load: "#1 / 0" would name a record that does not
// exist, and "#0 / 0" one the navigator cannot show.
std::string ParameterPanel::CounterText() {
  if (navigator_.Maximum() == 0) return {};
  return RecordCounterText(navigator_.Value(), navigator_.Maximum());
}

// After a chart too the boxes show the record that the navigator and the counter name, and so
// does the TLM report.
void ParameterPanel::NavigatorRecordShow() {
  if (navigator_.Maximum() > 0) RecordShow(navigator_.Value());
}

void ParameterPanel::NavigatorChanged() {
  hooks_.CounterSet(CounterText());
  NavigatorRecordShow();
}

void ParameterPanel::SelectorClicked(int k) {
  state_.selected_parameter = k;
  if (k != 0) first_chosen_unshown_ = false;

  QString caption = FrameText(kParameters[k].name);
  // The unit its label shows: a parameter without unit never writes its label.
  if (!kParameters[k].unit.empty()) caption += " (" + FrameText(kParameters[k].unit) + ")";
  chart_frame_->setTitle(caption);

  for (int i = 0; i < kParameterCount; ++i) {
    SetBackground(value_boxes_[i], QPalette::Base, i == k ? kHighlight : kPlainBox);
    if (i != k) selectors_[i]->setChecked(false);
  }

  if (k >= 1) hooks_.NavigatorSetMax(state_.records.Count());
  hooks_.CounterSet(CounterText());
  NavigatorChanged();

  if (DrawChart(k)) NavigatorRecordShow();
}

// The group chart when Shift or the right button was pressed since last asked (a parameter
// without group then keeps the chart as it is), else the parameter alone. True when a chart ran
// to its end.
bool ParameterPanel::DrawChart(int k) {
  const bool shift = keys_.FreshlyDown(AsyncKey::Shift);
  const bool right = keys_.FreshlyDown(AsyncKey::RightButton);  // both are asked every time
  if (!shift && !right && !group_key_) {
    return chart_->ChartSingleSeries(state_.records, k, bar_toggle_->isChecked());
  }
  const ParameterGroup* group = GroupOf(k);
  if (!group) return false;
  const auto& m = group->members;
  return group->size == 2 ? chart_->ChartTwoSeries(state_.records, m[0], m[1])
                          : chart_->ChartThreeSeries(state_.records, m[0], m[1], m[2]);
}

void ParameterPanel::PanelRefreshAfterLoad() {
  if (!selectors_[0]->isChecked() && !first_chosen_unshown_) SelectorActivated(0);
  SelectorClicked(1);
  NavigatorChanged();
  if (state_.records.Count() > 0) return;
  // Nothing to chart: no title and no series of an earlier load stay, as before the first.
  chart_frame_->setTitle({});
  chart_->ChartClear();
}

void ParameterPanel::PanelRefreshLive() {
  SelectorClicked(state_.selected_parameter);
}

void ParameterPanel::BarToggleClicked() {
  if (chart_->ChartSingleSeries(state_.records, state_.selected_parameter,
                                bar_toggle_->isChecked())) {
    NavigatorRecordShow();
  }
}

}  // namespace zavaz3
