#pragma once
// Modal prompts as the core asks for them. The Qt layer implements CPrompts
// with message boxes; tests replace it.
//
// The restart prompt ("Please restart device") is opened on the UI thread
// and closed from the receive loop when the device answers. Each request
// carries a ticket so that a close reaches the box it was made for and no
// other: a close that comes before its box opened keeps that box from
// opening, and a second or late close does nothing. CRestartPromptGate keeps
// that bookkeeping for every implementation.

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

using CPromptTicket = uint64_t;

// A ticket that no other request of this process has (never 0).
CPromptTicket NewPromptTicket();

class CPrompts {
 public:
  virtual ~CPrompts() = default;
  // UI thread. Modal; returns when the user pressed OK or CloseRestartPrompt
  // closed it, at once when that close came first.
  virtual void ShowRestartPrompt(CPromptTicket ticket, const std::string& text,
                                 const std::string& caption) = 0;
  // Any thread, never blocks. Closes that ticket's box as if OK had been pressed.
  virtual void CloseRestartPrompt(CPromptTicket ticket) = 0;
  // A message box the user closes; may block the calling thread until then,
  // but returns at once once the owner asked everything to stop.
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
  // OK/Cancel question; true for OK. False once a stop was asked for.
  virtual bool Confirm(const std::string& text, const std::string& caption) = 0;
};

// Which restart prompt a close is for. Shows happen in ticket order on the
// UI thread; closes come from any thread.
class CRestartPromptGate {
 public:
  enum ECloseResult {
    kCloseOpenBox,  // the box of this ticket is open: close it now
    kCloseEarly,    // not open yet: it will not open
    kCloseIgnored,  // already closed, dismissed or superseded: nothing to do
  };

  // Before the box opens. False when its close came first: do not open it.
  bool BeginShow(CPromptTicket ticket);
  // After the box closed, whoever closed it.
  void EndShow(CPromptTicket ticket);
  ECloseResult Close(CPromptTicket ticket);
  // The ticket whose box is open, 0 when none is.
  CPromptTicket OpenTicket() const;

 private:
  mutable std::mutex mutex_;
  CPromptTicket open_ = 0;
  bool openClosed_ = false;  // a close for the open box was already handed out
  CPromptTicket lastBegun_ = 0;
  std::set<CPromptTicket> closedEarly_;
};
