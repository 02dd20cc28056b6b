#pragma once
// CSorrelDlg, the RTU program's configurator window: the shared window with
// the RTU's buttons (direct entry, no path box) and their ids.

#include "pages/common/configurator_window.h"

class CSorrelDlg : public CConfiguratorWindow {
  Q_OBJECT

 public:
  enum EButtonId {
    kReloadId = 1030,
    kSaveId = 1031,
    kLoadId = 1032,
    kDirectConfigId = 1033,
    kFactoryId = 1036,
    kSaveConfigId = 1039,
    kRestartId = 1040,
    kLogToggleId = 1041,
    kLoadConfigId = 1045,
  };

  explicit CSorrelDlg(QWidget* parent = nullptr);
};
