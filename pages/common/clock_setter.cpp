/*
 * A one-row widget that makes the device clock text. In system mode a read-only field shows the PC
 * time, refreshed by a timer, and Set uses the current local time. In manual mode, date, time and
 * weekday editors replace that field, and Set uses their texts. Both modes build
 * "date,time,weekday" text, with the stamp quoted in kQuoted form, and pass it to onClockText. The
 * weekday is always recomputed from the date and time with mktime.
 */
#include "pages/common/clock_setter.h"

#include <QHBoxLayout>
#include <cstdio>
#include <ctime>

#include "pages/common/page_layout.h"

namespace {

const char* const kModes[] = {"System Time", "Manual Setting"};
const char* const kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// Index 1 is "Manual Setting"'s position in kModes.
constexpr int kManualMode = 1;
constexpr int kModeId = 1099;
constexpr int kDisplayId = 1100;
constexpr int kSetId = 1101;
constexpr int kDateId = 1102;
constexpr int kTimeId = 1103;
constexpr int kWeekdayId = 1104;

// The number at the start of `text` after the `skip`-th `separator` (atoi style).
int NumberAfter(const QString& text, QChar separator, int skip) {
  // The function skips `skip` separators, then reads leading digits. For example, "12:34:56" with
  // ':' and skip 1 moves past index 2 and reads 34.
  int at = 0;
  for (int i = 0; i < skip; ++i) {
    at = text.indexOf(separator, at);
    // Fewer separators than `skip` gives 0.
    if (at < 0) return 0;
    ++at;
  }
  int value = 0;
  while (at < text.size() && text[at].isDigit()) value = value * 10 + text[at++].digitValue();
  return value;
}

}  // namespace

CClockSetter::CClockSetter(EClockTextForm form, QWidget* parent) : QWidget(parent), form_(form) {
  mode_ = pagelayout::MakeList(this, kModeId, kModes, false);
  mode_->setCurrentIndex(0);
  display_ = pagelayout::MakeEdit(this, kDisplayId, "PC time");
  display_->setReadOnly(true);
  // The editors start at the current time, so manual mode opens on it.
  const QDateTime start = now();
  date_ = new QDateEdit(start.date(), this);
  date_->setObjectName(QString::number(kDateId));
  date_->setAccessibleName("Date to set");
  date_->setDisplayFormat("yyyy/MM/dd");
  time_ = new QTimeEdit(start.time(), this);
  time_->setObjectName(QString::number(kTimeId));
  time_->setAccessibleName("Time to set");
  time_->setDisplayFormat("HH:mm:ss");
  weekday_ = pagelayout::MakeList(this, kWeekdayId, kWeekdays, false, "Weekday");
  weekday_->setCurrentIndex(0);
  set_ = new QPushButton("Set", this);
  set_->setObjectName(QString::number(kSetId));
  // The manual-mode editors start hidden because the mode list starts in system mode.
  // OnModeChanged swaps which widgets are visible.
  date_->hide();
  time_->hide();
  weekday_->hide();

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(mode_);
  row->addWidget(display_, 1);
  row->addWidget(date_);
  row->addWidget(time_);
  row->addWidget(weekday_);
  row->addWidget(set_);

  connect(mode_, &QComboBox::currentIndexChanged, this, [this] { OnModeChanged(); });
  connect(set_, &QPushButton::clicked, this, [this] { OnSet(); });
  connect(&timer_, &QTimer::timeout, this, [this] { ShowClock(); });
  // The time is shown at once instead of after the first timer period.
  ShowClock();
  timer_.start(kDisplayPeriodMs);
}

void CClockSetter::PlaceIn(QGridLayout* grid, int row, int captionId) {
  grid->addWidget(pagelayout::MakeCaption(nullptr, "RTC Setting:", mode_, captionId), row, 0);
  grid->addWidget(this, row, 1, 1, -1);
}

void CClockSetter::ShowClock() {
  const QDateTime t = now();
  char text[64];
  std::snprintf(text, sizeof text, "%d/%02d/%02d %02d:%02d:%02d", t.date().year(), t.date().month(), t.date().day(),
                t.time().hour(), t.time().minute(), t.time().second());
  display_->setText(text);
}

bool CClockSetter::ManualMode() const { return mode_->currentIndex() == kManualMode; }

void CClockSetter::OnModeChanged() {
  const bool manual = ManualMode();
  date_->setVisible(manual);
  time_->setVisible(manual);
  weekday_->setVisible(manual);
  display_->setVisible(!manual);
  // Entering manual mode sets the weekday list from the edited date and time.
  if (manual) weekday_->setCurrentIndex(WeekdayOf(date_->text(), time_->text()));
}

void CClockSetter::OnSet() {
  std::string text;
  if (ManualMode()) {
    // Each Set recomputes the weekday and overwrites whatever the weekday list showed.
    const int weekday = WeekdayOf(date_->text(), time_->text());
    weekday_->setCurrentIndex(weekday);
    text = ManualClockText(form_, date_->text(), time_->text(), weekday);
  } else {
    text = SystemClockText(form_, now());
  }
  if (onClockText) onClockText(text);
}

void CClockSetter::EnableControls(bool enable) {
  // set_ is not in this list, so the Set button stays enabled.
  for (QWidget* w : {static_cast<QWidget*>(mode_), static_cast<QWidget*>(weekday_), static_cast<QWidget*>(date_),
                     static_cast<QWidget*>(time_), static_cast<QWidget*>(display_)})
    w->setEnabled(enable);
}

std::string CClockSetter::SystemClockText(EClockTextForm form, const QDateTime& local) {
  char date[32];
  char time[32];
  std::snprintf(date, sizeof date, "%d/%02d/%02d", local.date().year(), local.date().month(), local.date().day());
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.time().hour(), local.time().minute(),
                local.time().second());
  // Qt's dayOfWeek runs from 1 for Monday to 7 for Sunday. % 7 turns Sunday into 0, matching
  // tm_wday and the kWeekdays order.
  return ManualClockText(form, date, time, local.date().dayOfWeek() % 7);
}

std::string CClockSetter::ManualClockText(EClockTextForm form, const QString& dateText, const QString& timeText,
                                          int weekday) {
  // With weekday 5, the result is the date text, a comma and the time text, quoted as one stamp in
  // kQuoted form, then ",5".
  const std::string stamp = dateText.toStdString() + "," + timeText.toStdString();
  const std::string shown = form == EClockTextForm::kQuoted ? "\"" + stamp + "\"" : stamp;
  return shown + "," + std::to_string(weekday);
}

int CClockSetter::WeekdayOf(const QString& dateText, const QString& timeText) {
  std::tm t{};
  // tm counts years from 1900 and months from 0. mktime normalises these fields and fills tm_wday.
  t.tm_year = NumberAfter(dateText, '/', 0) - 1900;
  t.tm_mon = NumberAfter(dateText, '/', 1) - 1;
  t.tm_mday = NumberAfter(dateText, '/', 2);
  t.tm_hour = NumberAfter(timeText, ':', 0);
  t.tm_min = NumberAfter(timeText, ':', 1);
  t.tm_sec = NumberAfter(timeText, ':', 2);
  t.tm_isdst = -1;  // the system decides daylight saving
  // A time that mktime cannot represent gives weekday 0.
  if (std::mktime(&t) == static_cast<std::time_t>(-1)) return 0;
  return t.tm_wday;
}
