#pragma once
// The clock setter of both programs' basic settings pages: "RTC Setting:"
// with "System Time" (the PC's clock, shown ticking) or "Manual Setting"
// (a date and a time picked, with the weekday list), and "Set", which
// composes the clock text the configurator then sends. The weekday sent is
// always the picked date's; the list is put back to it. The two programs
// write the same text, the DTU's with the date and time in quotes.

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

enum class EClockTextForm {
  kPlain,   // 2026/12/09,09:07:03,3
  kQuoted,  // "2026/12/09,09:07:03",3
};

class CClockSetter : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDisplayPeriodMs = 1000;

  CClockSetter(EClockTextForm form, QWidget* parent = nullptr);
  // Puts "RTC Setting:" (with `captionId` as its resource id, 0: none) and the setter on `row` of `grid`.
  void PlaceIn(QGridLayout* grid, int row, int captionId = 0);

  // The clock text "Set" composed; the configurator takes it and sends it.
  std::function<void(const std::string& text)> onClockText;
  // The PC's local time; tests set their own.
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

  // While the configurator sends the clock text.
  void EnableControls(bool enable);
  // Redraws the clock display (each tick of the timer does).
  void ShowClock();

  QComboBox* ModeList() const { return mode_; }
  QLineEdit* Display() const { return display_; }
  QDateEdit* DatePicker() const { return date_; }
  QTimeEdit* TimePicker() const { return time_; }
  QComboBox* WeekdayList() const { return weekday_; }
  QPushButton* SetButton() const { return set_; }

  // The texts "Set" composes: from a local time (System Time) or from the
  // pickers' texts and the weekday (Manual Setting).
  static std::string SystemClockText(EClockTextForm form, const QDateTime& local);
  static std::string ManualClockText(EClockTextForm form, const QString& dateText, const QString& timeText,
                                     int weekday);
  // 0 = Sunday .. 6 = Saturday of "yyyy/MM/dd" and "HH:mm:ss" texts, as the system's calendar has it.
  static int WeekdayOf(const QString& dateText, const QString& timeText);

 private:
  bool ManualMode() const;
  void OnModeChanged();
  void OnSet();

  const EClockTextForm form_;
  QComboBox* mode_ = nullptr;
  QLineEdit* display_ = nullptr;
  QDateEdit* date_ = nullptr;
  QTimeEdit* time_ = nullptr;
  QComboBox* weekday_ = nullptr;
  QPushButton* set_ = nullptr;
  QTimer timer_;
};
