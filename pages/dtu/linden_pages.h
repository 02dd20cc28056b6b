#pragma once
// The DTU program's setting pages: basic settings (CLindenDevDlg), network
// (CLindenGprsDlg), SMS (CLindenSmsDlg), Modbus and I/O (CLindenModbusDlg)
// with its 30 sensor record panels, and the shared "Mqtt set" page in its
// DTU variant. Each page is a control table; which control shows which
// parameter, and by which value form, is the DTU catalogue's data, bound in
// one walk over the keys (CLindenPageSet).

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QString>
#include <QTimeEdit>
#include <QTimer>
#include <QWidget>
#include <array>
#include <ctime>
#include <functional>
#include <string>

#include "pages/common/clock_setter.h"
#include "pages/common/control_table.h"
#include "pages/common/sensor_panel.h"

// Names of the pages as the navigation tree shows them; the unsaved-edit
// marks are counted under the same names.
namespace lindenpage {
inline constexpr char kBasic[] = "Basic Setting";
inline constexpr char kNetwork[] = "Network Setting";
inline constexpr char kSms[] = "SMS Setting";
inline constexpr char kModbus[] = "MODBUS Setting";
inline constexpr char kMqtt[] = "Mqtt set";
}  // namespace lindenpage

// A page made of one control table, in a grid.
class CLindenTablePage : public QWidget {
  Q_OBJECT

 public:
  const CControlSet& ControlSet() const { return controls_; }

 protected:
  CLindenTablePage(std::span<const CControlDef> rows, QWidget* parent);

  QGridLayout* grid_ = nullptr;
  CControlSet controls_;
};

class CLindenDevDlg : public CLindenTablePage {
  Q_OBJECT

 public:
  explicit CLindenDevDlg(QWidget* parent = nullptr);
  // The clock setter; "Set" hands its (quoted) clock text to the configurator.
  CClockSetter& Clock() const { return *clock_; }

 private:
  CClockSetter* clock_ = nullptr;
};

class CLindenGprsDlg : public CLindenTablePage {
  Q_OBJECT

 public:
  explicit CLindenGprsDlg(QWidget* parent = nullptr);
};

class CLindenSmsDlg : public CLindenTablePage {
  Q_OBJECT

 public:
  explicit CLindenSmsDlg(QWidget* parent = nullptr);
};

class CLindenModbusDlg : public CLindenTablePage {
  Q_OBJECT

 public:
  static constexpr int kRecordCount = 30;
  static constexpr int kSensorListId = 1203;
  static constexpr int kSensorFrameId = 1290;

  explicit CLindenModbusDlg(QWidget* parent = nullptr);

  // Record page i (0..29) holds sensor record i + 1.
  CModbusSensor* RecordPage(int index) const { return records_[index]; }
  QComboBox* SensorList() const { return sensorList_; }
  // The record page shown now; nullptr when the list names none.
  CModbusSensor* ShownRecordPage() const;

 private:
  void OnSensorChosen();

  QComboBox* sensorList_ = nullptr;
  QStackedWidget* recordStack_ = nullptr;
  QWidget* noRecord_ = nullptr;
  std::array<CModbusSensor*, kRecordCount> records_{};
};
