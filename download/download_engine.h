#pragma once
// The firmware download engine of both programs: catches the boot loader
// after a restart with a poke every 50 ms, answers its greeting, and sends the
// image in acknowledged frames of at most 4096 data bytes.
//
// Three threads meet here, besides the owner's poke timer (the page's timer
// or the session's poke thread, which runs PokeStep). The UI thread starts
// and stops downloads (the owner may also stop one from the thread that
// closes the port); the receive loop hands in every read of the port while a
// download runs (empty reads included); the engine's own transfer thread
// sends the frames and waits for their acknowledgements. The state words are atomics so that the
// hot paths can test them without a lock; every change of them, and
// everything that writes to the port outside a frame, happens under one lock
// (mutex_) so that a Cancel can never be followed by a stray poke or a late
// state change of the download it cancelled.
//
// Locks, taken in this order only: mutex_ (state, image, reply buffer, log,
// view calls), then writeMutex_ (whole writes to the port), then the locks
// of the log and of the collaborators. No lock is held while the engine
// waits: not in the restart prompt or a message box (UI thread), not in the
// acknowledgement wait or the idle nap (transfer thread), not while the
// activity hook runs.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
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

  // The port, the view and the prompts must outlive the engine. Starts the transfer
  // thread, which naps until a download reaches the transfer.
  CDownloadEngine(const CDownloadVariant& variant, CBytePort& port, CDownloadView& view,
                  CPrompts& prompts, const CTimingProfile& timing,
                  CLogText::Clock clock = nullptr);
  // Stops the transfer thread and waits for it, also in the middle of a block.
  // No call of the view, the prompts or the activity hook follows.
  ~CDownloadEngine();
  CDownloadEngine(const CDownloadEngine&) = delete;
  CDownloadEngine& operator=(const CDownloadEngine&) = delete;

  // Before the first start; the engine's threads read it without a lock.
  // Called whenever IsDownloading() or WantsPokes() may have changed (a
  // start, a stop, the loader's greeting, a return to the handshake, the end
  // of a download), by the thread that made the change: the UI thread, the
  // receive loop or the transfer thread. It runs after the change is visible
  // and with no lock of the engine held, so it may call back into the engine;
  // it may also come when nothing changed. It must not block for long: the
  // start calls it before the restart prompt opens, and the receive loop and
  // the transfer thread call it between reads and blocks.
  void SetActivityHook(std::function<void()> hook);

  // UI thread, no lock held. The Download/Cancel button: starts a download
  // when none runs (and blocks in the restart prompt like StartDownload),
  // otherwise stops it like StopDownload.
  void PressDownloadButton(const std::string& path, const std::string& programType);
  // UI thread, no lock held. Checks the port and the file, reads the image,
  // starts the handshake and then blocks in the modal restart prompt, which
  // returns when the loader greets (the receive loop closes it) or the user
  // presses OK; the pokes and the transfer run on meanwhile. Refusals are
  // shown as messages, which block until dismissed; a file that cannot be
  // read is named with the system's reason.
  EStartResult StartDownload(const std::string& path, const std::string& programType);
  // The stop step (Cancel, or the port being closed); false when no download
  // ran. Any thread that holds no lock of the engine; waits at most for the
  // engine's lock (never for a block, a write or the UI). Wakes the transfer
  // thread so that a pending acknowledgement wait ends at once, without a log
  // line.
  bool StopDownload();
  // UI thread; takes the engine's lock. Empties the log (the banner is not
  // restored).
  void ClearLog();
  // The poke timer, every PokePeriodMs(): one "B" or "P" while the loader is
  // awaited, nothing otherwise. Any thread; takes the engine's lock only
  // while pokes are wanted, and skips the tick rather than wait for a frame
  // that is going out.
  void PokeStep();
  int PokePeriodMs() const { return timing_.downloadPokePeriodMs; }

  // Receive loop: every read of the port while IsDownloading(), also empty
  // ones. Takes the engine's lock (an empty read only on the DTU's way into
  // the transfer); writes the greeting's one-byte answer and closes the
  // restart prompt under it, and may wait for a frame write to end first.
  void Receive(const char* bytes, int length);

  // Any thread, no lock of the engine (LogText takes the log's own).
  // From a start until the stop step; the receive loop routes reads here then.
  bool IsDownloading() const { return downloading_.load() == 1; }
  // While the loader is awaited (WaitBootAnnounce, WaitLoader): the owner's
  // poke timer needs to run PokeStep only then.
  bool WantsPokes() const;
  int32_t State() const { return state_.load(); }
  std::string LogText() const { return log_.Text(); }
  const CDownloadVariant& Variant() const { return variant_; }

 private:
  // Calls the activity hook when its scope ends, if a state word changed in
  // the meantime (on any thread: a spare call is harmless, a missed one would
  // leave the owner's pokes or ticks in the wrong mode). Declared before the
  // scope's lock, so that the call comes after the lock is released.
  class CActivityNotice {
   public:
    explicit CActivityNotice(CDownloadEngine& engine)
        : engine_(engine), seen_(engine.activity_.load()) {}
    ~CActivityNotice();
    CActivityNotice(const CActivityNotice&) = delete;
    CActivityNotice& operator=(const CActivityNotice&) = delete;

   private:
    CDownloadEngine& engine_;
    const uint32_t seen_;
  };

  void TransferLoop();
  bool SendBlocks();
  void WriteFrame(std::size_t frameLength);
  void WriteLocked(const char* bytes, int length);  // caller holds mutex_
  void PerformStopStep();                            // caller holds mutex_
  void AppendLog(const std::string& message);        // caller holds mutex_
  void AppendBlockLog(const char* format, int32_t blockNumber);
  void EnterState(int32_t state);                    // caller holds mutex_
  void SetDownloading(int32_t downloading);          // caller holds mutex_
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
  // Bumped by every change of the state or the downloading flag.
  std::atomic<uint32_t> activity_{0};
  std::function<void()> activityHook_;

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
