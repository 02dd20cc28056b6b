#pragma once
// Calls from a core thread into the UI thread that wait for an answer (a
// page field read, a message box), with a way out: once a stop is
// requested, every waiting call and every later one returns at once without
// an answer, so that shutting down never waits for a box the user has not
// closed or for a UI thread that is itself waiting.
//
// The UI side implements CUiQueue: Post runs the function later on the UI
// thread, in the order posted (the Qt layer posts with a widget as
// context; tests pump a queue from a thread of their own). A posted
// function may run after the caller gave up, or never: it holds only
// copies and the shared answer slot, never the caller's stack.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class CUiQueue {
 public:
  virtual ~CUiQueue() = default;
  virtual void Post(std::function<void()> call) = 0;
  // True on the UI thread itself, where a call runs at once instead.
  virtual bool OnUiThread() const = 0;
};

class CBlockingDispatch {
 public:
  explicit CBlockingDispatch(CUiQueue& queue) : queue_(queue), shared_(std::make_shared<CShared>()) {}
  CBlockingDispatch(const CBlockingDispatch&) = delete;
  CBlockingDispatch& operator=(const CBlockingDispatch&) = delete;

  // Runs call on the UI thread and returns its result; std::nullopt when a
  // stop was requested before the answer came.
  template <typename T>
  std::optional<T> Call(std::function<T()> call) {
    if (StopRequested()) return std::nullopt;
    if (queue_.OnUiThread()) return call();
    auto slot = std::make_shared<CSlot<T>>();
    std::shared_ptr<CShared> shared = shared_;
    queue_.Post([shared, slot, call = std::move(call)] {
      {
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->stopped || slot->abandoned) return;
      }
      T value = call();
      {
        std::lock_guard<std::mutex> lock(shared->mutex);
        slot->value = std::move(value);
      }
      shared->answered.notify_all();
    });
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->answered.wait(lock, [&] { return slot->value.has_value() || shared->stopped; });
    if (!slot->value) slot->abandoned = true;
    return std::move(slot->value);
  }

  // The same for a call without a result; false when it did not run to the end.
  bool CallVoid(std::function<void()> call) {
    return Call<bool>([call = std::move(call)] {
             call();
             return true;
           })
        .has_value();
  }

  // From any thread; wakes every waiting call. Stays in force.
  void RequestStop() {
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      shared_->stopped = true;
    }
    shared_->answered.notify_all();
  }
  bool StopRequested() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->stopped;
  }

 private:
  struct CShared {
    std::mutex mutex;
    std::condition_variable answered;
    bool stopped = false;
  };
  template <typename T>
  struct CSlot {
    std::optional<T> value;
    bool abandoned = false;  // the caller stopped waiting: do not run
  };

  CUiQueue& queue_;
  std::shared_ptr<CShared> shared_;
};
