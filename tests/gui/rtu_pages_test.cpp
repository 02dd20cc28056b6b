// The RTU program's setting pages on the simulated RTU: every parameter of
// the device lands in its field and reads back unchanged, so a Save after a
// read sends nothing; what the pages do beyond fields (clock, choosers,
// channel bindings and input caches, QoS, the cache note); and the marks
// of unsaved edits.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "pages/rtu/rtu_pages.h"
#include "shell/rtu/quarto_app.h"
#include "sim/at_device.h"
#include "sim/devsim.h"
#include "sim/rtu_fixture.h"
#include "support/gui_support.h"
#include "support/program_options.h"
#include "ui/prompt_double.h"

namespace {

// How the page shows a parameter, as a user sees it.
enum class EShown {
  kText,       // edit, or a list whose text is the value
  kIndex,      // list position
  kCheck,      // check box
  kPortCode,   // "Rs232-1" 1, "Rs485-0" 2, "Rs485-1" 3
  kQos,        // "Qos0" 0 .. "Qos2" 2
  kChannel,    // hardware binding code
  kInputCode,  // "Vol"/"open" 1, "Cur"/"close" 0, on an input panel
  kInputText,  // text on an input panel
};

// One row per device parameter: key is the field key used with Fields(), command is the AT name,
// instances is how many copies the device holds, and entries counts list items for kIndex only.
struct CParam {
  int key;
  const char* command;
  int instances;
  EShown shown;
  int entries;  // kIndex: how many
};

// Covers keys 0..67 except 34 and 35; the instance counts add up to 776, the total the catalogue
// test checks.
const CParam kParams[] = {
    {0, "AT+IDNT", 1, EShown::kText, 0},         {1, "AT+SIMNO", 1, EShown::kText, 0},
    {2, "AT+PROTTXT", 1, EShown::kIndex, 2},     {3, "AT+SERNUM", 1, EShown::kText, 0},
    {4, "AT+TRANMODE", 5, EShown::kIndex, 7},    {5, "AT+SERCOMTYPE", 5, EShown::kIndex, 3},
    {6, "AT+SERSVLEN", 5, EShown::kText, 0},     {7, "AT+SERSVOFF", 5, EShown::kCheck, 0},
    {8, "AT+MULTISER", 10, EShown::kText, 0},    {9, "AT+MULTIPORT", 10, EShown::kText, 0},
    {10, "AT+MULTIDNS", 2, EShown::kText, 0},    {11, "AT+LCLFIXPORT", 1, EShown::kText, 0},
    {12, "AT+APN", 1, EShown::kText, 0},         {13, "AT+USERNAME", 1, EShown::kText, 0},
    {14, "AT+USERPASSWORD", 1, EShown::kText, 0}, {15, "AT+CALLNO", 1, EShown::kText, 0},
    {16, "AT+PPPAUTH", 1, EShown::kIndex, 3},    {17, "AT+NETMODE", 1, EShown::kIndex, 9},
    {18, "AT+HRTSEC", 1, EShown::kText, 0},      {19, "AT+KPLVMIN", 1, EShown::kText, 0},
    {20, "AT+RECONSEC", 1, EShown::kText, 0},    {21, "AT+SELFLGN", 1, EShown::kText, 0},
    {22, "AT+SELFHRT", 1, EShown::kText, 0},     {23, "AT+SELFLGNHEX", 1, EShown::kIndex, 2},
    {24, "AT+SELFHRTHEX", 1, EShown::kIndex, 2}, {25, "AT+CONVERT", 1, EShown::kIndex, 2},
    {26, "AT+COMIFEN", 3, EShown::kIndex, 2},    {27, "AT+COMFRMINTR", 3, EShown::kText, 0},
    {28, "AT+COMSPEED", 3, EShown::kText, 0},    {29, "AT+COMPARITY", 3, EShown::kText, 0},
    {30, "AT+DETAILCONT", 10, EShown::kText, 0}, {31, "AT+DETAILTIME", 10, EShown::kText, 0},
    {32, "AT+DETAILCOM", 10, EShown::kPortCode, 0}, {33, "AT+DETAILCODE", 10, EShown::kCheck, 0},
    {36, "AT+MQTTUSERNAME", 1, EShown::kText, 0}, {37, "AT+MQTTPASSWORD", 1, EShown::kText, 0},
    {38, "AT+MQTTSUBTOPIC", 1, EShown::kText, 0}, {39, "AT+MQTTPUBTOPIC", 1, EShown::kText, 0},
    {40, "AT+MQTTCLIENTID", 1, EShown::kText, 0}, {41, "AT+MQTTTOPICUPTIME", 1, EShown::kText, 0},
    {42, "AT+MQTTDATAFORMAT", 1, EShown::kText, 0}, {43, "AT+MQTTQOS", 1, EShown::kQos, 0},
    {44, "AT+SENSORDEVADDR", 50, EShown::kText, 0}, {45, "AT+SENSORDEVFUNC", 50, EShown::kText, 0},
    {46, "AT+SENSORREGADDR", 50, EShown::kText, 0}, {47, "AT+SENSORREGNUM", 50, EShown::kText, 0},
    {48, "AT+SENSORDATATYPE", 50, EShown::kIndex, 16}, {49, "AT+SENSORDECIMAL", 50, EShown::kText, 0},
    {50, "AT+SENSORCOMSPEED", 50, EShown::kIndex, 12}, {51, "AT+SENSORCOMDATATYPE", 50, EShown::kIndex, 3},
    {52, "AT+SENSORCOLLTIME", 50, EShown::kText, 0}, {53, "AT+SENSORPARAMETER", 50, EShown::kText, 0},
    {54, "AT+SENSORCOLLCOM", 50, EShown::kIndex, 3}, {55, "AT+MBCHNNL", 1, EShown::kIndex, 6},
    {56, "AT+MBADDR", 1, EShown::kText, 0},      {57, "AT+MBUPSEC", 1, EShown::kText, 0},
    {58, "AT+CHNNLTYPE", 30, EShown::kChannel, 0}, {59, "AT+ADCUPRANGE", 8, EShown::kInputText, 0},
    {60, "AT+ADCLOWRANGE", 8, EShown::kInputText, 0}, {61, "AT+ADCCURUP", 8, EShown::kInputText, 0},
    {62, "AT+ADCCURLOW", 8, EShown::kInputText, 0},   {63, "AT+ADCTYPE", 8, EShown::kInputCode, 0},
    {64, "AT+ADCIFCOLLECT", 8, EShown::kInputCode, 0}, {65, "AT+ADCUPPARAM", 8, EShown::kInputText, 0},
    {66, "AT+DIIFCOLLECT", 8, EShown::kInputCode, 0}, {67, "AT+DIUPPARAM", 8, EShown::kInputText, 0},
};

// Indexed by port code minus one: code 1 gives "Rs232-1" and code 3 gives "Rs485-1".
const char* const kPortTexts[] = {"Rs232-1", "Rs485-0", "Rs485-1"};
// 17 binding codes: 0, then 201..208, then 101..108; in the tests below, 204 shows as ADC3, 208 as
// ADC7 and 101 as DI0.
const int kChannelCodes[] = {0, 201, 202, 203, 204, 205, 206, 207, 208, 101, 102, 103, 104, 105, 106, 107, 108};

// The command the device takes for an instance (0-based).
std::string DeviceCommand(const CParam& p, int instance) {
  // A single-instance parameter uses its bare command; the others get a 1-based two-digit suffix,
  // so instance 0 of AT+TRANMODE is AT+TRANMODE01 and instance 49 of AT+SENSORDEVADDR is
  // AT+SENSORDEVADDR50.
  if (p.instances == 1) return p.command;
  char number[8];
  std::snprintf(number, sizeof number, "%02d", instance + 1);
  return std::string(p.command) + number;
}

// A value the field can show, different from field to field where the form allows.
std::string ValidValue(const CParam& p, int i) {
  switch (p.shown) {
    case EShown::kText:
    // Builds the value from key and instance, so key 12 instance 0 gives "v12x0"; every field gets
    // its own value, and a field bound to the wrong key or instance shows the wrong text.
    case EShown::kInputText: return "v" + std::to_string(p.key) + "x" + std::to_string(i);
    // Always within the list: key 17 (9 entries) at instance 0 gives "8", and key 48 (16 entries)
    // at instance 10 gives 58 % 16 = "10".
    case EShown::kIndex: return std::to_string((p.key + i) % p.entries);
    case EShown::kCheck: return i % 2 ? "1" : "0";
    // Cycles through the port codes 1, 2, 3, so every entry of kPortTexts is exercised.
    case EShown::kPortCode: return std::to_string(1 + i % 3);
    case EShown::kQos: return "2";
    // Instance i takes the i % 17th code, so the 30 channels cover every code and start over at
    // instance 17.
    case EShown::kChannel: return std::to_string(kChannelCodes[i % 17]);
    case EShown::kInputCode: return i % 2 ? "1" : "0";
  }
  // Not reached for any EShown value; it keeps the function from falling off its end.
  return "";
}

// A value the field cannot show as it is: beyond its list, no code of it,
// a number that is no binding, a code written with a leading zero.
std::string OddValue(const CParam& p, int i) {
  switch (p.shown) {
    case EShown::kText:
    case EShown::kInputText: return "odd" + std::to_string(p.key) + "." + std::to_string(i);
    // Begins one past the last entry: key 2, with 2 entries, gives "2" at instance 0.
    case EShown::kIndex: return std::to_string(p.entries + i);
    case EShown::kCheck: return "2";
    // Port codes start at 1, so "0" has no text in the list.
    case EShown::kPortCode: return "0";
    case EShown::kQos: return "7";
    // 109 is not in kChannelCodes; "0208" is 208 with a leading zero, and the field must keep that
    // text exactly as written.
    case EShown::kChannel: return i % 2 ? "109" : "0208";
    case EShown::kInputCode: return "2";
  }
  return "";
}

// Default device options, with startInConfigMode as the only change.
devsim::CAtDeviceOptions ConfigMode() {
  devsim::CAtDeviceOptions options;
  options.startInConfigMode = true;
  return options;
}

// Fixture that starts the simulated RTU, builds the RTU program with test options and starts it on
// the simulator's device path.
class RtuPages : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.Start());
    // prompts_ is null until this call; tests that use prompts_-> rely on it being set through
    // these options.
    program_ = std::make_unique<CQuartoApp>(TestProgramOptions<CQuartoOptions>(prompts_));
    ASSERT_TRUE(program_->Start({sim_.DevicePath()}));
  }
  void TearDown() override {
    // The program is released while the simulator is still running, and only then is the simulator
    // stopped.
    program_.reset();
    sim_.Stop();
  }

  CRtuPages& Pages() { return program_->Pages(); }
  // Runs a configurator action to its end, with the event loop turning.
  bool Run(int action) {
    // Requests the action, then pumps until the configurator is idle again; returns false if the
    // pump gives up first.
    program_->Session().Configurator().RequestAction(action);
    return Pump([&] { return program_->Session().Configurator().IsIdle(); });
  }
  // Commands the device took while running `action` (listing and probes aside).
  std::vector<std::string> Sent(int action) {
    // The firmware's command log is cleared before the run, so only this action's commands come
    // back.
    firmware_.ClearCommands();
    EXPECT_TRUE(Run(action));
    return firmware_.Commands();
  }
  void Select(const QString& text) {
    QTreeWidgetItem* item = program_->Window().FindItem(text);
    if (!item)
      item = program_->Window().Tree()->findItems(text, Qt::MatchStartsWith | Qt::MatchRecursive).value(0);
    ASSERT_NE(item, nullptr) << text.toStdString();
    program_->Window().Tree()->setCurrentItem(item);
  }
  std::string Field(int key, int instance) {
    return Pages().Fields().ReadPageField(key, instance).value_or("<none>");
  }
  template <typename T>
  T* Control(int key, int instance) {
    // Returns null when the field is not a CBoundField or its control is not a T, so callers can
    // try QLineEdit first and then QComboBox.
    auto* bound = dynamic_cast<CBoundField*>(Pages().Fields().Field(key, instance));
    return bound ? qobject_cast<T*>(bound->Control()) : nullptr;
  }
  // As the user types over the whole text (the page need not be on view).
  void Type(QLineEdit* edit, const QString& text) {
    // Replaces the whole text in one step, the way typing over a selection does, rather than
    // through setText.
    edit->selectAll();
    edit->insert(text);
  }

  // Declared before sim_, which is built on it.
  devsim::CAtDevice firmware_{devsim::RtuFixture(), ConfigMode()};
  devsim::CDevSim sim_{firmware_};
  CPromptDouble* prompts_ = nullptr;
  std::unique_ptr<CQuartoApp> program_;
};

// Runs the catalogue test twice: false loads ValidValue, true loads OddValue.
class RtuPagesCatalogue : public RtuPages, public ::testing::WithParamInterface<bool> {};

// Every instance of every parameter: shown after a read, read back as it came,
// and a Save right after sends nothing.
TEST_P(RtuPagesCatalogue, EveryFieldReadsBackWhatTheDeviceListedAndSaveSendsNothing) {
  const bool odd = GetParam();
  // Every instance is written to the device before a single Read All.
  for (const CParam& p : kParams)
    for (int i = 0; i < p.instances; ++i)
      ASSERT_TRUE(firmware_.SetValue(DeviceCommand(p, i), odd ? OddValue(p, i) : ValidValue(p, i)))
          << DeviceCommand(p, i);
  ASSERT_TRUE(Run(kActionReadAll));

  int checked = 0;
  for (const CParam& p : kParams) {
    for (int i = 0; i < p.instances; ++i) {
      const std::string value = odd ? OddValue(p, i) : ValidValue(p, i);
      SCOPED_TRACE(DeviceCommand(p, i) + "=" + value);
      // Whatever the control can show, the field reads back the device's text unchanged, odd
      // values included.
      EXPECT_EQ(Field(p.key, i), value);
      switch (p.shown) {
        case EShown::kText:
          // A kText parameter may be shown in an edit or as the text of a list; a field with
          // neither fails.
          if (auto* edit = Control<QLineEdit>(p.key, i)) EXPECT_EQ(edit->text().toStdString(), value);
          else if (auto* list = Control<QComboBox>(p.key, i)) EXPECT_EQ(list->currentText().toStdString(), value);
          else ADD_FAILURE() << "no control";
          break;
        case EShown::kIndex: {
          auto* list = Control<QComboBox>(p.key, i);
          ASSERT_NE(list, nullptr);
          // An odd index leaves the list with no selection (-1), while the field still keeps the
          // number.
          EXPECT_EQ(list->currentIndex(), odd ? -1 : std::stoi(value));
          break;
        }
        case EShown::kCheck: {
          auto* check = Control<QCheckBox>(p.key, i);
          ASSERT_NE(check, nullptr);
          EXPECT_EQ(check->isChecked(), value != "0");
          break;
        }
        case EShown::kPortCode: {
          auto* list = Control<QComboBox>(p.key, i);
          ASSERT_NE(list, nullptr);
          // Valid code n shows kPortTexts[n - 1]; the odd code 0 leaves the list's text empty.
          EXPECT_EQ(list->currentText().toStdString(), odd ? "" : kPortTexts[std::stoi(value) - 1]);
          break;
        }
        case EShown::kQos: {
          auto* list = Control<QComboBox>(p.key, i);
          ASSERT_NE(list, nullptr);
          EXPECT_EQ(list->currentText().toStdString(), odd ? "" : "Qos2");
          break;
        }
        case EShown::kChannel:
        case EShown::kInputCode:
        case EShown::kInputText:
          break;  // shown on the channel page: see the channel tests
      }
      ++checked;
    }
  }
  EXPECT_EQ(checked, 776);  // every instance of keys 0..67
  // Even when a control could not show its value, displaying it marks nothing as edited, so the
  // Save sends no command.
  EXPECT_EQ(Sent(kActionSaveChanged), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(ValidAndOdd, RtuPagesCatalogue, ::testing::Values(false, true));

// --- the basic page's clock.

TEST_F(RtuPages, ClockTextInSystemTimeEndsWithTheWeekday) {
  CClockSetter& basic = Pages().Basic().Clock();
  struct {
    QDateTime now;
    const char* text;
  } cases[] = {
      {QDateTime(QDate(2026, 12, 9), QTime(9, 7, 3)), "2026/12/09,09:07:03,3"},     // a Wednesday
      {QDateTime(QDate(2026, 12, 12), QTime(23, 59, 59)), "2026/12/12,23:59:59,6"},  // a Saturday
      {QDateTime(QDate(2026, 12, 13), QTime(0, 0, 0)), "2026/12/13,00:00:00,0"},     // a Sunday
  };
  std::string composed;
  // composed receives the text that a Set click hands to onClockText.
  basic.onClockText = [&](const std::string& text) { composed = text; };
  for (const auto& c : cases) {
    // now is swapped for each case before the click; the last digit runs from 0 for Sunday to 6
    // for Saturday, so 2026/12/09, a Wednesday, ends in ",3".
    basic.now = [&] { return c.now; };
    basic.SetButton()->click();
    EXPECT_EQ(composed, c.text);
  }
  basic.ShowClock();
  // Shows the time from the last now, with a space instead of a comma and no weekday.
  EXPECT_EQ(basic.Display()->text(), "2026/12/13 00:00:00");
}

TEST_F(RtuPages, ManualClockSendsTheWeekdayOfThePickedDate) {
  CClockSetter& basic = Pages().Basic().Clock();
  std::string composed;
  basic.onClockText = [&](const std::string& text) { composed = text; };
  basic.ModeList()->setCurrentText("Manual Setting");
  // Untouched pickers hold today: the list shows today's weekday.
  EXPECT_EQ(basic.WeekdayList()->currentIndex(), QDate::currentDate().dayOfWeek() % 7);
  EXPECT_TRUE(basic.DatePicker()->isVisibleTo(&basic));
  EXPECT_FALSE(basic.Display()->isVisibleTo(&basic));

  // The date decides the weekday: 29 February 2024 sends ",4", and Set writes Thursday back into
  // the list over the user's pick.
  basic.DatePicker()->setDate(QDate(2024, 2, 29));  // a Thursday
  basic.TimePicker()->setTime(QTime(12, 30, 5));
  basic.WeekdayList()->setCurrentText("Monday");  // the user's choice does not count
  basic.SetButton()->click();
  EXPECT_EQ(composed, "2024/02/29,12:30:05,4");
  EXPECT_EQ(basic.WeekdayList()->currentText(), "Thursday");

  basic.ModeList()->setCurrentText("System Time");
  EXPECT_FALSE(basic.DatePicker()->isVisibleTo(&basic));
  EXPECT_TRUE(basic.Display()->isVisibleTo(&basic));
}

TEST_F(RtuPages, SetSendsTheClockTextOnce) {
  CClockSetter& basic = Pages().Basic().Clock();
  basic.now = [] { return QDateTime(QDate(2026, 12, 9), QTime(9, 7, 3)); };
  firmware_.ClearCommands();
  basic.SetButton()->click();
  // Waits for the first prompt record before checking what the device received.
  ASSERT_TRUE(Pump([&] { return !prompts_->Records().empty(); }));
  // Exactly one command: AT+EXCCLK= followed by the composed text.
  EXPECT_EQ(firmware_.Commands(), std::vector<std::string>{"AT+EXCCLK=2026/12/09,09:07:03,3"});
  EXPECT_EQ(prompts_->LastRecord(), "Tips: Set Success");
  // The mode list comes back enabled once the send has finished.
  EXPECT_TRUE(Pump([&] { return basic.ModeList()->isEnabled(); }));
}

// --- serial ports: the command chooser and the command content.

TEST_F(RtuPages, CommandChooserShowsOnePanel) {
  CSorrelComTransDlg& com = Pages().Com();
  com.CommandChooser()->setCurrentIndex(com.CommandChooser()->findText("Command7"));
  // Panels are numbered 1..10, and only the one the chooser names is visible.
  for (int c = 1; c <= 10; ++c) EXPECT_EQ(com.Panel(c)->isVisibleTo(&com), c == 7) << c;
}

TEST_F(RtuPages, CommandContentIsSentWithoutSpacesAndShownSo) {
  ASSERT_TRUE(Run(kActionReadAll));
  // Control 1233 on panel 2 holds the command content, sent as AT+DETAILCONT02.
  auto* content = qobject_cast<QLineEdit*>(Pages().Com().Panel(2)->Controls().Control(1233));
  ASSERT_NE(content, nullptr);
  Type(content, "01 03 00 00");
  // The spaces typed are dropped from the command, and the edit then shows the stripped text.
  EXPECT_EQ(Sent(kActionSaveChanged), std::vector<std::string>{"AT+DETAILCONT02=01030000"});
  EXPECT_EQ(content->text(), "01030000");
}

// --- channels.

TEST_F(RtuPages, TwoChannelsOnOneInputShareItsSubPage) {
  // Two channels bound to the same code 204.
  firmware_.SetValue("AT+CHNNLTYPE05", "204");
  firmware_.SetValue("AT+CHNNLTYPE06", "204");
  // Instance 04 is index 3, the same index InputPage(true, 3) uses for code 204, so this value
  // must show on that sub-page.
  firmware_.SetValue("AT+ADCUPRANGE04", "4444");
  ASSERT_TRUE(Run(kActionReadAll));
  CSorrelChnDlg& channels = Pages().Channels();
  // Input sub-pages are built the first time they are shown, not by a read.
  EXPECT_EQ(channels.InputPage(true, 3), nullptr);  // never shown yet
  Select("Chan05");
  CInputSubPage* adc3 = channels.InputPage(true, 3);
  ASSERT_NE(adc3, nullptr);
  EXPECT_TRUE(adc3->isVisibleTo(&channels));
  EXPECT_EQ(adc3->tabText(0), "Communication Para");
  EXPECT_EQ(qobject_cast<QLineEdit*>(adc3->Controls().Control(1242))->text(), "4444");
  Select("Chan06");
  // The second channel on the same input reuses the same sub-page object.
  EXPECT_EQ(channels.InputPage(true, 3), adc3);
  EXPECT_TRUE(adc3->isVisibleTo(&channels));
  EXPECT_EQ(channels.HardwareList()->currentText(), "ADC3");
}

TEST_F(RtuPages, Code208ShowsAdc7AndRelabelsTheChannel) {
  firmware_.SetValue("AT+CHNNLTYPE01", "208");
  ASSERT_TRUE(Run(kActionReadAll));
  // The relabel arrives after the read, so the test pumps until the labelled item exists.
  EXPECT_TRUE(Pump([&] { return program_->Window().FindItem("Chan01|ADC7") != nullptr; }));
  Select("Chan01|ADC7");
  EXPECT_EQ(Pages().Channels().HardwareList()->currentText(), "ADC7");
  EXPECT_EQ(Field(58, 0), "208");
}

TEST_F(RtuPages, NullHidesTheInputAndStoresZero) {
  firmware_.SetValue("AT+CHNNLTYPE05", "204");
  ASSERT_TRUE(Run(kActionReadAll));
  Select("Chan05");
  CSorrelChnDlg& channels = Pages().Channels();
  // Choosing "null" hides the input, stores "0", sends only that change, and takes the tree label
  // back to the bare "Chan05".
  channels.HardwareList()->setCurrentText("null");
  EXPECT_FALSE(channels.InputPage(true, 3)->isVisibleTo(&channels));
  EXPECT_EQ(Field(58, 4), "0");
  EXPECT_EQ(Sent(kActionSaveChanged), std::vector<std::string>{"AT+CHNNLTYPE05=0"});
  EXPECT_TRUE(Pump([&] { return program_->Window().FindItem("Chan05") != nullptr; }));
}

TEST_F(RtuPages, ViewingABindingTheListCannotShowKeepsIt) {
  firmware_.SetValue("AT+CHNNLTYPE03", "109");
  ASSERT_TRUE(Run(kActionReadAll));
  Select("Chan03");
  // The list has no entry for 109 and shows "null", yet the field keeps 109 and a Save sends
  // nothing.
  EXPECT_EQ(Pages().Channels().HardwareList()->currentText(), "null");
  EXPECT_EQ(Field(58, 2), "109");
  EXPECT_EQ(Sent(kActionSaveChanged), std::vector<std::string>{});
}

TEST_F(RtuPages, AReadDoesNotMoveTheChannelOnView) {
  firmware_.SetValue("AT+CHNNLTYPE02", "101");
  ASSERT_TRUE(Run(kActionReadAll));
  Select("Chan02");
  firmware_.SetValue("AT+CHNNLTYPE10", "205");
  ASSERT_TRUE(Run(kActionReadAll));
  // CurrentChannel is 0-based: Chan02 stays index 1 after a second read, while channel 10's new
  // binding is still stored.
  EXPECT_EQ(Pages().Channels().CurrentChannel(), 1);
  EXPECT_EQ(Pages().Channels().HardwareList()->currentText(), "DI0");
  EXPECT_EQ(Field(58, 9), "205");
}

TEST_F(RtuPages, AnInputNeverShownKeepsItsValuesAndSavesNothing) {
  firmware_.SetValue("AT+CHNNLTYPE07", "206");
  firmware_.SetValue("AT+ADCTYPE06", "2");  // no entry of the list: shown as "Cur"
  firmware_.SetValue("AT+ADCUPPARAM06", "6006");
  ASSERT_TRUE(Run(kActionReadAll));
  // A read alone builds no sub-page, but the raw values are kept in the fields.
  EXPECT_EQ(Pages().Channels().InputPage(true, 5), nullptr);
  EXPECT_EQ(Field(63, 5), "2");
  EXPECT_EQ(Field(65, 5), "6006");
  EXPECT_EQ(Sent(kActionSaveChanged), std::vector<std::string>{});

  Select("Chan07");
  CInputSubPage* adc5 = Pages().Channels().InputPage(true, 5);
  ASSERT_NE(adc5, nullptr);
  auto* type = qobject_cast<QComboBox*>(adc5->Controls().Control(1157));
  EXPECT_EQ(type->currentText(), "Cur");
  EXPECT_EQ(qobject_cast<QLineEdit*>(adc5->Controls().Control(1278))->text(), "6006");
  // Showing "Cur" for the stored 2 does not count as an edit; only an actual change does.
  EXPECT_EQ(Sent(kActionSaveChanged), std::vector<std::string>{});
  type->setCurrentText("Vol");
  // Choosing "Vol" sends code 1 for instance 06.
  EXPECT_EQ(Sent(kActionSaveChanged), std::vector<std::string>{"AT+ADCTYPE06=1"});
}

// --- Modbus, MQTT, data centres, dial-up.

TEST_F(RtuPages, SensorEntry49ShowsInstance50) {
  // Instance 50 of the sensor commands is record index 49, which the chooser lists as "sensor49".
  firmware_.SetValue("AT+SENSORDEVADDR50", "77");
  firmware_.SetValue("AT+SENSORCOMSPEED50", "5");
  ASSERT_TRUE(Run(kActionReadAll));
  CSorrelModbusDlg& modbus = Pages().Modbus();
  modbus.SensorChooser()->setCurrentIndex(modbus.SensorChooser()->findText("sensor49"));
  // Of the 50 sensor panels, only record 49 is visible.
  for (int record = 0; record < 50; ++record) ASSERT_EQ(modbus.Panel(record)->isVisibleTo(&modbus), record == 49);
  const CControlSet& controls = modbus.Panel(49)->ControlSet();
  EXPECT_EQ(qobject_cast<QLineEdit*>(controls.Control(1271))->text(), "77");
  // Speed index 5 shows as "9600" on this list.
  EXPECT_EQ(qobject_cast<QComboBox*>(controls.Control(1272))->currentText(), "9600");
}

TEST_F(RtuPages, QosListShowsAndSendsItsCode) {
  firmware_.SetValue("AT+MQTTQOS", "2");
  ASSERT_TRUE(Run(kActionReadAll));
  auto* qos = Control<QComboBox>(43, 0);
  ASSERT_NE(qos, nullptr);
  EXPECT_EQ(qos->currentText(), "Qos2");
  // Picking "Qos0" sends its code, 0.
  qos->setCurrentText("Qos0");
  EXPECT_EQ(Sent(kActionSaveChanged), std::vector<std::string>{"AT+MQTTQOS=0"});
  qos->setEditText("Qos9");  // typed: no code, nothing to send
  EXPECT_EQ(Sent(kActionSaveChanged), std::vector<std::string>{});
}

TEST_F(RtuPages, CacheNoteAppearsAfterARead) {
  QLabel* note = Pages().Network().CacheNote();
  // The note stays hidden until a read has completed.
  EXPECT_FALSE(note->isVisibleTo(&Pages().Network()));
  ASSERT_TRUE(Run(kActionReadAll));
  EXPECT_TRUE(Pump([&] { return note->isVisibleTo(&Pages().Network()); }));
  // The note quotes the simulator's total cache length.
  EXPECT_EQ(note->text().toStdString(), "Note: All cache sizes add no more than " + devsim::RtuTotalCacheLength());
}

TEST_F(RtuPages, EditingTheApnSendsExactlyOneCommand) {
  ASSERT_TRUE(Run(kActionReadAll));
  Type(Control<QLineEdit>(12, 0), "internet");
  EXPECT_EQ(Sent(kActionSaveChanged), std::vector<std::string>{"AT+APN=internet"});
  std::string stored;
  // The device stored the new APN, not just received the command.
  firmware_.GetValue("AT+APN", stored);
  EXPECT_EQ(stored, "internet");
}

TEST_F(RtuPages, SaveBeforeAnyReadSendsNothing) {
  // Before any read there is nothing to compare against, so a Save sends no command.
  EXPECT_EQ(Sent(kActionSaveChanged), std::vector<std::string>{});
}

// --- unsaved edits.

TEST_F(RtuPages, UnsavedEditsAreMarkedCountedAndClearedBySave) {
  ASSERT_TRUE(Run(kActionReadAll));
  auto* apn = Control<QLineEdit>(12, 0);
  // Caption 1028 labels the APN on the dial page; caption 1029 labels the user name.
  QLabel* caption = Pages().Dial().Controls().Caption(1028);
  QLabel* count = program_->Configurator().UnsavedLabel();
  // The tree node of a page with edits turns bold along with the field captions.
  QTreeWidgetItem* item = program_->Window().FindItem("Other Settings");
  const QString original = apn->text();

  Type(apn, "internet");
  EXPECT_TRUE(caption->font().bold());
  EXPECT_TRUE(item->font(0).bold());
  EXPECT_EQ(count->text(), "1 unsaved change");
  EXPECT_TRUE(count->isVisibleTo(&program_->Configurator()));
  Type(Control<QLineEdit>(13, 0), "user");
  EXPECT_EQ(count->text(), "2 unsaved changes");

  // Typing back the original value clears that field's mark, and the count drops.
  Type(apn, original);  // back as it was: no longer an edit
  EXPECT_FALSE(caption->font().bold());
  EXPECT_EQ(count->text(), "1 unsaved change");

  Type(apn, "internet");
  // The device refuses the user name, so the following Save succeeds only in part.
  firmware_.SetFault("AT+USERNAME", devsim::EAtFault::kError);
  ASSERT_TRUE(Run(kActionSaveChanged));
  EXPECT_FALSE(caption->font().bold());  // the device took it
  EXPECT_TRUE(Pages().Dial().Controls().Caption(1029)->font().bold());  // refused: still an edit
  EXPECT_EQ(count->text(), "1 unsaved change");
  EXPECT_TRUE(item->font(0).bold());

  firmware_.ClearFaults();
  // With the fault gone, a second Save clears the last edit, which hides the count and unbolds the
  // node.
  ASSERT_TRUE(Run(kActionSaveChanged));
  EXPECT_FALSE(count->isVisibleTo(&program_->Configurator()));
  EXPECT_FALSE(item->font(0).bold());
}

}  // namespace
