// The DTU setting pages on their own: which control shows which parameter
// under which caption, how each value form shows a device value and reads
// it back, what the pages read before any value arrived, the main centre's
// two copies, the sensor record chooser, the unsaved-edit marks and the
// clock texts of "Set".

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <ctime>
#include <string>
#include <vector>

#include "pages/dtu/linden_page_set.h"

namespace {

class DtuPages : public ::testing::Test {
 protected:
  DtuPages() : set_(&host_) {}

  QWidget* PageNamed(const char* name) { return set_.Page(QString::fromUtf8(name)); }
  // A page's control by its resource id; sensor records by record number.
  QWidget* Control(const char* page, const char* id, int record = 0) {
    QWidget* scope = record ? static_cast<QWidget*>(set_.Modbus().RecordPage(record - 1)) : PageNamed(page);
    // Direct lookups on the Modbus page skip the record pages, whose ids repeat the page's.
    const auto found = scope->findChildren<QWidget*>(id);
    for (QWidget* w : found) {
      bool inRecord = false;
      if (!record)
        for (QWidget* p = w->parentWidget(); p && p != scope; p = p->parentWidget())
          if (qobject_cast<CModbusSensor*>(p)) inRecord = true;
      if (!inRecord) return w;
    }
    return nullptr;
  }
  static std::string Shown(QWidget* w) {
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
    if (auto* list = qobject_cast<QComboBox*>(w)) return list->currentText().toStdString();
    if (auto* check = qobject_cast<QCheckBox*>(w)) return check->isChecked() ? "[x]" : "[ ]";
    return "?";
  }
  std::string Read(int key) { return set_.ReadPageField(key, 0).value_or("<none>"); }

  QWidget host_;
  CLindenPageSet set_;
};

struct CPlace {
  int key;
  const char* page;
  const char* id;
  int record;
  const char* caption;  // nullptr: a control without a caption of its own
};

// Where each parameter is, restated from the pages' own captions.
const CPlace kPlaces[] = {
    {0, "Basic Setting", "1039", 0, "Device ID(8 digits HEX):"},
    {1, "Basic Setting", "1041", 0, "SIM Card No(11 Bytes):"},
    {5, "Basic Setting", "1044", 0, "Databit,Parity,Stopbit:"},
    {9, "Basic Setting", "1048", 0, "SMS Trigger Password(4 Bytes):"},
    {12, "Network Setting", "1064", 0, "Network Work Mode:"},
    {14, "Network Setting", "1042", 0, "Main Center Addr+Port:"},
    {15, "Network Setting", "1043", 0, nullptr},
    {16, "Network Setting", "1044", 0, "Backup Center:"},
    {26, "Network Setting", "1054", 0, "Main Center DNS Server:"},
    {36, "Network Setting", "1061", 0, "Heartbeat Interval(31-65534 s):"},
    {37, "Network Setting", "1060", 0, "Auto Back To Main Server\xEF\xBC\x9A"},
    {44, "Network Setting", "1067", 0, "Multi Center Reconnet Interval:"},
    {49, "Network Setting", "1073", 0, "4G Type:"},
    {53, "SMS Setting", "1083", 0, "4th Send No:"},
    {56, "SMS Setting", "1086", 0, "Display SMS Receiving:"},
    {57, "MODBUS Setting", "1094", 0, "MODBUS Work Mode:"},
    {58, "MODBUS Setting", "1028", 0, "MODBUS Device Address(1-247):"},
    {64, "MODBUS Setting", "1256", 0, nullptr},
    {69, "MODBUS Setting", "1205", 0, "adc1 set:"},
    {70, "MODBUS Setting", "1243", 0, "adc1 UpRange:"},
    {74, "MODBUS Setting", "1204", 0, "adc2 set:"},
    {78, "MODBUS Setting", "1271", 0, "Min:"},
    {79, "Mqtt set", "1264", 0, "UserName:"},
    {86, "Mqtt set", "1288", 0, "Data Format\xEF\xBC\x9A"},
    {87, nullptr, "1204", 1, "Dev<1-255>:"},
    {90, nullptr, "1204", 4, "Dev<1-255>:"},
    {147 + 29, nullptr, "1028", 30, "Reg Addr<0-65535>:"},
    {417, nullptr, "1215", 1, "InputFormat:"},
};

TEST_F(DtuPages, EveryParameterIsShownByItsControlUnderItsCaption) {
  for (const CPlace& place : kPlaces) {
    SCOPED_TRACE(place.key);
    QWidget* control = Control(place.page, place.id, place.record);
    ASSERT_NE(control, nullptr);
    // A number every edit shows as written, tenths boxes with one decimal.
    const std::string value = std::to_string(1000 + place.key);
    set_.WritePageField(place.key, 0, qobject_cast<QComboBox*>(control) ? "1" : value);
    const bool tenths = (place.key >= 70 && place.key <= 73) || (place.key >= 75 && place.key <= 78);
    if (qobject_cast<QLineEdit*>(control)) {
      EXPECT_EQ(Shown(control), tenths ? value.substr(0, 3) + "." + value.substr(3) : value);
    }
    if (place.caption) {
      QLabel* caption = nullptr;
      for (QLabel* label : control->parentWidget()->findChildren<QLabel*>())
        if (label->buddy() == control) caption = label;
      ASSERT_NE(caption, nullptr);
      EXPECT_EQ(caption->text().toStdString(), place.caption);
    } else {
      EXPECT_FALSE(control->accessibleName().isEmpty());
    }
  }
  // Key 48 has no field; every other parameter has one.
  for (int key = 0; key <= 446; ++key)
    EXPECT_EQ(set_.Router().Field(key, 0) == nullptr, key == 48) << key;
}

struct CFormCase {
  int key;
  const char* page;
  const char* id;
  const char* value;
  const char* shown;
  const char* readBack;
};

const CFormCase kFormCases[] = {
    {57, "MODBUS Setting", "1094", "5", "MODBUS TCP", "5"},
    // A code no entry stands for shows nothing, yet reads back as it came:
    // an untouched field never sends an invented value.
    {57, "MODBUS Setting", "1094", "3", "", "3"},
    {54, "SMS Setting", "1084", "1", "HEX Format", "1"},
    {54, "SMS Setting", "1084", "2", "", "2"},
    {55, "SMS Setting", "1085", "0", "Disable", "0"},
    {37, "Network Setting", "1060", "1", "Y", "1"},
    {37, "Network Setting", "1060", "0", "N", "0"},
    {37, "Network Setting", "1060", "2", "N", "2"},
    {42, "Network Setting", "1065", "1", "N", "1"},
    {42, "Network Setting", "1065", "0", "Y", "0"},
    {40, "Network Setting", "1108", "0", "[ ]", "0"},
    {40, "Network Setting", "1108", "1", "[x]", "1"},
    {49, "Network Setting", "1073", "6", "LTE only", "6"},
    {49, "Network Setting", "1073", "9", "", "9"},
    {70, "MODBUS Setting", "1243", "200", "20.0", "200"},
    {70, "MODBUS Setting", "1243", "7", "0.7", "7"},
    {69, "MODBUS Setting", "1205", "0", "Cur", "0"},
    {2, "Basic Setting", "1040", "IMODEM", "IMODEM", "IMODEM"},
    {5, "Basic Setting", "1044", "8N2", "8N2", "8N2"},
    {12, "Network Setting", "1064", "TRNS", "TRNS", "TRNS"},
    {83, "Mqtt set", "1270", "2", "Qos2", "2"},
    {86, "Mqtt set", "1288", "json", "json", "json"},
};

TEST_F(DtuPages, EachValueFormShowsTheDeviceValueAndReadsItBack) {
  for (const CFormCase& c : kFormCases) {
    SCOPED_TRACE(std::to_string(c.key) + " = " + c.value);
    set_.WritePageField(c.key, 0, c.value);
    EXPECT_EQ(Shown(Control(c.page, c.id)), c.shown);
    EXPECT_EQ(Read(c.key), c.readBack);
  }
  // Sensor records: positions in the record's lists.
  set_.WritePageField(207 + 3, 0, "15");
  EXPECT_EQ(Shown(Control(nullptr, "1208", 4)), "Float DCBA");
  EXPECT_EQ(Read(207 + 3), "15");
}

struct CEditCase {
  int key;
  const char* page;
  const char* id;
  const char* given;
  const char* choose;  // an entry to select, a text to type, or "toggle"
  const char* readBack;
};

const CEditCase kEditCases[] = {
    {55, "SMS Setting", "1085", "1", "Disable", "0"},
    {56, "SMS Setting", "1086", "0", "Enable", "1"},
    {70, "MODBUS Setting", "1243", "0", "12.5", "125"},
    {42, "Network Setting", "1065", "1", "Y", "0"},
    {37, "Network Setting", "1060", "2", "Y", "1"},
    {57, "MODBUS Setting", "1094", "3", "MODBUS TCP", "5"},
    {49, "Network Setting", "1073", "0", "LTE only", "6"},
    {12, "Network Setting", "1064", "FTCP", "TRNS", "TRNS"},
    {5, "Basic Setting", "1044", "8N1", "7E1", "7E1"},
    {40, "Network Setting", "1108", "1", "toggle", "0"},
    {74, "MODBUS Setting", "1204", "1", "Cur", "0"},
};

TEST_F(DtuPages, AnEditReadsByTheValueForm) {
  for (const CEditCase& c : kEditCases) {
    SCOPED_TRACE(std::to_string(c.key) + " <- " + c.choose);
    set_.WritePageField(c.key, 0, c.given);
    QWidget* control = Control(c.page, c.id);
    if (auto* check = qobject_cast<QCheckBox*>(control)) {
      check->toggle();
    } else if (auto* list = qobject_cast<QComboBox*>(control)) {
      const int index = list->findText(c.choose);
      if (index >= 0) {
        list->setCurrentIndex(index);
      } else {
        list->lineEdit()->selectAll();
        QTest::keyClicks(list->lineEdit(), c.choose);
      }
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      edit->selectAll();
      QTest::keyClicks(edit, c.choose);
    }
    EXPECT_EQ(Read(c.key), c.readBack);
    EXPECT_TRUE(set_.Router().Field(c.key, 0)->Edited());
  }
}

TEST_F(DtuPages, BeforeAnyValueTheFirstContentsAreReadAndNoListInventsAPosition) {
  for (int key : {70, 71, 72, 73, 75, 76, 77, 78}) EXPECT_EQ(Read(key), "0") << key;
  EXPECT_EQ(Read(69), "1");  // "Vol"
  EXPECT_EQ(Read(74), "1");
  EXPECT_EQ(Read(49), "0");  // "auto"
  EXPECT_EQ(Shown(Control("Network Setting", "1073")), "auto");
  // Lists with nothing selected have no value: "" matches the empty store,
  // so a Save before a read sends nothing for them.
  for (int key : {2, 5, 12, 37, 42, 54, 57, 83, 207, 297 + 29, 327}) EXPECT_EQ(Read(key), "") << key;
  for (int key : {0, 14, 15, 50, 58, 79, 87}) EXPECT_EQ(Read(key), "") << key;
  EXPECT_EQ(set_.Router().UnsavedCount(), 0);
}

TEST_F(DtuPages, TheMainCentreIsOneValueOnTwoPages) {
  auto* networkAddress = qobject_cast<QLineEdit*>(Control("Network Setting", "1042"));
  auto* networkPort = qobject_cast<QLineEdit*>(Control("Network Setting", "1043"));
  auto* mqttAddress = qobject_cast<QLineEdit*>(Control("Mqtt set", "1262"));
  auto* mqttPort = qobject_cast<QLineEdit*>(Control("Mqtt set", "1275"));
  ASSERT_TRUE(networkAddress && networkPort && mqttAddress && mqttPort);

  set_.WritePageField(14, 0, "broker.example");
  set_.WritePageField(15, 0, "1883");
  EXPECT_EQ(mqttAddress->text(), "broker.example");
  EXPECT_EQ(mqttPort->text(), "1883");

  // Typed on the "Mqtt set" page: read from the network page once "Save" copied it.
  mqttPort->selectAll();
  QTest::keyClicks(mqttPort, "8883");
  EXPECT_EQ(Read(15), "1883");
  set_.CopyMqttServerFields();
  EXPECT_EQ(networkPort->text(), "8883");
  EXPECT_EQ(Read(15), "8883");

  // Typed only on the network page: the copy puts the "Mqtt set" page's text back.
  networkAddress->selectAll();
  QTest::keyClicks(networkAddress, "10.0.0.7");
  EXPECT_EQ(mqttAddress->text(), "broker.example");
  EXPECT_EQ(Read(14), "10.0.0.7");
  set_.CopyMqttServerFields();
  EXPECT_EQ(networkAddress->text(), "broker.example");
  EXPECT_EQ(Read(14), "broker.example");
}

TEST_F(DtuPages, TheSensorListShowsTheChosenRecordPage) {
  CLindenModbusDlg& modbus = set_.Modbus();
  QComboBox* list = modbus.SensorList();
  ASSERT_EQ(list->count(), 30);
  EXPECT_EQ(list->itemText(0), "sensor0");
  EXPECT_EQ(list->itemText(29), "sensor29");
  EXPECT_EQ(modbus.ShownRecordPage(), modbus.RecordPage(0));
  // "sensor3" is record page 3, which carries sensor record 4 ("AT+SETDEVADDR4=").
  set_.WritePageField(87 + 3, 0, "44");
  list->setCurrentIndex(3);
  ASSERT_EQ(modbus.ShownRecordPage(), modbus.RecordPage(3));
  EXPECT_EQ(Shown(modbus.ShownRecordPage()->ControlSet().Control(1204)), "44");
  // The input format is bound but hidden.
  EXPECT_TRUE(modbus.RecordPage(0)->ControlSet().Control(1215)->isHidden());
}

TEST_F(DtuPages, EditsAreCountedPerPageUntilTheDeviceTookThem) {
  QSignalSpy pageMarks(&set_.Router(), &CFieldRouter::pageUnsavedChanged);
  set_.WritePageField(50, 0, "13800000000");
  auto* phone = qobject_cast<QLineEdit*>(Control("SMS Setting", "1079"));
  phone->selectAll();
  QTest::keyClicks(phone, "139");
  EXPECT_EQ(set_.Router().UnsavedCount(), 1);
  ASSERT_EQ(pageMarks.count(), 1);
  EXPECT_EQ(pageMarks.at(0).at(0).toString(), "SMS Setting");
  EXPECT_TRUE(pageMarks.at(0).at(1).toBool());
  EXPECT_TRUE(phone->font().bold());

  set_.AcceptPageFields({{50, 0, "139"}});
  EXPECT_EQ(set_.Router().UnsavedCount(), 0);
  EXPECT_FALSE(pageMarks.last().at(1).toBool());
  EXPECT_FALSE(phone->font().bold());
}

TEST_F(DtuPages, SetComposesTheClockTextWithTheWeekdayAfterTheQuotes) {
  const auto quoted = EClockTextForm::kQuoted;
  EXPECT_EQ(CClockSetter::SystemClockText(quoted, QDateTime(QDate(2024, 5, 4), QTime(23, 59, 59))),
            "\"2024/05/04,23:59:59\",6");
  EXPECT_EQ(CClockSetter::SystemClockText(quoted, QDateTime(QDate(2024, 5, 5), QTime(9, 7, 3))),
            "\"2024/05/05,09:07:03\",0");
  EXPECT_EQ(CClockSetter::ManualClockText(quoted, "2024/05/01", "10:20:30", 3), "\"2024/05/01,10:20:30\",3");
  EXPECT_EQ(CClockSetter::WeekdayOf("2024/05/01", "10:20:30"), 3);

  CClockSetter& basic = set_.Basic().Clock();
  std::vector<std::string> sent;
  basic.onClockText = [&](const std::string& text) { sent.push_back(text); };
  // System time: the PC's clock, weekday 0..6 after the closing quote.
  basic.SetButton()->click();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(QString::fromStdString(sent[0]).contains(
      QRegularExpression(R"(^"\d{4}/\d\d/\d\d,\d\d:\d\d:\d\d",[0-6]$)")))
      << sent[0];

  // Manual: switching selects today's weekday; Set sends the picked date's
  // weekday whatever the list shows and puts the list back to it.
  basic.ModeList()->setCurrentText("Manual Setting");
  EXPECT_EQ(basic.WeekdayList()->currentIndex(), QDate::currentDate().dayOfWeek() % 7);
  EXPECT_FALSE(basic.DatePicker()->isHidden());
  EXPECT_TRUE(basic.Display()->isHidden());
  basic.DatePicker()->setDate(QDate(2024, 5, 5));
  basic.TimePicker()->setTime(QTime(8, 0, 1));
  basic.WeekdayList()->setCurrentText("Wednesday");
  basic.SetButton()->click();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], "\"2024/05/05,08:00:01\",0");
  EXPECT_EQ(basic.WeekdayList()->currentText(), "Sunday");

  basic.EnableControls(false);
  EXPECT_FALSE(basic.DatePicker()->isEnabled());
  EXPECT_FALSE(basic.ModeList()->isEnabled());
  basic.EnableControls(true);
  EXPECT_TRUE(basic.WeekdayList()->isEnabled());
}

}  // namespace
