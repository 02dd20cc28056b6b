#pragma once
// Writes the terminal's sends on a thread of its own, so that a write that
// waits for the driver (up to the write time-out) never holds up the UI
// thread. One-off sends are queued; timed sending ticks on the same thread,
// so a send never overlaps another.
//
// Threads: the UI thread calls every public member; none of them waits for
// a write or a listener call (they take the queue mutex, which the sender
// thread never holds while writing or reporting), except Stop and the
// destructor, which wait for a write in progress to end. The sender thread
// calls the port and the listener.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "serial/byte_port.h"
#include "terminal/send_payload.h"

// The page's side of the sender. Called with the sender's counter mutex held,
// mostly on the sender thread: an implementation only posts the news to the
// UI thread and returns, and never calls back into the sender.
class CTerminalSendListener {
 public:
  virtual ~CTerminalSendListener() = default;
  // The sent counter changed (a send went out, or it was cleared).
  virtual void OnSentCounterChanged(int32_t sent) = 0;
  // A send found the port closed and wrote nothing. Not reported again, and
  // no timed send is made, until AcknowledgePortClosed.
  virtual void OnPortClosed() = 0;
};

class CTerminalSender {
 public:
  CTerminalSender(CBytePort& port, CTerminalSendListener& listener);
  // Stop.
  ~CTerminalSender();
  CTerminalSender(const CTerminalSender&) = delete;
  CTerminalSender& operator=(const CTerminalSender&) = delete;

  // Queues one send of `payload` and returns.
  void Send(CSendPayload payload);

  // What each timed tick sends; replaced whenever the send settings change.
  void SetTimedPayload(CSendPayload payload);
  // Timed sending on, ticking every periodMs from now; 0 ticks never.
  void StartTimedSend(uint32_t periodMs);
  // A new period while timed sending is on restarts the ticks with it;
  // ignored while it is off.
  void ChangePeriod(uint32_t periodMs);
  void StopTimedSend();

  // The user has closed the port-closed message.
  void AcknowledgePortClosed();

  void ClearSentCounter();
  int32_t SentCounter() const;

  // Ends the thread: queued sends are dropped, a write in progress is
  // finished. Later calls queue nothing.
  void Stop();

 private:
  void Run();
  void Perform(const CSendPayload& payload, bool timed);
  void Report(int32_t counted);

  CBytePort& port_;
  CTerminalSendListener& listener_;

  // Queue, timed settings and the stop request.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<CSendPayload> queue_;
  CSendPayload timedPayload_;
  bool timedOn_ = false;
  uint32_t periodMs_ = 0;
  std::chrono::steady_clock::time_point nextTick_;
  bool stop_ = false;

  // Sent counter and the port-closed report; listener calls happen under it
  // so that they are posted in the order the changes were made.
  mutable std::mutex reportMutex_;
  int32_t sent_ = 0;
  bool portClosedReported_ = false;

  std::mutex joinMutex_;
  std::thread thread_;
};
