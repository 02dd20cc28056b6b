#pragma once
// One parameter field on a setting page as the configurator sees it, and the
// generic binding of a plain control (edit, list, check box) to a value form.
//
// The rule every field keeps: while the control still shows what it showed
// when it was last given a value, it reads back exactly that value, whatever
// its form would make of the display. A device value the control cannot show
// (a list position beyond the list, a code no entry stands for) therefore
// never comes back as an invented value that a Save would send. Only once the
// user changes the control do the value forms apply.
//
// A field also knows whether it holds an unsaved edit: its display differs
// from the display it had when it was last given (or accepted) a value.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "configurator/value_forms.h"

// UI thread only.
class CPageField {
 public:
  virtual ~CPageField() = default;
  // Shows `value` and takes it as the field's value.
  virtual void Give(const std::string& value) = 0;
  // The value the field stands for now.
  virtual std::string Read() = 0;
  // The device took `value`: if the field still reads it, it is no longer an edit.
  virtual void Accept(const std::string& value) = 0;
  // Whether the field was ever given a value.
  virtual bool Given() const = 0;
  // Whether the display differs from the one it had when last given or accepted a value.
  virtual bool Edited() const = 0;
  // Called with the new state whenever Edited() changes.
  std::function<void(bool edited)> onEditedChanged;
};

// How a bound control's display and the value text relate.
struct CFieldForm {
  valueform::EValueForm form = valueform::EValueForm::kText;
  // Coded lists: the entries' codes. With a fallback code the codes are
  // numbers and the fallback entry catches every other value ("Vol"/"Cur").
  std::span<const valueform::CCodedEntry> codes = {};
  const char* fallbackCode = nullptr;
  // The command content of a timed command: spaces typed between byte pairs
  // are removed when read, and the edit shows the stripped text.
  bool stripSpaces = false;
};

// A plain control bound to a value form. The control must be a QLineEdit, a
// QComboBox or a QCheckBox; a list in index form shows its entries'
// positions, an editable list in text form its text.
class CBoundField : public QObject, public CPageField {
  Q_OBJECT

 public:
  CBoundField(QWidget* control, CFieldForm form, QObject* parent = nullptr);

  void Give(const std::string& value) override;
  std::string Read() override;
  void Accept(const std::string& value) override;
  bool Given() const override { return given_.has_value(); }
  bool Edited() const override { return edited_; }

  QWidget* Control() const { return control_; }
  // The caption that is marked with the field (the control's buddy label).
  void SetCaption(QLabel* caption) { caption_ = caption; }
  QLabel* Caption() const { return caption_; }

 private:
  // What the user sees: enough to tell whether the control was changed.
  struct CDisplay {
    QString text;
    int index = -1;
    bool checked = false;
    bool operator==(const CDisplay&) const = default;
  };
  CDisplay Capture() const;
  std::string ReadByForm();
  void ShowByForm(const std::string& value);
  void OnControlChanged();
  void SetEdited(bool edited);

  QPointer<QWidget> control_;
  QLineEdit* edit_ = nullptr;
  QComboBox* list_ = nullptr;
  QCheckBox* check_ = nullptr;
  QPointer<QLabel> caption_;
  CFieldForm form_;
  std::optional<std::string> given_;
  CDisplay baseline_;  // the display when last given or accepted
  bool edited_ = false;
  bool giving_ = false;
};

// Marks a control and its caption as holding an unsaved edit (bold text and
// a description a screen reader speaks) or clears the mark.
void MarkUnsaved(QWidget* control, QLabel* caption, bool unsaved);
