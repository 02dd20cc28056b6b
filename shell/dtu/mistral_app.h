#pragma once
// CMistralApp, the application object of the DTU program: the windows, the
// prompts and dialogs, the catalogue and profile, and one device session on
// which every tool page sits. The session is made after the windows it talks
// to and goes before them, so no thread of it outlives a window.

#include <memory>
#include <string>
#include <vector>

#include "download/page/download_page.h"
#include "dtu_configurator/dtu_catalogue.h"
#include "dtu_configurator/dtu_profile.h"
#include "pages/dtu/dispatched_dtu_page_fields.h"
#include "session/device_session.h"
#include "shell/common/program_shell.h"
#include "shell/dtu/linden_dlg.h"
#include "shell/dtu/mistral_dlg.h"
#include "terminal/page/debug_page.h"
#include "terminal/page/log_dlg.h"

using CMistralOptions = CProgramOptions;

class CMistralApp {
 public:
  explicit CMistralApp(CMistralOptions options = {});
  // Stops the session first (every thread joined, the port closed), then the windows go.
  ~CMistralApp();
  CMistralApp(const CMistralApp&) = delete;
  CMistralApp& operator=(const CMistralApp&) = delete;

  // Shows the main window and opens the first of the ports; false when
  // there is none (the program ends after saying so).
  bool Start(const std::vector<std::string>& ports);
  // Takes down open boxes, then the session; safe to call more than once.
  void Shutdown() { shell_.Shutdown(session_, *debug_); }

  CMistralDlg& Window() { return *window_; }
  CLindenDlg& Configurator() { return *linden_; }
  CDTUDownDlg& DownloadPage() { return *download_; }
  CDebug& DebugPage() { return *debug_; }
  CLogDlg& LogWindow() { return *log_; }
  CPrompts& Prompts() { return shell_.Prompts(); }
  CDeviceSession& Session() { return *session_; }
  CDtuCatalogue& Catalogue() { return catalogue_; }

 private:
  CProgramShell shell_;
  CDtuCatalogue catalogue_;

  // Windows: the main window owns the pages (Qt parents).
  CLindenDlg* linden_ = nullptr;
  CDTUDownDlg* download_ = nullptr;
  CDebug* debug_ = nullptr;
  // The log window is a Qt child of the main window: it must go first.
  std::unique_ptr<CMistralDlg> window_;
  std::unique_ptr<CLogDlg> log_;

  // The setting pages as the worker reaches them, and the profile on them.
  std::unique_ptr<CDispatchedDtuPageFields> pages_;
  std::unique_ptr<CDtuProfile> profile_;

  std::unique_ptr<CDeviceSession> session_;
};
