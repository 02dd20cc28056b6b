#pragma once
// CQuartoApp, the application object of the RTU program: the
// windows, the prompts and dialogs, the catalogue and profile, and one
// device session on which every tool page sits. The order of building and
// of taking down matters: the session is made after the windows it talks
// to and goes before them, so no thread of it outlives a window.

#include <memory>
#include <string>
#include <vector>

#include "download/page/download_page.h"
#include "pages/rtu/rtu_pages.h"
#include "rtu_configurator/rtu_catalogue.h"
#include "rtu_configurator/rtu_profile.h"
#include "session/device_session.h"
#include "shell/common/program_shell.h"
#include "shell/rtu/quarto_dlg.h"
#include "shell/rtu/sorrel_dlg.h"
#include "terminal/page/debug_page.h"
#include "terminal/page/log_dlg.h"
#include "ui/dispatched_page_fields.h"

using CQuartoOptions = CProgramOptions;

class CQuartoApp {
 public:
  explicit CQuartoApp(CQuartoOptions options = {});
  // Stops the session first (every thread joined, the port closed), then the windows go.
  ~CQuartoApp();
  CQuartoApp(const CQuartoApp&) = delete;
  CQuartoApp& operator=(const CQuartoApp&) = delete;

  // Shows the main window and opens the first of the ports; false when
  // there is none (the program ends after saying so).
  bool Start(const std::vector<std::string>& ports);
  // Takes down open boxes, then the session; safe to call more than once.
  void Shutdown() { shell_.Shutdown(session_, *debug_); }

  CQuartoDlg& Window() { return *window_; }
  CSorrelDlg& Configurator() { return *sorrel_; }
  CRtuPages& Pages() { return *pages_; }
  CRtuCatalogue& Catalogue() { return catalogue_; }
  CRTUDownDlg& DownloadPage() { return *download_; }
  CDebug& DebugPage() { return *debug_; }
  CLogDlg& LogWindow() { return *log_; }
  CPrompts& Prompts() { return shell_.Prompts(); }
  CDeviceSession& Session() { return *session_; }

 private:
  CProgramShell shell_;
  CRtuCatalogue catalogue_;
  // The worker reaches the pages' fields through the dispatch; both outlive the session.
  std::unique_ptr<CDispatchedPageFields<>> fields_;
  std::unique_ptr<CRtuProfile> profile_;

  // Windows: the main window owns the pages (Qt parents); the log window is its own top level.
  CSorrelDlg* sorrel_ = nullptr;
  CRtuPages* pages_ = nullptr;  // in the configurator window's frame
  CRTUDownDlg* download_ = nullptr;
  CDebug* debug_ = nullptr;
  // The log window is a Qt child of the main window: it must go first.
  std::unique_ptr<CQuartoDlg> window_;
  std::unique_ptr<CLogDlg> log_;

  std::unique_ptr<CDeviceSession> session_;
};
