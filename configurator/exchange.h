#pragma once
// The AT command exchange: one command in flight at a time, sent by the
// configurator's worker; the receive loop appends the device's bytes and the
// recogniser wakes the worker when the command's OK or error text shows up.
// Also holds the configurator's time-stamped log.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "base/event.h"
#include "base/log_text.h"
#include "base/timing_profile.h"
#include "configurator/command_catalogue.h"
#include "serial/byte_port.h"

struct CExchangeSizes {
  int receiveBufferSize;  // characters held before a cut
  int keepOnCut;          // newest characters kept when a chunk does not fit
};

class CExchange {
 public:
  static constexpr CExchangeSizes kRtuSizes{65960, 200};
  static constexpr CExchangeSizes kDtuSizes{13096, 100};

  enum ReplyCode : int32_t { kNoReply = 0, kOkSeen = 1, kErrorSeen = 2, kAborted = 3 };

  CExchange(CBytePort& port, CCommandCatalogue& catalogue, const CTimingProfile& timing,
            CExchangeSizes sizes, std::string logBanner);

  // Sends (key, instance) and waits for its reply. Returns 0 on failure (no
  // entry, closed port, short write, time-out, error reply, aborted) with
  // `sent` emptied; otherwise 1 or the reply parser's result, with `sent`
  // holding the text that went on the line. Answered commands are followed
  // by the pause after an answer; with `pacing` kLater that pause is owed
  // instead and taken by FinishPause, so what the answer brought can be
  // shown first while the device is still given its rest before the next
  // command.
  enum EPacing { kPauseNow, kPauseLater };
  int SendCommand(int key, int instance, std::string& sent, EPacing pacing = kPauseNow);
  // Takes the pause a kPauseLater command left owed, if any.
  void FinishPause();

  void ClearReceived();
  void AppendReceived(const char* chunk, int length);
  void AcceptReply(const char* chunk, int length);
  std::string ReplyText() const;
  bool ReceivedContains(const char* text) const;

  // Ends a wait in progress at once with failure (the port was closed).
  void AbortWait();
  // Makes every wait and pause end at once, now and later (shutdown).
  void Shutdown();
  bool IsShuttingDown() const { return shuttingDown_.load(); }
  // Sleeps unless shutting down; false when the sleep was cut short.
  bool Pause(int ms);

  // Log: one time-stamped line per message; the sink gets each line as it is added.
  void AppendLog(const std::string& message) { log_.Append(message); }
  void ClearLog() { log_.Clear(); }
  std::string LogText() const { return log_.Text(); }
  void SetLogSink(CLogSink* sink) { log_.SetSink(sink); }

 private:
  void AppendLocked(const char* chunk, int length);
  void Recognise();

  CBytePort& port_;
  CCommandCatalogue& catalogue_;
  const CTimingProfile timing_;
  const CExchangeSizes sizes_;

  std::atomic<int32_t> currentKey_{-1};
  std::atomic<int32_t> replyCode_{kNoReply};
  CEvent replyEvent_{true};
  CEvent stopEvent_{true};
  std::atomic<bool> shuttingDown_{false};
  bool pauseOwed_ = false;  // the worker's own: only the thread that sends touches it

  mutable std::mutex receiveMutex_;
  std::string received_;

  CLogText log_;
};
