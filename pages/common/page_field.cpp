/*
 * Binds one control to a device value through its value form. Give shows a value, records it as
 * the given value and takes the display as the baseline. Read returns the given value while the
 * display still equals the baseline, and otherwise converts the display back. Accept treats a
 * value as saved when it matches what Read returns. Every control signal compares the display with
 * the baseline and marks the field edited (bold, with an unsaved description) while they differ.
 * Changes made by Give itself are skipped through giving_.
 */
#include "pages/common/page_field.h"

#include <QFont>

using valueform::EValueForm;

namespace {

const char kUnsavedDescription[] = "unsaved change";

std::string ToStd(const QString& text) { return text.toUtf8().toStdString(); }
QString ToQt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

void SetBold(QWidget* widget, bool bold) {
  if (!widget) return;
  QFont font = widget->font();
  if (font.bold() == bold) return;
  font.setBold(bold);
  widget->setFont(font);
}

}  // namespace

void MarkUnsaved(QWidget* control, QLabel* caption, bool unsaved) {
  SetBold(caption, unsaved);
  SetBold(control, unsaved);
  if (control) control->setAccessibleDescription(unsaved ? kUnsavedDescription : QString());
}

CBoundField::CBoundField(QWidget* control, CFieldForm form, QObject* parent)
    : QObject(parent), control_(control), form_(form) {
  edit_ = qobject_cast<QLineEdit*>(control);
  list_ = qobject_cast<QComboBox*>(control);
  check_ = qobject_cast<QCheckBox*>(control);
  // The baseline is taken before any Give, so the control's starting display counts as unedited.
  baseline_ = Capture();
  if (edit_) connect(edit_, &QLineEdit::textChanged, this, [this] { OnControlChanged(); });
  if (list_) {
    connect(list_, &QComboBox::currentIndexChanged, this, [this] { OnControlChanged(); });
    connect(list_, &QComboBox::editTextChanged, this, [this] { OnControlChanged(); });
  }
  if (check_) connect(check_, &QCheckBox::toggled, this, [this] { OnControlChanged(); });
}

CBoundField::CDisplay CBoundField::Capture() const {
  CDisplay display;
  if (edit_) display.text = edit_->text();
  if (list_) {
    display.text = list_->currentText();
    // An editable list's value is its text; typing an entry's text does not
    // move the selection at once, so the selection would mislead.
    display.index = list_->isEditable() ? 0 : list_->currentIndex();
  }
  if (check_) display.checked = check_->isChecked();
  return display;
}

void CBoundField::Give(const std::string& value) {
  if (!control_) return;
  // The flag makes the signals that ShowByForm fires skip the edited check.
  giving_ = true;
  ShowByForm(value);
  giving_ = false;
  given_ = value;
  baseline_ = Capture();
  // Giving always clears the edited mark, replacing any edit the user made.
  SetEdited(false);
}

std::string CBoundField::Read() {
  // With no control, the given value is returned, or an empty string if there is none.
  if (!control_) return given_.value_or(std::string());
  const CDisplay now = Capture();
  if (now == baseline_) {
    // The given string comes back exactly as given, not rebuilt from the display.
    if (given_) return *given_;
    // Never given and untouched: a list without a selection has no value.
    if (list_ && form_.form == EValueForm::kIndex && list_->currentIndex() < 0) return std::string();
  }
  return ReadByForm();
}

void CBoundField::Accept(const std::string& value) {
  // A value that differs from what the field reads leaves the field edited and its baseline
  // unchanged.
  if (!control_ || Read() != value) return;
  given_ = value;
  baseline_ = Capture();
  SetEdited(false);
}

void CBoundField::ShowByForm(const std::string& value) {
  switch (form_.form) {
    case EValueForm::kIndex: {
      const int count = list_ ? list_->count() : 0;
      // Without a list the count is 0.
      const int index = valueform::ShowIndex(value, count).field;
      if (list_) list_->setCurrentIndex(index);
      return;
    }
    case EValueForm::kCodedList: {
      const std::string text = form_.fallbackCode
                                   ? valueform::ShowCodedByNumber(value, form_.codes, form_.fallbackCode).field
                                   : valueform::ShowCoded(value, form_.codes).field;
      if (list_) {
        const int index = list_->findText(ToQt(text), Qt::MatchExactly);
        // A text not in the list clears the selection (index -1); an editable list then shows the
        // text as typed text.
        list_->setCurrentIndex(index);
        if (list_->isEditable() && index < 0) list_->setEditText(ToQt(text));
      }
      if (edit_) edit_->setText(ToQt(text));
      return;
    }
    case EValueForm::kYesNo:
    case EValueForm::kInverseYesNo: {
      const std::string text = form_.form == EValueForm::kYesNo ? valueform::ShowYesNo(value).field
                                                                 : valueform::ShowInverseYesNo(value).field;
      if (list_) list_->setCurrentIndex(list_->findText(ToQt(text), Qt::MatchExactly));
      return;
    }
    case EValueForm::kCheck:
      if (check_) check_->setChecked(valueform::ShowCheck(value).field);
      return;
    case EValueForm::kCheckNumber:
      if (check_) check_->setChecked(valueform::ShowCheckByNumber(value).field);
      return;
    case EValueForm::kTenths:
      if (edit_) edit_->setText(ToQt(valueform::ShowTenths(value).field));
      return;
    case EValueForm::kNone:
    case EValueForm::kText:
    case EValueForm::kSerialFormat:
      break;
  }
  // The text forms fall through to here: the edit shows the text, and a list selects the matching
  // entry or, failing that, shows it as edit text.
  const QString text = ToQt(valueform::ShowText(value).field);
  if (edit_) edit_->setText(text);
  if (list_) {
    const int index = list_->findText(text, Qt::MatchExactly);
    if (index >= 0) {
      list_->setCurrentIndex(index);
    } else {
      list_->setCurrentIndex(-1);
      list_->setEditText(text);
    }
  }
}

std::string CBoundField::ReadByForm() {
  switch (form_.form) {
    case EValueForm::kIndex:
      return valueform::ReadIndex(list_ ? list_->currentIndex() : -1);
    case EValueForm::kCodedList: {
      // A list's text is used first, then an edit's text.
      const std::string text = ToStd(list_ ? list_->currentText() : edit_ ? edit_->text() : QString());
      return form_.fallbackCode ? valueform::ReadCodedOr(text, form_.codes, form_.fallbackCode)
                                : valueform::ReadCoded(text, form_.codes);
    }
    case EValueForm::kYesNo:
      return valueform::ReadYesNo(ToStd(list_ ? list_->currentText() : QString()));
    case EValueForm::kInverseYesNo:
      return valueform::ReadInverseYesNo(ToStd(list_ ? list_->currentText() : QString()));
    case EValueForm::kCheck:
    case EValueForm::kCheckNumber:
      return valueform::ReadCheck(check_ && check_->isChecked());
    case EValueForm::kTenths:
      return valueform::ReadTenths(ToStd(edit_ ? edit_->text() : QString()));
    case EValueForm::kNone:
    case EValueForm::kText:
    case EValueForm::kSerialFormat:
      break;
  }
  QString text = edit_ ? edit_->text() : list_ ? list_->currentText() : QString();
  if (form_.stripSpaces && edit_) {
    text.remove(QChar(' '));
    // For example, "a b" becomes "ab". Rewriting the edit fires textChanged, so the edited mark
    // follows the stripped text.
    if (text != edit_->text()) edit_->setText(text);
  }
  return valueform::ReadText(ToStd(text));
}

void CBoundField::OnControlChanged() {
  // Ignores the changes that Give makes itself.
  if (giving_) return;
  SetEdited(Capture() != baseline_);
}

void CBoundField::SetEdited(bool edited) {
  // Only real changes restyle the control and notify the router.
  if (edited == edited_) return;
  edited_ = edited;
  MarkUnsaved(control_, caption_, edited);
  if (onEditedChanged) onEditedChanged(edited);
}
