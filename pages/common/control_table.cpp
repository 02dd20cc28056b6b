/*
 * Turns a control table into widgets in a grid and keeps them by resource id, together with their
 * captions and value forms, so that a binding table can find them later. BuildControls walks the
 * rows once. It tracks the current grid row and column and the group box that consecutive rows
 * share. Lookups return null for an id that is not in the table. Bind passes the control it finds,
 * with its form and caption, on to the page layout's binding.
 */
#include "pages/common/control_table.h"

#include <cstring>

#include "pages/common/page_layout.h"

using pagelayout::MakeCaption;

namespace {

// An unknown kind yields null.
QWidget* MakeControl(QWidget* parent, const CControlDef& def) {
  switch (def.kind) {
    case EControlKind::kEdit: return pagelayout::MakeEdit(parent, def.id, def.accessibleName);
    case EControlKind::kList: return pagelayout::MakeList(parent, def.id, def.entries, false, def.accessibleName);
    case EControlKind::kEditableList:
      return pagelayout::MakeList(parent, def.id, def.entries, true, def.accessibleName);
    case EControlKind::kCheck: return pagelayout::MakeCheck(parent, def.id, def.caption);
  }
  return nullptr;
}

// Columns of a row: caption, control, then caption, control of each control beside it.
constexpr int kColumnsPerControl = 2;

}  // namespace

QWidget* CControlSet::Control(int id) const {
  const auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second.control;
}

QLabel* CControlSet::Caption(int id) const {
  const auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second.caption;
}

const CFieldForm* CControlSet::Form(int id) const {
  const auto it = items_.find(id);
  return it == items_.end() ? nullptr : &it->second.form;
}

CBoundField* CControlSet::Bind(CFieldRouter& router, const QString& page, int key, int instance, int controlId,
                               QObject* owner) const {
  const auto it = items_.find(controlId);
  if (it == items_.end()) return nullptr;
  return pagelayout::Bind(router, page, key, instance, it->second.control, it->second.form, it->second.caption,
                          owner);
}

void CControlSet::BindAll(CFieldRouter& router, const QString& page, std::span<const CBindingDef> bindings,
                          QObject* owner) const {
  // Bind returns null for ids not in this set, so those rows are skipped.
  for (const CBindingDef& b : bindings) Bind(router, page, b.key, b.instance, b.controlId, owner);
}

CControlSet BuildControls(QWidget* parent, QGridLayout* grid, std::span<const CControlDef> rows, int firstRow) {
  CControlSet set;
  // Starts one row early because each new row pre-increments the counter.
  int row = firstRow - 1;
  int column = 0;
  const char* currentGroup = nullptr;
  QGridLayout* target = grid;
  int groupRow = -1;
  for (const CControlDef& def : rows) {
    // Groups are compared by caption text; equal captions separated by an ungrouped row get a new
    // box.
    const bool sameGroup = def.group && currentGroup && std::strcmp(def.group, currentGroup) == 0;
    if (def.group && !sameGroup) {
      auto* box = new QGroupBox(QString::fromUtf8(def.group), parent);
      target = new QGridLayout(box);
      // The box takes the next grid row and spans every column (span -1); groupRow restarts, so
      // the box's own grid starts at row 0.
      grid->addWidget(box, ++row, 0, 1, -1);
      groupRow = -1;
    } else if (!def.group && currentGroup) {
      target = grid;
    }
    currentGroup = def.group;
    int& targetRow = def.group ? groupRow : row;
    if (def.beside) {
      // For example, "Server Address:" sits in columns 0 and 1, and a beside "Port:" puts its
      // caption in column 2 and its control in column 3.
      column += kColumnsPerControl;
    } else {
      ++targetRow;
      column = 0;
    }
    QWidget* control = MakeControl(parent, def);
    QLabel* caption = nullptr;
    // A check box shows its caption as its own text, so it gets no separate label.
    if (def.caption && def.kind != EControlKind::kCheck) {
      caption = MakeCaption(parent, def.caption, control);
      target->addWidget(caption, targetRow, column);
    }
    target->addWidget(control, targetRow, column + 1);
    if (def.hint) {
      auto* hint = new QLabel(QString::fromUtf8(def.hint), parent);
      target->addWidget(hint, targetRow, column + 2);
      // Control at column 0 puts the hint in column 2; a beside control then lands at 4 (caption)
      // and 5 (control).
      column += kColumnsPerControl;  // a control beside this one goes after the hint
    }
    if (def.hidden) {
      control->hide();
      if (caption) caption->hide();
    }
    // A repeated id overwrites the earlier entry, so only the last control with that id can be
    // bound.
    set.items_[def.id] = {control, caption, def.form};
  }
  return set;
}
