#pragma once
// The only reader of the port: a thread that waits for input and hands every
// chunk to one routing function.
//
// It sleeps in the kernel while nothing arrives: no wake-ups on an idle
// port. Only while a tool asks for empty reads (a download polls for the
// loader's quiet moment, the configurator while it runs) does it also hand
// on an empty chunk every idle tick (1 ms). A byte that arrives reaches the
// route at once either way.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "base/timing_profile.h"
#include "serial/serial_channel.h"

class CReceiveLoop {
 public:
  // Called on the loop's thread for every chunk read from an open port, and
  // for an empty chunk every idle tick while empty reads are wanted. data
  // holds length bytes followed by a NUL; it is valid only during the call.
  using CRoute = std::function<void(const char* data, int length)>;
  // Asked before each wait: whether the route wants empty chunks now.
  using CWantsTicks = std::function<bool()>;
  // Called on the loop's thread, outside any read, when the port's other
  // side went away; the handler closes the port (or the loop would find it
  // hung up again after the next wake-up).
  using CHangUp = std::function<void()>;

  // Without wantsTicks every wait is one tick long, as if empty reads were
  // always wanted.
  CReceiveLoop(CSerial& serial, CRoute route,
               const CTimingProfile& timing = CTimingProfile::Specified(),
               CWantsTicks wantsTicks = nullptr, CHangUp onHangUp = nullptr);
  ~CReceiveLoop();
  CReceiveLoop(const CReceiveLoop&) = delete;
  CReceiveLoop& operator=(const CReceiveLoop&) = delete;

  // False when the loop runs already or its thread cannot be started.
  bool Start();
  // Ends the loop and waits for its thread; no route call follows. From
  // inside the route it only asks the loop to end, since a thread cannot
  // wait for itself; a later Stop or the destructor then waits.
  void Stop();
  bool IsRunning() const;
  // From any thread, never blocks: look again at the port and at whether
  // ticks are wanted (a port was opened, a tool started or ended).
  void Wake();
  // How many times the loop's thread has woken (for the idle-cost figure).
  uint64_t WakeCount() const { return wakes_.load(); }

 private:
  void Run();
  void DrainWake();

  CSerial& serial_;
  const CRoute route_;
  const CWantsTicks wantsTicks_;
  const CHangUp onHangUp_;
  const int idleTickMs_;
  // One byte more than the largest read, for the terminating NUL.
  std::vector<char> buffer_;
  int wakeFd_ = -1;  // eventfd: Stop and Wake
  std::atomic<int32_t> stop_{0};
  std::atomic<int32_t> running_{0};
  std::atomic<uint64_t> wakes_{0};
  std::mutex controlMutex_;
  std::thread thread_;
};
