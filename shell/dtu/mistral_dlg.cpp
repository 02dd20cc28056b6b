/*
 * Sets up the shared main window for the DTU program from static tables: the five pages under "DTU
 * Config", the five serial line boxes with their choices and defaults, and the window texts and
 * flags passed to CMainWindow. The constructor builds the tree once the base window has taken this
 * definition. ReadLineSettings turns the current text of each box into line settings.
 */
#include "shell/dtu/mistral_dlg.h"

#include "shell/common/line_settings.h"

namespace {

// Under "DTU Config", in this order.
const char* const kConfigItems[] = {"Basic Setting", "Network Setting", "SMS Setting", "MODBUS Setting", "Mqtt set"};
const char* const kBaudRates[] = {"300",   "600",   "1200",  "2400",  "4800",  "9600",
                                  "14400", "19200", "38400", "56000", "57600", "115200"};
const char* const kDataBits[] = {"5", "6", "7", "8"};
const char* const kStopBits[] = {"1", "1.5", "2"};
const char* const kParities[] = {"None", "Odd", "Even", "Mark", "Space"};
// BaudBox through ParityBox read LineBox(1) to LineBox(4), so these entries must keep this order,
// with the port box first.
const CLineBoxDef kLineBoxes[] = {
    {"Port:", 1198, 1002, {}, nullptr},
    {"Baud Rate:", 1199, 1003, kBaudRates, "115200"},
    {"Data Bit:", 1200, 1006, kDataBits, "8"},
    {"Stop Bit:", 1201, 1008, kStopBits, "1"},
    {"Parity Bit:", 1202, 1004, kParities, "None"},
};

const CMainWindowDef kWindow = {
    "QM730-VEDARAD-MQTT-TOOL-V1.4.1",
    "\xE5\x85\xB3\xE4\xBA\x8E Linden(&A)...",  // "关于 Linden(&A)..."
    "Linden",
    "Configuration tool software version: V1.2.5",
    "DTU Config",
    kConfigItems,
    false,  // the branch itself names no page
    kLineBoxes,
    "Close",  // until the first open says otherwise
    false,
    QMargins(2, 2, 2, 10),
};

}  // namespace

CMistralDlg::CMistralDlg(CPages pages, CPrompts& prompts, QWidget* parent)
    : CMainWindow(kWindow, pages, prompts, parent) {
  BuildTree();
}

CLineSettings CMistralDlg::ReadLineSettings() const {
  // Reads all five boxes as they stand at the moment of the call; converting the texts into values
  // is left to LineSettingsFromTexts.
  return LineSettingsFromTexts(PortBox()->currentText(), BaudBox()->currentText(), DataBitsBox()->currentText(),
                               StopBitsBox()->currentText(), ParityBox()->currentText());
}
