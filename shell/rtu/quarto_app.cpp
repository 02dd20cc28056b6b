/*
 * Builds the RTU program's objects in dependency order. First come the configurator window and its
 * pages, the dispatched fields and the profile, then the download and debug pages, the main window
 * and the log window, and last the device session that all of them talk to. Callbacks between the
 * windows and pages are wired before the session exists; afterwards the session's configurator,
 * download engine and terminal are attached to the pages. Start shows the main window and asks it
 * to open a port through the session.
 */
#include "shell/rtu/quarto_app.h"

#include "shell/rtu/rtu_config_buttons.h"

CQuartoApp::CQuartoApp(CQuartoOptions options) : shell_(options) {
  CPrompts& prompts = shell_.Prompts();
  CFileDialogs& dialogs = shell_.Dialogs();
  sorrel_ = new CSorrelDlg;
  pages_ = new CRtuPages(sorrel_->Frame());
  fields_ = std::make_unique<CDispatchedPageFields<>>(pages_->Fields(), shell_.Dispatch());
  profile_ = std::make_unique<CRtuProfile>(catalogue_, *fields_);
  download_ = new CRTUDownDlg(dialogs);
  debug_ = new CDebug(CDebugPageProgram::kRtu, prompts, dialogs);
  // The fourth page slot is null; this program passes only the download, debug and configurator
  // pages.
  window_ = std::make_unique<CQuartoDlg>(CQuartoDlg::CPages{download_, debug_, sorrel_, nullptr}, prompts);
  log_ = std::make_unique<CLogDlg>(CLogDlgVariant::kRtu, window_.get());
  window_->SetLogWindow(log_.get());
  shell_.SetPromptParent(window_.get());

  // Set before the session exists: the receive loop may call the first at once.
  window_->onTerminalBytes = [this] { debug_->NotifyBytesReceived(); };
  window_->onPortClosed = [this] { debug_->OnSessionPortClosed(); };
  window_->onSelectConfigView = [this](const QString& text) { pages_->SelectView(text); };
  pages_->Channels().onPendingLabel = [this](int channel, const std::string& label) {
    window_->SetPendingChannelLabel(channel, label);
  };
  sorrel_->onCacheNote = [this](const std::string& text) { pages_->ShowCacheNote(text); };
  sorrel_->onClockControls = [this](bool enable) { pages_->EnableClockControls(enable); };
  // Unsaved-field counts flow from the field router both to the configurator window's count and to
  // the marks on the main window's tree items.
  QObject::connect(&pages_->Fields(), &CFieldRouter::unsavedCountChanged, sorrel_, &CSorrelDlg::SetUnsavedCount);
  QObject::connect(&pages_->Fields(), &CFieldRouter::pageUnsavedChanged, window_.get(),
                   &CQuartoDlg::MarkItemUnsaved);

  session_ = std::make_unique<CDeviceSession>(
      CSessionProgram::kRtu, *profile_,
      CSessionSeams{*sorrel_, prompts, *download_, prompts, *debug_, *window_, &shell_.Dispatch()},
      shell_.Timing());

  // core belongs to session_, and the clock callback below captures it by reference, so that
  // callback must not run once the session is gone.
  CConfigurator& core = session_->Configurator();
  sorrel_->Attach(&core, &dialogs, MakeRtuConfigFileButtons(catalogue_, *profile_, core, prompts), log_.get(),
                  log_.get());
  pages_->Basic().Clock().onClockText = [&core](const std::string& text) { core.SetClockText(text); };
  log_->InitCaptions(core);
  download_->AttachEngine(&session_->Download());
  debug_->Initialise(session_->Terminal());
}

CQuartoApp::~CQuartoApp() { Shutdown(); }

bool CQuartoApp::Start(const std::vector<std::string>& ports) {
  window_->show();  // the log window is already up: the configurator window showed it when attached
  return window_->Start(session_.get(), ports);
}
