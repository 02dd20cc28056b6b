// The terminal's send string: hexadecimal parsing, the text cut, each mode's
// own content, and the texts both programs show for it.
#include <gtest/gtest.h>

#include <string>

#include "terminal/hex_send_parser.h"
#include "terminal/send_composer.h"
#include "terminal/terminal_texts.h"

namespace {

// Cycles through the sixteen lowercase hexadecimal digits, so Digits(18) is "0123456789abcdef01";
// any even count parses without error.
std::string Digits(int count) {
  std::string digits;
  for (int i = 0; i < count; ++i) digits.push_back("0123456789abcdef"[i % 16]);
  return digits;
}

// Pair k of Digits reads "01", "23" … "ef", which is 0x01 + k * 0x22; for example k = 2 gives "45"
// = 0x45. The pattern repeats every 8 bytes because the digits repeat every 16.
std::string Bytes(int count) {  // what Digits(2 * count) parses to
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<char>(i % 8 * 0x22 + 0x01));
  return bytes;
}

// One parse row: the input, the expected result, and the expected bytes, which stay empty whenever
// the result is a refusal.
struct HexCase {
  const char* name;
  std::string text;
  EHexParseResult result;
  std::string bytes;
};

TEST(TerminalHexSendParser, AcceptsDigitPairsWithSpacesAnywhere) {
  // The rows fix the limits. 10240 digits (5120 bytes) still fit. One digit more gives kTooLong,
  // although a lone digit is otherwise dropped. Spaces after a full buffer cost nothing. An
  // invalid character is reported instead of kTooLong whether it comes before or after the digits.
  const HexCase cases[] = {
      {"mixed case, spaced", "01 02 a0 FF", EHexParseResult::kOk, "\x01\x02\xA0\xFF"},
      {"space inside a pair", "0 1 0 2", EHexParseResult::kOk, "\x01\x02"},
      {"lone high digit dropped", "010", EHexParseResult::kOk, "\x01"},
      {"single digit", "7", EHexParseResult::kOk, ""},
      {"no separators", "aBcD09", EHexParseResult::kOk, "\xAB\xCD\x09"},
      {"empty", "", EHexParseResult::kOk, ""},
      {"only spaces", "   ", EHexParseResult::kOk, ""},
      {"leading and trailing spaces", "  00  ", EHexParseResult::kOk, std::string(1, '\0')},
      {"0x prefix", "0x01", EHexParseResult::kInvalidCharacter, ""},
      {"comma", "01,02", EHexParseResult::kInvalidCharacter, ""},
      {"tab", "01\t02", EHexParseResult::kInvalidCharacter, ""},
      {"line break", "01\r\n", EHexParseResult::kInvalidCharacter, ""},
      {"letter after F", "0G", EHexParseResult::kInvalidCharacter, ""},
      {"non-ASCII byte", "01\xA0", EHexParseResult::kInvalidCharacter, ""},
      {"10240 digits fill the buffer", Digits(10240), EHexParseResult::kOk, Bytes(5120)},
      {"one digit more", Digits(10241), EHexParseResult::kTooLong, ""},
      {"one pair more", Digits(10242), EHexParseResult::kTooLong, ""},
      {"spaces after a full buffer", Digits(10240) + "   ", EHexParseResult::kOk, Bytes(5120)},
      {"bad character after a full buffer", Digits(10240) + "x", EHexParseResult::kInvalidCharacter, ""},
      {"bad character before too long", "x" + Digits(10242), EHexParseResult::kInvalidCharacter, ""},
  };
  // Each expectation streams the row name, so a failure names the row that broke.
  for (const HexCase& c : cases) {
    const CHexParse parse = ParseHexSendString(c.text);
    EXPECT_EQ(parse.result, c.result) << c.name;
    EXPECT_EQ(parse.bytes, c.bytes) << c.name;
  }
}

// A space before every digit makes 20480 characters, and the text still parses in full. The extra
// " 0" brings the digits to 10241, and only then is the text too long, so the limit counts digits
// and not characters.
TEST(TerminalHexSendParser, SpacedDigitsCountOnlyTheDigits) {
  std::string spaced;
  for (char digit : Digits(10240)) {
    spaced.push_back(' ');
    spaced.push_back(digit);
  }
  EXPECT_EQ(ParseHexSendString(spaced).bytes, Bytes(5120));
  EXPECT_EQ(ParseHexSendString(spaced + " 0").result, EHexParseResult::kTooLong);
}

// Text mode keeps the first 10240 bytes and drops the rest without a refusal: here 10242
// characters lose the trailing "bc".
TEST(TerminalSendComposer, TextModeCutsAndAddsTheNewlineFlag) {
  CSendComposer composer;
  const std::string longText = std::string(10240, 'a') + "bc";
  EXPECT_EQ(composer.EditSendString(longText), EHexParseResult::kOk);
  EXPECT_EQ(composer.Payload().bytes, std::string(10240, 'a'));
  EXPECT_FALSE(composer.Payload().appendNewline);

  // The newline option travels as a flag beside the bytes, and the bytes stay "AT" with no line
  // end.
  composer.SetNewline(true);
  EXPECT_TRUE(composer.IsNewlineEnabled());
  EXPECT_EQ(composer.EditSendString("AT"), EHexParseResult::kOk);
  EXPECT_EQ(composer.Payload().bytes, "AT");
  EXPECT_TRUE(composer.Payload().appendNewline);
  // Text is taken as it is, hexadecimal look-alikes and NUL bytes included.
  composer.EditSendString(std::string("0x\0;", 4));
  // The length argument keeps the embedded NUL; a plain literal would end the string there.
  EXPECT_EQ(composer.Payload().bytes, std::string("0x\0;", 4));
}

// Hex mode reports the newline option as off even though it was switched on first.
TEST(TerminalSendComposer, HexModeNeverAddsANewline) {
  CSendComposer composer;
  composer.SetNewline(true);
  composer.SetHexMode(true);
  EXPECT_FALSE(composer.IsNewlineEnabled());
  // "41 54" are the codes of 'A' and 'T', so the payload equals the text "AT".
  EXPECT_EQ(composer.EditSendString("41 54"), EHexParseResult::kOk);
  EXPECT_EQ(composer.Payload().bytes, "AT");
  EXPECT_FALSE(composer.Payload().appendNewline);
}

// A refused hex string empties the payload instead of keeping the last good bytes.
TEST(TerminalSendComposer, RefusedHexStringLeavesNothingToSend) {
  CSendComposer composer;
  composer.SetHexMode(true);
  composer.EditSendString("01 02");
  ASSERT_EQ(composer.Payload().bytes, "\x01\x02");
  EXPECT_EQ(composer.EditSendString("01 02 x"), EHexParseResult::kInvalidCharacter);
  EXPECT_EQ(composer.Payload().bytes, "");
  // Restoring a good payload first shows that kTooLong also clears it.
  composer.EditSendString("01 02");
  EXPECT_EQ(composer.EditSendString(Digits(10241)), EHexParseResult::kTooLong);
  EXPECT_EQ(composer.Payload().bytes, "");
}

// SetHexMode returns the text the field should show for the mode just entered. Hex mode shows its
// last parsed bytes as uppercase pairs, each followed by a space, so 0x0A 0xFF comes back as "0A
// FF ".
TEST(TerminalSendComposer, EachModeShowsItsOwnLastContent) {
  CSendComposer composer;
  composer.EditSendString("hello");
  EXPECT_EQ(composer.SetHexMode(true), "");  // nothing parsed yet
  composer.EditSendString("0a ff");
  EXPECT_EQ(composer.SetHexMode(false), "hello");
  // Switching mode also switches the payload back to that mode's last content.
  EXPECT_EQ(composer.Payload().bytes, "hello");
  EXPECT_EQ(composer.SetHexMode(true), "0A FF ");
  EXPECT_EQ(composer.Payload().bytes, "\x0A\xFF");
}

// Holds a reference to the texts table under test. EXPECT_STREQ counts two null pointers as equal,
// so a nullptr expectation asserts the text is absent.
struct TextsCase {
  const char* name;
  const CTerminalTexts& texts;
  const char* portClosed;
  const char* tips;
  const char* invalidCharacter;
  const char* tooLong;
  const char* startReceive;
  const char* stopReceive;
  const char* hexFormat;
  const char* attachNewline;
  const char* msLabel;
};

// The DTU table also writes its hex label in capitals, uses curly quotes around "enter", and has
// no ms label.
TEST(TerminalTexts, BothPrograms) {
  const TextsCase cases[] = {
      {"RTU", CTerminalTexts::kRtu, "Please open port", "Tips", "Invalid Character", "Too long",
       "Start Receive", "Stop Receive", "Hex Format", "Attach \"enter\" for a newline", "ms"},
      {"DTU", CTerminalTexts::kDtu, "请先打开串口", "提示", "无效字符", "长度太长", "开启接收",
       "关闭接收", "HEX Format", "Attach “enter” for a newline", nullptr},
  };
  for (const TextsCase& c : cases) {
    const CTerminalTexts& t = c.texts;
    EXPECT_STREQ(t.portClosed, c.portClosed) << c.name;
    EXPECT_STREQ(t.tipsCaption, c.tips) << c.name;
    EXPECT_STREQ(t.ParseMessage(EHexParseResult::kInvalidCharacter), c.invalidCharacter) << c.name;
    EXPECT_STREQ(t.ParseMessage(EHexParseResult::kTooLong), c.tooLong) << c.name;
    // kOk has no message to show.
    EXPECT_EQ(t.ParseMessage(EHexParseResult::kOk), nullptr) << c.name;
    EXPECT_STREQ(t.startReceive, c.startReceive) << c.name;
    EXPECT_STREQ(t.stopReceive, c.stopReceive) << c.name;
    EXPECT_STREQ(t.hexFormat, c.hexFormat) << c.name;
    EXPECT_STREQ(t.attachNewline, c.attachNewline) << c.name;
    EXPECT_STREQ(t.msLabel, c.msLabel) << c.name;
  }
  // The caption shown before any toggle is a single class constant, equal to the RTU start text.
  EXPECT_STREQ(CTerminalTexts::kInitialReceiveCaption, "Start Receive");
}

}  // namespace
