#pragma once
// What the download engine needs of its page. The Qt page implements both
// interfaces; tests record the calls.
//
// Who calls what, and with which lock of the engine held:
//   UI thread, engine lock held: SetProgressRange, ShowDownloadingLook(true)
//     and the "begin download" log line of a start; ShowDownloadingLook(false)
//     and SetProgressPosition(0) of a stop (Cancel, port closed); the log's
//     OnLogCleared on Clear.
//   UI thread, no lock held: ShowRestartPrompt after a start, ShowMessage for
//     a refused start.
//   Transfer thread, engine lock held: block log lines, SetProgressPosition,
//     and the stop step's calls at the end of a download.
//   Receive loop, engine lock held: CloseRestartPrompt when the loader greets.
// Log lines arrive through CLogSink under the log's own lock as well.
// Calls arrive in the order in which they are to take effect. None of the
// calls made with the engine's lock held may block or call back into the
// engine: one from another thread than the UI thread must be posted to the
// UI thread, never waited for, since the UI thread may itself be waiting for
// that lock to start or cancel a download. The stop step may also be called
// by whatever thread stops a download (the session closing the port); the
// same rule holds there.

#include <string>

#include "base/log_text.h"
#include "base/prompts.h"

// The download log arrives through CLogSink, one call per line.
class CDownloadView : public CLogSink {
 public:
  // Progress bar range 0..blocks, step 1.
  virtual void SetProgressRange(int blocks) = 0;
  // Blocks acknowledged since the last turn into the transfer; 0 on a stop.
  virtual void SetProgressPosition(int position) = 0;
  // Downloading look: button caption "Cancel", program type box, Load
  // button and path box disabled, navigation tree disabled, progress bar
  // shown. Idle look (false): the reverse, with the caption "Download".
  virtual void ShowDownloadingLook(bool downloading) = 0;
};

// The page's prompts are the common ones (base/prompts.h): the restart box
// carries a ticket, closed from the receive loop when the loader greets.
// ShowRestartPrompt blocks the UI thread, with no lock of the engine held,
// until the loader's greeting closes it or the user presses OK.
