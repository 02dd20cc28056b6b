#pragma once
// The firmware download engine of both programs: catches the boot loader
// after a restart with a poke every 50 ms, answers its greeting, and sends the
// image in acknowledged frames of at most 4096 data bytes.
//
// Three threads meet here. The UI thread starts and stops downloads and runs
// the poke step from the page's timer; the receive loop hands in every read of
// the port while a download runs (empty reads included); the engine's own
// transfer thread sends the frames and waits for their acknowledgements. The
// state words are atomics so that the hot paths can test them without a lock;
// every change of them, and everything that writes to the port outside a
// frame, happens under one lock so that a Cancel can never be followed by a
// stray poke or a late state change of the download it cancelled.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/event.h"
#include "base/log_text.h"
#include "base/timing_profile.h"
#include "download/download_frame.h"
#include "download/download_variant.h"
#include "download/download_view.h"
#include "download/loader_reply_buffer.h"
#include "serial/byte_port.h"

class CDownloadEngine {
 public:
  static constexpr uint32_t kImageCapacity = 1048576;  // files of this length or more are refused

  enum EStartResult {
    kStarted,
    kAlreadyDownloading,
    kPortNotOpen,
    kNoFile,
    kFileLengthError,
    kFileUnreadable,
  };

  CDownloadEngine(const CDownloadVariant& variant, CBytePort& port, CDownloadView& view,
                  CPrompts& prompts, const CTimingProfile& timing,
                  CLogText::Clock clock = nullptr);
  // Stops the transfer thread and waits for it, also in the middle of a block.
  ~CDownloadEngine();
  CDownloadEngine(const CDownloadEngine&) = delete;
  CDownloadEngine& operator=(const CDownloadEngine&) = delete;

  // UI thread. The Download/Cancel button: starts a download when none
  // runs, otherwise stops it; then wakes the transfer thread.
  void PressDownloadButton(const std::string& path, const std::string& programType);
  // Checks the port and the file, reads the image, starts the handshake and
  // shows the restart prompt (which returns when the loader greets or the
  // user presses OK). Refusals are shown as messages.
  EStartResult StartDownload(const std::string& path, const std::string& programType);
  // The stop step (Cancel, or the port being closed); false when no
  // download ran. Wakes the transfer thread so that a pending acknowledgement
  // wait ends at once, without a log line.
  bool StopDownload();
  void ClearLog();
  // The page's timer: one "B" or "P" poke while the loader is awaited.
  void PokeStep();
  int PokePeriodMs() const { return timing_.downloadPokePeriodMs; }

  // Receive loop: every read of the port while IsDownloading(), also empty ones.
  void Receive(const char* bytes, int length);

  bool IsDownloading() const { return downloading_.load() == 1; }
  int32_t State() const { return state_.load(); }
  std::string LogText() const { return log_.Text(); }
  const CDownloadVariant& Variant() const { return variant_; }

 private:
  void TransferLoop();
  bool SendBlocks();
  void WriteFrame(std::size_t frameLength);
  void WriteLocked(const char* bytes, int length);  // caller holds mutex_
  void PerformStopStep();                            // caller holds mutex_
  void AppendLog(const std::string& message);        // caller holds mutex_
  void AppendBlockLog(const char* format, int32_t blockNumber);
  void EnterState(int32_t state);                    // caller holds mutex_
  EStartResult PrepareStart(const std::string& path, const std::string& programType,
                            std::string& message, std::string& caption);
  EStartResult ReadImage(const std::string& path, std::string& message, std::string& caption);

  const CDownloadVariant& variant_;
  CBytePort& port_;
  CDownloadView& view_;
  CPrompts& prompts_;
  const CTimingProfile timing_;
  const int ackWaitMs_;

  std::atomic<int32_t> state_{kDownloadIdle};
  std::atomic<int32_t> ackResult_{kAckNone};
  std::atomic<int32_t> downloading_{0};
  std::atomic<int32_t> offset_{0};     // image bytes acknowledged in this run
  std::atomic<int32_t> length_{0};     // image length
  std::atomic<int32_t> run_{0};        // counts starts, so a late result of an old run is dropped
  std::atomic<int32_t> awaitingAck_{0};
  std::atomic<int32_t> quit_{0};
  // The restart prompt of the current start; the loader's greeting closes this one.
  std::atomic<CPromptTicket> restartTicket_{0};

  // Auto-reset: a raised signal ends exactly one wait.
  CEvent ackSignal_{false};

  // Guards state changes, the image, the reply buffer, the log and the view calls.
  std::mutex mutex_;
  // Keeps whole writes (a frame, a poke, the greeting's answer) from interleaving.
  std::mutex writeMutex_;

  CLoaderReplyBuffer reply_;
  CLogText log_;
  std::unique_ptr<uint8_t[]> image_;
  std::array<uint8_t, kMaxFrameSize> frame_{};  // transfer thread only

  std::thread transferThread_;
};
