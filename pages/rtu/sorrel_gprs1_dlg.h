#pragma once
// CSorrelGprs1Dlg, the RTU's dial-up and link page: access point, user and
// password, dial-up number and authentication, network type, intervals,
// and the custom login and heartbeat packets.

#include <QWidget>

#include "pages/common/control_table.h"

class CSorrelGprs1Dlg : public QWidget {
  Q_OBJECT

 public:
  CSorrelGprs1Dlg(CFieldRouter& router, const QString& pageName, QWidget* parent = nullptr);
  const CControlSet& Controls() const { return controls_; }

 private:
  CControlSet controls_;
};
