#pragma once
// The send string in hexadecimal mode: pairs of hexadecimal digits, with
// spaces allowed anywhere (even inside a pair) and no other separator.

#include <string>
#include <string_view>

enum class EHexParseResult {
  kOk,
  kInvalidCharacter,  // a character other than 0-9, A-F, a-f or a space
  kTooLong,           // more digits than the hex send buffer holds
};

struct CHexParse {
  EHexParseResult result = EHexParseResult::kOk;
  std::string bytes;  // the parsed bytes; empty unless result is kOk
};

// The hex send buffer's size: 10240 digits are accepted, one more is not.
inline constexpr int kHexSendCapacity = 5120;

// A lone high digit at the end is dropped, as the device would never see
// half a byte.
CHexParse ParseHexSendString(std::string_view text);
