/*
 * Sets up the shared main window for the RTU program and adds a "Channel setting" branch with
 * thirty channel items to its tree. Channel pages post labels through SetPendingChannelLabel,
 * which only stores the text in that channel's slot. A 100 ms timer started in the constructor
 * copies each non-empty slot onto its tree item and then empties the slot. ConfigViewText strips
 * the label off again, so a labelled item still selects its channel by name. Only baud rate and
 * parity can be chosen here; data bits and stop bits are fixed.
 */
#include "shell/rtu/quarto_dlg.h"

#include "shell/common/line_settings.h"

namespace {

const char kChannelSetting[] = "Channel setting";
// Under "Config", after "Channel setting", in this order.
const char* const kConfigItems[] = {"Basic Setting", "Com Setting", "Network Address", "Other Settings", "MODBUS",
                                    "MQTT"};
const char* const kBaudRates[] = {"300",   "600",   "1200",  "2400",   "4800",   "9600",   "14400",
                                  "19200", "38400", "56000", "57600", "115200", "230400", "460800"};
const char* const kParities[] = {"None", "Odd", "Even", "Mark", "Space"};
// BaudBox and ParityBox read LineBox(1) and LineBox(2), so these entries must keep this order.
const CLineBoxDef kLineBoxes[] = {
    {"Port:", 1230, 1002, {}, nullptr},
    {"Baud Rate:", 1231, 1003, kBaudRates, "115200"},
    {"Parity Bit:", 1232, 1004, kParities, "None"},
};

const CMainWindowDef kWindow = {
    "DTU-EN-1.30-MQTT-V1.0",
    "\xE5\x85\xB3\xE4\xBA\x8E Sorrel(&A)...",  // "关于 Sorrel(&A)..."
    "Sorrel",
    "Configuration tool software version: V2.0.1",
    "Config",
    kConfigItems,
    true,  // "Config" selects the configurator with no page
    kLineBoxes,
    "Open Port",
    true,
    QMargins(2, 2, 2, 2),
};

// A channel label that means "no type": the item shows the channel alone.
const char* const kNoLabel[] = {"\xE6\x97\xA0", "null"};  // "无"
constexpr int kChannelLabelPeriodMs = 100;
constexpr int kChannelPrefixLength = 6;  // "Chan05" of "Chan05|ADC3"

// Pads to two digits: channel 5 gives "Chan05" and channel 12 gives "Chan12". For channels 1 to 30
// that is exactly kChannelPrefixLength characters.
QString ChannelName(int channel) { return QString("Chan%1").arg(channel, 2, 10, QChar('0')); }

}  // namespace

CQuartoDlg::CQuartoDlg(CPages pages, CPrompts& prompts, QWidget* parent)
    : CMainWindow(kWindow, pages, prompts, parent) {
  BuildTree();
  // channelRoot_ is set only in AddConfigItems, so this line needs BuildTree to have added the
  // config items first.
  channelRoot_->setExpanded(true);
  connect(&channelTimer_, &QTimer::timeout, this, [this] { ApplyChannelLabels(); });
  channelTimer_.start(kChannelLabelPeriodMs);
}

void CQuartoDlg::AddConfigItems(QTreeWidgetItem* root) {
  channelRoot_ = new QTreeWidgetItem(root, QStringList(kChannelSetting));
  // Creates the items Chan01 to Chan30 in order; ApplyChannelLabels later finds them by name
  // prefix, not by index.
  for (int channel = 1; channel <= kChannelCount; ++channel)
    new QTreeWidgetItem(channelRoot_, QStringList(ChannelName(channel)));
}

QString CQuartoDlg::ConfigViewText(QTreeWidgetItem* item) const {
  const QString text = item->text(0);
  // Only direct children of the channel branch are cut, so "Chan05|ADC3" becomes "Chan05"; the
  // branch item itself and all other items keep their full text.
  return item->parent() == channelRoot_ ? text.left(kChannelPrefixLength) : text;
}

CLineSettings CQuartoDlg::ReadLineSettings() const {
  // This window has no boxes for data bits or stop bits, so they are always passed as 8 and 1.
  return LineSettingsFromTexts(PortBox()->currentText(), BaudBox()->currentText(), "8", "1",
                               ParityBox()->currentText());
}

void CQuartoDlg::SetPendingChannelLabel(int channel, const std::string& label) {
  // Channels outside 1 to 30 are dropped. A second label for the same channel, posted before the
  // next tick, replaces the first.
  if (channel >= 1 && channel <= kChannelCount) pendingLabels_[channel - 1] = label;
}

void CQuartoDlg::ApplyChannelLabels() {
  for (int channel = 1; channel <= kChannelCount; ++channel) {
    std::string& label = pendingLabels_[channel - 1];
    // An empty slot means nothing is pending, so an empty label is never applied.
    if (label.empty()) continue;
    const QString name = ChannelName(channel);
    for (int i = 0; i < channelRoot_->childCount(); ++i) {
      QTreeWidgetItem* item = channelRoot_->child(i);
      // startsWith matches the item whether or not it already carries a label, so a new label
      // replaces the old one instead of being added to it.
      if (!item->text(0).startsWith(name)) continue;
      // Either no-type text resets the item to the bare channel name.
      const bool none = label == kNoLabel[0] || label == kNoLabel[1];
      item->setText(0, none ? name : name + "|" + QString::fromStdString(label));
      break;
    }
    // The slot is emptied even when no item matched, so each posted label is tried only once.
    label.clear();
  }
}
