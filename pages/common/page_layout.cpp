/*
 * Builds page controls whose object name is the decimal resource id, so a control can be found by
 * number. A caption is a plain-text label buddied to its control. Bind wraps a control in a
 * CBoundField parented to the owner, gives it its caption and registers it with the router under
 * the page name.
 */
#include "pages/common/page_layout.h"

namespace pagelayout {

QLineEdit* MakeEdit(QWidget* parent, int id, const char* accessibleName) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::number(id));
  if (accessibleName) edit->setAccessibleName(Text(accessibleName));
  return edit;
}

QComboBox* MakeList(QWidget* parent, int id, std::span<const char* const> entries, bool editable,
                    const char* accessibleName) {
  auto* list = new QComboBox(parent);
  list->setObjectName(QString::number(id));
  list->setEditable(editable);
  // Typed text is never added as an entry, so the list keeps exactly `entries`.
  if (editable) list->setInsertPolicy(QComboBox::NoInsert);
  for (const char* entry : entries) list->addItem(Text(entry));
  // No entry is selected, so a bound list shows nothing until it is given a value.
  list->setCurrentIndex(-1);
  if (editable) list->setEditText(QString());
  if (accessibleName) list->setAccessibleName(Text(accessibleName));
  return list;
}

QCheckBox* MakeCheck(QWidget* parent, int id, const char* caption) {
  auto* check = new QCheckBox(Text(caption), parent);
  check->setObjectName(QString::number(id));
  return check;
}

QLabel* MakeCaption(QWidget* parent, const char* caption, QWidget* control, int id) {
  auto* label = new QLabel(Text(caption), parent);
  label->setTextFormat(Qt::PlainText);
  // An id of 0 leaves the label unnamed.
  if (id) label->setObjectName(QString::number(id));
  if (control) label->setBuddy(control);
  return label;
}

CBoundField* Bind(CFieldRouter& router, const QString& page, int key, int instance, QWidget* control,
                  CFieldForm form, QLabel* caption, QObject* owner) {
  auto* field = new CBoundField(control, form, owner);
  field->SetCaption(caption);
  router.Register(key, instance, field, page);
  return field;
}

}  // namespace pagelayout
