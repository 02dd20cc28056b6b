// The terminal's sends on their own thread: what goes on the line, what is
// counted, timed sending, the port-closed report, and a prompt stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "terminal/debug_terminal.h"
#include "terminal/terminal_sender.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

// Polls until the condition holds or a generous deadline passes.
template <class Condition>
bool WaitUntil(Condition condition) {
  // The generous deadline keeps slow machines from failing. Polling every 1 ms keeps the wait
  // short once the condition holds.
  const auto deadline = steady_clock::now() + 10s;
  while (!condition()) {
    if (steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Records every write. `answer` decides how many bytes a write takes
// (all when null); `gate` closed makes writes wait like a busy driver.
class CRecordingPort : public CBytePort {
 public:
  using CAnswer = int (*)(const std::string& data);

  // A null answer makes every write take its full length.
  explicit CRecordingPort(CAnswer answer = nullptr) : answer_(answer) {}

  // Atomic because tests flip it while the sender's thread reads it.
  std::atomic<bool> open{true};
  bool IsOpen() const override { return open.load(); }

  // The data is copied before locking. entered_ is counted before the gate wait, so a test can see
  // that a write has begun while it is still held. The write is recorded only once the gate lets
  // it through.
  int WriteData(const void* bytes, int length) override {
    std::string data(static_cast<const char*>(bytes), static_cast<std::size_t>(length));
    std::unique_lock<std::mutex> lock(mutex_);
    ++entered_;
    // The predicate covers spurious wakeups and a gate that was opened before the wait began.
    gateChanged_.wait(lock, [this] { return gateOpen_; });
    writes_.push_back(data);
    return answer_ ? answer_(data) : length;
  }

  // Affects writes that reach the wait after this call; a write already past the gate finishes.
  void CloseGate() {
    std::lock_guard<std::mutex> lock(mutex_);
    gateOpen_ = false;
  }
  // The flag changes under the lock and the notification comes after it is released, so woken
  // writers can take the lock at once.
  void OpenGate() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      gateOpen_ = true;
    }
    gateChanged_.notify_all();
  }
  int Entered() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entered_;
  }
  std::vector<std::string> Writes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
  }
  // Goes through Writes(), so the count is read under the same lock as the vector.
  std::size_t WriteCount() const { return Writes().size(); }

 private:
  const CAnswer answer_;
  mutable std::mutex mutex_;
  std::condition_variable gateChanged_;
  bool gateOpen_ = true;
  int entered_ = 0;
  std::vector<std::string> writes_;
};

// A port whose every write takes a while, like a slow line.
class CSlowPort : public CBytePort {
 public:
  // Atomic because the test thread polls it while the sender's thread increments it.
  std::atomic<int> writes{0};
  bool IsOpen() const override { return true; }
  int WriteData(const void*, int length) override {
    std::this_thread::sleep_for(200ms);
    ++writes;
    return length;
  }
};

// Keeps every counter report in arrival order, so tests can check intermediate totals as well as
// the last one.
class CRecordingListener : public CTerminalSendListener {
 public:
  void OnSentCounterChanged(int32_t sent) override {
    std::lock_guard<std::mutex> lock(mutex_);
    counters_.push_back(sent);
  }
  void OnPortClosed() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++portClosed_;
  }
  std::vector<int32_t> Counters() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return counters_;
  }
  int32_t LastCounter() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // -1 stands for "no report yet" and is distinct from the 0 reported after a clear.
    return counters_.empty() ? -1 : counters_.back();
  }
  int PortClosed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return portClosed_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<int32_t> counters_;
  int portClosed_ = 0;
};

// An answer that accepts every byte, used for writes a case does not want to cut short.
int All(const std::string& data) { return static_cast<int>(data.size()); }

// One send case: the payload, how the port answers, the writes expected before the closing "." and
// the byte count expected for the payload alone.
struct SendCase {
  const char* name;
  CSendPayload payload;
  CRecordingPort::CAnswer answer;
  std::vector<std::string> writes;  // before the closing "." write
  int32_t counted;
};

// Each case is followed by a send of "." so that its end can be awaited:
// the "." is counted right after whatever the case counted.
TEST(TerminalSender, WritesAndCounts) {
  // A short or failed payload write counts nothing and skips the line end. A short line-end write
  // still counts the payload: 2 bytes of "AT" and none of "\r\n". An empty payload writes nothing,
  // even with the newline flag set.
  const SendCase cases[] = {
      {"text with newline", {"AT", true}, nullptr, {"AT", "\r\n"}, 4},
      {"text without newline", {"AT", false}, nullptr, {"AT"}, 2},
      {"bytes with NUL", {std::string("\x01\x00\xFF", 3), false}, nullptr, {std::string("\x01\x00\xFF", 3)}, 3},
      {"short write: no count, no line end", {"AT", true},
       [](const std::string& d) { return d == "AT" ? 1 : All(d); }, {"AT"}, 0},
      {"failed write", {"AT", false}, [](const std::string& d) { return d == "AT" ? 0 : All(d); }, {"AT"}, 0},
      {"line end written short: bytes counted", {"AT", true},
       [](const std::string& d) { return d == "\r\n" ? 1 : All(d); }, {"AT", "\r\n"}, 2},
      {"nothing to send", {"", true}, nullptr, {}, 0},
  };
  // Each case gets a fresh port, listener and sender, so counts do not carry over between rows.
  for (const SendCase& c : cases) {
    CRecordingPort port(c.answer);
    CRecordingListener listener;
    CTerminalSender sender(port, listener);
    sender.Send(c.payload);
    sender.Send({".", false});
    // The "." adds one byte, so "text with newline" waits for 4 + 1 = 5.
    ASSERT_TRUE(WaitUntil([&] { return listener.LastCounter() == c.counted + 1; })) << c.name;
    std::vector<std::string> expected = c.writes;
    expected.push_back(".");
    EXPECT_EQ(port.Writes(), expected) << c.name;
    // The sender's own counter must agree with what it reported.
    EXPECT_EQ(sender.SentCounter(), c.counted + 1) << c.name;
    EXPECT_EQ(listener.PortClosed(), 0) << c.name;
  }
}

// The counter accumulates: "AT" plus line end gives 4, and "xyz" raises it to 7. The clear is
// checked without waiting, so its report of 0 must arrive before ClearSentCounter returns.
TEST(TerminalSender, CounterAddsUpAndClears) {
  CRecordingPort port;
  CRecordingListener listener;
  CTerminalSender sender(port, listener);
  sender.Send({"AT", true});
  sender.Send({"xyz", false});
  ASSERT_TRUE(WaitUntil([&] { return listener.LastCounter() == 7; }));
  EXPECT_EQ(listener.Counters(), (std::vector<int32_t>{4, 7}));
  sender.ClearSentCounter();
  EXPECT_EQ(listener.LastCounter(), 0);
  sender.Send({"q", false});
  ASSERT_TRUE(WaitUntil([&] { return listener.LastCounter() == 1; }));
}

// The UI thread's calls must come back while the port is stuck in a write.
TEST(TerminalSender, CallsReturnWhileAWriteWaits) {
  CRecordingPort port;
  CRecordingListener listener;
  CTerminalSender sender(port, listener);
  port.CloseGate();
  sender.Send({"first", false});
  ASSERT_TRUE(WaitUntil([&] { return port.Entered() == 1; }));
  sender.Send({"second", false});
  sender.SetTimedPayload({"tick", false});
  sender.StartTimedSend(60000);
  sender.ChangePeriod(50000);
  sender.StopTimedSend();
  sender.AcknowledgePortClosed();
  sender.ClearSentCounter();
  EXPECT_EQ(sender.SentCounter(), 0);
  port.OpenGate();
  ASSERT_TRUE(WaitUntil([&] { return listener.LastCounter() == 11; }));
  EXPECT_EQ(port.Writes(), (std::vector<std::string>{"first", "second"}));
}

// A sender ticking every 5 ms serves as the clock: while it has sent a
// number of times, a sender that must stay quiet has had as many chances.
class CTickingClock {
 public:
  // Uses its own port and listener, so its 5 ms writes never mix with those of the sender under
  // test.
  CTickingClock() : sender_(port_, listener_) {
    sender_.SetTimedPayload({"c", false});
    sender_.StartTimedSend(5);
  }
  // Waits until the clock has ticked `ticks` more times.
  bool WaitTicks(std::size_t ticks) {
    // Counts from the current total, so each call waits for fresh ticks.
    const std::size_t from = port_.WriteCount();
    return WaitUntil([&] { return port_.WriteCount() >= from + ticks; });
  }

 private:
  CRecordingPort port_;
  CRecordingListener listener_;
  CTerminalSender sender_;
};

// About 20 clock ticks give a period-0 sender ample chances to send, yet it must send nothing.
TEST(TerminalSender, TimedSendingFollowsThePeriod) {
  CRecordingPort port;
  CRecordingListener listener;
  CTerminalSender sender(port, listener);
  CTickingClock clock;

  sender.SetTimedPayload({"AT", true});
  sender.StartTimedSend(0);
  sender.ChangePeriod(0);
  ASSERT_TRUE(clock.WaitTicks(20));
  EXPECT_EQ(port.WriteCount(), 0u) << "period 0 sends nothing";

  // Changing to 5 ms while timed sending is on starts ticks. A counter of 12 means three ticks of
  // "AT" plus line end, 4 bytes each.
  sender.ChangePeriod(5);
  ASSERT_TRUE(WaitUntil([&] { return listener.LastCounter() >= 12; }));
  const std::vector<std::string> writes = port.Writes();
  ASSERT_GE(writes.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + 6),
            (std::vector<std::string>{"AT", "\r\n", "AT", "\r\n", "AT", "\r\n"}));

  // Each tick sends what is set at the time.
  sender.SetTimedPayload({"B", false});
  // Waits for "B" to become the last write, which proves the next tick read the new payload.
  ASSERT_TRUE(WaitUntil([&] { return port.Writes().back() == "B"; }));

  // Waiting until "end" is the last write gives a baseline taken after the stop.
  sender.StopTimedSend();
  sender.Send({"end", false});
  ASSERT_TRUE(WaitUntil([&] { return port.Writes().back() == "end"; }));
  const std::size_t stopped = port.WriteCount();
  ASSERT_TRUE(clock.WaitTicks(20));
  EXPECT_EQ(port.WriteCount(), stopped) << "no tick after StopTimedSend";

  // A new period applies only while timed sending is on.
  sender.ChangePeriod(5);
  ASSERT_TRUE(clock.WaitTicks(20));
  EXPECT_EQ(port.WriteCount(), stopped);
}

// Every write sees a closed port. The first tick reports it once, and neither the manual send nor
// later ticks report it again until acknowledged.
TEST(TerminalSender, PortClosedIsReportedOnceUntilAcknowledged) {
  CRecordingPort port;
  port.open = false;
  CRecordingListener listener;
  CTerminalSender sender(port, listener);
  CTickingClock clock;

  sender.SetTimedPayload({"AT", true});
  sender.StartTimedSend(5);
  ASSERT_TRUE(WaitUntil([&] { return listener.PortClosed() == 1; }));
  sender.Send({"manual", false});
  ASSERT_TRUE(clock.WaitTicks(20));
  EXPECT_EQ(listener.PortClosed(), 1);

  sender.AcknowledgePortClosed();
  // The acknowledgement re-arms the report, so the next tick on the still-closed port reports a
  // second time.
  ASSERT_TRUE(WaitUntil([&] { return listener.PortClosed() == 2; }));

  // The port opens while the message is up: ticks wait for the acknowledgement.
  port.open = true;
  ASSERT_TRUE(clock.WaitTicks(20));
  // No tick writes while the second report is unacknowledged, even though the port is now open.
  EXPECT_EQ(port.WriteCount(), 0u);
  sender.AcknowledgePortClosed();
  // Two ticks of 4 bytes each. The first write is the tick's payload, and no further closed report
  // follows.
  ASSERT_TRUE(WaitUntil([&] { return listener.LastCounter() >= 8; }));
  EXPECT_EQ(port.Writes()[0], "AT");
  EXPECT_EQ(listener.PortClosed(), 2);
}

// How the sender under destruction is running: its timed period and whether each write takes 200
// ms.
struct StopCase {
  const char* name;
  uint32_t periodMs;
  bool slowPort;
};

// Destruction must finish within one second, whether a tick is far off, ticks come every
// millisecond, or a 200 ms write is under way.
TEST(TerminalSender, DestructionDuringTimedSendingIsPrompt) {
  const StopCase cases[] = {
      {"waiting for a distant tick", 60000, false},
      {"ticking fast", 1, false},
      {"in the middle of slow writes", 1, true},
  };
  for (const StopCase& c : cases) {
    CRecordingPort fastPort;
    CSlowPort slowPort;
    // The cast gives both branches of the conditional the base type, so the reference can bind to
    // either port.
    CBytePort& port = c.slowPort ? static_cast<CBytePort&>(slowPort) : fastPort;
    CRecordingListener listener;
    // Held by pointer, so reset() destroys the sender at a moment the test can time.
    auto sender = std::make_unique<CTerminalSender>(port, listener);
    sender->SetTimedPayload({"AT", true});
    sender->StartTimedSend(c.periodMs);
    // For the fast periods, waiting for a first write ensures destruction meets a sender that is
    // already ticking.
    if (c.periodMs == 1) {
      ASSERT_TRUE(WaitUntil([&] { return fastPort.WriteCount() > 0 || slowPort.writes.load() > 0; })) << c.name;
    }
    const auto start = steady_clock::now();
    sender.reset();
    EXPECT_LT(steady_clock::now() - start, 1s) << c.name;
  }
}

// The page-level steps that tie the receive buffer, the send settings and
// the sender together.
struct DebugTerminalFixture : ::testing::Test {
  // Declared before terminal, so port and listener are built first and outlive it.
  CRecordingPort port;
  CRecordingListener listener;
  CDebugTerminal terminal{CTerminalTexts::kRtu, port, listener};
};

// Starting to receive needs an open port; stopping does not.
TEST_F(DebugTerminalFixture, ReceiveToggleNeedsAnOpenPort) {
  port.open = false;
  EXPECT_EQ(terminal.ToggleReceive(), CDebugTerminal::EReceiveToggle::kPortClosed);
  EXPECT_FALSE(terminal.Receive().IsReceiving());
  port.open = true;
  EXPECT_EQ(terminal.ToggleReceive(), CDebugTerminal::EReceiveToggle::kStarted);
  EXPECT_TRUE(terminal.Receive().IsReceiving());
  port.open = false;  // stopping never needs the port
  EXPECT_EQ(terminal.ToggleReceive(), CDebugTerminal::EReceiveToggle::kStopped);
  EXPECT_FALSE(terminal.Receive().IsReceiving());
}

// Text with the newline counts 4. The first switch to hex shows an empty field and turns the
// newline off. The four hex bytes bring the total to 8.
TEST_F(DebugTerminalFixture, SendUsesTheCurrentModeAndNewlineOption) {
  terminal.SetNewline(true);
  terminal.EditSendString("AT");
  terminal.Send();
  ASSERT_TRUE(WaitUntil([&] { return listener.LastCounter() == 4; }));
  EXPECT_EQ(port.Writes(), (std::vector<std::string>{"AT", "\r\n"}));

  EXPECT_EQ(terminal.SetHexSendMode(true), "");
  EXPECT_FALSE(terminal.IsNewlineEnabled());
  EXPECT_EQ(terminal.EditSendString("01 02 a0 FF"), EHexParseResult::kOk);
  terminal.Send();
  ASSERT_TRUE(WaitUntil([&] { return listener.LastCounter() == 8; }));
  EXPECT_EQ(port.Writes().back(), "\x01\x02\xA0\xFF");

  // The refused edit leaves text mode's "AT" alone, and hex mode then shows an empty field because
  // the refusal cleared its content.
  EXPECT_EQ(terminal.EditSendString("0x01"), EHexParseResult::kInvalidCharacter);
  EXPECT_EQ(terminal.SetHexSendMode(false), "AT");
  EXPECT_EQ(terminal.SetHexSendMode(true), "");
}

// Timed sending started with period 0 begins only when the period changes to 5. Each tick then
// sends the latest edit in the current mode, so hex "41" goes out as "A".
TEST_F(DebugTerminalFixture, TimedSendingSendsTheLatestEdit) {
  terminal.EditSendString("one");
  terminal.SetAutoSend(true, 0);
  terminal.ChangePeriod(5);
  ASSERT_TRUE(WaitUntil([&] { return port.WriteCount() > 0; }));
  EXPECT_EQ(port.Writes()[0], "one");
  terminal.EditSendString("two");
  ASSERT_TRUE(WaitUntil([&] { return port.Writes().back() == "two"; }));
  terminal.SetHexSendMode(true);
  terminal.EditSendString("41");
  ASSERT_TRUE(WaitUntil([&] { return port.Writes().back() == "A"; }));
  // Stops the ticks before the fixture is torn down.
  terminal.SetAutoSend(false, 5);
}

// Clear empties the receive buffer and resets the sent counter, and it reports the new 0 to the
// listener.
TEST_F(DebugTerminalFixture, ClearEmptiesTheBufferAndBothCounters) {
  terminal.Receive().Append("AB", 2);
  terminal.EditSendString("xyz");
  terminal.Send();
  ASSERT_TRUE(WaitUntil([&] { return listener.LastCounter() == 3; }));
  terminal.Clear();
  EXPECT_EQ(terminal.Receive().Fill(), 0);
  EXPECT_EQ(terminal.SentCounter(), 0);
  EXPECT_EQ(listener.LastCounter(), 0);
}

// A closed port is reported at a manual send as well, again after each acknowledgement, and
// nothing is ever written.
TEST_F(DebugTerminalFixture, ClosedPortAtSendIsReported) {
  port.open = false;
  terminal.EditSendString("AT");
  terminal.Send();
  ASSERT_TRUE(WaitUntil([&] { return listener.PortClosed() == 1; }));
  terminal.AcknowledgePortClosed();
  terminal.Send();
  ASSERT_TRUE(WaitUntil([&] { return listener.PortClosed() == 2; }));
  EXPECT_EQ(port.WriteCount(), 0u);
}

}  // namespace
