#pragma once
// What the window tests share: running the event loop until something has
// happened, and the parts of the screen a test does not look at.

#include <QApplication>
#include <QElapsedTimer>
#include <string>

#include "download/download_view.h"
#include "session/device_session.h"
#include "terminal/terminal_sender.h"

// Runs the event loop until done() holds (true) or ms have passed (false).
template <typename F>
bool Pump(F done, int ms = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The download page, the terminal page and the main window, for tests of
// another window: every call is taken and dropped.
class CQuietScreen : public CDownloadView, public CTerminalSendListener, public CSessionView {
 public:
  void OnLogCleared() override {}
  void OnLogAppended(const std::string&) override {}
  void SetProgressRange(int) override {}
  void SetProgressPosition(int) override {}
  void ShowDownloadingLook(bool) override {}
  void OnSentCounterChanged(int32_t) override {}
  void OnPortClosed() override {}
  void OnPortClosed(const std::string&) override {}
  void OnTerminalBytes() override {}
};
