// Every control of the RTU program that shows or takes a value can be found
// by a screen reader through its name and by a driver through its object
// name (the resource id where it has one).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTreeView>
#include <string>
#include <vector>

#include "shell/rtu/quarto_app.h"
#include "support/pty_master.h"
#include "ui/prompt_double.h"

namespace {

// A part of another control (a combo box's drop-down list, a date edit's
// text) speaks through it.
bool InsideAComboBox(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p) ||
        QByteArray(p->metaObject()->className()) == "QComboBoxPrivateContainer")
      return true;
  return false;
}

bool ShowsOrTakesAValue(QWidget* w) {
  if (InsideAComboBox(w)) return false;
  if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
      qobject_cast<QProgressBar*>(w) || qobject_cast<QAbstractSpinBox*>(w))
    return true;
  // Views (log, receive area, tree), but not the inner parts of other controls.
  return qobject_cast<QAbstractScrollArea*>(w) && !qobject_cast<QComboBox*>(w->parentWidget()) &&
         w->parentWidget() && !qobject_cast<QAbstractScrollArea*>(w->parentWidget());
}

std::vector<std::string> Unreachable(QWidget& root) {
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

TEST(QuartoAccessibility, EveryValueControlHasANameAndAnId) {
  CPtyMaster pty;
  CQuartoOptions options;
  options.timing = CTimingProfile::Short();
  options.makePrompts = [](CBlockingDispatch& d, CUiQueue& q) { return std::make_unique<CPromptDouble>(d, q); };
  CQuartoApp program(options);
  ASSERT_TRUE(program.Start({pty.Path()}));
  for (QWidget* window : {static_cast<QWidget*>(&program.Window()), static_cast<QWidget*>(&program.LogWindow())}) {
    const std::vector<std::string> problems = Unreachable(*window);
    for (const std::string& p : problems) ADD_FAILURE() << p;
  }
  program.Shutdown();
}

}  // namespace
