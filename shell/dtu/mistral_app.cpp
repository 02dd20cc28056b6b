/*
 * Assembles the DTU program in dependency order: the pages and windows first, using the shell's
 * prompts and dialogs, then the callbacks the session will call, then the dispatched page fields,
 * the profile and the session that refer to them. Only once the session exists are the
 * configurator, log window, download page and debug page attached to its configurator, download
 * engine and terminal.
 */
#include "shell/dtu/mistral_app.h"

#include "shell/dtu/dtu_config_buttons.h"

// shell_ is the first member, so its prompts, dialogs and dispatch exist before anything here uses
// them.
CMistralApp::CMistralApp(CMistralOptions options) : shell_(options) {
  CPrompts& prompts = shell_.Prompts();
  CFileDialogs& dialogs = shell_.Dialogs();
  download_ = new CDTUDownDlg(dialogs);
  linden_ = new CLindenDlg;
  debug_ = new CDebug(CDebugPageProgram::kDtu, prompts, dialogs);
  // The log window is left null here because it needs the main window as its parent; SetLogWindow
  // fills it in.
  window_ = std::make_unique<CMistralDlg>(CMistralDlg::CPages{download_, debug_, linden_, nullptr}, prompts);
  log_ = std::make_unique<CLogDlg>(CLogDlgVariant::kDtu, window_.get());
  window_->SetLogWindow(log_.get());
  shell_.SetPromptParent(window_.get());

  // Set before the session exists: the receive loop may call the first at once.
  window_->onTerminalBytes = [this] { debug_->NotifyBytesReceived(); };
  window_->onPortClosed = [this] { debug_->OnSessionPortClosed(); };
  window_->onSelectConfigView = [this](const QString& text) { linden_->ShowPage(text); };
  window_->onAnySelection = [this] { linden_->HideBasicPage(); };
  QObject::connect(&linden_->Pages().Router(), &CFieldRouter::pageUnsavedChanged, window_.get(),
                   [this](const QString& page, bool unsaved) { window_->MarkItemUnsaved(page, unsaved); });

  // The profile reaches the setting pages through the shell's dispatch rather than directly.
  pages_ = std::make_unique<CDispatchedDtuPageFields>(linden_->Pages(), shell_.Dispatch());
  profile_ = std::make_unique<CDtuProfile>(catalogue_, *pages_);
  // The main window is passed as the session's view, so port closes and terminal bytes arrive
  // through its callbacks set above.
  session_ = std::make_unique<CDeviceSession>(
      CSessionProgram::kDtu, *profile_,
      CSessionSeams{*linden_, prompts, *download_, prompts, *debug_, *window_, &shell_.Dispatch()},
      shell_.Timing());

  CConfigurator& core = session_->Configurator();
  linden_->AttachDtu(&core, profile_.get(), &dialogs, MakeDtuConfigFileButtons(catalogue_, *profile_, core, prompts),
                     log_.get(), log_.get());
  log_->InitCaptions(core);
  download_->AttachEngine(&session_->Download());
  debug_->Initialise(session_->Terminal());
}

// Shutdown takes the session down and detaches the debug page before any window member is
// destroyed.
CMistralApp::~CMistralApp() { Shutdown(); }

bool CMistralApp::Start(const std::vector<std::string>& ports) {
  window_->show();  // the log window is already up: the configurator window showed it when attached
  return window_->Start(session_.get(), ports);
}
