#pragma once
// The boot loader of an RTU or a DTU, as the download page meets it.
//
// Life of the device: it starts running its firmware. A run of pokes ("B" or
// "P") makes it restart, as a person would when the page asks; after the
// restart delay its loader listens. There "B" is answered with "boot update"
// and "P" with the greeting 'P'; the greeting is confirmed by 0x06 from the
// host, then frames follow:
//   0x02, length high, length low, data, check byte, 0x17 (more) or 0x03 (last)
// Each good frame is answered 0x05, a bad one 0x06 (length, check byte or end
// byte wrong), after which the loader waits to be greeted again. The last
// frame completes the image, which is written to the image file; the device
// then runs its new firmware.
//
// This knows the frame format from its own code, so that a wrong frame from
// the host shows up as a refusal instead of agreeing with itself.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim/personality.h"

namespace devsim {

enum class ELoaderVariant {
  kRtu,  // check byte: XOR of the data bytes
  kDtu,  // check byte: sum of the data bytes modulo 256
};

struct CLoaderOptions {
  int restartPokes = 3;      // pokes in a row that restart it; 0: only Restart() does
  int restartDelayMs = 300;  // from the restart to the loader listening
  bool startInLoader = false;
  // The loader greets only after it has printed "boot update" for a "B"
  // (a device whose firmware must be asked to stay in its loader).
  bool requireBootAnnounce = false;
};

// What the loader does instead of acknowledging a good frame.
enum class EBlockFault {
  kNegative,  // answer 0x06
  kSilent,    // answer nothing
  kText,      // print a text (an "err_" message) and wait to be greeted again
};

// Times of one frame, for the turnaround and efficiency figures.
struct CLoaderFrameTiming {
  std::chrono::steady_clock::time_point firstByte;  // its 0x02 arrived
  std::chrono::steady_clock::time_point lastByte;   // its end byte arrived
  std::chrono::steady_clock::time_point answered;   // its answer was handed to the line
  std::size_t frameBytes = 0;
  bool acknowledged = false;  // answered 0x05
};

class CLoaderPersonality : public CPersonality {
 public:
  CLoaderPersonality(ELoaderVariant variant, std::string imagePath, CLoaderOptions options = {});

  // CPersonality (device thread).
  void OnReceived(const std::string& bytes, CDeviceOutput& out) override;
  void OnTick(std::chrono::steady_clock::time_point now, CDeviceOutput& out) override;

  // Everything below may be called from any thread.

  // The person restarts the device now.
  void Restart();

  // Fault for block k (counted from 1 since the last greeting), for its next
  // `times` arrivals; text is used by kText only.
  void SetBlockFault(int block, EBlockFault fault, int times = 1, const std::string& text = "");
  // Answer the next `times` loader pokes "P" with this text instead of greeting.
  void SetGreetingError(const std::string& text, int times = 1);
  void ClearFaults();

  int Greetings() const { return greetings_.load(); }
  int FramesReceived() const { return framesReceived_.load(); }
  int FramesRefused() const { return framesRefused_.load(); }
  int ImagesCompleted() const { return imagesCompleted_.load(); }
  bool InLoader() const;
  // The device runs its firmware: no restart into the loader is under way.
  bool RunsFirmware() const { return mode_.load() == kRunning; }
  // The last completed image, as written to the file.
  std::string LastImage() const;
  // Frames since the last ClearTimings(), in order.
  std::vector<CLoaderFrameTiming> Timings() const;
  void ClearTimings();
  // Problems with the image file (cannot be written), empty when none.
  std::string FileError() const;

 private:
  enum EMode : int32_t {
    kRunning = 0,     // the firmware runs; pokes count towards a restart
    kRestarting = 1,  // nobody listens
    kListening = 2,   // the loader waits for "P" (and answers "B")
    kGreeted = 3,     // greeting sent, waiting for the host's 0x06
    kReceiving = 4,   // between and inside frames
  };
  enum EFramePart { kStart, kLengthHigh, kLengthLow, kData, kCheck, kEnd };
  struct CFaultRule {
    EBlockFault fault;
    int times;
    std::string text;
  };

  void TakeByte(char c, CDeviceOutput& out, std::chrono::steady_clock::time_point now);
  void TakeRunningByte(char c, std::chrono::steady_clock::time_point now);
  void TakeListeningByte(char c, CDeviceOutput& out);
  void TakeFrameByte(char c, CDeviceOutput& out, std::chrono::steady_clock::time_point now);
  void Greet(CDeviceOutput& out);
  void FinishFrame(uint8_t endByte, CDeviceOutput& out, std::chrono::steady_clock::time_point now);
  void Refuse(CDeviceOutput& out, std::chrono::steady_clock::time_point now);
  void BeginRestart(std::chrono::steady_clock::time_point now);
  bool TakeFault(int block, CFaultRule& rule);
  void RecordTiming(bool acknowledged, std::chrono::steady_clock::time_point now);
  void StoreImage();

  const ELoaderVariant variant_;
  const std::string imagePath_;
  const CLoaderOptions options_;

  std::atomic<int32_t> mode_;
  std::atomic<int32_t> restartRequested_{0};
  std::atomic<int32_t> greetings_{0};
  std::atomic<int32_t> framesReceived_{0};
  std::atomic<int32_t> framesRefused_{0};
  std::atomic<int32_t> imagesCompleted_{0};

  mutable std::mutex mutex_;  // everything below
  std::map<int, CFaultRule> blockFaults_;
  std::string greetingError_;
  int greetingErrorTimes_ = 0;
  std::string lastImage_;
  std::vector<CLoaderFrameTiming> timings_;
  std::string fileError_;

  // Device thread only.
  int pokesInRow_ = 0;
  bool bootAnnounced_ = false;
  std::chrono::steady_clock::time_point restartDone_{};
  EFramePart part_ = kStart;
  std::size_t frameLength_ = 0;  // data bytes announced by the header
  std::string frameData_;
  uint8_t frameCheck_ = 0;
  int block_ = 0;  // frames taken since the greeting
  std::string image_;
  CLoaderFrameTiming current_;
};

}  // namespace devsim
