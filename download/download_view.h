#pragma once
// What the download engine needs of its page. The Qt page implements both
// interfaces; tests record the calls.
//
// Threads: the engine calls these from the UI thread (start, cancel, clear),
// from the transfer thread (block lines, progress, the stop step at the end
// of a download) and, for CloseRestartPrompt, from the receive loop. Calls
// arrive in the order in which they are to take effect. A call made from
// another thread than the UI thread must be posted to the UI thread, never
// waited for: the engine may hold its lock while it calls, and the UI thread
// may be waiting for that lock to start or cancel a download.

#include <string>

class CDownloadView {
 public:
  virtual ~CDownloadView() = default;
  // The whole download log after a change; the view shows it scrolled to the end.
  virtual void ShowLog(const std::string& text) = 0;
  // Progress bar range 0..blocks, step 1.
  virtual void SetProgressRange(int blocks) = 0;
  virtual void SetProgressPosition(int position) = 0;
  // Downloading look: button caption "Cancel", program type box, Load
  // button and path box disabled, navigation tree disabled, progress bar
  // shown. Idle look (false): the reverse, with the caption "Download".
  virtual void ShowDownloadingLook(bool downloading) = 0;
};

class CDownloadPrompts {
 public:
  virtual ~CDownloadPrompts() = default;
  // A modal message box; returns when the user has closed it. UI thread only.
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
  // The modal "restart the device" box; returns when the user pressed OK or
  // when CloseRestartPrompt closed it. UI thread only.
  virtual void ShowRestartPrompt(const std::string& text, const std::string& caption) = 0;
  // Closes that box as if OK had been pressed. Called from the receive loop
  // when the loader greets; it may arrive before the box has opened, in which
  // case the box that is about to open is the one meant.
  virtual void CloseRestartPrompt() = 0;
};
