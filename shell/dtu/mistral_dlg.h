#pragma once
// The DTU program's main window: the shared main window with the DTU's
// title, five-box port panel (port, baud rate, data bits, stop bits,
// parity) and tree ("DTU Config" and its five pages).

#include "shell/common/main_window.h"

class CMistralDlg : public CMainWindow {
  Q_OBJECT

 public:
  CMistralDlg(CPages pages, CPrompts& prompts, QWidget* parent = nullptr);

  QComboBox* BaudBox() const { return LineBox(1); }
  QComboBox* DataBitsBox() const { return LineBox(2); }
  QComboBox* StopBitsBox() const { return LineBox(3); }
  QComboBox* ParityBox() const { return LineBox(4); }

 protected:
  CLineSettings ReadLineSettings() const override;
};
