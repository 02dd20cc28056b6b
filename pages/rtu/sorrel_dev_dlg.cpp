/*
 * Builds the RTU basic settings page from one control table, binds each control to its key with
 * instance 0, and puts the clock setter below the table.
 */
#include "pages/rtu/sorrel_dev_dlg.h"

#include <QGridLayout>

#include "rtu_configurator/rtu_keys.h"

namespace {

using K = EControlKind;

const char* const kWorkModes[] = {"DTU", "MODEM"};
const char* const kModbusModes[] = {"MODBUS Disable",     "Network RTU",        "Modbus Tcp",
                                    "RS232-1 MODBUS RTU", "RS485-0 MODBUS RTU", "RS485-1 MODBUS RTU"};

constexpr CFieldForm kIndex{valueform::EValueForm::kIndex};

const CControlDef kControls[] = {
    {"Device ID(8 digits HEX):", K::kEdit, 1142},
    {"SIM Card No(11 digits):", K::kEdit, 1156},
    {"Work Mode:", K::kList, 1105, kWorkModes, kIndex},
    {"MODBUS Work Mode:", K::kList, 1106, kModbusModes, kIndex},
    {"MODBUS Device Address(1-255):", K::kEdit, 1144},
    {"MODBUS Update Interval(Seconds):", K::kEdit, 1145},
};

// Each id here matches a control id in kControls above.
const CBindingDef kBindings[] = {
    {kKeyIdnt, 0, 1142},          {kKeySimNo, 0, 1156},         {kKeyProtocolText, 0, 1105},
    {kKeyModbusChannel, 0, 1106}, {kKeyModbusAddress, 0, 1144}, {kKeyModbusUpSecond, 0, 1145},
};

}  // namespace

CSorrelDevDlg::CSorrelDevDlg(CFieldRouter& router, const QString& pageName, QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  controls_ = BuildControls(this, grid, kControls);
  controls_.BindAll(router, pageName, kBindings, this);
  clock_ = new CClockSetter(EClockTextForm::kPlain, this);
  // The clock goes in the first free row; the row after it takes spare height to keep everything
  // at the top, and column 1 takes spare width.
  const int row = grid->rowCount();
  clock_->PlaceIn(grid, row);
  grid->setRowStretch(row + 1, 1);
  grid->setColumnStretch(1, 1);
}
