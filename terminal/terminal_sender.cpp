/*
 * Runs one worker thread, started in the constructor, that serves queued sends before timed ticks,
 * holding mutex_ except around each write. Perform checks the port, writes, and reports the
 * counted bytes under reportMutex_, whose pending port-closed flag also pauses timed ticks. Stop
 * sets stop_, drops the queue and joins the thread.
 */
#include "terminal/terminal_sender.h"

#include <utility>

CTerminalSender::CTerminalSender(CBytePort& port, CTerminalSendListener& listener)
    : port_(port), listener_(listener), thread_([this] { Run(); }) {}

CTerminalSender::~CTerminalSender() { Stop(); }

void CTerminalSender::Send(CSendPayload payload) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // After Stop nothing is queued, so work the thread would never run is not left behind.
    if (stop_) return;
    queue_.push_back(std::move(payload));
  }
  wake_.notify_one();
}

void CTerminalSender::SetTimedPayload(CSendPayload payload) {
  std::lock_guard<std::mutex> lock(mutex_);
  timedPayload_ = std::move(payload);
}

void CTerminalSender::StartTimedSend(uint32_t periodMs) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    timedOn_ = true;
    periodMs_ = periodMs;
    // Counted from now, so the first tick comes one full period later, not at once.
    nextTick_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(periodMs);
  }
  wake_.notify_one();
}

void CTerminalSender::ChangePeriod(uint32_t periodMs) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!timedOn_) return;
    periodMs_ = periodMs;
    nextTick_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(periodMs);
  }
  wake_.notify_one();
}

void CTerminalSender::StopTimedSend() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    timedOn_ = false;
  }
  wake_.notify_one();
}

void CTerminalSender::AcknowledgePortClosed() {
  std::lock_guard<std::mutex> lock(reportMutex_);
  portClosedReported_ = false;
}

void CTerminalSender::ClearSentCounter() {
  std::lock_guard<std::mutex> lock(reportMutex_);
  sent_ = 0;
  listener_.OnSentCounterChanged(sent_);
}

int32_t CTerminalSender::SentCounter() const {
  std::lock_guard<std::mutex> lock(reportMutex_);
  return sent_;
}

void CTerminalSender::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    queue_.clear();
  }
  wake_.notify_one();
  std::lock_guard<std::mutex> join(joinMutex_);
  // joinMutex_ keeps a second Stop, such as the destructor's, from joining at the same time; a
  // thread cannot join itself, so that case is skipped.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void CTerminalSender::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    // One-off sends always go before a due tick.
    if (!queue_.empty()) {
      const CSendPayload payload = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      Perform(payload, false);
      lock.lock();
      continue;
    }
    // With timing off or a zero period there is no deadline, so only a notify wakes the thread.
    if (!timedOn_ || periodMs_ == 0) {
      wake_.wait(lock);
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now < nextTick_) {
      // Any notify (a send, a new period, a stop) or a spurious wake-up just runs the loop's
      // checks again.
      wake_.wait_until(lock, nextTick_);
      continue;
    }
    // Ticks missed during a slow write are dropped, not made up in a burst.
    nextTick_ += std::chrono::milliseconds(periodMs_);
    // Example: period 100, nextTick_ 1000, now 1350 after a slow write: 1100 is already past, so
    // nextTick_ becomes 1350 and the ticks in between are skipped.
    if (nextTick_ < now) nextTick_ = now;
    // Copied under the lock so that SetTimedPayload may replace it while the write runs.
    const CSendPayload payload = timedPayload_;
    lock.unlock();
    Perform(payload, true);
    lock.lock();
  }
}

void CTerminalSender::Perform(const CSendPayload& payload, bool timed) {
  if (timed) {
    // While the port-closed message is up, ticks pause instead of stacking
    // further messages.
    std::lock_guard<std::mutex> lock(reportMutex_);
    // Only timed ticks pause here; a one-off send still tests the port and is written if the port
    // is open.
    if (portClosedReported_) return;
  }
  if (!port_.IsOpen()) {
    std::lock_guard<std::mutex> lock(reportMutex_);
    if (!portClosedReported_) {
      portClosedReported_ = true;
      listener_.OnPortClosed();
    }
    return;
  }
  // An empty payload writes nothing, not even the newline, and reports nothing.
  if (payload.bytes.empty()) return;
  const int length = static_cast<int>(payload.bytes.size());
  const int written = port_.WriteData(payload.bytes.data(), length);
  // A short write is not counted, and no line end follows a partial line.
  if (written < length) return;
  int32_t counted = written;
  // If the CR LF write falls short, the payload bytes are still reported, without the 2.
  if (payload.appendNewline && port_.WriteData("\r\n", 2) == 2) counted += 2;
  Report(counted);
}

void CTerminalSender::Report(int32_t counted) {
  std::lock_guard<std::mutex> lock(reportMutex_);
  // The counter wraps as the page's 32-bit counter would, never traps.
  sent_ = static_cast<int32_t>(static_cast<uint32_t>(sent_) + static_cast<uint32_t>(counted));
  listener_.OnSentCounterChanged(sent_);
}
