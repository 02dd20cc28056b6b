/*
 * Builds the serial ports page: three port groups bound with instances 0..2 and ten command panels
 * bound with instances 0..9, all registered with the router under one page name. One command panel
 * is visible at a time, picked by matching the chooser's text against panel object names.
 */
#include "pages/rtu/sorrel_com_trans_dlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "pages/common/page_layout.h"
#include "rtu_configurator/rtu_keys.h"

namespace {

using K = EControlKind;

const char* const kUses[] = {"Disable", "Enable"};
// An editable list, so a rate not in this table can still be typed.
const char* const kBauds[] = {"300",   "600",   "1200",  "2400",   "4800",   "9600",   "14400",
                              "19200", "38400", "56000", "57600", "115200", "230400", "460800"};
const char* const kFormats[] = {"8N1", "8E1", "8O1"};
const char* const kCommandPorts[] = {"Rs232-1", "Rs485-0", "Rs485-1"};
// The timed commands count the ports from 1, unlike the data centres.
const valueform::CCodedEntry kCommandPortCodes[] = {{"1", "Rs232-1"}, {"2", "Rs485-0"}, {"3", "Rs485-1"}};

constexpr CFieldForm kIndex{valueform::EValueForm::kIndex};
constexpr CFieldForm kCommandPort{valueform::EValueForm::kCodedList, kCommandPortCodes};
constexpr CFieldForm kHex{valueform::EValueForm::kCheckNumber};
constexpr CFieldForm kContent{valueform::EValueForm::kText, {}, nullptr, true};

// Panel object names and chooser entries are both built as this prefix plus 1..10, and
// OnCommandChosen depends on them being equal.
const char kCommandName[] = "Command";

struct CPortIds {
  const char* caption;  // as the device's own panel has always written them
  // Control ids of one port group; the constructor binds them to the port's keys with instance
  // equal to the port index.
  int use, interval, baud, format;
};
const CPortIds kPorts[CSorrelComTransDlg::kPortCount] = {
    {"RS232-1", 1008, 1048, 1128, 1131},
    {"RS485-0 ", 1009, 1049, 1129, 1132},
    {" RS485-1", 1010, 1050, 1130, 1133},
};

// Ids 1233, 1028, 1237 and 1116 must match the bindings CComTansDetail builds; each panel reuses
// these ids in its own control set.
const CControlDef kPanelControls[] = {
    {"Cmd Content:", K::kEdit, 1233, {}, kContent},
    {"Interval Time(s):", K::kEdit, 1028},
    {"COM Choose:", K::kEditableList, 1237, kCommandPorts, kCommandPort},
    {"  HEX", K::kCheck, 1116, {}, kHex},
};

}  // namespace

CComTansDetail::CComTansDetail(int command, CFieldRouter& router, const QString& pageName, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QString("%1%2").arg(kCommandName).arg(command));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  controls_ = BuildControls(this, grid, kPanelControls);
  // Command 1 carries instance 0, command 10 instance 9.
  const int instance = command - 1;
  const CBindingDef bindings[] = {{kKeyDetailContent, instance, 1233},
                                  {kKeyDetailTime, instance, 1028},
                                  {kKeyDetailCom, instance, 1237},
                                  {kKeyDetailCode, instance, 1116}};
  controls_.BindAll(router, pageName, bindings, this);
  grid->setColumnStretch(1, 1);
}

CSorrelComTransDlg::CSorrelComTransDlg(CFieldRouter& router, const QString& pageName, QWidget* parent)
    : QWidget(parent) {
  auto* rows = new QVBoxLayout(this);
  // Two port groups a row: three side by side do not fit a laptop's window.
  auto* portGrid = new QGridLayout;
  rows->addLayout(portGrid);
  for (int p = 0; p < kPortCount; ++p) {
    const CPortIds& ids = kPorts[p];
    // Each group's rows carry the port's caption, and each group uses its own control ids from
    // kPorts.
    const CControlDef defs[] = {
        {"Function:", K::kList, ids.use, kUses, kIndex, nullptr, false, ids.caption},
        {"Frame Interval(msec):", K::kEdit, ids.interval, {}, {}, nullptr, false, ids.caption},
        {"Baudrate:", K::kEditableList, ids.baud, kBauds, {}, nullptr, false, ids.caption},
        {"Databit,Parity,Stopbit:", K::kEditableList, ids.format, kFormats, {}, nullptr, false, ids.caption},
    };
    auto* host = new QWidget(this);
    auto* grid = new QGridLayout(host);
    grid->setContentsMargins(0, 0, 0, 0);
    CControlSet set = BuildControls(host, grid, defs);
    const CBindingDef bindings[] = {{kKeyComEnable, p, ids.use},
                                    {kKeyComFrameInterval, p, ids.interval},
                                    {kKeyComSpeed, p, ids.baud},
                                    {kKeyComParity, p, ids.format}};
    set.BindAll(router, pageName, bindings, this);
    // Port 0 lands at row 0 column 0, port 1 at row 0 column 1, port 2 at row 1 column 0.
    portGrid->addWidget(host, p / 2, p % 2);
    ports_.push_back(std::move(set));
  }

  auto* commands = new QGroupBox("Command", this);
  auto* commandRows = new QVBoxLayout(commands);
  chooser_ = new QComboBox(commands);
  chooser_->setObjectName("commandChooser");
  for (int c = 1; c <= kCommandCount; ++c) chooser_->addItem(QString("%1%2").arg(kCommandName).arg(c));
  chooser_->setCurrentIndex(0);
  auto* chooserRow = new QHBoxLayout;
  chooserRow->addWidget(pagelayout::MakeCaption(commands, "Cmd Choose:", chooser_));
  chooserRow->addWidget(chooser_);
  chooserRow->addStretch(1);
  commandRows->addLayout(chooserRow);
  for (int c = 1; c <= kCommandCount; ++c) {
    auto* panel = new CComTansDetail(c, router, pageName, commands);
    commandRows->addWidget(panel);
    // Only command 1 starts visible, matching the chooser's index 0.
    panel->setVisible(c == 1);
    panels_.push_back(panel);
  }
  rows->addWidget(commands);
  rows->addStretch(1);
  connect(chooser_, &QComboBox::currentIndexChanged, this, [this] { OnCommandChosen(); });
}

void CSorrelComTransDlg::OnCommandChosen() {
  const QString chosen = chooser_->currentText();
  // Shows the panel whose name equals the chosen text and hides every other one.
  for (CComTansDetail* panel : panels_) panel->setVisible(panel->objectName() == chosen);
}
