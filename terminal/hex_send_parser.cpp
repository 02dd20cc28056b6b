#include "terminal/hex_send_parser.h"

namespace {

int DigitValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

}  // namespace

CHexParse ParseHexSendString(std::string_view text) {
  CHexParse parse;
  bool expectLow = false;
  int high = 0;
  for (char ch : text) {
    if (ch == ' ') continue;
    const int value = DigitValue(ch);
    if (value < 0) return {EHexParseResult::kInvalidCharacter, {}};
    // The check comes after every digit, a high one included: a digit that
    // would start byte 5121 is refused even if no low digit follows.
    if (static_cast<int>(parse.bytes.size()) >= kHexSendCapacity) return {EHexParseResult::kTooLong, {}};
    if (!expectLow) {
      high = value;
    } else {
      parse.bytes.push_back(static_cast<char>(high * 16 + value));
    }
    expectLow = !expectLow;
  }
  return parse;
}
