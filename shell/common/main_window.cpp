/*
 * Builds the main dialog from a CMainWindowDef: a navigation tree, a panel of editable
 * line-setting boxes with an open/close button and a status label, and a stacked page frame. Start
 * binds a session, fills the port box and opens the first entry. The button toggles the port
 * through the session. OnPortClosed may be called from session threads, so it posts its panel
 * update to the UI thread. Selecting a tree item switches pages and forwards configuration items
 * through onSelectConfigView. Pages that emit navigationLocked(bool) disable the tree while any of
 * them holds a lock.
 */
#include "shell/common/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMetaMethod>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/qt_ui_queue.h"

namespace {

// kDownloadTool and kDebugTool are both the tree items' texts and what OnTreeSelection matches, so
// changing one changes both.
const char kDownloadTool[] = "Download Tool";
const char kDebugTool[] = "Debug Tool";
const char kNoPort[] = "Did not find the serial port, Please check the serial port, Exit!";
const char kOpenFailed[] = ">>> Please open the serial port with the correct parameters...";
const char kTips[] = "Tips";
const char kOpenPort[] = "Open Port";
const char kClosePort[] = "Close Port";
const char kUnsavedTip[] = "unsaved changes";

}  // namespace

CMainWindow::CMainWindow(const CMainWindowDef& def, CPages pages, CPrompts& prompts, QWidget* parent)
    : QDialog(parent), def_(def), pages_(pages), prompts_(prompts) {
  setWindowTitle(def_.title);
  setWindowFlag(Qt::WindowMinimizeButtonHint, true);

  nodeCaption_ = new QLineEdit(this);
  nodeCaption_->setObjectName("1107");
  nodeCaption_->setReadOnly(true);
  nodeCaption_->setAccessibleName("Selected item");
  if (def_.redCaption) {
    QPalette red = nodeCaption_->palette();
    red.setColor(QPalette::Text, Qt::red);
    nodeCaption_->setPalette(red);
  }

  tree_ = new QTreeWidget(this);
  tree_->setObjectName("1001");
  tree_->setHeaderHidden(true);
  tree_->setAccessibleName("Navigation");

  auto* panel = new QGridLayout;
  int row = 0;
  // One label and editable combo per box definition. lineBoxes_ keeps them in definition order,
  // and UpdatePortPanel disables them all while the port is open.
  for (const CLineBoxDef& box : def_.lineBoxes) {
    auto* label = new QLabel(box.caption, this);
    label->setObjectName(QString::number(box.labelId));
    auto* list = new QComboBox(this);
    list->setObjectName(QString::number(box.boxId));
    list->setEditable(true);  // typed values are taken as well
    for (const char* entry : box.entries) list->addItem(entry);
    // Without a shown text, the first added entry stays current.
    if (box.shown) list->setCurrentText(box.shown);
    label->setBuddy(list);
    panel->addWidget(label, row, 0);
    panel->addWidget(list, row, 1);
    lineBoxes_.push_back(list);
    ++row;
  }
  portButton_ = new QPushButton(def_.initialPortCaption, this);
  portButton_->setObjectName("1005");
  portStatus_ = new QLabel(this);
  portStatus_->setAccessibleName("Port state");
  portStatus_->setWordWrap(true);
  panel->addWidget(portButton_, row, 0, 1, 2, Qt::AlignHCenter);
  panel->addWidget(portStatus_, row + 1, 0, 1, 2);

  auto* left = new QVBoxLayout;
  left->addWidget(nodeCaption_);
  left->addWidget(tree_, 1);
  left->addLayout(panel);

  auto* frame = new QGroupBox(this);
  frame->setObjectName("1007");
  frame->setAccessibleName("Page");
  stack_ = new QStackedWidget(frame);
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(def_.frameMargins);
  frameLayout->addWidget(stack_);
  // Absent pages are skipped. The lock signal is found by name, so a page without
  // navigationLocked(bool) is simply not connected.
  for (QWidget* page : {pages_.download, pages_.debug, pages_.configurator}) {
    if (!page) continue;
    stack_->addWidget(page);
    const int signal = page->metaObject()->indexOfSignal("navigationLocked(bool)");
    if (signal >= 0) {
      const int slot = metaObject()->indexOfSlot("OnPageNavigationLock(bool)");
      QMetaObject::connect(page, signal, this, slot);
    }
  }
  // Starts on the download page, matching the initial caption.
  if (pages_.download) stack_->setCurrentWidget(pages_.download);
  nodeCaption_->setText(kDownloadTool);

  auto* columns = new QHBoxLayout(this);
  columns->addLayout(left, 0);
  columns->addWidget(frame, 1);

  // The about item: the window's context menu stands in for the system menu,
  // which this platform does not let a program extend.
  auto* about = new QAction(QString::fromUtf8(def_.aboutItem), this);
  about->setObjectName("16");
  connect(about, &QAction::triggered, this, [this] {
    QMessageBox::about(this, def_.aboutCaption, QString(def_.title) + "\n" + def_.aboutVersion);
  });
  addAction(about);
  setContextMenuPolicy(Qt::ActionsContextMenu);

  // Room for the widest setting page without scrolling sideways on a laptop screen.
  resize(1060, 700);
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { OnTreeSelection(); });
  connect(portButton_, &QPushButton::clicked, this, [this] { OnOpenClosePort(); });
}

CMainWindow::~CMainWindow() = default;

// The configuration root gets the items from AddConfigItems first, then def_.configItems after
// them.
void CMainWindow::BuildTree() {
  tree_->addTopLevelItem(new QTreeWidgetItem(QStringList(kDownloadTool)));
  tree_->addTopLevelItem(new QTreeWidgetItem(QStringList(kDebugTool)));
  configRoot_ = new QTreeWidgetItem(QStringList(def_.configRoot));
  tree_->addTopLevelItem(configRoot_);
  AddConfigItems(configRoot_);
  for (const char* text : def_.configItems) new QTreeWidgetItem(configRoot_, QStringList(text));
  configRoot_->setExpanded(true);
}

// Exact match across every level; with duplicate texts, only the first found is returned.
QTreeWidgetItem* CMainWindow::FindItem(const QString& text) const {
  const auto found = tree_->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.front();
}

// An unknown text is ignored.
void CMainWindow::MarkItemUnsaved(const QString& text, bool unsaved) {
  QTreeWidgetItem* item = FindItem(text);
  if (!item) return;
  QFont font = item->font(0);
  font.setBold(unsaved);
  item->setFont(0, font);
  item->setToolTip(0, unsaved ? QString(kUnsavedTip) : QString());
}

// Discovered ports already present in the box are not added twice. With an empty box, a message is
// shown and nothing is opened. A failed open still returns true; the panel then offers Open Port.
bool CMainWindow::Start(CDeviceSession* session, const std::vector<std::string>& ports) {
  session_ = session;
  QComboBox* portBox = PortBox();
  for (const std::string& port : ports) {
    if (portBox->findText(QString::fromStdString(port)) < 0) portBox->addItem(QString::fromStdString(port));
  }
  if (portBox->count() == 0) {
    prompts_.ShowMessage(kNoPort, kTips);
    return false;
  }
  portBox->setCurrentIndex(0);
  OpenSelectedPort();
  UpdatePortPanel();
  PlaceLogWindow();
  return true;
}

// onAnySelection runs for every item before the page switch. The configuration root reaches
// onSelectConfigView only when def_.selectRoot is set.
void CMainWindow::OnTreeSelection() {
  QTreeWidgetItem* item = tree_->currentItem();
  if (!item) return;
  const QString text = item->text(0);
  nodeCaption_->setText(text);
  if (onAnySelection) onAnySelection();
  if (text == kDownloadTool) {
    if (pages_.download) stack_->setCurrentWidget(pages_.download);
    return;
  }
  if (text == kDebugTool) {
    if (pages_.debug) stack_->setCurrentWidget(pages_.debug);
    return;
  }
  if (pages_.configurator) stack_->setCurrentWidget(pages_.configurator);
  if (item == configRoot_ && !def_.selectRoot) return;
  if (onSelectConfigView) onSelectConfigView(ConfigViewText(item));
}

// The panel is refreshed after either branch; after a close, the OnPortClosed post refreshes it
// again.
void CMainWindow::OnOpenClosePort() {
  if (!session_) return;
  if (session_->IsOpen()) {
    session_->ClosePort();  // tells every tool; OnPortClosed follows
  } else {
    OpenSelectedPort();
  }
  UpdatePortPanel();
}

// Line settings are read only here, at open time. The reason appears both in the status label and
// in a message box.
bool CMainWindow::OpenSelectedPort() {
  std::string reason;
  if (!session_->OpenPort(ReadLineSettings(), reason)) {
    portStatus_->setText(QString::fromStdString(reason));
    prompts_.ShowMessage(std::string(kOpenFailed) + "\n" + reason, kTips);
    return false;
  }
  portStatus_->clear();
  return true;
}

// The boxes are locked while the port is open because their values are only read when opening.
void CMainWindow::UpdatePortPanel() {
  const bool open = session_ && session_->IsOpen();
  portButton_->setText(open ? kClosePort : kOpenPort);
  for (QComboBox* box : lineBoxes_) box->setEnabled(!open);
}

// reason is captured by value for the posted call. Posting also keeps the session, which calls
// this under its port lock, from waiting on the UI thread.
void CMainWindow::OnPortClosed(const std::string& reason) {
  PostToUi(this, [this, reason] {
    if (onPortClosed) onPortClosed();
    UpdatePortPanel();
    // A port closed by the button says nothing; one that went away says why.
    portStatus_->setText(reason.empty() ? QString() : "Port closed: " + QString::fromStdString(reason));
  });
}

void CMainWindow::OnTerminalBytes() {
  // The page coalesces and posts itself; a second hop here would only delay it.
  if (onTerminalBytes) onTerminalBytes();
}

// sender() identifies the page. A repeated lock, or an unlock without a lock, changes nothing. The
// tree is enabled only when no page holds a lock.
void CMainWindow::OnPageNavigationLock(bool locked) {
  QObject* page = sender();
  auto it = std::find(lockingPages_.begin(), lockingPages_.end(), page);
  if (locked && it == lockingPages_.end()) lockingPages_.push_back(page);
  if (!locked && it != lockingPages_.end()) lockingPages_.erase(it);
  tree_->setEnabled(lockingPages_.empty());
}

void CMainWindow::PlaceLogWindow() {
  if (pages_.logWindow) pages_.logWindow->PlaceBeside(*this);
}

// The log window follows every move and resize of the dialog.
void CMainWindow::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  PlaceLogWindow();
}

void CMainWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  PlaceLogWindow();
}

// Closing the dialog closes the log window too.
void CMainWindow::closeEvent(QCloseEvent* event) {
  if (pages_.logWindow) pages_.logWindow->close();
  QDialog::closeEvent(event);
}
