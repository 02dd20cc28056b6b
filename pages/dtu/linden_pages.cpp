/*
 * Defines the control tables of the basic, network, SMS and Modbus pages and builds each page as a
 * CLindenTablePage, whose grid holds the table's controls in order. Each page then adds what a
 * table does not: the clock row on the basic page, first selections and texts, and range notes
 * beside the ADC input lists. On the Modbus page it also adds a sensor list that switches a stack
 * of record panels. Ids repeat across pages and panels, so a control is found by id only within
 * its own page's or panel's control set.
 */
#include "pages/dtu/linden_pages.h"

#include <QDate>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cstdio>

#include "pages/common/page_layout.h"

namespace {

using K = EControlKind;
using pagelayout::Text;

// --- basic settings --------------------------------------------------------------

const char* const kWorkModes[] = {"DTU", "MODEM", "IMODEM"};
const char* const kDebugLevels[] = {"0", "1", "2"};
const char* const kBaudRates[] = {"300",   "600",   "1200",  "2400",  "4800",  "9600",
                                  "14400", "19200", "38400", "56000", "57600", "115200"};
const char* const kSerialFormats[] = {"8N1", "8E1", "8O1", "7O1", "7E1", "7N1"};
const char* const kTriggerTypes[] = {"AUTO", "SMSD", "CTRL", "DATA", "MIXD"};
const char kSerialGroup[] = "Serial Port Settings";
const char kTriggerGroup[] = "Trigger Settings";

// Editable lists keep typed text, so work mode, debug level, baud rate, serial format and trigger
// type can hold a value none of their entries shows.
const CControlDef kBasicControls[] = {
    {"Device ID(8 digits HEX):", K::kEdit, 1039},
    {"SIM Card No(11 Bytes):", K::kEdit, 1041},
    {"Work Mode:", K::kEditableList, 1040, kWorkModes},
    {"Debug Level(0/1/2):", K::kEditableList, 1042, kDebugLevels},
    {"Communication Baudrate:", K::kEditableList, 1043, kBaudRates, {}, nullptr, false, kSerialGroup},
    {"Databit,Parity,Stopbit:", K::kEditableList, 1044, kSerialFormats, {}, nullptr, false, kSerialGroup},
    {"Frame Interval(msec):", K::kEdit, 1045, {}, {}, nullptr, false, kSerialGroup},
    {"Trigger Type:", K::kEditableList, 1046, kTriggerTypes, {}, nullptr, false, kTriggerGroup},
    {"Call Trigger Phone No:", K::kEdit, 1047, {}, {}, nullptr, false, kTriggerGroup},
    {"SMS Trigger Password(4 Bytes):", K::kEdit, 1048, {}, {}, nullptr, false, kTriggerGroup},
    {"Data Trigger On Password:", K::kEdit, 1049, {}, {}, nullptr, false, kTriggerGroup},
    {"Data Trigger Off Password:", K::kEdit, 1050, {}, {}, nullptr, false, kTriggerGroup},
};

constexpr int kClockCaptionId = 1190;  // "RTC Setting:"

// --- network ---------------------------------------------------------------------

const char* const kNetworkWorkModes[] = {"FTCP", "HTCP", "CTCP", "NUDP", "CUDP", "HUDP", "TCPSVR", "UDPSVR"};
// Data Center Number is an editable list, so a count other than these six can be typed and kept.
const char* const kCenterCounts[] = {"0", "1", "2", "3", "4", "5"};
// The first entry, "auto", is the one the network page selects at start.
const char* const kNetModes[] = {"auto", "GPRS", "TD-SCDMA only", "WCDMA only", "CDMA", "EVDO only", "LTE only"};
const char* const kYesNo[] = {"Y", "N"};
const char kCentersGroup[] = "Data Service Center Settings";
const char kDnsGroup[] = "DNS Server";
const char kDialGroup[] = "Dialing Settings";
// The caption ends in a full-width colon.
const char kAutoBack[] = "Auto Back To Main Server\xEF\xBC\x9A";

// A row without a caption is named for a screen reader by its accessible name, as each centre's
// port edit is.
const CControlDef kNetworkControls[] = {
    {"Network Work Mode:", K::kEditableList, 1064, kNetworkWorkModes},
    {"Data Center Number:", K::kEditableList, 1041, kCenterCounts},
    {"Main Center Addr+Port:", K::kEdit, 1042, {}, {}, nullptr, false, kCentersGroup},
    {nullptr, K::kEdit, 1043, {}, {}, "Main Center port", true, kCentersGroup},
    {"Backup Center:", K::kEdit, 1044, {}, {}, nullptr, false, kCentersGroup},
    {nullptr, K::kEdit, 1045, {}, {}, "Backup Center port", true, kCentersGroup},
    {"2th Center Addr+Port:", K::kEdit, 1046, {}, {}, nullptr, false, kCentersGroup},
    {nullptr, K::kEdit, 1047, {}, {}, "2th Center port", true, kCentersGroup},
    {"3th Center Addr+Port:", K::kEdit, 1048, {}, {}, nullptr, false, kCentersGroup},
    {nullptr, K::kEdit, 1049, {}, {}, "3th Center port", true, kCentersGroup},
    {"4th Center Addr+Port:", K::kEdit, 1050, {}, {}, nullptr, false, kCentersGroup},
    {nullptr, K::kEdit, 1051, {}, {}, "4th Center port", true, kCentersGroup},
    {"5th Center Addr+Port:", K::kEdit, 1052, {}, {}, nullptr, false, kCentersGroup},
    {nullptr, K::kEdit, 1053, {}, {}, "5th Center port", true, kCentersGroup},
    {"Main Center DNS Server:", K::kEdit, 1054, {}, {}, nullptr, false, kDnsGroup},
    {"Backup Center DNS Server:", K::kEdit, 1055, {}, {}, nullptr, false, kDnsGroup},
    {"2th Center DNS Server:", K::kEdit, 1056, {}, {}, nullptr, false, kDnsGroup},
    {"3th Center DNS Server:", K::kEdit, 1057, {}, {}, nullptr, false, kDnsGroup},
    {"4th Center DNS Server:", K::kEdit, 1058, {}, {}, nullptr, false, kDnsGroup},
    {"5th Center DNS Server:", K::kEdit, 1059, {}, {}, nullptr, false, kDnsGroup},
    // A position list: a typed text would stand for no position.
    {"4G Type:", K::kList, 1073, kNetModes},
    {"APN:", K::kEdit, 1028, {}, {}, nullptr, false, kDialGroup},
    {"Username:", K::kEdit, 1029, {}, {}, nullptr, false, kDialGroup},
    {"Password:", K::kEdit, 1030, {}, {}, nullptr, false, kDialGroup},
    {"Call Center:", K::kEdit, 1031, {}, {}, nullptr, false, kDialGroup},
    {"Heartbeat Interval(31-65534 s):", K::kEdit, 1061},
    {kAutoBack, K::kList, 1060, kYesNo},
    {"Custom Register String:", K::kEdit, 1062},
    {"Custom Heartbeat String:", K::kEdit, 1063},
    {"Hex Register", K::kCheck, 1108},
    {"Hex Heartbeat", K::kCheck, 1109},
    {"Transfer Meaning:", K::kList, 1065, kYesNo},
    {"TCP MTU(Byte):", K::kEdit, 1066},
    {"Multi Center Reconnet Interval:", K::kEdit, 1067},
    {"Connect Retry Times:", K::kEdit, 1068},
    {"Reconnect Time Interval(Seconds):", K::kEdit, 1070},
    {"ECHO Heartbeat Interval(Seconds):", K::kEdit, 1071},
};

// --- SMS -------------------------------------------------------------------------

const char* const kSmsFormats[] = {"Char Format", "HEX Format"};
const char* const kSwitches[] = {"Enable", "Disable"};
const char kNumbersGroup[] = "SMS Send No Settings(Each Group Has 5 Numbers, Separated By Comma)";
const char kSmsOptionsGroup[] = "";  // the resource's box has no caption

// Coded lists select only: a typed text stands for no code.
const CControlDef kSmsControls[] = {
    {"1st Send No:", K::kEdit, 1079, {}, {}, nullptr, false, kNumbersGroup},
    {"2nd Send No:", K::kEdit, 1081, {}, {}, nullptr, false, kNumbersGroup},
    {"3rd Send No:", K::kEdit, 1082, {}, {}, nullptr, false, kNumbersGroup},
    {"4th Send No:", K::kEdit, 1083, {}, {}, nullptr, false, kNumbersGroup},
    {"SMS Send Type:", K::kList, 1084, kSmsFormats, {}, nullptr, false, kSmsOptionsGroup},
    {"SMS Send Backup:", K::kList, 1085, kSwitches, {}, nullptr, false, kSmsOptionsGroup},
    {"Display SMS Receiving:", K::kList, 1086, kSwitches, {}, nullptr, false, kSmsOptionsGroup},
};

// --- Modbus and I/O ----------------------------------------------------------------

const char* const kModbusModes[] = {"MODBUS Disable", "Network RTU", "Serial port RTU", "MODBUS TCP"};
const char* const kAnalogModes[] = {"Disable", "Collect Once"};
const char* const kDigitalModes[] = {"Disable", "Input", "Output"};
// Position 1, "Vol", is what both ADC input lists start on.
const char* const kInputs[] = {"Cur", "Vol"};
const char kModbusGroup[] = "ModBus Settings";
const char kInterfaceGroup[] = "Interface Settings";
const char kAdcGroup[] = "ADC";
const char kRangeNote[] = "Range 4-20ma/0-3.3v";
// The sensor list's item texts are this word followed by a number counted from 0; OnSensorChosen
// matches the same texts.
const char kSensorWord[] = "sensor";

// The two "Max:" and two "Min:" captions read alike, so those edits also get accessible names that
// tell adc1 from adc2.
const CControlDef kModbusControls[] = {
    {"MODBUS Work Mode:", K::kList, 1094, kModbusModes, {}, nullptr, false, kModbusGroup},
    {"MODBUS Device Address(1-247):", K::kEdit, 1028, {}, {}, nullptr, false, kModbusGroup},
    {"1st Digital Work Mode:", K::kList, 1098, kDigitalModes, {}, nullptr, false, kInterfaceGroup},
    {nullptr, K::kEdit, 1256, {}, {}, "1st Digital parameter", true, kInterfaceGroup},
    {"2nd Digital Work Mode:", K::kList, 1099, kDigitalModes, {}, nullptr, false, kInterfaceGroup},
    {nullptr, K::kEdit, 1258, {}, {}, "2nd Digital parameter", true, kInterfaceGroup},
    {"3rd Digital Work Mode:", K::kList, 1100, kDigitalModes, {}, nullptr, false, kInterfaceGroup},
    {nullptr, K::kEdit, 1263, {}, {}, "3rd Digital parameter", true, kInterfaceGroup},
    {"1st Analog Work Mode:", K::kList, 1096, kAnalogModes, {}, nullptr, false, kInterfaceGroup},
    {"2nd Analog Work Mode:", K::kList, 1097, kAnalogModes, {}, nullptr, false, kInterfaceGroup},
    {"adc1 set:", K::kList, 1205, kInputs, {}, nullptr, false, kAdcGroup},
    {"adc1 UpRange:", K::kEdit, 1243, {}, {}, nullptr, false, kAdcGroup},
    {"adc1 DownRange:", K::kEdit, 1244, {}, {}, nullptr, true, kAdcGroup},
    {"Max:", K::kEdit, 1278, {}, {}, "adc1 Max", false, kAdcGroup},
    {"Min:", K::kEdit, 1279, {}, {}, "adc1 Min", true, kAdcGroup},
    {"adc1 Parm:", K::kEdit, 1249, {}, {}, nullptr, false, kAdcGroup},
    {"adc2 set:", K::kList, 1204, kInputs, {}, nullptr, false, kAdcGroup},
    {"adc2 UpRange:", K::kEdit, 1245, {}, {}, nullptr, false, kAdcGroup},
    {"adc2 DownRange:", K::kEdit, 1246, {}, {}, nullptr, true, kAdcGroup},
    {"Max:", K::kEdit, 1270, {}, {}, "adc2 Max", false, kAdcGroup},
    {"Min:", K::kEdit, 1271, {}, {}, "adc2 Min", true, kAdcGroup},
    {"adc2 Parm:", K::kEdit, 1260, {}, {}, nullptr, false, kAdcGroup},
};
// The tenths boxes start at "0", the input lists at "Vol".
const int kTenthsIds[] = {1243, 1278, 1244, 1279, 1245, 1270, 1246, 1271};
// These are the ids of the "adc1 set" and "adc2 set" lists. The same numbers name other controls
// on a record panel, but these ids are looked up only in the page's own control set.
const int kInputListIds[] = {1205, 1204};
struct CRangeNote {
  int id;
  int besideControl;
};
// Each note gets its own id and sits beside one input list: 1289 beside adc1's and 1287 beside
// adc2's.
const CRangeNote kRangeNotes[] = {{1289, 1205}, {1287, 1204}};

// Puts `widget` in the cell right of `control`, in whichever grid of `page` lays the control out.
void PlaceRightOf(QWidget* page, QWidget* control, QWidget* widget) {
  if (!control) return;
  // The control may sit in any grid under the page, such as a group's own grid, not only the page
  // grid, so every grid is searched until one holds it.
  for (QGridLayout* grid : page->findChildren<QGridLayout*>()) {
    const int index = grid->indexOf(control);
    if (index < 0) continue;
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    // The widget goes in the same row, in the first column after the control's span: a control at
    // column 1 spanning one column puts it in column 2. A null control or one in no grid leaves
    // the widget unplaced.
    grid->addWidget(widget, row, column + columnSpan);
    return;
  }
}

}  // namespace

// --- CLindenTablePage -------------------------------------------------------------------

CLindenTablePage::CLindenTablePage(std::span<const CControlDef> rows, QWidget* parent) : QWidget(parent) {
  grid_ = new QGridLayout(this);
  controls_ = BuildControls(this, grid_, rows);
  grid_->setColumnStretch(1, 1);
}

// --- CLindenDevDlg ----------------------------------------------------------------

CLindenDevDlg::CLindenDevDlg(QWidget* parent) : CLindenTablePage(kBasicControls, parent) {
  clock_ = new CClockSetter(EClockTextForm::kQuoted, this);
  // The clock goes on the first free row after the table, and the row after it takes the spare
  // height so the rows stay at the top.
  const int row = grid_->rowCount();
  clock_->PlaceIn(grid_, row, kClockCaptionId);
  grid_->setRowStretch(row + 1, 1);
}

// --- CLindenGprsDlg, CLindenSmsDlg -----------------------------------------------------

CLindenGprsDlg::CLindenGprsDlg(QWidget* parent) : CLindenTablePage(kNetworkControls, parent) {
  // "auto" is selected from the start; every other list starts empty.
  if (auto* netMode = qobject_cast<QComboBox*>(controls_.Control(1073))) netMode->setCurrentIndex(0);
  // A stretching row after the last control keeps the rows at the top.
  grid_->setRowStretch(grid_->rowCount(), 1);
  grid_->setColumnStretch(3, 1);
}

CLindenSmsDlg::CLindenSmsDlg(QWidget* parent) : CLindenTablePage(kSmsControls, parent) {
  // The same stretching row as on the network page keeps the seven SMS rows at the top.
  grid_->setRowStretch(grid_->rowCount(), 1);
}

// --- CLindenModbusDlg -----------------------------------------------------------------

CLindenModbusDlg::CLindenModbusDlg(QWidget* parent) : CLindenTablePage(kModbusControls, parent) {
  // These texts and selections are set in the constructor so they are in place when CLindenPageSet
  // binds the page after making it.
  for (int id : kTenthsIds)
    if (auto* edit = qobject_cast<QLineEdit*>(controls_.Control(id))) edit->setText("0");
  for (int id : kInputListIds)
    if (auto* list = qobject_cast<QComboBox*>(controls_.Control(id))) list->setCurrentIndex(1);  // "Vol"
  for (const CRangeNote& note : kRangeNotes) {
    auto* label = new QLabel(Text(kRangeNote), this);
    // The note's object name is its resource id, as with the other controls.
    label->setObjectName(QString::number(note.id));
    PlaceRightOf(this, controls_.Control(note.besideControl), label);
  }

  sensorList_ = new QComboBox(this);
  sensorList_->setObjectName(QString::number(kSensorListId));
  // Items read "sensor0" up to kRecordCount minus one, while the record panels are named from 1:
  // item i shows records_[i], which is named sensorRecord(i + 1).
  for (int i = 0; i < kRecordCount; ++i) sensorList_->addItem(QString("%1%2").arg(kSensorWord).arg(i));
  auto* frame = new QGroupBox(this);
  frame->setObjectName(QString::number(kSensorFrameId));
  frame->setAccessibleName("Sensor record");
  recordStack_ = new QStackedWidget(frame);
  // This blank stack page is shown when the sensor list text matches no item, such as when nothing
  // is selected.
  noRecord_ = new QWidget(recordStack_);
  recordStack_->addWidget(noRecord_);
  for (int i = 0; i < kRecordCount; ++i) {
    // Each record is a DTU-variant panel with its own control set, so its ids repeat across the
    // records, and CLindenPageSet picks the set by record number.
    records_[i] = new CModbusSensor(CSensorPanelVariant::kDtu, recordStack_);
    records_[i]->setObjectName(QString("sensorRecord%1").arg(i + 1));
    recordStack_->addWidget(records_[i]);
  }
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(2, 2, 2, 2);
  frameLayout->addWidget(recordStack_);

  const int row = grid_->rowCount();
  // The caption is buddied to the sensor list and has resource id 1285. The frame below spans from
  // column 0 to the grid's last column and takes the spare height.
  grid_->addWidget(pagelayout::MakeCaption(this, "Sensor Slect:", sensorList_, 1285), row, 0);
  grid_->addWidget(sensorList_, row, 1);
  grid_->addWidget(frame, row + 1, 0, 1, -1);
  grid_->setRowStretch(row + 1, 1);

  // The first record is selected and shown before the handler is connected, so the start state is
  // set by hand rather than through OnSensorChosen.
  sensorList_->setCurrentIndex(0);
  recordStack_->setCurrentWidget(records_[0]);
  connect(sensorList_, &QComboBox::currentIndexChanged, this, [this] { OnSensorChosen(); });
}

CModbusSensor* CLindenModbusDlg::ShownRecordPage() const {
  // Every stack page other than noRecord_ is a CModbusSensor, which makes the static_cast hold;
  // nullptr means the blank page is shown.
  return recordStack_->currentWidget() == noRecord_ ? nullptr : static_cast<CModbusSensor*>(recordStack_->currentWidget());
}

void CLindenModbusDlg::OnSensorChosen() {
  const QString text = sensorList_->currentText();
  // Resetting to the blank page first means a text that matches no item, including the empty text
  // of no selection, shows no record; "sensor2" shows records_[2].
  recordStack_->setCurrentWidget(noRecord_);
  for (int i = 0; i < kRecordCount; ++i)
    if (text == QString("%1%2").arg(kSensorWord).arg(i)) recordStack_->setCurrentWidget(records_[i]);
}
