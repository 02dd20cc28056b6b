#pragma once
// A simulated device behind a pseudo-terminal. The host program opens
// DevicePath() like any serial port; one thread reads what the host wrote,
// hands it to the personality, ticks it about every millisecond and writes
// its output back. Transport faults (split chunks, reply delay, line-rate
// pacing, hang-up) live here so that every personality gets them.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "sim/personality.h"

namespace devsim {

class CDevSim {
 public:
  static constexpr int kDefaultSplitGapMs = 1;

  // The personality must outlive this object (or at least its Stop()).
  explicit CDevSim(CPersonality& personality);
  ~CDevSim();
  CDevSim(const CDevSim&) = delete;
  CDevSim& operator=(const CDevSim&) = delete;

  // Opens the pseudo-terminal pair and starts the device thread. False, with
  // LastError() saying why, if the pair cannot be made or it already ran.
  bool Start();
  // Ends the thread and closes the pair; safe to call more than once.
  void Stop();

  // The slave path the host program opens, e.g. "/dev/pts/7"; empty before Start().
  std::string DevicePath() const;
  std::string LastError() const;

  // Transport faults. Any thread, any time; they apply from the next byte on.
  // Device output leaves in writes of at most chunkBytes with gapMs between
  // them; 0 sends whatever is ready at once.
  void SetSplit(int chunkBytes, int gapMs = kDefaultSplitGapMs);
  // Every piece of output waits this long after the device produced it.
  void SetReplyDelayMs(int ms);
  // Both directions carry baud / 10 bytes per second; 0 lifts the limit.
  void SetBaud(int baud);
  // Closes the line once the host has written `receivedBytes` more bytes
  // (those bytes still reach the device; 0 closes it at once); a negative
  // count cancels.
  void HangUpAfter(int receivedBytes);
  // Closes the line at the next turn of the device thread.
  void HangUpNow();
  bool IsHungUp() const;

  // Every byte the host wrote since Start() or the last ClearHostBytes().
  std::string HostBytes() const;
  void ClearHostBytes();
  // Waits until the recorded host bytes contain `needle`; false on time-out.
  bool WaitForHostBytes(const std::string& needle, int timeoutMs) const;

  // Queues bytes as if the device had produced them (unsolicited output).
  void Inject(const std::string& bytes);
  // Output bytes produced but not yet written to the line.
  int64_t PendingOutputBytes() const;

 private:
  struct CSegment {
    std::string bytes;
    size_t offset = 0;
    std::chrono::steady_clock::time_point notBefore;
  };
  struct CDueByte {
    char byte;
    std::chrono::steady_clock::time_point due;
  };
  class COutput;

  void Run();
  void ReadHost(std::chrono::steady_clock::time_point now);
  void DeliverInput(std::chrono::steady_clock::time_point now);
  void WriteOutput(std::chrono::steady_clock::time_point now);
  bool OutputReady(std::chrono::steady_clock::time_point now);
  void QueueOutput(const std::string& bytes);
  void ClearExclusiveAfterHostClose();
  void DoHangUp();
  void CloseAll();
  std::chrono::nanoseconds ByteTime() const;

  CPersonality& personality_;

  // Fixed once Start() has succeeded.
  int masterFd_ = -1;
  int slaveFd_ = -1;
  int notifyFd_ = -1;
  std::string devicePath_;
  mutable std::mutex setupMutex_;  // devicePath_, lastError_
  std::string lastError_;

  std::thread thread_;
  std::atomic<int32_t> stopRequested_{0};

  // Fault switches.
  std::atomic<int32_t> splitBytes_{0};
  std::atomic<int32_t> splitGapMs_{kDefaultSplitGapMs};
  std::atomic<int32_t> replyDelayMs_{0};
  std::atomic<int32_t> baud_{0};
  std::atomic<int32_t> hangUpNow_{0};
  std::atomic<int32_t> hungUp_{0};
  // Total of host bytes at which the line closes; -1 when not armed.
  std::atomic<int64_t> hangUpAtTotal_{-1};
  std::atomic<int64_t> receivedTotal_{0};

  // Host bytes as written, for the tests.
  mutable std::mutex hostMutex_;
  mutable std::condition_variable hostChanged_;
  std::string hostBytes_;

  // Output produced by the personality (device thread) or Inject() (any thread).
  mutable std::mutex outputMutex_;
  std::deque<CSegment> output_;
  int64_t pendingOutput_ = 0;

  // Device thread only.
  std::deque<CDueByte> input_;
  std::chrono::steady_clock::time_point inputLineFree_{};
  std::chrono::steady_clock::time_point outputLineFree_{};
  bool outputStreaming_ = false;  // paced output was cut short by the rate alone
  std::chrono::steady_clock::time_point nextChunkAt_{};
};

}  // namespace devsim
