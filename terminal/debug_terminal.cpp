/*
 * Passes the page's steps on to the receive buffer, the send composer and the sender. Each step
 * that changes the composer's settings then hands the sender the new payload, so timed sends
 * follow the current settings.
 */
#include "terminal/debug_terminal.h"

CDebugTerminal::CDebugTerminal(const CTerminalTexts& texts, CBytePort& port,
                               CTerminalSendListener& listener)
    : texts_(texts), port_(port), sender_(port, listener) {}

// A press while receiving always stops, even with the port closed; only starting asks the port,
// and a closed port leaves everything as it was.
CDebugTerminal::EReceiveToggle CDebugTerminal::ToggleReceive() {
  if (receive_.IsReceiving()) {
    receive_.StopReceive();
    return EReceiveToggle::kStopped;
  }
  if (!port_.IsOpen()) return EReceiveToggle::kPortClosed;
  receive_.StartReceive();
  return EReceiveToggle::kStarted;
}

void CDebugTerminal::Clear() {
  receive_.Clear();
  sender_.ClearSentCounter();
}

EHexParseResult CDebugTerminal::EditSendString(std::string_view text) {
  const EHexParseResult result = composer_.EditSendString(text);
  UpdateTimedPayload();
  return result;
}

std::string CDebugTerminal::SetHexSendMode(bool hex) {
  std::string shown = composer_.SetHexMode(hex);
  UpdateTimedPayload();
  return shown;
}

void CDebugTerminal::SetNewline(bool on) {
  composer_.SetNewline(on);
  UpdateTimedPayload();
}

void CDebugTerminal::Send() { sender_.Send(composer_.Payload()); }

void CDebugTerminal::SetAutoSend(bool checked, uint32_t periodMs) {
  if (checked) {
    sender_.StartTimedSend(periodMs);
  } else {
    sender_.StopTimedSend();
  }
}

void CDebugTerminal::ChangePeriod(uint32_t periodMs) { sender_.ChangePeriod(periodMs); }

void CDebugTerminal::AcknowledgePortClosed() { sender_.AcknowledgePortClosed(); }

// Called after every composer change; without it, timed ticks would go on sending the settings
// from before the edit.
void CDebugTerminal::UpdateTimedPayload() { sender_.SetTimedPayload(composer_.Payload()); }
