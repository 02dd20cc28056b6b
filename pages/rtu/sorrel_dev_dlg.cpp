#include "pages/rtu/sorrel_dev_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <cstdio>
#include <ctime>

#include "pages/common/page_layout.h"
#include "rtu_configurator/rtu_keys.h"

namespace {

using K = EControlKind;

const char* const kWorkModes[] = {"DTU", "MODEM"};
const char* const kModbusModes[] = {"MODBUS Disable",     "Network RTU",        "Modbus Tcp",
                                    "RS232-1 MODBUS RTU", "RS485-0 MODBUS RTU", "RS485-1 MODBUS RTU"};
const char* const kClockModes[] = {"System Time", "Manual Setting"};
const char* const kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr int kManualMode = 1;

constexpr CFieldForm kIndex{valueform::EValueForm::kIndex};

const CControlDef kControls[] = {
    {"Device ID(8 digits HEX):", K::kEdit, 1142},
    {"SIM Card No(11 digits):", K::kEdit, 1156},
    {"Work Mode:", K::kList, 1105, kWorkModes, kIndex},
    {"MODBUS Work Mode:", K::kList, 1106, kModbusModes, kIndex},
    {"MODBUS Device Address(1-255):", K::kEdit, 1144},
    {"MODBUS Update Interval(Seconds):", K::kEdit, 1145},
};

const CBindingDef kBindings[] = {
    {kKeyIdnt, 0, 1142},          {kKeySimNo, 0, 1156},         {kKeyProtocolText, 0, 1105},
    {kKeyModbusChannel, 0, 1106}, {kKeyModbusAddress, 0, 1144}, {kKeyModbusUpSecond, 0, 1145},
};

// The leading decimal number of `text` from `from`, and where it ended.
int NumberAt(const QString& text, int& from) {
  int value = 0;
  while (from < text.size() && text[from].isDigit()) value = value * 10 + text[from++].digitValue();
  return value;
}

// Three numbers separated by `separator`, as "2026/12/13" or "09:07:03".
void SplitThree(const QString& text, QChar separator, int out[3]) {
  int at = 0;
  for (int i = 0; i < 3; ++i) {
    out[i] = NumberAt(text, at);
    const int next = text.indexOf(separator, at);
    if (next < 0) {
      for (int j = i + 1; j < 3; ++j) out[j] = 0;
      return;
    }
    at = next + 1;
  }
}

}  // namespace

CSorrelDevDlg::CSorrelDevDlg(CFieldRouter& router, const QString& pageName, QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  controls_ = BuildControls(this, grid, kControls);
  controls_.BindAll(router, pageName, kBindings, this);

  clockMode_ = pagelayout::MakeList(this, 1099, kClockModes, false);
  clockMode_->setCurrentIndex(0);
  clockDisplay_ = pagelayout::MakeEdit(this, 1100, "PC time");
  clockDisplay_->setReadOnly(true);
  date_ = new QDateEdit(this);
  date_->setObjectName("1102");
  date_->setAccessibleName("Date to set");
  date_->setDisplayFormat("yyyy/MM/dd");
  time_ = new QTimeEdit(this);
  time_->setObjectName("1103");
  time_->setAccessibleName("Time to set");
  time_->setDisplayFormat("HH:mm:ss");
  weekday_ = pagelayout::MakeList(this, 1104, kWeekdays, false, "Weekday");
  weekday_->setCurrentIndex(0);
  set_ = new QPushButton("Set", this);
  set_->setObjectName("1101");
  const QDateTime start = now();
  date_->setDate(start.date());
  time_->setTime(start.time());
  date_->hide();
  time_->hide();
  weekday_->hide();

  auto* clockRow = new QHBoxLayout;
  clockRow->addWidget(clockDisplay_, 1);
  clockRow->addWidget(date_);
  clockRow->addWidget(time_);
  clockRow->addWidget(weekday_);
  clockRow->addWidget(set_);
  const int row = grid->rowCount();
  grid->addWidget(pagelayout::MakeCaption(this, "RTC Setting:", clockMode_), row, 0);
  grid->addWidget(clockMode_, row, 1);
  grid->addLayout(clockRow, row + 1, 0, 1, 2);
  grid->setRowStretch(row + 2, 1);
  grid->setColumnStretch(1, 1);

  connect(clockMode_, &QComboBox::currentIndexChanged, this, [this] { OnClockModeChanged(); });
  connect(set_, &QPushButton::clicked, this, [this] { OnSet(); });
  connect(&clockTimer_, &QTimer::timeout, this, [this] { ShowClock(); });
  ShowClock();
  clockTimer_.start(kClockTimerPeriodMs);
}

void CSorrelDevDlg::ShowClock() {
  const QDateTime t = now();
  char text[64];
  std::snprintf(text, sizeof text, "%d/%02d/%02d %02d:%02d:%02d", t.date().year(), t.date().month(), t.date().day(),
                t.time().hour(), t.time().minute(), t.time().second());
  clockDisplay_->setText(text);
}

bool CSorrelDevDlg::ManualMode() const { return clockMode_->currentIndex() == kManualMode; }

void CSorrelDevDlg::OnClockModeChanged() {
  const bool manual = ManualMode();
  date_->setVisible(manual);
  time_->setVisible(manual);
  weekday_->setVisible(manual);
  clockDisplay_->setVisible(!manual);
  if (manual) weekday_->setCurrentIndex(PickedWeekday());
}

int CSorrelDevDlg::PickedWeekday() const {
  int ymd[3];
  int hms[3];
  SplitThree(date_->text(), '/', ymd);
  SplitThree(time_->text(), ':', hms);
  std::tm tm{};
  tm.tm_year = ymd[0] - 1900;
  tm.tm_mon = ymd[1] - 1;
  tm.tm_mday = ymd[2];
  tm.tm_hour = hms[0];
  tm.tm_min = hms[1];
  tm.tm_sec = hms[2];
  tm.tm_isdst = -1;  // the system decides daylight saving
  if (std::mktime(&tm) == static_cast<std::time_t>(-1)) return 0;
  return tm.tm_wday;
}

void CSorrelDevDlg::OnSet() {
  char text[96];
  if (ManualMode()) {
    const int weekday = PickedWeekday();
    weekday_->setCurrentIndex(weekday);
    std::snprintf(text, sizeof text, "%s,%s,%d", date_->text().toUtf8().constData(),
                  time_->text().toUtf8().constData(), weekday);
  } else {
    const QDateTime t = now();
    std::snprintf(text, sizeof text, "%d/%02d/%02d,%02d:%02d:%02d,%d", t.date().year(), t.date().month(),
                  t.date().day(), t.time().hour(), t.time().minute(), t.time().second(),
                  t.date().dayOfWeek() % 7);
  }
  if (onClockText) onClockText(text);
}

void CSorrelDevDlg::EnableClockControls(bool enable) {
  for (QWidget* w : {static_cast<QWidget*>(clockMode_), static_cast<QWidget*>(weekday_),
                     static_cast<QWidget*>(date_), static_cast<QWidget*>(time_),
                     static_cast<QWidget*>(clockDisplay_)})
    w->setEnabled(enable);
}
