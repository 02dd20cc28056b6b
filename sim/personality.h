#pragma once
// A simulated device's behaviour, plugged into the pseudo-terminal framework
// (sim/devsim.h). The framework owns the pty, the thread, line pacing and the
// transport faults (split chunks, hang-up); a personality only answers bytes.

#include <chrono>
#include <string>

namespace devsim {

// Bytes the device sends to the host program.
class CDeviceOutput {
 public:
  virtual ~CDeviceOutput() = default;
  virtual void Send(const std::string& bytes) = 0;
};

class CPersonality {
 public:
  virtual ~CPersonality() = default;
  // Bytes the host program wrote, in order, as they arrive on the line.
  virtual void OnReceived(const std::string& bytes, CDeviceOutput& out) = 0;
  // Called every millisecond or so from the same thread, for delayed acts
  // (a restart that completes after a while, a delayed reply).
  virtual void OnTick(std::chrono::steady_clock::time_point now, CDeviceOutput& out) {
    (void)now;
    (void)out;
  }
};

}  // namespace devsim
