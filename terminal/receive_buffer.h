#pragma once
// The terminal receive buffer: every read the receive loop takes while the
// terminal is receiving, shown by the page and saved on request.
//
// Append runs on the receive loop's thread; everything else on the UI
// thread. The bytes, the fill and the restart count are guarded by one
// mutex, held only for copies (never for a file write or a callback); the
// receiving flag is an atomic so that the loop can test it on every read.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// How much of the buffer the receive area shows. The page keeps it and hands
// it back with each update.
struct CDisplayMark {
  // Beyond any fill: the next update redraws everything (after a change of
  // the display form).
  static constexpr int32_t kForceRedraw = 524289;

  int32_t shown = 0;
  // The buffer's restart and clear count when `shown` was taken. A restart
  // may leave the fill above the old mark; the count tells it apart from
  // growth.
  uint64_t restarts = 0;

  void ForceRedraw() { shown = kForceRedraw; }
};

enum class EDisplayChange {
  kNone,    // the area shows the buffer already
  kAppend,  // render `bytes` and append them
  kRedraw,  // render `bytes` (the whole buffer) and replace the area's text
};

struct CDisplayUpdate {
  EDisplayChange change = EDisplayChange::kNone;
  std::string bytes;
  int32_t fill = 0;   // for the "R:%d" counter
  CDisplayMark mark;  // the page's mark from now on
};

class CTerminalReceiveBuffer {
 public:
  static constexpr int32_t kReceiveBufferSize = 524288;

  CTerminalReceiveBuffer();
  CTerminalReceiveBuffer(const CTerminalReceiveBuffer&) = delete;
  CTerminalReceiveBuffer& operator=(const CTerminalReceiveBuffer&) = delete;

  // Receive loop: reads are routed here only while IsReceiving().
  bool IsReceiving() const { return receiving_.load() == 1; }
  // Receive loop: one read. A read that does not fit restarts the buffer
  // with the read's first bytes.
  void Append(const char* bytes, int length);

  // UI thread.
  void StartReceive() { receiving_.store(1); }
  void StopReceive() { receiving_.store(0); }
  int32_t Fill() const;
  void Clear();
  // What the receive area has to do to show the buffer, given the mark it
  // shows up to.
  CDisplayUpdate TakeDisplayUpdate(const CDisplayMark& mark) const;
  // The raw bytes from the start to the fill.
  std::string Snapshot() const;
  // Writes the raw bytes to `path`, replacing it; false with the system's
  // reason when the file cannot be written (then nothing is changed).
  bool Save(const std::string& path, std::string& error) const;

 private:
  mutable std::mutex mutex_;
  std::vector<char> bytes_;
  int32_t fill_ = 0;
  uint64_t restarts_ = 0;
  std::atomic<int32_t> receiving_{0};
};
