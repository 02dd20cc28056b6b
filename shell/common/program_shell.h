#pragma once
// What each program's application object is made on: the UI thread's
// queue, the blocking dispatch through which core threads wait for it, the
// prompts and file dialogs (Qt's own, or a test's), and the one order in
// which a program is taken down.

#include <QObject>
#include <QWidget>
#include <functional>
#include <memory>

#include "base/blocking_dispatch.h"
#include "base/timing_profile.h"
#include "session/device_session.h"
#include "terminal/page/debug_page.h"
#include "ui/file_dialogs.h"
#include "ui/qt_prompts.h"
#include "ui/qt_ui_queue.h"

struct CProgramOptions {
  CTimingProfile timing = CTimingProfile::Specified();
  // Tests answer the prompts and dialogs themselves; empty / null: Qt's own.
  // Prompts made here must let a caller waiting through the dispatch go
  // once a stop is requested, and take their boxes down then.
  std::function<std::unique_ptr<CPrompts>(CBlockingDispatch&, CUiQueue&)> makePrompts;
  CFileDialogs* dialogs = nullptr;
};

class CProgramShell {
 public:
  explicit CProgramShell(const CProgramOptions& options) : options_(options) {
    queue_ = std::make_unique<CQtUiQueue>(&uiContext_);
    dispatch_ = std::make_unique<CBlockingDispatch>(*queue_);
    if (options_.makePrompts) {
      prompts_ = options_.makePrompts(*dispatch_, *queue_);
    } else {
      auto prompts = std::make_unique<CQtPrompts>(nullptr, *dispatch_, *queue_);
      qtPrompts_ = prompts.get();
      prompts_ = std::move(prompts);
    }
    dialogs_ = options_.dialogs ? options_.dialogs : &qtDialogs_;
  }
  CProgramShell(const CProgramShell&) = delete;
  CProgramShell& operator=(const CProgramShell&) = delete;

  const CTimingProfile& Timing() const { return options_.timing; }
  CBlockingDispatch& Dispatch() { return *dispatch_; }
  CPrompts& Prompts() { return *prompts_; }
  CFileDialogs& Dialogs() { return *dialogs_; }
  // Qt's boxes open over the main window.
  void SetPromptParent(QWidget* window) {
    if (qtPrompts_) qtPrompts_->SetParent(window);
  }

  // Boxes a core thread waits for give way first; the session then stops
  // its threads without waiting for this thread. The debug page lets go of
  // the terminal before: its timer and posted calls must not reach a
  // terminal that is gone. Safe to call more than once.
  void Shutdown(std::unique_ptr<CDeviceSession>& session, CDebug& debug) {
    if (!session) return;
    dispatch_->RequestStop();
    if (qtPrompts_) qtPrompts_->CloseAll();
    debug.Detach();
    session.reset();
  }

 private:
  CProgramOptions options_;
  CQtFileDialogs qtDialogs_;
  QObject uiContext_;  // posted calls run on the UI thread through this
  std::unique_ptr<CQtUiQueue> queue_;
  std::unique_ptr<CBlockingDispatch> dispatch_;
  std::unique_ptr<CPrompts> prompts_;
  CQtPrompts* qtPrompts_ = nullptr;  // the same object when Qt's own boxes are used
  CFileDialogs* dialogs_ = nullptr;
};
