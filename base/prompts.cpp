/*
 * Tickets come from one process-wide counter; the gate keeps the open ticket, whether its close
 * was handed out, the highest ticket begun and any early closes, all under one mutex.
 */
#include "base/prompts.h"

#include <atomic>

CPromptTicket NewPromptTicket() {
  static std::atomic<CPromptTicket> next{0};
  // fetch_add returns the value before the increment, so the first ticket is 1 and 0 stays free to
  // mean none.
  return next.fetch_add(1) + 1;
}

bool CRestartPromptGate::BeginShow(CPromptTicket ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (ticket > lastBegun_) lastBegun_ = ticket;
  // Tickets below this one will never be shown: forget their early closes.
  closedEarly_.erase(closedEarly_.begin(), closedEarly_.lower_bound(ticket));
  if (closedEarly_.erase(ticket) != 0) return false;
  open_ = ticket;
  openClosed_ = false;
  return true;
}

void CRestartPromptGate::EndShow(CPromptTicket ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (open_ == ticket) {
    open_ = 0;
    openClosed_ = false;
  }
}

CRestartPromptGate::ECloseResult CRestartPromptGate::Close(CPromptTicket ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (ticket == 0) return kCloseIgnored;
  if (ticket == open_) {
    if (openClosed_) return kCloseIgnored;
    openClosed_ = true;
    return kCloseOpenBox;
  }
  // Only a ticket above every begun one can still open; one at or below lastBegun_ that is not
  // open has already ended or was skipped.
  if (ticket > lastBegun_) {
    closedEarly_.insert(ticket);
    return kCloseEarly;
  }
  return kCloseIgnored;
}

CPromptTicket CRestartPromptGate::OpenTicket() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_;
}
