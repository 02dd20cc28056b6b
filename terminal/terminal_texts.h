#pragma once
// The debug terminal's texts that differ between the two programs, byte for
// byte (UTF-8) as the user sees them. Texts both programs share stay with
// the page.

#include "terminal/hex_send_parser.h"

struct CTerminalTexts {
  const char* hexFormat;        // the display and the send "Hex Format" check boxes
  const char* attachNewline;    // the newline check box
  const char* msLabel;          // null: the label keeps its template caption
  const char* portClosed;       // Start Receive, Send or a timed send on a closed port
  const char* tipsCaption;      // caption of every message box of the page
  const char* startReceive;     // receive toggle caption after a click that stopped receiving
  const char* stopReceive;      // receive toggle caption after a click that started receiving
  const char* invalidCharacter; // hexadecimal send string with a character other than 0-9 A-F a-f space
  const char* tooLong;          // hexadecimal send string of more bytes than the hex send buffer holds

  // Both programs open the page with this caption on the receive toggle.
  static constexpr const char* kInitialReceiveCaption = "Start Receive";

  // The message for a parse result; null when the string was accepted.
  const char* ParseMessage(EHexParseResult result) const;

  static const CTerminalTexts kRtu;
  static const CTerminalTexts kDtu;
};
