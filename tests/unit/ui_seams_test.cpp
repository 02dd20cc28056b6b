// The seams a window implements, tried with doubles that behave like a UI
// thread: which restart prompt a close reaches, blocking calls that give up
// on stop, and log lines that keep their order across threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/blocking_dispatch.h"
#include "base/log_text.h"
#include "base/prompts.h"
#include "support/ui_doubles.h"

namespace {

using namespace std::chrono_literals;

// ---------------------------------------------------------------------------
// Restart prompt tickets.

TEST(RestartPromptGate, CloseReachesOnlyItsOwnBox) {
  using G = CRestartPromptGate;
  struct Step {
    char op;  // 'b' begin show, 'e' end show, 'c' close
    CPromptTicket ticket;
    int expect;  // begin: 1 opens, 0 stays shut; close: the result
  };
  struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"close of the open box closes it", {{'b', 1, 1}, {'c', 1, G::kCloseOpenBox}, {'e', 1, 0}}},
      {"early close keeps its box from opening", {{'c', 1, G::kCloseEarly}, {'b', 1, 0}}},
      {"double close closes once", {{'b', 1, 1}, {'c', 1, G::kCloseOpenBox}, {'c', 1, G::kCloseIgnored}}},
      {"close after the user dismissed is stale",
       {{'b', 1, 1}, {'e', 1, 0}, {'c', 1, G::kCloseIgnored}, {'b', 2, 1}, {'c', 2, G::kCloseOpenBox}}},
      {"stale close does not touch the next box",
       {{'b', 1, 1}, {'e', 1, 0}, {'b', 2, 1}, {'c', 1, G::kCloseIgnored}, {'c', 2, G::kCloseOpenBox}}},
      {"early close of a later ticket waits for it",
       {{'b', 1, 1}, {'c', 2, G::kCloseEarly}, {'e', 1, 0}, {'b', 2, 0}, {'b', 3, 1}}},
      {"ticket 0 is nobody's", {{'b', 1, 1}, {'c', 0, G::kCloseIgnored}, {'c', 1, G::kCloseOpenBox}}},
  };
  for (const auto& c : cases) {
    CRestartPromptGate gate;
    int n = 0;
    for (const Step& s : c.steps) {
      ++n;
      if (s.op == 'b') {
        EXPECT_EQ(gate.BeginShow(s.ticket), s.expect == 1) << c.name << " step " << n;
      } else if (s.op == 'e') {
        gate.EndShow(s.ticket);
      } else {
        EXPECT_EQ(gate.Close(s.ticket), s.expect) << c.name << " step " << n;
      }
    }
  }
}

TEST(RestartPromptGate, TicketsAreUniqueAcrossThreads) {
  std::vector<CPromptTicket> a, b;
  std::thread other([&] {
    for (int i = 0; i < 1000; ++i) a.push_back(NewPromptTicket());
  });
  for (int i = 0; i < 1000; ++i) b.push_back(NewPromptTicket());
  other.join();
  std::vector<CPromptTicket> all(a);
  all.insert(all.end(), b.begin(), b.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  EXPECT_NE(all.front(), 0u);
}

// A modal prompt double on a UI-like thread: the close is decided there, as
// the Qt layer does, and the box stays open until then.
TEST(RestartPromptOnUiThread, CloseBeforeOpenAndLateCloses) {
  CTestUiThread ui;
  CBlockingDispatch dispatch(ui);
  CUiPrompts prompts(ui, dispatch);

  // The device answered before the box opened: the box never shows.
  const CPromptTicket first = NewPromptTicket();
  prompts.CloseRestartPrompt(first);
  ui.RunAndWait([&] { prompts.ShowRestartPrompt(first, "Please restart device", "Tips"); });
  EXPECT_EQ(prompts.Shown(), 0);
  EXPECT_EQ(prompts.EarlyClosed(), 1);

  // The user dismisses the next box; a late close for it must not close the third.
  const CPromptTicket second = NewPromptTicket();
  ui.Post([&] { prompts.ShowRestartPrompt(second, "Please restart device", "Tips"); });
  for (int i = 0; i < 5000 && prompts.OpenTicket() != second; ++i) std::this_thread::sleep_for(1ms);
  prompts.PressOk();
  for (int i = 0; i < 5000 && prompts.ClosedBoxes() != 1; ++i) std::this_thread::sleep_for(1ms);
  const CPromptTicket third = NewPromptTicket();
  ui.Post([&] { prompts.ShowRestartPrompt(third, "Please restart device", "Tips"); });
  for (int i = 0; i < 5000 && prompts.OpenTicket() != third; ++i) std::this_thread::sleep_for(1ms);
  prompts.CloseRestartPrompt(second);
  prompts.CloseRestartPrompt(second);
  ui.Flush();
  EXPECT_EQ(prompts.OpenTicket(), third);
  EXPECT_EQ(prompts.ClosedBoxes(), 1);
  prompts.CloseRestartPrompt(third);
  for (int i = 0; i < 5000 && prompts.ClosedBoxes() != 2; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(prompts.ClosedBoxes(), 2);
  EXPECT_EQ(prompts.OpenTicket(), 0u);
}

// ---------------------------------------------------------------------------
// Blocking dispatch.

TEST(BlockingDispatch, AnswersFromTheUiThreadAndInlineThere) {
  CTestUiThread ui;
  CBlockingDispatch dispatch(ui);
  std::thread::id ranOn;
  auto value = dispatch.Call<int>([&] {
    ranOn = std::this_thread::get_id();
    return 42;
  });
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, 42);
  std::thread::id uiId;
  ui.RunAndWait([&] { uiId = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, uiId);
  // On the UI thread itself the call runs at once (posting would deadlock).
  std::optional<int> inner;
  ui.RunAndWait([&] { inner = dispatch.Call<int>([] { return 7; }); });
  EXPECT_EQ(inner, 7);
}

TEST(BlockingDispatch, StopReleasesAWaiterAndLaterCallsDoNotWait) {
  CTestUiThread ui;
  CBlockingDispatch dispatch(ui);
  ui.Hold();  // the UI does not answer
  std::atomic<bool> returned{false};
  std::optional<int> result = 1;
  std::atomic<int> ran{0};
  std::thread worker([&] {
    result = dispatch.Call<int>([&] {
      ran.fetch_add(1);
      return 5;
    });
    returned.store(true);
  });
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(returned.load());
  const auto start = std::chrono::steady_clock::now();
  dispatch.RequestStop();
  worker.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_FALSE(result.has_value());
  EXPECT_FALSE(dispatch.CallVoid([&] { ran.fetch_add(1); }));
  // The call the worker gave up on never runs once the UI gets going again.
  ui.Release();
  ui.Flush();
  EXPECT_EQ(ran.load(), 0);
}

// ---------------------------------------------------------------------------
// Log lines.

class CPostedLogMirror : public CLogSink {
 public:
  explicit CPostedLogMirror(CTestUiThread& ui) : ui_(ui) {}
  void OnLogCleared() override {
    ui_.Post([this] { text_.clear(); });
  }
  void OnLogAppended(const std::string& text) override {
    ++calls_;
    ui_.Post([this, text] { text_ += text; });
  }
  std::string Text() {
    std::string copy;
    ui_.RunAndWait([&] { copy = text_; });
    return copy;
  }
  int Calls() const { return calls_.load(); }

 private:
  CTestUiThread& ui_;
  std::string text_;
  std::atomic<int> calls_{0};
};

TEST(LogSink, LinesFromTwoThreadsArriveInTheLogsOrder) {
  CTestUiThread ui;
  CPostedLogMirror mirror(ui);
  CLogText log("banner\r\n");
  log.SetSink(&mirror);
  auto writer = [&](const char* who) {
    for (int i = 0; i < 500; ++i) log.Append(std::string(who) + std::to_string(i) + "\r\n");
  };
  std::thread a(writer, "a");
  std::thread b(writer, "b");
  a.join();
  b.join();
  EXPECT_EQ(mirror.Text(), log.Text());
  EXPECT_EQ(mirror.Calls(), 1 + 1000);  // the banner on attach, then one call per line
}

TEST(LogSink, SizeResetEmptiesTheMirrorToo) {
  CTestUiThread ui;
  CPostedLogMirror mirror(ui);
  CLogText log("banner\r\n");
  log.SetSink(&mirror);
  while (log.Text().size() < 1048576) log.Append(std::string(8192, 'x') + "\r\n");
  log.Append("after\r\n");
  EXPECT_EQ(mirror.Text(), log.Text());
  EXPECT_EQ(log.Text().find("banner"), std::string::npos);
}

}  // namespace
