#pragma once
// The UI thread as the core sees it: calls posted to a window's thread, run
// by its event loop in the order posted, and dropped once the window is
// gone. Also the thread a blocking dispatch waits on.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <functional>
#include <utility>

#include "base/blocking_dispatch.h"

// Posts `call` to the thread of `context`; even on that thread it runs
// later, so calls from everywhere keep one order. Dropped when the context
// is destroyed first.
template <typename F>
void PostToUi(QObject* context, F&& call) {
  QMetaObject::invokeMethod(context, std::forward<F>(call), Qt::QueuedConnection);
}

class CQtUiQueue : public CUiQueue {
 public:
  explicit CQtUiQueue(QObject* context) : context_(context) {}
  void Post(std::function<void()> call) override { PostToUi(context_, std::move(call)); }
  bool OnUiThread() const override { return QThread::currentThread() == context_->thread(); }

 private:
  QObject* const context_;
};
