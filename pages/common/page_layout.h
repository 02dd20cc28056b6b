#pragma once
// Small helpers that build a page's controls the one way every page wants
// them: a bound control's object name is its resource id, a caption is the
// buddy of its control (so a screen reader names the control by it), a
// control without a caption gets an accessible name that says what it holds.

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <initializer_list>
#include <span>

#include "pages/common/field_router.h"
#include "pages/common/page_field.h"

namespace pagelayout {

// UTF-8 literal to QString.
inline QString Text(const char* text) { return QString::fromUtf8(text); }

QLineEdit* MakeEdit(QWidget* parent, int id, const char* accessibleName = nullptr);
// A list with `entries` in order; none selected.
QComboBox* MakeList(QWidget* parent, int id, std::span<const char* const> entries, bool editable,
                    const char* accessibleName = nullptr);
QCheckBox* MakeCheck(QWidget* parent, int id, const char* caption);
// The caption of `control`; `id` names the label when it has a resource id.
QLabel* MakeCaption(QWidget* parent, const char* caption, QWidget* control, int id = 0);

// Binds `control` to (key, instance) through a CBoundField owned by `owner`
// and registered with `router` under `page`; the caption is marked with it.
CBoundField* Bind(CFieldRouter& router, const QString& page, int key, int instance, QWidget* control,
                  CFieldForm form, QLabel* caption, QObject* owner);

}  // namespace pagelayout
