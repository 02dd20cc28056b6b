#pragma once
// CSorrelModbusDlg, the RTU's Modbus page: fifty sensor record panels in
// one frame, one visible at a time, chosen by name ("sensor0".."sensor49");
// record n carries instance n + 1 of the eleven sensor parameters.

#include <QComboBox>
#include <QGroupBox>
#include <QWidget>
#include <vector>

#include "pages/common/sensor_panel.h"

class CSorrelModbusDlg : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRecordCount = 50;

  CSorrelModbusDlg(CFieldRouter& router, const QString& pageName, QWidget* parent = nullptr);

  QComboBox* SensorChooser() const { return chooser_; }
  CModbusSensor* Panel(int record) const { return panels_.at(record); }

 private:
  void OnSensorChosen();

  QComboBox* chooser_ = nullptr;
  QGroupBox* frame_ = nullptr;
  std::vector<CModbusSensor*> panels_;
};
