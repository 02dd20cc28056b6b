/*
 * Builds the configurator window from a button table and routes its clicks. Each button is filed
 * both by resource id and by action. Reload, the file buttons and the log toggle are handled here,
 * and the other actions become requests on the attached configurator. Calls that arrive as the
 * configurator's view are posted to the UI thread. There SetMode enables or disables the buttons
 * together and locks navigation whenever the mode is not idle. Until Attach runs, the
 * configurator, dialogs and file functions are null, so the clicks that need them do nothing. The
 * log toggle's caption is the state that the log window's visibility follows.
 */
#include "pages/common/configurator_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/qt_ui_queue.h"

namespace {

// Disabled while waiting and busy, enabled when idle; Reload has its own rule,
// the log toggle none.
bool FollowsMode(EConfigButton does) { return does != EConfigButton::kReload && does != EConfigButton::kLogToggle; }

const char kReloadCaption[] = "Reload";
const char kCancelCaption[] = "Cansel";
// The toggle's caption doubles as its state: "<<" means the log window is shown, and SyncLogWindow
// reads it that way.
const char kHideLog[] = "<<";
const char kShowLog[] = ">>";

}  // namespace

// The frame takes all spare height (stretch 1), with the unsaved-changes label and the two button
// rows under it. A def that repeats an id or an action overwrites the earlier map entry, so
// Button() returns the last button made for it.
CConfiguratorWindow::CConfiguratorWindow(std::span<const CConfigButtonDef> buttons, QWidget* parent)
    : QWidget(parent) {
  frame_ = new QGroupBox(this);
  frame_->setObjectName(QString::number(kFrameId));
  frame_->setAccessibleName("Setting pages");
  unsaved_ = new QLabel(this);
  unsaved_->setObjectName("unsavedChanges");
  unsaved_->setAccessibleName("Unsaved changes");
  unsaved_->setVisible(false);
  auto* rows = new QVBoxLayout(this);
  rows->addWidget(frame_, 1);
  rows->addWidget(unsaved_);
  auto* actionRow = new QHBoxLayout;
  fileRow_ = new QHBoxLayout;
  for (const CConfigButtonDef& def : buttons) {
    auto* button = new QPushButton(QString::fromUtf8(def.caption), this);
    button->setObjectName(QString::number(def.id));
    buttons_[def.id] = button;
    byAction_[def.does] = button;
    (def.row == 0 ? actionRow : fileRow_)->addWidget(button);
    const EConfigButton does = def.does;
    // The action is copied into the lambda, so each button keeps its own action after the loop
    // moves on.
    connect(button, &QPushButton::clicked, this, [this, does] { OnButton(does); });
  }
  if (QPushButton* toggle = Button(EConfigButton::kLogToggle)) toggle->setAccessibleName("Show or hide the log window");
  progress_ = new QProgressBar(this);
  progress_->setObjectName("actionProgress");
  progress_->setAccessibleName("Progress of the action");
  progress_->setFormat("%v of %m");
  progress_->setVisible(false);
  // The progress bar is added last with stretch 1; AddToFileRow inserts in front of it, so it
  // stays at the row's end.
  fileRow_->addWidget(progress_, 1);
  rows->addLayout(actionRow);
  rows->addLayout(fileRow_);
}

CConfiguratorWindow::~CConfiguratorWindow() = default;

void CConfiguratorWindow::OnButton(EConfigButton does) {
  switch (does) {
    case EConfigButton::kReload: OnReload(); return;
    case EConfigButton::kSaveConfig: OnSaveConfig(); return;
    case EConfigButton::kLoadConfig: OnLoadConfig(); return;
    case EConfigButton::kLogToggle: OnLogToggle(); return;
    default: break;
  }
  // The remaining actions all need a configurator; before Attach they are dropped.
  if (!core_) return;
  switch (does) {
    case EConfigButton::kDirectConfig: core_->RequestAction(kActionDirectEntry); break;
    case EConfigButton::kSave: core_->RequestAction(kActionSaveChanged); break;
    case EConfigButton::kLoad: core_->RequestAction(kActionReadAll); break;
    case EConfigButton::kFactory: core_->OnFactoryButton(); break;
    case EConfigButton::kRestart: core_->RequestAction(kActionRestart); break;
    default: break;
  }
}

// Inserting at the progress bar's current index puts each new widget just before the bar, so
// widgets keep the order they were added in.
void CConfiguratorWindow::AddToFileRow(QWidget* widget) { fileRow_->insertWidget(fileRow_->indexOf(progress_), widget); }

void CConfiguratorWindow::SetUnsavedCount(int count) {
  // For example, 3 gives "3 unsaved changes" and 1 gives "1 unsaved change"; at 0 the text is set
  // but the label is hidden.
  unsaved_->setText(count == 1 ? QString("1 unsaved change") : QString("%1 unsaved changes").arg(count));
  unsaved_->setVisible(count > 0);
}

void CConfiguratorWindow::Attach(CConfigurator* core, CFileDialogs* dialogs, CConfigFileButtons files, QWidget* logWindow,
                        CLogSink* logSink) {
  core_ = core;
  dialogs_ = dialogs;
  files_ = std::move(files);
  logWindow_ = logWindow;
  logSink_ = logSink;
  // The log as it stands (its banner at least) went out before there was a
  // log window to show it: attaching again hands the whole text over once.
  if (core_) core_->Exchange().SetLogSink(this);
  // Applies the toggle's current caption to the new log window, so the window starts shown when
  // the caption is "<<" or there is no toggle button.
  SyncLogWindow();
}

QPushButton* CConfiguratorWindow::Button(int id) const {
  const auto it = buttons_.find(id);
  return it == buttons_.end() ? nullptr : it->second;
}

QPushButton* CConfiguratorWindow::Button(EConfigButton does) const {
  const auto it = byAction_.find(does);
  return it == byAction_.end() ? nullptr : it->second;
}

// --- the configurator's view: posted, so calls from every thread keep their order.

void CConfiguratorWindow::OnLogCleared() {
  // The log window's own sink posts; this one only passes on, in order.
  if (logSink_) logSink_->OnLogCleared();
}

void CConfiguratorWindow::OnLogAppended(const std::string& text) {
  if (logSink_) logSink_->OnLogAppended(text);
}

void CConfiguratorWindow::ApplyButtonMode(EButtonMode mode) {
  PostToUi(this, [this, mode] { SetMode(mode); });
}

void CConfiguratorWindow::ShowCacheNote(const std::string& text) {
  PostToUi(this, [this, text] {
    if (onCacheNote) onCacheNote(text);
  });
}

void CConfiguratorWindow::EnableClockControls(bool enable) {
  PostToUi(this, [this, enable] {
    if (onClockControls) onClockControls(enable);
  });
}

void CConfiguratorWindow::ShowProgress(int done, int total) {
  PostToUi(this, [this, done, total] {
    // For example, ShowProgress(3, 10) shows "3 of 10"; (10, 10) and a total of 0 both hide the
    // bar.
    progress_->setRange(0, total);
    progress_->setValue(done);
    // Shown while an action that sends several commands runs; the idle mode hides it.
    progress_->setVisible(total > 0 && done < total);
  });
}

// --- UI thread.

void CConfiguratorWindow::SetMode(EButtonMode mode) {
  QPushButton* reload = Button(EConfigButton::kReload);
  const bool idle = mode == EButtonMode::kIdle;
  // Every button except Reload and the log toggle is enabled only when idle.
  for (const auto& [does, button] : byAction_)
    if (FollowsMode(does)) button->setEnabled(idle);
  // Waiting only changes Reload's caption to the cancel caption and leaves its enabled state as it
  // was; busy disables it; idle restores both and hides the progress bar.
  switch (mode) {
    case EButtonMode::kWaiting:
      reload->setText(kCancelCaption);
      break;
    case EButtonMode::kBusy:
      reload->setEnabled(false);
      break;
    case EButtonMode::kIdle:
      reload->setText(kReloadCaption);
      reload->setEnabled(true);
      progress_->setVisible(false);
      break;
  }
  // Emitted on every mode change, even when the lock state stays the same.
  emit navigationLocked(!idle);
}

void CConfiguratorWindow::OnReload() {
  if (!core_) return;
  // The restart prompt runs a nested event loop; a click that reaches this
  // button through it must not start a second wait.
  if (inReload_) return;
  inReload_ = true;
  core_->OnReloadButton();
  // The guard is cleared only once OnReloadButton has returned, so it covers the whole nested
  // loop.
  inReload_ = false;
}

void CConfiguratorWindow::OnSaveConfig() {
  if (!dialogs_ || !files_.buildText || !files_.save) return;
  // An empty text means there is nothing to save, so no dialog opens; the text itself is not
  // handed to save.
  if (files_.buildText().empty()) return;
  const std::string path = dialogs_->AskSavePath(this, files_.saveDialog);
  if (path.empty()) return;
  files_.save(path);
}

void CConfiguratorWindow::OnLoadConfig() {
  if (!dialogs_ || !files_.load) return;
  const std::string path = dialogs_->AskOpenPath(this, files_.loadDialog);
  if (path.empty()) return;
  files_.load(path);
}

void CConfiguratorWindow::OnLogToggle() {
  QPushButton* toggle = Button(EConfigButton::kLogToggle);
  if (!toggle) return;
  // The caption flips between the two; any other caption becomes "<<", which shows the window.
  toggle->setText(toggle->text() == kHideLog ? kShowLog : kHideLog);
  SyncLogWindow();
}

void CConfiguratorWindow::SyncLogWindow() {
  if (!logWindow_) return;
  QPushButton* toggle = Button(EConfigButton::kLogToggle);
  // With no toggle button the log window is always shown.
  logWindow_->setVisible(!toggle || toggle->text() == kHideLog);
}

void CConfiguratorWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Each show of this window applies the toggle's state to the log window again.
  SyncLogWindow();
}
