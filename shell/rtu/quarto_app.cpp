#include "shell/rtu/quarto_app.h"

#include "shell/rtu/rtu_config_buttons.h"

CQuartoApp::CQuartoApp(CQuartoOptions options) : options_(options) {
  queue_ = std::make_unique<CQtUiQueue>(&uiContext_);
  dispatch_ = std::make_unique<CBlockingDispatch>(*queue_);
  if (options_.makePrompts) {
    prompts_ = options_.makePrompts(*dispatch_, *queue_);
  } else {
    auto prompts = std::make_unique<CQtPrompts>(nullptr, *dispatch_, *queue_);
    qtPrompts_ = prompts.get();
    prompts_ = std::move(prompts);
  }
  dialogs_ = options_.dialogs ? options_.dialogs : &qtDialogs_;

  sorrel_ = new CSorrelDlg;
  pages_ = new CRtuPages(sorrel_->Frame());
  fields_ = std::make_unique<CDispatchedPageFields<>>(pages_->Fields(), *dispatch_);
  profile_ = std::make_unique<CRtuProfile>(catalogue_, *fields_);
  download_ = new CRTUDownDlg(*dialogs_);
  debug_ = new CDebug(CDebugPageProgram::kRtu, *prompts_, *dialogs_);
  window_ = std::make_unique<CQuartoDlg>(CQuartoDlg::CPages{download_, debug_, sorrel_, nullptr}, *prompts_);
  log_ = std::make_unique<CLogDlg>(CLogDlgVariant::kRtu, window_.get());
  window_->SetLogWindow(log_.get());
  if (qtPrompts_) qtPrompts_->SetParent(window_.get());

  // Set before the session exists: the receive loop may call the first at once.
  window_->onTerminalBytes = [this] { debug_->NotifyBytesReceived(); };
  window_->onPortClosed = [this] { debug_->OnSessionPortClosed(); };
  window_->onSelectConfigView = [this](const QString& text) { pages_->SelectView(text); };
  pages_->Channels().onPendingLabel = [this](int channel, const std::string& label) {
    window_->SetPendingChannelLabel(channel, label);
  };
  sorrel_->onCacheNote = [this](const std::string& text) { pages_->ShowCacheNote(text); };
  sorrel_->onClockControls = [this](bool enable) { pages_->EnableClockControls(enable); };
  QObject::connect(&pages_->Fields(), &CFieldRouter::unsavedCountChanged, sorrel_, &CSorrelDlg::SetUnsavedCount);
  QObject::connect(&pages_->Fields(), &CFieldRouter::pageUnsavedChanged, window_.get(),
                   &CQuartoDlg::MarkItemUnsaved);

  session_ = std::make_unique<CDeviceSession>(
      CSessionProgram::kRtu, *profile_,
      CSessionSeams{*sorrel_, *prompts_, *download_, *prompts_, *debug_, *window_, dispatch_.get()},
      options_.timing);

  CConfigurator& core = session_->Configurator();
  sorrel_->Attach(&core, dialogs_, MakeRtuConfigFileButtons(catalogue_, *profile_, core, *prompts_), log_.get(),
                  log_.get());
  pages_->Basic().onClockText = [&core](const std::string& text) { core.SetClockText(text); };
  log_->InitCaptions(core);
  download_->AttachEngine(&session_->Download());
  debug_->Initialise(session_->Terminal());
}

CQuartoApp::~CQuartoApp() { Shutdown(); }

bool CQuartoApp::Start(const std::vector<std::string>& ports) {
  window_->show();  // the log window is already up: the configurator window showed it when attached
  return window_->Start(session_.get(), ports);
}

void CQuartoApp::Shutdown() {
  if (!session_) return;
  // Boxes a core thread waits for give way first; the session then stops
  // its threads without waiting for this thread.
  dispatch_->RequestStop();
  if (qtPrompts_) qtPrompts_->CloseAll();
  // The debug page lets go of the terminal first: its timer and posted
  // calls must not reach a terminal that is gone.
  debug_->Detach();
  session_.reset();
}
