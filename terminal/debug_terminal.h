#pragma once
// The debug terminal's core: the receive buffer the receive loop fills, the
// send settings and the sender thread, and the steps of the page that touch
// more than one of them. The Qt page owns one and shows what it returns.
//
// Who calls what:
// - Receive loop thread: Receive().IsReceiving() on every read (an atomic
//   load) and Receive().Append() for a read while receiving; Append holds the
//   receive buffer's mutex for one copy and never blocks otherwise.
// - UI thread: everything else. ToggleReceive asks the port whether it is
//   open; the display update and Save copy the bytes under the receive
//   buffer's mutex (Save then writes the file on the calling thread, without
//   the lock). The send steps take the sender's queue mutex, which the
//   sender thread never holds while it writes or reports, so they never wait
//   for a serial write; Clear takes the sender's counter mutex, held there
//   only around a listener call, which posts and returns.
// - Sender thread (CTerminalSender): IsOpen and WriteData on the port, which
//   may block up to the write time-out, and the listener calls.
// The destructor stops the sender thread; it waits for a write in progress
// to end but never for the listener or the UI thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "serial/byte_port.h"
#include "terminal/hex_send_parser.h"
#include "terminal/receive_buffer.h"
#include "terminal/send_composer.h"
#include "terminal/terminal_sender.h"
#include "terminal/terminal_texts.h"

class CDebugTerminal {
 public:
  enum class EReceiveToggle {
    kStarted,     // caption: texts.stopReceive; the navigation tree is locked
    kStopped,     // caption: texts.startReceive; the navigation tree is free
    kPortClosed,  // nothing changed; show texts.portClosed ("Tips" caption)
  };

  CDebugTerminal(const CTerminalTexts& texts, CBytePort& port, CTerminalSendListener& listener);
  CDebugTerminal(const CDebugTerminal&) = delete;
  CDebugTerminal& operator=(const CDebugTerminal&) = delete;

  const CTerminalTexts& Texts() const { return texts_; }
  CTerminalReceiveBuffer& Receive() { return receive_; }
  const CTerminalReceiveBuffer& Receive() const { return receive_; }

  // The Start/Stop Receive button. The main window stops receiving when it
  // closes the port with Receive().StopReceive().
  EReceiveToggle ToggleReceive();

  // The Clear button: receive fill and sent counter 0 (the counter's new
  // value reaches the listener like any other change).
  void Clear();

  // Every change of the send string box; the message for a refusal is
  // texts.ParseMessage(result).
  EHexParseResult EditSendString(std::string_view text);
  // The "Hex Format" (send) check box; returns the send string box's new text.
  std::string SetHexSendMode(bool hex);
  void SetNewline(bool on);
  bool IsNewlineEnabled() const { return composer_.IsNewlineEnabled(); }

  // The Send button: queues one send of the current settings.
  void Send();
  // The "Auto Send:" check box with the period box's value.
  void SetAutoSend(bool checked, uint32_t periodMs);
  // A new value in the period box.
  void ChangePeriod(uint32_t periodMs);
  // The port-closed message was closed.
  void AcknowledgePortClosed();
  int32_t SentCounter() const { return sender_.SentCounter(); }

 private:
  // Timed ticks send the settings as they are at the tick.
  void UpdateTimedPayload();

  const CTerminalTexts& texts_;
  CBytePort& port_;
  CTerminalReceiveBuffer receive_;
  CSendComposer composer_;
  // Last, so that its thread ends before the other members go.
  CTerminalSender sender_;
};
