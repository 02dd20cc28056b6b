#pragma once
// The send side's settings on the UI thread: the send string, parsed into
// the buffer of its mode, the mode and the newline option. Each mode keeps
// its own last content, so switching modes shows it again.

#include <string>
#include <string_view>

#include "terminal/hex_send_parser.h"
#include "terminal/send_payload.h"

class CSendComposer {
 public:
  // The text send buffer's size; longer text is cut without a message.
  static constexpr int kTextSendCapacity = 10240;

  // Every change of the send string box. In hexadecimal mode a refused
  // string leaves nothing to send; text mode always accepts.
  EHexParseResult EditSendString(std::string_view text);

  // The "Hex Format" (send) check box. Returns what the send string box is
  // to show in the new mode.
  std::string SetHexMode(bool hex);
  bool IsHexMode() const { return hex_; }

  // The newline check box; it only applies, and is only enabled, in text mode.
  void SetNewline(bool on) { newline_ = on; }
  bool IsNewlineEnabled() const { return !hex_; }

  // What Send and each timed tick write.
  CSendPayload Payload() const;

 private:
  bool hex_ = false;
  bool newline_ = false;
  std::string hexBytes_;
  std::string text_;
};
