#include "shell/rtu/quarto_dlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QMessageBox>
#include <algorithm>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMetaMethod>
#include <QVBoxLayout>

#include "ui/qt_ui_queue.h"

namespace {

const char kTitle[] = "DTU-EN-1.30-MQTT-V1.0";
const char kDownloadTool[] = "Download Tool";
const char kDebugTool[] = "Debug Tool";
const char kConfig[] = "Config";
const char kChannelSetting[] = "Channel setting";
// Under "Config", after "Channel setting", in this order.
const char* const kConfigItems[] = {"Basic Setting", "Com Setting", "Network Address", "Other Settings", "MODBUS", "MQTT"};

const char* const kBaudRates[] = {"300",   "600",   "1200",  "2400",   "4800",   "9600",   "14400",
                                  "19200", "38400", "56000", "57600", "115200", "230400", "460800"};
struct CParityEntry {
  const char* text;
  uint8_t code;
};
const CParityEntry kParities[] = {{"None", kParityNone}, {"Odd", kParityOdd}, {"Even", kParityEven},
                                  {"Mark", kParityMark}, {"Space", kParitySpace}};

const char kAboutItem[] = "\xE5\x85\xB3\xE4\xBA\x8E Sorrel(&A)...";  // "关于 Sorrel(&A)..."
const char kAboutCaption[] = "Sorrel";
const char kAboutVersion[] = "Configuration tool software version: V2.0.1";
const char kNoPort[] = "Did not find the serial port, Please check the serial port, Exit!";
const char kOpenFailed[] = ">>> Please open the serial port with the correct parameters...";
const char kTips[] = "Tips";
const char kOpenPort[] = "Open Port";
const char kClosePort[] = "Close Port";
// A channel label that means "no type": the item shows the channel alone.
const char* const kNoLabel[] = {"\xE6\x97\xA0", "null"};  // "无"
constexpr int kChannelLabelPeriodMs = 100;
constexpr int kChannelPrefixLength = 6;  // "Chan05" of "Chan05|ADC3"

QString ChannelName(int channel) { return QString("Chan%1").arg(channel, 2, 10, QChar('0')); }

}  // namespace

CQuartoDlg::CQuartoDlg(CPages pages, CPrompts& prompts, QWidget* parent)
    : QDialog(parent), pages_(pages), prompts_(prompts) {
  setWindowTitle(kTitle);
  setWindowFlag(Qt::WindowMinimizeButtonHint, true);

  nodeCaption_ = new QLineEdit(this);
  nodeCaption_->setObjectName("1107");
  nodeCaption_->setReadOnly(true);
  nodeCaption_->setAccessibleName("Selected item");
  QPalette red = nodeCaption_->palette();
  red.setColor(QPalette::Text, Qt::red);
  nodeCaption_->setPalette(red);

  tree_ = new QTreeWidget(this);
  tree_->setObjectName("1001");
  tree_->setHeaderHidden(true);
  tree_->setAccessibleName("Navigation");
  BuildTree();

  auto* portLabel = new QLabel("Port:", this);
  portLabel->setObjectName("1230");
  portBox_ = new QComboBox(this);
  portBox_->setObjectName("1002");
  portBox_->setEditable(true);
  portLabel->setBuddy(portBox_);
  auto* baudLabel = new QLabel("Baud Rate:", this);
  baudLabel->setObjectName("1231");
  baudBox_ = new QComboBox(this);
  baudBox_->setObjectName("1003");
  baudBox_->setEditable(true);
  for (const char* rate : kBaudRates) baudBox_->addItem(rate);
  baudBox_->setCurrentText("115200");
  baudLabel->setBuddy(baudBox_);
  auto* parityLabel = new QLabel("Parity Bit:", this);
  parityLabel->setObjectName("1232");
  parityBox_ = new QComboBox(this);
  parityBox_->setObjectName("1004");
  parityBox_->setEditable(true);
  for (const CParityEntry& p : kParities) parityBox_->addItem(p.text);
  parityBox_->setCurrentText("None");
  parityLabel->setBuddy(parityBox_);
  portButton_ = new QPushButton(kOpenPort, this);
  portButton_->setObjectName("1005");
  portStatus_ = new QLabel(this);
  portStatus_->setAccessibleName("Port state");
  portStatus_->setWordWrap(true);

  auto* panel = new QGridLayout;
  panel->addWidget(portLabel, 0, 0);
  panel->addWidget(portBox_, 0, 1);
  panel->addWidget(baudLabel, 1, 0);
  panel->addWidget(baudBox_, 1, 1);
  panel->addWidget(parityLabel, 2, 0);
  panel->addWidget(parityBox_, 2, 1);
  panel->addWidget(portButton_, 3, 0, 1, 2, Qt::AlignHCenter);
  panel->addWidget(portStatus_, 4, 0, 1, 2);

  auto* left = new QVBoxLayout;
  left->addWidget(nodeCaption_);
  left->addWidget(tree_, 1);
  left->addLayout(panel);

  auto* frame = new QGroupBox(this);
  frame->setObjectName("1007");
  frame->setAccessibleName("Page");
  stack_ = new QStackedWidget(frame);
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(2, 2, 2, 2);
  frameLayout->addWidget(stack_);
  for (QWidget* page : {pages_.download, pages_.debug, pages_.configurator}) {
    if (!page) continue;
    stack_->addWidget(page);
    const int signal = page->metaObject()->indexOfSignal("navigationLocked(bool)");
    if (signal >= 0) {
      const int slot = metaObject()->indexOfSlot("OnPageNavigationLock(bool)");
      QMetaObject::connect(page, signal, this, slot);
    }
  }
  if (pages_.download) stack_->setCurrentWidget(pages_.download);
  nodeCaption_->setText(kDownloadTool);

  auto* columns = new QHBoxLayout(this);
  columns->addLayout(left, 0);
  columns->addWidget(frame, 1);

  // The about item: the window's context menu stands in for the system menu,
  // which this platform does not let a program extend.
  auto* about = new QAction(kAboutItem, this);
  about->setObjectName("16");
  connect(about, &QAction::triggered, this, [this] {
    QMessageBox::about(this, kAboutCaption, QString(kTitle) + "\n" + kAboutVersion);
  });
  addAction(about);
  setContextMenuPolicy(Qt::ActionsContextMenu);

  // Room for the widest setting page without scrolling sideways on a laptop screen.
  resize(1060, 700);
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { OnTreeSelection(); });
  connect(portButton_, &QPushButton::clicked, this, [this] { OnOpenClosePort(); });
  connect(&channelTimer_, &QTimer::timeout, this, [this] { ApplyChannelLabels(); });
  channelTimer_.start(kChannelLabelPeriodMs);
}

CQuartoDlg::~CQuartoDlg() = default;

void CQuartoDlg::BuildTree() {
  tree_->addTopLevelItem(new QTreeWidgetItem(QStringList(kDownloadTool)));
  tree_->addTopLevelItem(new QTreeWidgetItem(QStringList(kDebugTool)));
  auto* config = new QTreeWidgetItem(QStringList(kConfig));
  tree_->addTopLevelItem(config);
  channelRoot_ = new QTreeWidgetItem(config, QStringList(kChannelSetting));
  for (int channel = 1; channel <= kChannelCount; ++channel)
    new QTreeWidgetItem(channelRoot_, QStringList(ChannelName(channel)));
  for (const char* text : kConfigItems) new QTreeWidgetItem(config, QStringList(text));
  config->setExpanded(true);
  channelRoot_->setExpanded(true);
}

QTreeWidgetItem* CQuartoDlg::FindItem(const QString& text) const {
  const auto found = tree_->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.front();
}

bool CQuartoDlg::Start(CDeviceSession* session, const std::vector<std::string>& ports) {
  session_ = session;
  for (const std::string& port : ports) {
    if (portBox_->findText(QString::fromStdString(port)) < 0) portBox_->addItem(QString::fromStdString(port));
  }
  if (portBox_->count() == 0) {
    prompts_.ShowMessage(kNoPort, kTips);
    return false;
  }
  portBox_->setCurrentIndex(0);
  OpenSelectedPort();
  UpdatePortPanel();
  PlaceLogWindow();
  return true;
}

void CQuartoDlg::OnTreeSelection() {
  QTreeWidgetItem* item = tree_->currentItem();
  if (!item) return;
  const QString text = item->text(0);
  nodeCaption_->setText(text);
  if (text == kDownloadTool) {
    if (pages_.download) stack_->setCurrentWidget(pages_.download);
    return;
  }
  if (text == kDebugTool) {
    if (pages_.debug) stack_->setCurrentWidget(pages_.debug);
    return;
  }
  if (pages_.configurator) stack_->setCurrentWidget(pages_.configurator);
  const bool channel = item->parent() == channelRoot_;
  if (onSelectConfigView) onSelectConfigView(channel ? text.left(kChannelPrefixLength) : text);
}

void CQuartoDlg::OnOpenClosePort() {
  if (!session_) return;
  if (session_->IsOpen()) {
    session_->ClosePort();  // tells every tool; OnPortClosed follows
  } else {
    OpenSelectedPort();
  }
  UpdatePortPanel();
}

bool CQuartoDlg::OpenSelectedPort() {
  CLineSettings settings;
  settings.port = portBox_->currentText().trimmed().toStdString();
  settings.baudRate = baudBox_->currentText().trimmed().toUInt();
  settings.parity = kParityNone;  // any text not listed opens without parity
  for (const CParityEntry& p : kParities)
    if (parityBox_->currentText() == p.text) settings.parity = p.code;
  std::string reason;
  if (!session_->OpenPort(settings, reason)) {
    portStatus_->setText(QString::fromStdString(reason));
    prompts_.ShowMessage(std::string(kOpenFailed) + "\n" + reason, kTips);
    return false;
  }
  portStatus_->clear();
  return true;
}

void CQuartoDlg::UpdatePortPanel() {
  const bool open = session_ && session_->IsOpen();
  portButton_->setText(open ? kClosePort : kOpenPort);
  portBox_->setEnabled(!open);
  baudBox_->setEnabled(!open);
  parityBox_->setEnabled(!open);
}

void CQuartoDlg::OnPortClosed(const std::string& reason) {
  PostToUi(this, [this, reason] {
    if (onPortClosed) onPortClosed();
    UpdatePortPanel();
    // A port closed by the button says nothing; one that went away says why.
    portStatus_->setText(reason.empty() ? QString() : "Port closed: " + QString::fromStdString(reason));
  });
}

void CQuartoDlg::OnTerminalBytes() {
  // The page coalesces and posts itself; a second hop here would only delay it.
  if (onTerminalBytes) onTerminalBytes();
}

void CQuartoDlg::SetPendingChannelLabel(int channel, const std::string& label) {
  if (channel >= 1 && channel <= kChannelCount) pendingLabels_[channel - 1] = label;
}

void CQuartoDlg::MarkItemUnsaved(const QString& text, bool unsaved) {
  QTreeWidgetItem* item = FindItem(text);
  if (!item) return;
  QFont font = item->font(0);
  font.setBold(unsaved);
  item->setFont(0, font);
  item->setToolTip(0, unsaved ? QString("unsaved changes") : QString());
}

void CQuartoDlg::ApplyChannelLabels() {
  for (int channel = 1; channel <= kChannelCount; ++channel) {
    std::string& label = pendingLabels_[channel - 1];
    if (label.empty()) continue;
    const QString name = ChannelName(channel);
    for (int i = 0; i < channelRoot_->childCount(); ++i) {
      QTreeWidgetItem* item = channelRoot_->child(i);
      if (!item->text(0).startsWith(name)) continue;
      const bool none = label == kNoLabel[0] || label == kNoLabel[1];
      item->setText(0, none ? name : name + "|" + QString::fromStdString(label));
      break;
    }
    label.clear();
  }
}

void CQuartoDlg::OnPageNavigationLock(bool locked) {
  QObject* page = sender();
  auto it = std::find(lockingPages_.begin(), lockingPages_.end(), page);
  if (locked && it == lockingPages_.end()) lockingPages_.push_back(page);
  if (!locked && it != lockingPages_.end()) lockingPages_.erase(it);
  tree_->setEnabled(lockingPages_.empty());
}

void CQuartoDlg::PlaceLogWindow() {
  if (pages_.logWindow) pages_.logWindow->PlaceBeside(*this);
}

void CQuartoDlg::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  PlaceLogWindow();
}

void CQuartoDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  PlaceLogWindow();
}

void CQuartoDlg::closeEvent(QCloseEvent* event) {
  if (pages_.logWindow) pages_.logWindow->close();
  QDialog::closeEvent(event);
}
