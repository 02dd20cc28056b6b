#pragma once
// Whether every control of a window that shows or takes a value can be
// found by a screen reader through its name and by a driver through its
// object name.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QWidget>
#include <string>
#include <vector>

// A part of another control (a combo box's drop-down list, a picker's edit) speaks through it.
inline bool InsideAComboBox(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p) ||
        QByteArray(p->metaObject()->className()) == "QComboBoxPrivateContainer")
      return true;
  return false;
}

inline bool ShowsOrTakesAValue(QWidget* w) {
  if (InsideAComboBox(w)) return false;
  if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
      qobject_cast<QProgressBar*>(w) || qobject_cast<QAbstractSpinBox*>(w))
    return true;
  return qobject_cast<QAbstractScrollArea*>(w) && !qobject_cast<QComboBox*>(w->parentWidget()) &&
         w->parentWidget() && !qobject_cast<QAbstractScrollArea*>(w->parentWidget());
}

// One line per control that lacks a name or an object name.
inline std::vector<std::string> Unreachable(QWidget& root) {
  std::vector<std::string> problems;
  QList<QWidget*> widgets = root.findChildren<QWidget*>();
  widgets.prepend(&root);
  for (QWidget* w : widgets) {
    if (!ShowsOrTakesAValue(w)) continue;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    const QString name = a ? a->text(QAccessible::Name) : QString();
    const std::string what = std::string(w->metaObject()->className()) + " '" + w->objectName().toStdString() + "'";
    if (w->objectName().isEmpty()) problems.push_back(what + " has no object name");
    if (name.trimmed().isEmpty()) problems.push_back(what + " has no accessible name");
  }
  return problems;
}
