#pragma once
// Manual- or auto-reset event with a timed wait: the hand-over between the
// receive loop (which sets) and a worker (which waits).

#include <chrono>
#include <condition_variable>
#include <mutex>

class CEvent {
 public:
  explicit CEvent(bool manualReset) : manualReset_(manualReset) {}

  void Set() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      signalled_ = true;
    }
    cv_.notify_all();
  }

  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
  }

  // True when the event was signalled within the time-out.
  bool Wait(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    bool ok = cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                           [this] { return signalled_; });
    if (ok && !manualReset_) signalled_ = false;
    return ok;
  }

 private:
  const bool manualReset_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
};
