#pragma once
// CSorrelComTransDlg, the RTU's serial ports page: the three device-side
// ports, and ten timed commands, each in its own panel (CComTansDetail)
// behind the "Cmd Choose:" chooser.

#include <QComboBox>
#include <QWidget>
#include <vector>

#include "pages/common/control_table.h"

// One timed command: content, interval, port and whether the content is hex.
class CComTansDetail : public QWidget {
  Q_OBJECT

 public:
  // `command` is 1..10; its fields carry instance command - 1.
  CComTansDetail(int command, CFieldRouter& router, const QString& pageName, QWidget* parent = nullptr);
  const CControlSet& Controls() const { return controls_; }

 private:
  CControlSet controls_;
};

class CSorrelComTransDlg : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kPortCount = 3;
  static constexpr int kCommandCount = 10;

  CSorrelComTransDlg(CFieldRouter& router, const QString& pageName, QWidget* parent = nullptr);

  QComboBox* CommandChooser() const { return chooser_; }
  // Panel of command 1..10.
  CComTansDetail* Panel(int command) const { return panels_.at(command - 1); }
  // The controls of port group 0..2.
  const CControlSet& PortControls(int port) const { return ports_.at(port); }

 private:
  void OnCommandChosen();

  std::vector<CControlSet> ports_;
  std::vector<CComTansDetail*> panels_;
  QComboBox* chooser_ = nullptr;
};
