// The receive loop over a real pseudo-terminal: every read of an open port
// reaches the route, empty ones included; nothing after Stop.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/timing_profile.h"
#include "serial/receive_loop.h"
#include "serial/serial_channel.h"
#include "support/pty_master.h"

namespace {

using namespace std::chrono_literals;

// Bound on every wait in these tests, so that a loop that hangs fails the test instead of blocking
// it.
constexpr auto kPatience = 10s;

// What the route saw, from the loop's thread.
class CRouteLog {
 public:
  // Empty chunks are counted apart and add nothing to the bytes; the check on data[length] reads
  // one past the chunk even when length is 0, so the route's buffer must hold a NUL right after
  // the data.
  void Take(const char* data, int length) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++calls_;
    if (length == 0) {
      ++emptyCalls_;
    } else {
      bytes_.append(data, static_cast<size_t>(length));
      largest_ = std::max(largest_, length);
    }
    if (data[length] != '\0') ++unterminated_;
  }
  template <typename Predicate>
  bool WaitFor(Predicate done) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (done(*this)) return true;
      }
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  int Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

  // Public so the WaitFor predicates can read them; after Stop the tests read them directly, with
  // no loop thread left writing.
  std::string bytes_;
  int calls_ = 0;
  int emptyCalls_ = 0;
  int largest_ = 0;
  int unterminated_ = 0;

 private:
  std::mutex mutex_;
};

class SerialReceiveLoop : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty_.IsReady()); }

  CPtyMaster pty_;
  CRouteLog log_;
  CReceiveLoop::CRoute route_ = [this](const char* data, int length) { log_.Take(data, length); };
};

// Eleven hundred or so bytes of text plus a NUL and three control bytes must come through whole
// and in order, however the loop splits them.
TEST_F(SerialReceiveLoop, HandsEveryChunkOnInOrderAndTerminated) {
  CSerial serial(CSerialVariant::Dtu(), CTimingProfile::Short());
  ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  CReceiveLoop loop(serial, route_, CTimingProfile::Short());
  ASSERT_TRUE(loop.Start());
  EXPECT_TRUE(loop.IsRunning());
  std::string sent;
  for (int i = 0; i < 200; ++i) sent += "line " + std::to_string(i) + "\r\n";
  // The NUL goes out as part of the data, so the terminator check on each chunk is separate from
  // the chunk's own bytes.
  sent.push_back('\0');  // a NUL in the data is data
  sent += "\x17\x03\x06";
  ASSERT_TRUE(pty_.Write(sent));
  ASSERT_TRUE(log_.WaitFor([&](CRouteLog& l) { return l.bytes_.size() >= sent.size(); }));
  // Idle reads reach the route as empty chunks (the download wants them).
  ASSERT_TRUE(log_.WaitFor([](CRouteLog& l) { return l.emptyCalls_ > 3; }));
  loop.Stop();
  EXPECT_FALSE(loop.IsRunning());
  EXPECT_EQ(log_.bytes_, sent);
  // Each single chunk may be at most 13095 bytes.
  EXPECT_LE(log_.largest_, 13095);
  EXPECT_EQ(log_.unterminated_, 0);
}

TEST_F(SerialReceiveLoop, ClosedPortIsNotReadNorRouted) {
  CSerial serial(CSerialVariant::Rtu(), CTimingProfile::Short());
  CReceiveLoop loop(serial, route_, CTimingProfile::Short());
  ASSERT_TRUE(loop.Start());
  // With the port still closed, the running loop must not call the route at all during this time.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(log_.Calls(), 0);
  // Opening the port later is picked up by the running loop.
  ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  ASSERT_TRUE(pty_.Write("boot update"));
  EXPECT_TRUE(log_.WaitFor([](CRouteLog& l) { return l.bytes_ == "boot update"; }));
  serial.ClosePort();
  loop.Stop();
}

TEST_F(SerialReceiveLoop, NoRouteCallAfterStopAndRestartWorks) {
  CSerial serial(CSerialVariant::Rtu(), CTimingProfile::Short());
  ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  CReceiveLoop loop(serial, route_, CTimingProfile::Short());
  ASSERT_TRUE(loop.Start());
  EXPECT_FALSE(loop.Start());  // one loop thread at a time
  ASSERT_TRUE(log_.WaitFor([](CRouteLog& l) { return l.calls_ > 0; }));
  loop.Stop();
  // Snapshot after Stop returns; if the count is still the same 20 ms later, no route call
  // happened after Stop.
  const int calls = log_.Calls();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(log_.Calls(), calls);
  loop.Stop();  // stopping a stopped loop does nothing

  ASSERT_TRUE(loop.Start());
  ASSERT_TRUE(pty_.Write("P"));
  EXPECT_TRUE(log_.WaitFor([](CRouteLog& l) { return l.bytes_ == "P"; }));
}

TEST_F(SerialReceiveLoop, RouteMayStopTheLoop) {
  CSerial serial(CSerialVariant::Rtu(), CTimingProfile::Short());
  ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0);
  std::atomic<int> calls{0};
  CReceiveLoop* self = nullptr;
  // The route calls Stop from the loop's own thread; self is set before Start, so the first call
  // finds it.
  CReceiveLoop loop(serial, [&](const char*, int) {
    ++calls;
    self->Stop();
  }, CTimingProfile::Short());
  self = &loop;
  ASSERT_TRUE(loop.Start());
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  // Polls instead of joining, since the loop ends from inside the route.
  while (loop.IsRunning() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_FALSE(loop.IsRunning());
  loop.Stop();
  // Exactly one route call shows that Stop from inside the route ends the loop before any further
  // read.
  EXPECT_EQ(calls.load(), 1);
  // And it can run again.
  ASSERT_TRUE(loop.Start());
  loop.Stop();
}

TEST_F(SerialReceiveLoop, ClosingThePortUnderTheLoopIsSafe) {
  CSerial serial(CSerialVariant::Rtu(), CTimingProfile::Short());
  CReceiveLoop loop(serial, route_, CTimingProfile::Short());
  ASSERT_TRUE(loop.Start());
  // Twenty open, write and close rounds while the loop runs; any of the bytes may or may not be
  // routed, so only the terminator rule is checked.
  for (int round = 0; round < 20; ++round) {
    ASSERT_NE(serial.OpenPort(pty_.Path(), 115200, 8, 0, 0), 0) << round;
    ASSERT_TRUE(pty_.Write("x"));
    serial.ClosePort();
  }
  loop.Stop();
  EXPECT_EQ(log_.unterminated_, 0);
}

}  // namespace
