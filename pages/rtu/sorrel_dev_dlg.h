#pragma once
// CSorrelDevDlg, the RTU's basic settings page: device identity, work mode,
// the device's own Modbus slave settings, and the clock setter whose "Set"
// composes the clock text that the configurator then sends.

#include <QWidget>

#include "pages/common/clock_setter.h"
#include "pages/common/control_table.h"

class CSorrelDevDlg : public QWidget {
  Q_OBJECT

 public:
  CSorrelDevDlg(CFieldRouter& router, const QString& pageName, QWidget* parent = nullptr);

  const CControlSet& Controls() const { return controls_; }
  CClockSetter& Clock() const { return *clock_; }

 private:
  CControlSet controls_;
  CClockSetter* clock_ = nullptr;
};
