#pragma once
// Doubles that behave like a UI thread instead of answering at once: calls
// posted to a thread of their own that runs them later, in order; modal
// boxes that stay open (running posted calls meanwhile, as a nested event
// loop does) until a close or the test answers; page fields and message
// boxes reached through a blocking dispatch that the test can hold.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/blocking_dispatch.h"
#include "base/prompts.h"
#include "configurator/seams.h"
#include "download/download_view.h"
#include "session/device_session.h"
#include "support/fake_seams.h"
#include "support/null_screen.h"
#include "terminal/terminal_sender.h"

// A thread that runs posted calls one at a time, like an event loop. Hold()
// keeps it from running anything (a UI that is busy elsewhere and does not
// answer) until Release().
class CTestUiThread : public CUiQueue {
 public:
  CTestUiThread() : thread_([this] { Run(); }) {}
  ~CTestUiThread() override { Quit(); }

  // Ends the thread; calls still queued are dropped, as Qt drops calls for
  // a window that is gone. Owners call it before the objects the calls use go.
  void Quit() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
      held_ = false;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void Post(std::function<void()> call) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (quit_) return;
      queue_.push_back(std::move(call));
    }
    changed_.notify_all();
  }
  bool OnUiThread() const override { return std::this_thread::get_id() == thread_.get_id(); }

  void Hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }

  // On the UI thread, inside a modal box: runs posted calls until done()
  // holds (checked after each call and whenever woken).
  void RunNested(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_ && !done()) {
      if (!held_ && !queue_.empty()) {
        auto call = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        call();
        lock.lock();
        continue;
      }
      changed_.wait_for(lock, std::chrono::milliseconds(5));
    }
  }
  // Wakes a nested loop so that it looks at its condition again.
  void Nudge() { changed_.notify_all(); }

  // Runs call on the UI thread and waits for it (test thread only).
  void RunAndWait(std::function<void()> call) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    Post([call = std::move(call), done] {
      call();
      done->store(true);
    });
    for (int i = 0; i < 10000 && !done->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(done->load()) << "the UI thread did not run the call";
  }
  // Waits until everything posted so far has run (test thread only).
  void Flush() { RunAndWait([] {}); }

 private:
  void Run() { RunNested([] { return false; }); }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  bool held_ = false;
  bool quit_ = false;
  std::thread thread_;
};

// Modal prompts on the test UI thread. The restart prompt stays open until
// its ticket is closed (or the test presses OK); message boxes and questions
// stay open until the test answers them, or return at once when the
// dispatch was told to stop.
class CUiPrompts : public CPrompts {
 public:
  CUiPrompts(CTestUiThread& ui, CBlockingDispatch& dispatch) : ui_(ui), dispatch_(dispatch) {}

  void ShowRestartPrompt(CPromptTicket ticket, const std::string& text, const std::string& caption) override {
    Record("restart " + caption + ": " + text);
    if (!gate_.BeginShow(ticket)) {
      earlyClosed_.fetch_add(1);
      return;
    }
    shown_.fetch_add(1);
    ui_.RunNested([&] { return closeRequested_.load() == ticket || okPressed_.exchange(false); });
    closeRequested_.store(0);
    gate_.EndShow(ticket);
    closedBoxes_.fetch_add(1);
  }
  void CloseRestartPrompt(CPromptTicket ticket) override {
    closeCalls_.fetch_add(1);
    // As the Qt layer does: decide which box on the UI thread, then close it there.
    ui_.Post([this, ticket] {
      if (gate_.Close(ticket) == CRestartPromptGate::kCloseOpenBox) {
        closeRequested_.store(ticket);
        ui_.Nudge();
      }
    });
  }
  void ShowMessage(const std::string& text, const std::string& caption) override {
    dispatch_.CallVoid([this, text, caption] {
      Record(caption + ": " + text);
      WaitForAnswer();
    });
  }
  bool Confirm(const std::string& text, const std::string& caption) override {
    return dispatch_
        .Call<bool>([this, text, caption] {
          Record(caption + "? " + text);
          WaitForAnswer();
          return true;
        })
        .value_or(false);
  }

  // The user presses OK on the open restart prompt.
  void PressOk() {
    okPressed_.store(true);
    ui_.Nudge();
  }
  // The user closes the open message box (or the next one when none is open).
  void Answer() {
    answers_.fetch_add(1);
    ui_.Nudge();
  }
  // Boxes answer as soon as they open.
  void AnswerAll() {
    answerAll_.store(true);
    ui_.Nudge();
  }

  std::vector<std::string> Records() {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }
  int Shown() const { return shown_.load(); }
  int EarlyClosed() const { return earlyClosed_.load(); }
  int ClosedBoxes() const { return closedBoxes_.load(); }
  int CloseCalls() const { return closeCalls_.load(); }
  CPromptTicket OpenTicket() const { return gate_.OpenTicket(); }

 private:
  void Record(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(line);
  }
  void WaitForAnswer() {
    ui_.RunNested([this] {
      if (answerAll_.load()) return true;
      int a = answers_.load();
      while (a > 0) {
        if (answers_.compare_exchange_weak(a, a - 1)) return true;
      }
      return false;
    });
  }

  CTestUiThread& ui_;
  CBlockingDispatch& dispatch_;
  CRestartPromptGate gate_;
  std::atomic<CPromptTicket> closeRequested_{0};
  std::atomic<bool> okPressed_{false};
  std::atomic<int> answers_{0};
  std::atomic<bool> answerAll_{false};
  std::atomic<int> shown_{0};
  std::atomic<int> earlyClosed_{0};
  std::atomic<int> closedBoxes_{0};
  std::atomic<int> closeCalls_{0};
  std::mutex mutex_;
  std::vector<std::string> records_;
};

// Page fields kept on the UI thread and reached through the dispatch, as
// the Qt pages are. The model lives in a shared pointer: a call the worker
// gave up on may still run later.
class CDispatchedPages : public CPageFields {
 public:
  explicit CDispatchedPages(CBlockingDispatch& dispatch)
      : dispatch_(dispatch), model_(std::make_shared<CMemoryPages>()) {}
  std::optional<std::string> ReadPageField(int key, int instance) override {
    auto model = model_;
    return dispatch_.Call<std::optional<std::string>>([model, key, instance] { return model->ReadPageField(key, instance); })
        .value_or(std::nullopt);
  }
  void WritePageField(int key, int instance, const std::string& value) override {
    auto model = model_;
    dispatch_.CallVoid([model, key, instance, value] { model->WritePageField(key, instance, value); });
  }
  CMemoryPages& Model() { return *model_; }

 private:
  CBlockingDispatch& dispatch_;
  std::shared_ptr<CMemoryPages> model_;
};

// The views of the three tools and the main window. The main window's port
// news is posted to the test UI thread and read there; what the tests do
// not look at is dropped.
class CPostedViews : public CNullScreen {
 public:
  explicit CPostedViews(CTestUiThread& ui) : ui_(ui) {}

  using CNullScreen::OnPortClosed;
  void OnPortClosed(const std::string& reason) override { ui_.Post([this, reason] { closes_.push_back(reason); }); }
  void OnTerminalBytes() override { terminalNotes_.fetch_add(1); }

  // The closes reported so far, read on the UI thread after what was posted.
  std::vector<std::string> PortCloses() {
    std::vector<std::string> copy;
    ui_.RunAndWait([&] { copy = closes_; });
    return copy;
  }
  int TerminalNotes() const { return terminalNotes_.load(); }

 private:
  CTestUiThread& ui_;
  std::vector<std::string> closes_;  // UI thread only
  std::atomic<int> terminalNotes_{0};
};
