/*
 * Gives the shared configurator window the RTU program's button table. Each entry ties an id from
 * CSorrelDlg to its caption and action. The last field is 0 for the first six buttons and 1 for
 * "Save Config", "Load Config" and the log toggle.
 */
#include "shell/rtu/sorrel_dlg.h"

namespace {

const CConfigButtonDef kButtons[] = {
    {CSorrelDlg::kReloadId, "Reload", EConfigButton::kReload, 0},
    {CSorrelDlg::kDirectConfigId, "Direct Config", EConfigButton::kDirectConfig, 0},
    {CSorrelDlg::kSaveId, "Save", EConfigButton::kSave, 0},
    {CSorrelDlg::kLoadId, "Load", EConfigButton::kLoad, 0},
    {CSorrelDlg::kFactoryId, "Factory Setting", EConfigButton::kFactory, 0},
    {CSorrelDlg::kRestartId, "Restart", EConfigButton::kRestart, 0},
    {CSorrelDlg::kSaveConfigId, "Save Config", EConfigButton::kSaveConfig, 1},
    {CSorrelDlg::kLoadConfigId, "Load Config", EConfigButton::kLoadConfig, 1},
    {CSorrelDlg::kLogToggleId, "<<", EConfigButton::kLogToggle, 1},
};

}  // namespace

CSorrelDlg::CSorrelDlg(QWidget* parent) : CConfiguratorWindow(kButtons, parent) {}
