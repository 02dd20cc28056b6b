/*
 * Implements six view, prompt and page-field interfaces in one class with empty bodies, so one
 * object can be handed to every seam at once. Subclasses such as the posted views override only
 * the calls they record and inherit the rest.
 */
#pragma once
// Every part of the screen the core talks to, taking each call and dropping
// it: for benchmarks and tests that look at something else. No Qt.

#include <optional>
#include <string>

#include "configurator/seams.h"
#include "download/download_view.h"
#include "session/device_session.h"
#include "terminal/terminal_sender.h"

class CNullScreen : public CConfiguratorView,
                    public CDownloadView,
                    public CPrompts,
                    public CTerminalSendListener,
                    public CSessionView,
                    public CPageFields {
 public:
  void OnLogCleared() override {}
  void OnLogAppended(const std::string&) override {}
  void ApplyButtonMode(EButtonMode) override {}
  void ShowCacheNote(const std::string&) override {}
  void EnableClockControls(bool) override {}
  void ShowProgress(int, int) override {}
  void SetProgressRange(int) override {}
  void SetProgressPosition(int) override {}
  void ShowDownloadingLook(bool) override {}
  void ShowRestartPrompt(CPromptTicket, const std::string&, const std::string&) override {}
  void CloseRestartPrompt(CPromptTicket) override {}
  void ShowMessage(const std::string&, const std::string&) override {}
  // Every question is answered no, so code that asks before acting takes its declining path.
  bool Confirm(const std::string&, const std::string&) override { return false; }
  void OnSentCounterChanged(int32_t) override {}
  void OnPortClosed() override {}
  // A subclass overriding one of these two overloads must bring the other in with a using
  // declaration, or it is hidden.
  void OnPortClosed(const std::string&) override {}
  void OnTerminalBytes() override {}
  // Every field reads as absent, not as an empty text.
  std::optional<std::string> ReadPageField(int, int) override { return std::nullopt; }
  void WritePageField(int, int, const std::string&) override {}
};
