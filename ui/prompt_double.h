#pragma once
// A stand-in for the message boxes in window tests: it records every prompt
// as "caption: text" (questions as "caption? text") and answers it, yet
// behaves like a modal box where that matters. The restart prompt runs a
// nested event loop until its own ticket is closed, the test presses OK or
// a stop is requested through the dispatch;
// with HoldMessages(true) message boxes stay open the same way until the
// test answers them, CloseAll, or a stop requested through the dispatch.

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <set>
#include <string>
#include <vector>

#include "base/blocking_dispatch.h"
#include "base/prompts.h"

class CPromptDouble : public CPrompts {
 public:
  CPromptDouble(CBlockingDispatch& dispatch, CUiQueue& queue) : dispatch_(dispatch), queue_(queue) {}

  void ShowRestartPrompt(CPromptTicket ticket, const std::string& text, const std::string& caption) override {
    records_.push_back(caption + ": " + text);
    if (!gate_.BeginShow(ticket)) return;
    QEventLoop loop;
    // As the program's box does when it shuts down: a stop takes it down.
    QTimer stopWatch;
    QObject::connect(&stopWatch, &QTimer::timeout, &loop, [this, &loop] {
      if (dispatch_.StopRequested()) loop.quit();
    });
    stopWatch.start(10);
    restartLoop_ = &loop;
    ++restartShown_;
    loop.exec();
    restartLoop_ = nullptr;
    gate_.EndShow(ticket);
  }
  void CloseRestartPrompt(CPromptTicket ticket) override {
    queue_.Post([this, ticket] {
      if (gate_.Close(ticket) == CRestartPromptGate::kCloseOpenBox && restartLoop_) {
        ++restartClosedByTicket_;
        restartLoop_->quit();
      }
    });
  }
  void ShowMessage(const std::string& text, const std::string& caption) override {
    dispatch_.CallVoid([this, line = caption + ": " + text] { Open(line); });
  }
  bool Confirm(const std::string& text, const std::string& caption) override {
    return dispatch_.Call<bool>([this, line = caption + "? " + text] {
                      Open(line);
                      return confirmAnswer_;
                    })
        .value_or(false);
  }

  // Test side, UI thread.
  void PressOk() {
    if (restartLoop_) restartLoop_->quit();
  }
  void HoldMessages(bool hold) { hold_ = hold; }
  void AnswerMessages() {
    for (QEventLoop* loop : messageLoops_) loop->quit();
  }
  void CloseAll() {
    PressOk();
    AnswerMessages();
  }
  void SetConfirmAnswer(bool ok) { confirmAnswer_ = ok; }

  const std::vector<std::string>& Records() const { return records_; }
  std::string LastRecord() const { return records_.empty() ? std::string() : records_.back(); }
  bool RestartPromptOpen() const { return restartLoop_ != nullptr; }
  int RestartShown() const { return restartShown_; }
  int RestartClosedByTicket() const { return restartClosedByTicket_; }
  int MessagesOpen() const { return static_cast<int>(messageLoops_.size()); }

 private:
  void Open(const std::string& line) {
    records_.push_back(line);
    if (!hold_) return;
    QEventLoop loop;
    // As the program's boxes do when it shuts down: a stop takes the box down.
    QTimer stopWatch;
    QObject::connect(&stopWatch, &QTimer::timeout, &loop, [this, &loop] {
      if (dispatch_.StopRequested()) loop.quit();
    });
    stopWatch.start(10);
    messageLoops_.insert(&loop);
    loop.exec();
    messageLoops_.erase(&loop);
  }

  CBlockingDispatch& dispatch_;
  CUiQueue& queue_;
  CRestartPromptGate gate_;
  QEventLoop* restartLoop_ = nullptr;
  std::set<QEventLoop*> messageLoops_;
  std::vector<std::string> records_;
  bool hold_ = false;
  bool confirmAnswer_ = true;
  int restartShown_ = 0;
  int restartClosedByTicket_ = 0;
};
