#pragma once
// The RTU program's main window: the shared main window with the RTU's
// title, port panel (port, baud rate, parity) and tree, whose "Channel
// setting" branch holds the thirty channel items. A channel's item shows
// the input it is bound to ("Chan05|ADC3"), as the channel page last
// reported it.

#include <QTimer>
#include <array>
#include <string>

#include "shell/common/main_window.h"

class CQuartoDlg : public CMainWindow {
  Q_OBJECT

 public:
  static constexpr int kChannelCount = 30;

  CQuartoDlg(CPages pages, CPrompts& prompts, QWidget* parent = nullptr);

  // A channel's label as the channel page last showed it ("ADC3", "null"...);
  // the tree picks it up within 100 ms.
  void SetPendingChannelLabel(int channel, const std::string& label);

  QComboBox* BaudBox() const { return LineBox(1); }
  QComboBox* ParityBox() const { return LineBox(2); }

 protected:
  void AddConfigItems(QTreeWidgetItem* root) override;
  // A channel item selects its channel by name alone ("Chan05" of "Chan05|ADC3").
  QString ConfigViewText(QTreeWidgetItem* item) const override;
  CLineSettings ReadLineSettings() const override;

 private:
  void ApplyChannelLabels();

  QTreeWidgetItem* channelRoot_ = nullptr;
  QTimer channelTimer_;
  std::array<std::string, kChannelCount> pendingLabels_;
};
