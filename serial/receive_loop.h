#pragma once
// The only reader of the port: a thread that reads the channel over and
// over and hands every chunk, empty ones included, to one routing function.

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
  // Called on the loop's thread for every read of an open port. data holds
  // length bytes followed by a NUL; it is valid only during the call.
  using CRoute = std::function<void(const char* data, int length)>;

  CReceiveLoop(CSerial& serial, CRoute route,
               const CTimingProfile& timing = CTimingProfile::Specified());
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

 private:
  void Run();

  CSerial& serial_;
  const CRoute route_;
  const int idleSleepMs_;
  // One byte more than the largest read, for the terminating NUL.
  std::vector<char> buffer_;
  std::atomic<int32_t> stop_{0};
  std::atomic<int32_t> running_{0};
  std::mutex controlMutex_;
  std::thread thread_;
};
