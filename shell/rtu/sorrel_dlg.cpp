#include "shell/rtu/sorrel_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/qt_ui_queue.h"

namespace {

struct CButtonDef {
  int id;
  const char* caption;
  int row;  // 0: the action row, 1: the file row
};

const CButtonDef kButtons[] = {
    {CSorrelDlg::kReloadId, "Reload", 0},          {CSorrelDlg::kDirectConfigId, "Direct Config", 0},
    {CSorrelDlg::kSaveId, "Save", 0},              {CSorrelDlg::kLoadId, "Load", 0},
    {CSorrelDlg::kFactoryId, "Factory Setting", 0}, {CSorrelDlg::kRestartId, "Restart", 0},
    {CSorrelDlg::kSaveConfigId, "Save Config", 1}, {CSorrelDlg::kLoadConfigId, "Load Config", 1},
    {CSorrelDlg::kLogToggleId, "<<", 1},
};

// Disabled while waiting and busy, enabled when idle; Reload has its own rule.
const int kModeButtons[] = {CSorrelDlg::kSaveId,       CSorrelDlg::kLoadId,       CSorrelDlg::kFactoryId,
                            CSorrelDlg::kRestartId,    CSorrelDlg::kSaveConfigId, CSorrelDlg::kLoadConfigId,
                            CSorrelDlg::kDirectConfigId};

const char kReloadCaption[] = "Reload";
const char kCancelCaption[] = "Cansel";
const char kHideLog[] = "<<";
const char kShowLog[] = ">>";

}  // namespace

CSorrelDlg::CSorrelDlg(QWidget* parent) : QWidget(parent) {
  frame_ = new QGroupBox(this);
  frame_->setObjectName(QString::number(kFrameId));
  frame_->setAccessibleName("Setting pages");
  auto* rows = new QVBoxLayout(this);
  rows->addWidget(frame_, 1);
  auto* actionRow = new QHBoxLayout;
  auto* fileRow = new QHBoxLayout;
  for (const CButtonDef& def : kButtons) {
    auto* button = new QPushButton(QString::fromUtf8(def.caption), this);
    button->setObjectName(QString::number(def.id));
    buttons_[def.id] = button;
    (def.row == 0 ? actionRow : fileRow)->addWidget(button);
  }
  buttons_[kLogToggleId]->setAccessibleName("Show or hide the log window");
  progress_ = new QProgressBar(this);
  progress_->setObjectName("actionProgress");
  progress_->setAccessibleName("Progress of the action");
  progress_->setFormat("%v of %m");
  progress_->setVisible(false);
  fileRow->insertWidget(2, progress_, 1);
  rows->addLayout(actionRow);
  rows->addLayout(fileRow);

  connect(buttons_[kReloadId], &QPushButton::clicked, this, [this] { OnReload(); });
  connect(buttons_[kDirectConfigId], &QPushButton::clicked, this,
          [this] { if (core_) core_->RequestAction(kActionDirectEntry); });
  connect(buttons_[kSaveId], &QPushButton::clicked, this,
          [this] { if (core_) core_->RequestAction(kActionSaveChanged); });
  connect(buttons_[kLoadId], &QPushButton::clicked, this,
          [this] { if (core_) core_->RequestAction(kActionReadAll); });
  connect(buttons_[kFactoryId], &QPushButton::clicked, this, [this] { if (core_) core_->OnFactoryButton(); });
  connect(buttons_[kRestartId], &QPushButton::clicked, this,
          [this] { if (core_) core_->RequestAction(kActionRestart); });
  connect(buttons_[kSaveConfigId], &QPushButton::clicked, this, [this] { OnSaveConfig(); });
  connect(buttons_[kLoadConfigId], &QPushButton::clicked, this, [this] { OnLoadConfig(); });
  connect(buttons_[kLogToggleId], &QPushButton::clicked, this, [this] { OnLogToggle(); });
}

CSorrelDlg::~CSorrelDlg() = default;

void CSorrelDlg::Attach(CConfigurator* core, CFileDialogs* dialogs, CConfigFileButtons files, QWidget* logWindow,
                        CLogSink* logSink) {
  core_ = core;
  dialogs_ = dialogs;
  files_ = std::move(files);
  logWindow_ = logWindow;
  logSink_ = logSink;
  // The log as it stands (its banner at least) went out before there was a
  // log window to show it: attaching again hands the whole text over once.
  if (core_) core_->Exchange().SetLogSink(this);
  SyncLogWindow();
}

QPushButton* CSorrelDlg::Button(int id) const {
  const auto it = buttons_.find(id);
  return it == buttons_.end() ? nullptr : it->second;
}

// --- the configurator's view: posted, so calls from every thread keep their order.

void CSorrelDlg::OnLogCleared() {
  // The log window's own sink posts; this one only passes on, in order.
  if (logSink_) logSink_->OnLogCleared();
}

void CSorrelDlg::OnLogAppended(const std::string& text) {
  if (logSink_) logSink_->OnLogAppended(text);
}

void CSorrelDlg::ApplyButtonMode(EButtonMode mode) {
  PostToUi(this, [this, mode] { SetMode(mode); });
}

void CSorrelDlg::ShowCacheNote(const std::string& text) {
  PostToUi(this, [this, text] {
    if (onCacheNote) onCacheNote(text);
  });
}

void CSorrelDlg::EnableClockControls(bool enable) {
  PostToUi(this, [this, enable] {
    if (onClockControls) onClockControls(enable);
  });
}

void CSorrelDlg::ShowProgress(int done, int total) {
  PostToUi(this, [this, done, total] {
    progress_->setRange(0, total);
    progress_->setValue(done);
    // Shown while an action that sends several commands runs; the idle mode hides it.
    progress_->setVisible(total > 0 && done < total);
  });
}

// --- UI thread.

void CSorrelDlg::SetMode(EButtonMode mode) {
  QPushButton* reload = buttons_[kReloadId];
  const bool idle = mode == EButtonMode::kIdle;
  for (int id : kModeButtons) buttons_[id]->setEnabled(idle);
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
  emit navigationLocked(!idle);
}

void CSorrelDlg::OnReload() {
  if (!core_) return;
  // The restart prompt runs a nested event loop; a click that reaches this
  // button through it must not start a second wait.
  if (inReload_) return;
  inReload_ = true;
  core_->OnReloadButton();
  inReload_ = false;
}

void CSorrelDlg::OnSaveConfig() {
  if (!dialogs_ || !files_.buildText || !files_.save) return;
  if (files_.buildText().empty()) return;
  const std::string path = dialogs_->AskSavePath(this, files_.saveDialog);
  if (path.empty()) return;
  files_.save(path);
}

void CSorrelDlg::OnLoadConfig() {
  if (!dialogs_ || !files_.load) return;
  const std::string path = dialogs_->AskOpenPath(this, files_.loadDialog);
  if (path.empty()) return;
  files_.load(path);
}

void CSorrelDlg::OnLogToggle() {
  QPushButton* toggle = buttons_[kLogToggleId];
  toggle->setText(toggle->text() == kHideLog ? kShowLog : kHideLog);
  SyncLogWindow();
}

void CSorrelDlg::SyncLogWindow() {
  if (!logWindow_) return;
  logWindow_->setVisible(buttons_[kLogToggleId]->text() == kHideLog);
}

void CSorrelDlg::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  SyncLogWindow();
}
