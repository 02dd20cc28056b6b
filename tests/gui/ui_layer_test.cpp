// The Qt layer under the windows, on a real event loop: posted calls keep
// their order, real message boxes close by their ticket and no other, and
// a core thread waiting for a box is let go on stop.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "support/gui_support.h"
#include "ui/prompt_double.h"
#include "ui/qt_prompts.h"
#include "ui/qt_ui_queue.h"

namespace {

// Runs the event loop until done() or the time is up.
struct UiLayer : ::testing::Test {
  QWidget window;
  CQtUiQueue queue{&window};
  CBlockingDispatch dispatch{queue};
  CQtPrompts prompts{&window, dispatch, queue};
};

TEST_F(UiLayer, CallsFromTwoThreadsArriveInEachThreadsOrder) {
  std::vector<int> seen;
  auto poster = [&](int base) {
    for (int i = 0; i < 500; ++i) queue.Post([&seen, base, i] { seen.push_back(base + i); });
  };
  std::thread a(poster, 0);
  std::thread b(poster, 1000);
  a.join();
  b.join();
  ASSERT_TRUE(Pump([&] { return seen.size() == 1000; }));
  int lastA = -1;
  int lastB = 999;
  for (int v : seen) {
    if (v < 1000) {
      EXPECT_GT(v, lastA);
      lastA = v;
    } else {
      EXPECT_GT(v, lastB);
      lastB = v;
    }
  }
}

// A real modal box, closed from another thread through its ticket while its
// nested loop runs; a late close for it leaves the next box open.
TEST_F(UiLayer, RealRestartBoxClosesByItsTicketOnly) {
  const CPromptTicket first = NewPromptTicket();
  std::thread device;
  QTimer::singleShot(50, [&] {
    ASSERT_NE(QApplication::activeModalWidget(), nullptr);
    device = std::thread([&] { prompts.CloseRestartPrompt(first); });
  });
  QElapsedTimer timer;
  timer.start();
  prompts.ShowRestartPrompt(first, "Please restart device", "Tips");
  EXPECT_LT(timer.elapsed(), 2000);
  device.join();

  // The stale close of the first ticket arrives while the second box is open.
  const CPromptTicket second = NewPromptTicket();
  bool secondStillOpen = false;
  QTimer::singleShot(30, [&] { prompts.CloseRestartPrompt(first); });
  QTimer::singleShot(200, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    secondStillOpen = box != nullptr && box->text() == "Please restart device" && box->windowTitle() == "Tips";
    if (box) box->button(QMessageBox::Ok)->click();  // the user presses OK
  });
  prompts.ShowRestartPrompt(second, "Please restart device", "Tips");
  EXPECT_TRUE(secondStillOpen);
}

TEST_F(UiLayer, CloseBeforeTheBoxOpensKeepsItShut) {
  const CPromptTicket ticket = NewPromptTicket();
  prompts.CloseRestartPrompt(ticket);
  QApplication::processEvents();  // the close is decided on the UI thread
  QElapsedTimer timer;
  timer.start();
  prompts.ShowRestartPrompt(ticket, "Please restart device", "Tips");
  EXPECT_LT(timer.elapsed(), 500);
  EXPECT_EQ(prompts.OpenBoxes(), 0);
}

// A worker asks for a message box; the box opens on the UI thread and the
// worker waits. Stopping lets the worker go at once; CloseAll takes the box down.
TEST_F(UiLayer, StopReleasesAWorkerWaitingForABox) {
  std::atomic<bool> returned{false};
  bool boxSeen = false;
  qint64 stopTook = -1;
  // Runs inside the box's own nested loop, as the window's close would.
  QTimer::singleShot(50, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    boxSeen = box != nullptr && box->text() == "Set Success" && box->windowTitle() == "Tips" &&
              prompts.OpenBoxes() == 1;
    QElapsedTimer timer;
    timer.start();
    dispatch.RequestStop();
    Pump([&] { return returned.load(); }, 1000);
    stopTook = timer.elapsed();
    prompts.CloseAll();
  });
  std::thread worker([&] {
    prompts.ShowMessage("Set Success", "Tips");
    returned.store(true);
  });
  ASSERT_TRUE(Pump([&] { return returned.load() && prompts.OpenBoxes() == 0; }));
  worker.join();
  EXPECT_TRUE(boxSeen);
  EXPECT_GE(stopTook, 0);
  EXPECT_LT(stopTook, 1000);
  EXPECT_FALSE(prompts.Confirm("Factory Setting?", "Tips"));  // after stop: no box, no OK
}

TEST_F(UiLayer, ConfirmAnswersWithTheButtonPressed) {
  for (auto button : {QMessageBox::Ok, QMessageBox::Cancel}) {
    bool asked = false;
    QTimer::singleShot(20, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      asked = box->text() == "Factory Setting?";
      box->button(button)->click();
    });
    EXPECT_EQ(prompts.Confirm("Factory Setting?", "Tips"), button == QMessageBox::Ok);
    EXPECT_TRUE(asked);
  }
}

TEST(PromptDouble, RecordsAndBehavesModally) {
  QWidget window;
  CQtUiQueue queue(&window);
  CBlockingDispatch dispatch(queue);
  CPromptDouble prompts(dispatch, queue);
  const CPromptTicket ticket = NewPromptTicket();
  std::thread device;
  QTimer::singleShot(20, [&] {
    EXPECT_TRUE(prompts.RestartPromptOpen());
    device = std::thread([&] { prompts.CloseRestartPrompt(ticket); });
  });
  prompts.ShowRestartPrompt(ticket, "Please restart device", "Tips");
  device.join();
  EXPECT_EQ(prompts.RestartClosedByTicket(), 1);
  prompts.SetConfirmAnswer(false);
  EXPECT_FALSE(prompts.Confirm("Factory Setting?", "Tips"));
  prompts.ShowMessage("Please open port", "Tips");
  EXPECT_EQ(prompts.Records(),
            (std::vector<std::string>{"Tips: Please restart device", "Tips? Factory Setting?", "Tips: Please open port"}));
}

}  // namespace
