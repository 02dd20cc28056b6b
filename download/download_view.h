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

#include "base/log_text.h"
#include "base/prompts.h"

// The download log arrives through CLogSink, one call per line.
class CDownloadView : public CLogSink {
 public:
  // Progress bar range 0..blocks, step 1.
  virtual void SetProgressRange(int blocks) = 0;
  virtual void SetProgressPosition(int position) = 0;
  // Downloading look: button caption "Cancel", program type box, Load
  // button and path box disabled, navigation tree disabled, progress bar
  // shown. Idle look (false): the reverse, with the caption "Download".
  virtual void ShowDownloadingLook(bool downloading) = 0;
};

// The page's prompts are the common ones (base/prompts.h): the restart box
// carries a ticket, closed from the receive loop when the loader greets.
