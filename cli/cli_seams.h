#pragma once
// The screen as a command line program has it: standard output and error
// instead of windows, an in-memory page model instead of setting pages,
// prompts that print and wait instead of message boxes. The session's core
// runs unchanged on them.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/prompts.h"
#include "configurator/seams.h"
#include "download/download_view.h"
#include "dtu_configurator/dtu_profile.h"
#include "session/device_session.h"
#include "terminal/terminal_sender.h"

// Standard output and error, written whole line by line from any thread.
// Progress has one line per slot (per port): on a terminal the lines are
// redrawn in place below everything else, elsewhere each change is a line
// of its own.
class CCliConsole {
 public:
  CCliConsole(std::ostream& out, std::ostream& err, std::string program, bool errIsTerminal)
      : out_(out), err_(err), program_(std::move(program)), terminal_(errIsTerminal) {}
  void Out(const std::string& text);
  // "<program>: <text>" and a line end.
  void Note(const std::string& text);
  // Raw text on standard error.
  void Err(const std::string& text);
  void Progress(std::size_t slot, const std::string& text);
  // The progress lines stay as drawn; what follows goes below them.
  void EndProgress();
  const std::string& Program() const { return program_; }

 private:
  void ClearBoardLocked();
  void DrawBoardLocked();

  std::mutex mutex_;
  std::ostream& out_;
  std::ostream& err_;
  const std::string program_;
  const bool terminal_;
  std::vector<std::string> board_;
  int drawn_ = 0;  // board lines on the screen now
};

// The parameter fields, one per (key, instance). A field shows what was last
// written to it or edited into it; one never given anything has no value to
// write, as a page control that never got the device's value. The DTU shows
// its server address and port on one field each here, so the copy "Save"
// makes between its two pages has nothing to do.
class CCliPages : public CDtuPageFields {
 public:
  using CRef = std::pair<int, int>;
  // Keys that have a field at all (the DTU has parameters without one).
  explicit CCliPages(std::function<bool(int key)> hasField) : hasField_(std::move(hasField)) {}

  std::optional<std::string> ReadPageField(int key, int instance) override;
  void WritePageField(int key, int instance, const std::string& value) override;
  void CopyMqttServerFields() override {}

  // What the user would type into the field.
  void Edit(int key, int instance, const std::string& text);

 private:
  const std::function<bool(int)> hasField_;
  std::mutex mutex_;
  std::map<CRef, std::string> fields_;
};

// The configurator's and the download's view: the log goes to standard error
// when asked for, the rest has nothing to show on a command line.
class CCliView : public CConfiguratorView,
                 public CDownloadView,
                 public CTerminalSendListener,
                 public CSessionView {
 public:
  CCliView(CCliConsole& console, bool echoLog) : console_(console), echoLog_(echoLog) {}

  void OnLogCleared() override {}
  void OnLogAppended(const std::string& text) override;
  void ApplyButtonMode(EButtonMode) override {}
  void ShowCacheNote(const std::string&) override {}
  void EnableClockControls(bool) override {}
  void ShowProgress(int, int) override {}
  void SetProgressRange(int blocks) override { blocks_.store(blocks); }
  void SetProgressPosition(int position) override { position_.store(position); }
  void ShowDownloadingLook(bool) override {}
  void OnSentCounterChanged(int32_t) override {}
  void OnPortClosed() override {}
  void OnPortClosed(const std::string& reason) override;
  void OnTerminalBytes() override {}

  // Why the port closed on its own; empty while it did not.
  std::string LostReason();
  // The download's progress bar: blocks acknowledged since the last turn into the transfer, of all.
  int Blocks() const { return blocks_.load(); }
  int Position() const { return position_.load(); }

 private:
  CCliConsole& console_;
  const bool echoLog_;
  std::mutex mutex_;
  std::string lostReason_;
  std::atomic<int> blocks_{0};
  std::atomic<int> position_{0};
};

// Prompts on a terminal. The restart prompt prints its text and waits until
// the device's announcement closes it, the wait runs out or GiveUp says so;
// messages are printed; a question is answered as the command line said.
class CCliPrompts : public CPrompts {
 public:
  // `prefix` names the port when there are several.
  CCliPrompts(CCliConsole& console, std::string prefix, int waitMs, bool confirm)
      : console_(console), prefix_(std::move(prefix)), waitMs_(waitMs), confirm_(confirm) {}

  // Asked while the restart prompt waits (an interrupt, the port gone).
  void SetGiveUp(std::function<bool()> giveUp) { giveUp_ = std::move(giveUp); }

  void ShowRestartPrompt(CPromptTicket ticket, const std::string& text, const std::string& caption) override;
  void CloseRestartPrompt(CPromptTicket ticket) override;
  void ShowMessage(const std::string& text, const std::string& caption) override;
  bool Confirm(const std::string& text, const std::string& caption) override;

  // Whether a restart prompt was closed by its announcement.
  bool RestartAnnounced() const { return announced_.load(); }
  std::vector<std::string> Messages();

 private:
  CCliConsole& console_;
  const std::string prefix_;
  const int waitMs_;
  const bool confirm_;
  std::function<bool()> giveUp_;
  CRestartPromptGate gate_;
  std::mutex mutex_;
  std::condition_variable closed_;
  CPromptTicket closedTicket_ = 0;
  std::atomic<bool> announced_{false};
  std::vector<std::string> messages_;
};
