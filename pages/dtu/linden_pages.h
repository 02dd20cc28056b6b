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
  QGridLayout* Grid() const { return grid_; }

  QGridLayout* grid_ = nullptr;
  CControlSet controls_;
};

class CLindenDevDlg : public CLindenTablePage {
  Q_OBJECT

 public:
  static constexpr int kClockModeId = 1099;
  static constexpr int kClockDisplayId = 1100;
  static constexpr int kSetId = 1101;
  static constexpr int kDateId = 1102;
  static constexpr int kTimeId = 1103;
  static constexpr int kWeekdayId = 1104;

  explicit CLindenDevDlg(QWidget* parent = nullptr);

  // "Set" hands its clock text over here (the configurator sends it).
  std::function<void(const std::string& clockText)> onClockText;
  // The clock step disables the clock controls while it sends.
  void EnableClockControls(bool enable);

  // The texts "Set" composes, from a local time (System Time) or from the
  // pickers' texts (Manual Setting).
  static std::string SystemClockText(const std::tm& local);
  static std::string ManualClockText(const QString& dateText, const QString& timeText, int weekday);
  // 0 = Sunday .. 6 = Saturday for "yyyy/MM/dd" and "HH:mm:ss" texts.
  static int WeekdayOf(const QString& dateText, const QString& timeText);

  QComboBox* ClockMode() const { return clockMode_; }
  QLineEdit* ClockDisplay() const { return clockDisplay_; }
  QDateEdit* DatePicker() const { return date_; }
  QTimeEdit* TimePicker() const { return time_; }
  QComboBox* WeekdayList() const { return weekday_; }
  QPushButton* SetButton() const { return set_; }

 private:
  void OnClockModeChanged();
  void OnSet();
  void ShowClock();
  bool ManualMode() const;

  QComboBox* clockMode_ = nullptr;
  QLineEdit* clockDisplay_ = nullptr;
  QDateEdit* date_ = nullptr;
  QTimeEdit* time_ = nullptr;
  QComboBox* weekday_ = nullptr;
  QPushButton* set_ = nullptr;
  QTimer clockTimer_;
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
