// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WidgetMap.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ui/toolkit/TextCodec.h"

namespace zavaz3 {

namespace {

constexpr int kIntervalMs = 200;

QString Escaped(QString text) {
  text.replace('\\', "\\\\");
  text.replace('\t', "\\t");
  text.replace('\n', "\\n");
  text.replace('\r', "\\r");
  return text;
}

// A rectangle of the widget, in its own coordinates, as the X server counts pixels. Qt keeps
// each screen's origin in device pixels and scales from there.
QRect ScreenRect(const QWidget* w, QRect local) {
  const QPointF origin = w->screen() ? QPointF(w->screen()->geometry().topLeft()) : QPointF();
  const qreal ratio = w->devicePixelRatioF();
  const auto device = [&](QPoint p) {
    const QPointF d = origin + (QPointF(w->mapToGlobal(p)) - origin) * ratio;
    return QPoint(qRound(d.x()), qRound(d.y()));
  };
  const QPoint top_left = device(local.topLeft());
  const QPoint bottom_right = device(local.topLeft() + QPoint(local.width(), local.height()));
  return {top_left, QSize(bottom_right.x() - top_left.x(), bottom_right.y() - top_left.y())};
}

QString Place(QRect r) {
  return QString("%1\t%2\t%3\t%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString Key(const char* key, const QString& value) {
  return QString("\t%1=%2").arg(QLatin1String(key), Escaped(value));
}

QString ClassName(const QObject* o) {
  return QString::fromLatin1(o->metaObject()->className());
}

// The object name, or a path from the nearest named ancestor: the class and the place among
// the unnamed siblings of that class, counted whether shown or not, so it stays put.
QString Id(const QWidget* w) {
  if (!w->objectName().isEmpty()) return w->objectName();
  const QWidget* parent = w->isWindow() ? nullptr : w->parentWidget();
  if (!parent) return ClassName(w);
  int n = 0;
  for (const QObject* sibling : parent->children()) {
    if (sibling->objectName().isEmpty() && sibling->metaObject() == w->metaObject()) ++n;
    if (sibling == w) break;
  }
  return QString("%1/%2#%3").arg(Id(parent), ClassName(w)).arg(n);
}

QRect ThumbRect(const QScrollBar* bar) {
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.subControls = QStyle::SC_None;
  option.activeSubControls = QStyle::SC_None;
  option.orientation = bar->orientation();
  if (bar->orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.singleStep = bar->singleStep();
  option.pageStep = bar->pageStep();
  option.upsideDown = bar->invertedAppearance();
  return ScreenRect(bar, bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                      QStyle::SC_ScrollBarSlider, bar));
}

QString WindowKeys(const QWidget* w) {
  QString keys;
  if (!w->windowTitle().isEmpty()) keys += Key("title", w->windowTitle());
  if (w->isActiveWindow()) keys += Key("active", "1");
  // Shown by the toolkit is not yet on the screen: a click before that goes elsewhere.
  if (w->windowHandle() && w->windowHandle()->isExposed()) keys += Key("exposed", "1");
  return keys;
}

QString ScrollBarKeys(const QScrollBar* bar) {
  const QRect t = ThumbRect(bar);
  return Key("value", QString::number(bar->value())) +
         Key("minimum", QString::number(bar->minimum())) +
         Key("maximum", QString::number(bar->maximum())) +
         Key("thumb", QString("%1,%2,%3,%4").arg(t.x()).arg(t.y()).arg(t.width()).arg(t.height()));
}

// What the widget shows, as far as a script checks it.
QString ShownKeys(const QWidget* w) {
  if (const auto* line = qobject_cast<const QLineEdit*>(w)) {
    // A line that shows a shortened text holds it whole in its tool tip.
    return Key("text", line->text()) +
           (line->toolTip().isEmpty() ? QString() : Key("tip", line->toolTip()));
  }
  if (const auto* label = qobject_cast<const QLabel*>(w)) {
    return label->text().isEmpty() ? QString() : Key("text", label->text());
  }
  if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
    const QString checked = button->isChecked() ? "1" : "0";
    return Key("text", button->text()) + (button->isCheckable() ? Key("checked", checked) : "");
  }
  if (const auto* group = qobject_cast<const QGroupBox*>(w)) return Key("title", group->title());
  if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
    return Key("text", combo->currentText());
  }
  if (const auto* tabs = qobject_cast<const QTabWidget*>(w)) {
    return Key("current", tabs->tabText(tabs->currentIndex()));
  }
  if (const auto* bar = qobject_cast<const QScrollBar*>(w)) return ScrollBarKeys(bar);
  // A widget that draws a chart names what it shows in a property of that name.
  if (const QVariant legend = w->property("legend"); legend.isValid()) {
    return Key("legend", legend.toString());
  }
  return {};
}

QString Keys(const QWidget* w) {
  QString keys = w->isWindow() ? WindowKeys(w) : QString();
  if (w == QApplication::focusWidget()) keys += Key("focus", "1");
  if (!w->isEnabled()) keys += Key("disabled", "1");
  return keys + ShownKeys(w);
}

// A menu bar item without a name of its own takes its drop-down menu's.
QString ActionName(const QAction* a) {
  if (!a->objectName().isEmpty()) return a->objectName();
  if (const QMenu* menu = a->menu()) return menu->objectName();
  return {};
}

template <class Bar>
void AddActions(QStringList& lines, const Bar* bar) {
  for (QAction* a : bar->actions()) {
    const QString name = ActionName(a);
    if (name.isEmpty() || a->isSeparator() || !a->isVisible()) continue;
    QString line = name + "\tQAction\t" + Place(ScreenRect(bar, bar->actionGeometry(a)));
    line += Key("text", a->text());
    if (a->isCheckable()) line += Key("checked", a->isChecked() ? "1" : "0");
    if (!a->isEnabled()) line += Key("disabled", "1");
    if (bar->activeAction() == a) line += Key("active", "1");
    lines << line;
  }
}

void AddWidget(QStringList& lines, const QWidget* w) {
  lines << Id(w) + '\t' + ClassName(w) + '\t' + Place(ScreenRect(w, w->rect())) + Keys(w);
  if (const auto* menu = qobject_cast<const QMenu*>(w)) AddActions(lines, menu);
  if (const auto* bar = qobject_cast<const QMenuBar*>(w)) AddActions(lines, bar);
  for (const QObject* child : w->children()) {
    const auto* c = qobject_cast<const QWidget*>(child);
    if (c && !c->isWindow() && c->isVisible()) AddWidget(lines, c);
  }
}

}  // namespace

QString WidgetMapText() {
  // The toolkit keeps its windows unordered; sorted by name, the map changes only when they do.
  std::vector<std::pair<QString, const QWidget*>> windows;
  for (const QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible()) windows.emplace_back(Id(w), w);
  }
  std::sort(windows.begin(), windows.end());
  QStringList lines;
  for (const auto& [id, w] : windows) AddWidget(lines, w);
  QString text = lines.join('\n');
  if (!text.isEmpty()) text += '\n';
  return text;
}

std::unique_ptr<WidgetMap> WidgetMap::FromEnvironment() {
  const QString path = qEnvironmentVariable("ZAVAZ3_WIDGET_MAP");
  if (path.isEmpty()) return nullptr;
  return std::make_unique<WidgetMap>(path);
}

WidgetMap::WidgetMap(QString path, QObject* parent) : QObject(parent), path_(std::move(path)) {
  timer_.callOnTimeout(this, [this] { Refresh(); });
  timer_.start(kIntervalMs);
}

bool WidgetMap::Refresh() {
  const QString text = WidgetMapText();
  if (written_ == text) return true;
  QSaveFile file(path_);  // a temporary file beside it, renamed over it by commit()
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(text.toUtf8());
  if (!file.commit()) return false;
  written_ = text;
  return true;
}

}  // namespace zavaz3
