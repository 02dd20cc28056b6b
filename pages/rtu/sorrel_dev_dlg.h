#pragma once
// CSorrelDevDlg, the RTU's basic settings page: device identity, work mode,
// the device's own Modbus slave settings, and the clock setter whose "Set"
// composes the clock text that the configurator then sends.

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "pages/common/control_table.h"

class CSorrelDevDlg : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kClockTimerPeriodMs = 1000;

  CSorrelDevDlg(CFieldRouter& router, const QString& pageName, QWidget* parent = nullptr);

  // The clock text "Set" composed; the configurator takes it and sends it.
  std::function<void(const std::string& text)> onClockText;
  // The PC's local time; tests set their own.
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

  // While the configurator sends the clock text.
  void EnableClockControls(bool enable);
  // The weekday (0 = Sunday) of the picked date and time, as the system's calendar has it.
  int PickedWeekday() const;

  const CControlSet& Controls() const { return controls_; }
  QComboBox* ClockModeList() const { return clockMode_; }
  QLineEdit* ClockDisplay() const { return clockDisplay_; }
  QDateEdit* DatePicker() const { return date_; }
  QTimeEdit* TimePicker() const { return time_; }
  QComboBox* WeekdayList() const { return weekday_; }
  QPushButton* SetButton() const { return set_; }
  QTimer& ClockTimer() { return clockTimer_; }
  // Redraws the clock display (each tick of the timer does).
  void ShowClock();

 private:
  void OnClockModeChanged();
  void OnSet();
  bool ManualMode() const;

  CControlSet controls_;
  QComboBox* clockMode_ = nullptr;
  QLineEdit* clockDisplay_ = nullptr;
  QDateEdit* date_ = nullptr;
  QTimeEdit* time_ = nullptr;
  QComboBox* weekday_ = nullptr;
  QPushButton* set_ = nullptr;
  QTimer clockTimer_;
};
