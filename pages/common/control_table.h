#pragma once
// A page or panel declared as a table of controls: caption, kind, resource
// id, list entries, value form and where it sits (its row, beside the
// previous control, inside a group box). One builder lays out every such
// table the same way; the bindings to catalogue keys are a second table
// that names controls by resource id.

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>
#include <map>
#include <span>
#include <vector>

#include "pages/common/field_router.h"
#include "pages/common/page_field.h"

enum class EControlKind {
  kEdit,
  kList,          // selection only
  kEditableList,  // the text may be typed
  kCheck,         // the caption is the check box's own text
};

struct CControlDef {
  const char* caption;  // nullptr: no caption (then give an accessible name)
  EControlKind kind;
  int id;
  std::span<const char* const> entries = {};
  CFieldForm form = {};
  const char* accessibleName = nullptr;
  // Sits on the previous control's row, after it (an address and its port).
  bool beside = false;
  // Rows of one group caption that follow each other share a group box.
  const char* group = nullptr;
  bool hidden = false;  // hidden with its caption, still bound
  const char* hint = nullptr;  // a note after the control ("Vol(0-5V)")
};

// One (key, instance) shown by the control with resource id `controlId`.
struct CBindingDef {
  int key;
  int instance;
  int controlId;
};

// The controls of one built table, by resource id.
class CControlSet {
 public:
  QWidget* Control(int id) const;
  QLabel* Caption(int id) const;
  const CFieldForm* Form(int id) const;

  // Binds every row of `bindings` whose control is in this set; the fields belong to `owner`.
  void BindAll(CFieldRouter& router, const QString& page, std::span<const CBindingDef> bindings, QObject* owner) const;
  CBoundField* Bind(CFieldRouter& router, const QString& page, int key, int instance, int controlId,
                    QObject* owner) const;

 private:
  friend CControlSet BuildControls(QWidget*, QGridLayout*, std::span<const CControlDef>, int);
  struct CItem {
    QWidget* control;
    QLabel* caption;
    CFieldForm form;
  };
  std::map<int, CItem> items_;
};

// Lays the rows out in `grid` (of `parent`), starting at grid row `firstRow`.
// Ungrouped rows go into the grid itself; a group's rows into a grid of
// their own inside a group box that spans the grid's width.
CControlSet BuildControls(QWidget* parent, QGridLayout* grid, std::span<const CControlDef> rows, int firstRow = 0);
