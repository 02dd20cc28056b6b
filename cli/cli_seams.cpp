/*
 * Implements the command line's console, page model, view and prompts. Every console write takes
 * the console's mutex, wipes the progress board, writes, then redraws the board, so on a terminal
 * the progress lines stay below all other output. The page model keeps one string per (key,
 * instance) behind its own mutex and ignores keys the predicate rejects. The restart prompt waits
 * on a condition variable that CloseRestartPrompt signals, and asks the give-up callback every 20
 * ms.
 */
#include "cli/cli_seams.h"

#include <chrono>

// The caller holds mutex_. Off a terminal drawn_ stays zero, because DrawBoardLocked returns
// before setting it, so nothing is ever erased there.
void CCliConsole::ClearBoardLocked() {
  if (drawn_ == 0) return;
  // Up to the board's first line, then everything below it away.
  err_ << "\x1b[" << drawn_ << "A\r\x1b[J";
  drawn_ = 0;
}

void CCliConsole::DrawBoardLocked() {
  if (!terminal_) return;
  for (const std::string& line : board_) err_ << line << "\n";
  // The next clear moves the cursor up exactly this many lines; for example, a board of three
  // slots is cleared with ESC[3A.
  drawn_ = static_cast<int>(board_.size());
  err_.flush();
}

void CCliConsole::Out(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearBoardLocked();
  // Pending error output is written out before standard output, so the two streams do not
  // interleave out of order.
  err_.flush();
  out_ << text;
  out_.flush();
  DrawBoardLocked();
}

void CCliConsole::Note(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearBoardLocked();
  err_ << program_ << ": " << text << '\n';
  err_.flush();
  DrawBoardLocked();
}

void CCliConsole::Err(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearBoardLocked();
  err_ << text;
  err_.flush();
  DrawBoardLocked();
}

void CCliConsole::Progress(std::size_t slot, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!terminal_) {
    err_ << program_ << ": " << text << '\n';
    err_.flush();
    return;
  }
  // The board grows on demand, and skipped slots stay blank; for example, slot 2 on an empty board
  // gives three lines, the first two empty.
  if (board_.size() <= slot) board_.resize(slot + 1);
  board_[slot] = text;
  ClearBoardLocked();
  DrawBoardLocked();
}

void CCliConsole::EndProgress() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the board is forgotten. With drawn_ at zero, the next clear leaves the lines on screen.
  board_.clear();
  drawn_ = 0;
}

std::optional<std::string> CCliPages::ReadPageField(int key, int instance) {
  // The key is checked before locking. A known key that was never written or edited also returns
  // nullopt.
  if (!hasField_(key)) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = fields_.find({key, instance});
  if (found == fields_.end()) return std::nullopt;
  return found->second;
}

void CCliPages::WritePageField(int key, int instance, const std::string& value) {
  if (!hasField_(key)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  fields_[{key, instance}] = value;
}

void CCliPages::Edit(int key, int instance, const std::string& text) {
  if (!hasField_(key)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  fields_[{key, instance}] = text;
}

void CCliView::OnLogAppended(const std::string& text) {
  if (!echoLog_) return;
  // The log's lines end in CR LF; a terminal wants LF alone.
  std::string line;
  line.reserve(text.size());
  for (char c : text)
    if (c != '\r') line.push_back(c);
  // Text without a final line end gets one, so the redrawn board starts on a fresh line. Empty
  // text becomes a lone newline.
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  console_.Err(line);
}

void CCliView::OnPortClosed(const std::string& reason) {
  if (reason.empty()) return;  // closed by this program
  std::lock_guard<std::mutex> lock(mutex_);
  lostReason_ = reason;
}

std::string CCliView::LostReason() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lostReason_;
}

void CCliPrompts::ShowRestartPrompt(CPromptTicket ticket, const std::string& text, const std::string&) {
  if (!gate_.BeginShow(ticket)) {
    announced_.store(true);  // the announcement came before the prompt
    return;
  }
  console_.Note(prefix_ + text);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs_);
  std::unique_lock<std::mutex> lock(mutex_);
  while (closedTicket_ != ticket && std::chrono::steady_clock::now() < end) {
    // Short slices: an interrupt or a lost port is noticed without a wake-up of its own.
    closed_.wait_for(lock, std::chrono::milliseconds(20));
    if (closedTicket_ == ticket) break;
    // The lock is released around giveUp_, so the callback runs without holding back
    // CloseRestartPrompt.
    lock.unlock();
    const bool giveUp = giveUp_ && giveUp_();
    lock.lock();
    if (giveUp) break;
  }
  lock.unlock();
  // EndShow runs whether the prompt was closed, timed out or given up.
  gate_.EndShow(ticket);
}

void CCliPrompts::CloseRestartPrompt(CPromptTicket ticket) {
  const CRestartPromptGate::ECloseResult result = gate_.Close(ticket);
  // A close that the gate ignores neither marks the announcement nor wakes the waiter.
  if (result == CRestartPromptGate::kCloseIgnored) return;
  announced_.store(true);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closedTicket_ = ticket;
  }
  closed_.notify_all();
}

void CCliPrompts::ShowMessage(const std::string& text, const std::string&) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(text);
  }
  console_.Note(prefix_ + text);
}

// Text and caption are ignored; the answer is fixed at construction.
bool CCliPrompts::Confirm(const std::string&, const std::string&) { return confirm_; }

std::vector<std::string> CCliPrompts::Messages() {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}
