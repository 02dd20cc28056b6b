#include "terminal/terminal_texts.h"

const char* CTerminalTexts::ParseMessage(EHexParseResult result) const {
  switch (result) {
    case EHexParseResult::kInvalidCharacter:
      return invalidCharacter;
    case EHexParseResult::kTooLong:
      return tooLong;
    case EHexParseResult::kOk:
      break;
  }
  return nullptr;
}

const CTerminalTexts CTerminalTexts::kRtu{
    "Hex Format",
    "Attach \"enter\" for a newline",
    "ms",
    "Please open port",
    "Tips",
    "Start Receive",
    "Stop Receive",
    "Invalid Character",
    "Too long",
};

// Chinese texts and the curly quotes spelled as UTF-8 escapes so that the
// bytes do not depend on the editor; the comment shows each text.
const CTerminalTexts CTerminalTexts::kDtu{
    "HEX Format",
    "Attach \xE2\x80\x9C" "enter\xE2\x80\x9D for a newline",  // Attach “enter” for a newline
    nullptr,                                                  // "ms/次" stays
    "\xE8\xAF\xB7\xE5\x85\x88\xE6\x89\x93\xE5\xBC\x80\xE4\xB8\xB2\xE5\x8F\xA3",  // 请先打开串口
    "\xE6\x8F\x90\xE7\xA4\xBA",                                                  // 提示
    "\xE5\xBC\x80\xE5\x90\xAF\xE6\x8E\xA5\xE6\x94\xB6",                          // 开启接收
    "\xE5\x85\xB3\xE9\x97\xAD\xE6\x8E\xA5\xE6\x94\xB6",                          // 关闭接收
    "\xE6\x97\xA0\xE6\x95\x88\xE5\xAD\x97\xE7\xAC\xA6",                          // 无效字符
    "\xE9\x95\xBF\xE5\xBA\xA6\xE5\xA4\xAA\xE9\x95\xBF",                          // 长度太长
};
