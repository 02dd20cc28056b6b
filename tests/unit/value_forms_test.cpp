// The value forms both ways. `exact` must be true only when reading the
// shown field back gives the value byte for byte: a binding relies on it to
// keep a value its control cannot show, so a Save without edits sends nothing.

#include "configurator/value_forms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace valueform;

// One show row: the device value, the field text expected, and whether reading that field back
// yields the value byte for byte.
struct CTextShowCase {
  const char* value;
  const char* field;
  bool exact;
};

// GoogleTest finds this overload through the argument's namespace, so PrintToString prints the row
// as value -> field.
void PrintTo(const CTextShowCase& c, std::ostream* os) {
  *os << '"' << c.value << "\" -> \"" << c.field << '"';
}

struct CTextReadCase {
  const char* field;
  const char* value;
};

void PrintTo(const CTextReadCase& c, std::ostream* os) {
  *os << '"' << c.field << "\" -> \"" << c.value << '"';
}

// Plain text is shown and read unchanged, spaces and tab included, so every text is exact.
TEST(TextForm, KeepsTheTextUnchangedBothWays) {
  for (const char* text : {"", "Modem 1", "  leading and trailing  ", "8-NON-1", "a\tb"}) {
    const CShown<std::string> shown = ShowText(text);
    EXPECT_EQ(shown.field, text);
    EXPECT_TRUE(shown.exact);
    EXPECT_EQ(ReadText(text), text);
  }
}

// --- serial format ------------------------------------------------------------

constexpr CFormatPair kFormats[] = {
    {"8-NON-1", "8N1"}, {"8-EVN-1", "8E1"}, {"8-NON-2", "8N2"}, {"7-SPA-2", "7S2"}};

// Each pair holds the device form first and the page form second. Lookup is an exact,
// case-sensitive match in the direction asked; anything without a match passes through unchanged.
TEST(SerialFormat, TranslatesKnownFormsAndPassesTheRestUnchanged) {
  const struct {
    const char* device;
    const char* page;
  } toPage[] = {
      {"8-NON-2", "8N2"}, {"8-NON-1", "8N1"}, {"7-SPA-2", "7S2"},
      {"9-NON-1", "9-NON-1"},  // no pair: unchanged
      {"8N1", "8N1"},          // a page form is no device form
      {"", ""},
      {"8-non-1", "8-non-1"},  // case matters
  };
  for (const auto& c : toPage) {
    EXPECT_EQ(TranslateToPageForm(c.device, kFormats), c.page) << c.device;
  }
  const struct {
    const char* page;
    const char* device;
  } toDevice[] = {
      {"8N1", "8-NON-1"}, {"8E1", "8-EVN-1"}, {"7S2", "7-SPA-2"},
      {"8X1", "8X1"}, {"8-NON-1", "8-NON-1"}, {"", ""},
  };
  for (const auto& c : toDevice) {
    EXPECT_EQ(TranslateToDeviceForm(c.page, kFormats), c.device) << c.page;
  }
}

// With duplicate entries the first match in table order wins: "A" becomes "x" and not "y", and "x"
// becomes "A" and not "B".
TEST(SerialFormat, FirstPairWins) {
  constexpr CFormatPair kDoubled[] = {{"A", "x"}, {"A", "y"}, {"B", "x"}};
  EXPECT_EQ(TranslateToPageForm("A", kDoubled), "x");
  EXPECT_EQ(TranslateToDeviceForm("x", kDoubled), "A");
}

// --- index ------------------------------------------------------------------------

struct CIndexCase {
  const char* value;
  int32_t entryCount;
  int32_t selection;
  bool exact;
};

// Parameterized over value, list length, expected selection and exactness.
class IndexShow : public ::testing::TestWithParam<CIndexCase> {};

TEST_P(IndexShow, SelectsThePositionOrNothing) {
  const CIndexCase& c = GetParam();
  const CShown<int32_t> shown = ShowIndex(c.value, c.entryCount);
  EXPECT_EQ(shown.field, c.selection);
  EXPECT_EQ(shown.exact, c.exact);
}

// A row is exact only when ReadIndex of the selection reproduces the value. "05" selects 5 but
// reads back "5". "-1" selects nothing and reads back "-1". "-3" also selects nothing but reads
// back "-1". Empty and non-numeric text parse as 0 and select the first entry, and over-long
// numbers clamp and fall outside the list.
INSTANTIATE_TEST_SUITE_P(
    Cases, IndexShow,
    ::testing::Values(CIndexCase{"6", 7, 6, true},          // "LTE only"
                      CIndexCase{"0", 7, 0, true},
                      CIndexCase{"15", 16, 15, true},       // last data type
                      CIndexCase{"", 7, 0, false},          // empty selects the first entry
                      CIndexCase{"abc", 7, 0, false},       // no number reads as 0
                      CIndexCase{"7", 7, -1, false},        // beyond the list
                      CIndexCase{"16", 16, -1, false},
                      CIndexCase{"-1", 7, -1, true},        // reads back as given
                      CIndexCase{"-3", 7, -1, false},
                      CIndexCase{"05", 7, 5, false},        // shown, but reads "5"
                      CIndexCase{" 3", 7, 3, false},
                      CIndexCase{"3x", 7, 3, false},
                      CIndexCase{"+2", 7, 2, false},
                      CIndexCase{"99999999999999999999", 7, -1, false},
                      CIndexCase{"-99999999999999999999", 7, -1, false},
                      CIndexCase{"1", 0, -1, false}));      // an empty list

// Any negative position prints "-1": -7 gives "-1".
TEST(IndexRead, PrintsThePositionAndMinusOneForNothing) {
  EXPECT_EQ(ReadIndex(-1), "-1");
  EXPECT_EQ(ReadIndex(-7), "-1");
  EXPECT_EQ(ReadIndex(0), "0");
  EXPECT_EQ(ReadIndex(6), "6");
  EXPECT_EQ(ReadIndex(15), "15");
}

// Skips leading whitespace, takes one optional sign directly followed by digits, and stops at the
// first non-digit. Results clamp to the int32 range: "2147483648" gives 2147483647. A sign
// followed by a space gives 0, and leading zeros are ignored.
TEST(ParseLeadingInteger, ReadsLikeAtoiWithoutOverflow) {
  const struct {
    const char* text;
    int32_t number;
  } cases[] = {
      {"", 0},          {"12", 12},     {"  -4", -4},       {"\t\n7", 7},   {"+9z", 9},
      {"x1", 0},        {"- 1", 0},     {"2147483647", 2147483647},
      {"2147483648", 2147483647},       {"-2147483648", -2147483647 - 1},
      {"-2147483649", -2147483647 - 1}, {"000000000000000000000000012", 12},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseLeadingInteger(c.text), c.number) << c.text;
}

// --- coded lists -------------------------------------------------------------------

constexpr CCodedEntry kModbusModes[] = {
    {"0", "MODBUS Disable"}, {"1", "Network RTU"}, {"2", "Serial port RTU"}, {"5", "MODBUS TCP"}};
// Listed "Enable" first: the code follows the text, not the position.
constexpr CCodedEntry kEnableFirst[] = {{"1", "Enable"}, {"0", "Disable"}};
constexpr CCodedEntry kQos[] = {{"0", "Qos0"}, {"1", "Qos1"}, {"2", "Qos2"}};

// An unknown code empties the field and is not exact. An empty value shows an empty field, which
// is exact because an empty field reads back as the empty value.
TEST(CodedList, ShowsTheEntryOfAKnownCodeAndEmptiesTheFieldOtherwise) {
  const CTextShowCase modbus[] = {
      {"5", "MODBUS TCP", true}, {"0", "MODBUS Disable", true}, {"2", "Serial port RTU", true},
      {"3", "", false},  // no such code
      {"4", "", false},  {"05", "", false},  // codes compare as text
      {"", "", true},    // an empty field reads back as the empty value
  };
  for (const CTextShowCase& c : modbus) {
    const CShown<std::string> shown = ShowCoded(c.value, kModbusModes);
    EXPECT_EQ(shown.field, c.field) << ::testing::PrintToString(c);
    EXPECT_EQ(shown.exact, c.exact) << ::testing::PrintToString(c);
  }
  const CTextShowCase qos[] = {{"0", "Qos0", true}, {"1", "Qos1", true}, {"2", "Qos2", true},
                               {"3", "", false}};
  for (const CTextShowCase& c : qos) {
    const CShown<std::string> shown = ShowCoded(c.value, kQos);
    EXPECT_EQ(shown.field, c.field) << ::testing::PrintToString(c);
    EXPECT_EQ(shown.exact, c.exact) << ::testing::PrintToString(c);
  }
}

// A field must match an entry's text exactly; a case difference or a trailing space reads as the
// empty value. kEnableFirst shows the code is taken from the matched entry, not from its position.
TEST(CodedList, ReadsTheCodeOfAnEntryAndEmptyForAnythingElse) {
  const CTextReadCase modbus[] = {
      {"MODBUS TCP", "5"}, {"Network RTU", "1"}, {"Modbus TCP", ""},  // typed, no entry
      {"", ""},            {"MODBUS TCP ", ""},
  };
  for (const CTextReadCase& c : modbus) {
    EXPECT_EQ(ReadCoded(c.field, kModbusModes), c.value) << ::testing::PrintToString(c);
  }
  EXPECT_EQ(ReadCoded("Disable", kEnableFirst), "0");
  EXPECT_EQ(ReadCoded("Enable", kEnableFirst), "1");
  EXPECT_EQ(ReadCoded("Qos2", kQos), "2");
  EXPECT_EQ(ShowCoded("0", kEnableFirst).field, "Disable");
}

// The "0" entry doubles as the catch-all in the by-number tests.
constexpr CCodedEntry kVolCur[] = {{"1", "Vol"}, {"0", "Cur"}};

// The value is parsed as a number, so "01" finds "Vol" but is not exact. Anything without a
// matching entry shows the catch-all "Cur", not exact. Reading an unknown field gives the fallback
// code "0".
TEST(CodedListByNumber, FallsBackToTheCatchAllEntry) {
  const CTextShowCase cases[] = {
      {"1", "Vol", true}, {"0", "Cur", true}, {"01", "Vol", false},  // parsed as a number
      {"7", "Cur", false}, {"", "Cur", false}, {"x", "Cur", false},
  };
  for (const CTextShowCase& c : cases) {
    const CShown<std::string> shown = ShowCodedByNumber(c.value, kVolCur, "0");
    EXPECT_EQ(shown.field, c.field) << ::testing::PrintToString(c);
    EXPECT_EQ(shown.exact, c.exact) << ::testing::PrintToString(c);
  }
  EXPECT_EQ(ReadCodedOr("Vol", kVolCur, "0"), "1");
  EXPECT_EQ(ReadCodedOr("Cur", kVolCur, "0"), "0");
  EXPECT_EQ(ReadCodedOr("vol", kVolCur, "0"), "0");
  EXPECT_EQ(ReadCodedOr("", kVolCur, "0"), "0");
}

// --- Y/N and inverse Y/N ----------------------------------------------------------------

TEST(YesNo, ShowsYOnlyForOne) {
  // Only "1" shows "Y" and anything else shows "N", but exactness holds only for "1" and "0".
  // Reading accepts only "Y" and "N"; anything else reads as the empty value.
  const CTextShowCase cases[] = {
      {"1", "Y", true}, {"0", "N", true},
      {"2", "N", false},  // RETMAIN "2" shows "N" but must not read back as "0"
      {"", "N", false},   {"Y", "N", false}, {" 1", "N", false},
  };
  for (const CTextShowCase& c : cases) {
    const CShown<std::string> shown = ShowYesNo(c.value);
    EXPECT_EQ(shown.field, c.field) << ::testing::PrintToString(c);
    EXPECT_EQ(shown.exact, c.exact) << ::testing::PrintToString(c);
  }
  const CTextReadCase reads[] = {{"Y", "1"}, {"N", "0"}, {"y", ""}, {"", ""}, {"Yes", ""}};
  for (const CTextReadCase& c : reads) EXPECT_EQ(ReadYesNo(c.field), c.value) << ::testing::PrintToString(c);
}

TEST(InverseYesNo, TheDevicesYesIsTheFieldsNo) {
  // The mirror image of YesNo: "0" shows "Y", and unknown values also show "Y", not exact.
  const CTextShowCase cases[] = {
      {"1", "N", true}, {"0", "Y", true}, {"", "Y", false}, {"2", "Y", false},
  };
  for (const CTextShowCase& c : cases) {
    const CShown<std::string> shown = ShowInverseYesNo(c.value);
    EXPECT_EQ(shown.field, c.field) << ::testing::PrintToString(c);
    EXPECT_EQ(shown.exact, c.exact) << ::testing::PrintToString(c);
  }
  const CTextReadCase reads[] = {{"Y", "0"}, {"N", "1"}, {"n", ""}, {"", ""}};
  for (const CTextReadCase& c : reads) {
    EXPECT_EQ(ReadInverseYesNo(c.field), c.value) << ::testing::PrintToString(c);
  }
}

// --- check box -----------------------------------------------------------------------------

TEST(Check, ClearedOnlyByExactlyZero) {
  // Only "0" clears the box. ReadCheck gives "1" or "0", so only those two values are exact.
  const struct {
    const char* value;
    bool checked;
    bool exact;
  } cases[] = {
      {"0", false, true}, {"1", true, true},
      {"", true, false},    // the empty value checks the box
      {"2", true, false},   {"00", true, false}, {" 0", true, false},
  };
  for (const auto& c : cases) {
    const CShown<bool> shown = ShowCheck(c.value);
    EXPECT_EQ(shown.field, c.checked) << c.value;
    EXPECT_EQ(shown.exact, c.exact) << c.value;
  }
  EXPECT_EQ(ReadCheck(true), "1");
  EXPECT_EQ(ReadCheck(false), "0");
}

TEST(CheckByNumber, ChecksForANonZeroInteger) {
  // Parses with the leading-integer rules, so "00" and "x" both leave the box clear, but neither
  // is exact.
  const struct {
    const char* value;
    bool checked;
    bool exact;
  } cases[] = {
      {"0", false, true}, {"1", true, true}, {"", false, false},
      {"00", false, false}, {"2", true, false}, {"-1", true, false}, {"x", false, false},
  };
  for (const auto& c : cases) {
    const CShown<bool> shown = ShowCheckByNumber(c.value);
    EXPECT_EQ(shown.field, c.checked) << c.value;
    EXPECT_EQ(shown.exact, c.exact) << c.value;
  }
}

// --- tenths -----------------------------------------------------------------------------------

class TenthsShow : public ::testing::TestWithParam<CTextShowCase> {};

// The field shows the value divided by ten with one decimal; for example "205" shows "20.5".
TEST_P(TenthsShow, ShowsTenthsWithOneDecimal) {
  const CTextShowCase& c = GetParam();
  const CShown<std::string> shown = ShowTenths(c.value);
  EXPECT_EQ(shown.field, c.field);
  EXPECT_EQ(shown.exact, c.exact);
}

// "5.5" shows "0.6", which reads back as "6", not "5.5". "12abc" parses as 12 and shows "1.2". A
// value beyond the float range shows "inf".
INSTANTIATE_TEST_SUITE_P(
    Cases, TenthsShow,
    ::testing::Values(CTextShowCase{"200", "20.0", true}, CTextShowCase{"7", "0.7", true},
                      CTextShowCase{"125", "12.5", true}, CTextShowCase{"0", "0.0", true},
                      CTextShowCase{"-5", "-0.5", true}, CTextShowCase{"205", "20.5", true},
                      // Single precision: 0.45f is just below 0.45, a double would show 0.5.
                      CTextShowCase{"4.5", "0.4", false},
                      CTextShowCase{"5.5", "0.6", false},  // reads back "6"
                      CTextShowCase{"", "0.0", false},     // no number counts as 0
                      CTextShowCase{"abc", "0.0", false},
                      CTextShowCase{"12abc", "1.2", false},
                      CTextShowCase{"1e39", "inf", false}));  // beyond float: no crash

// Multiplies the leading number by ten and prints it without decimals: "4.5" gives 45. "1,5" stops
// at the comma and gives 10.
TEST(TenthsRead, MultipliesByTenWithoutDecimals) {
  const CTextReadCase cases[] = {
      {"4.5", "45"}, {"20.0", "200"}, {"12.5", "125"}, {"0.7", "7"}, {"-0.5", "-5"},
      {"abc", "0"},  {"", "0"},       {" 3", "30"},    {"1,5", "10"},  // the point is the separator
      {"20", "200"},
  };
  for (const CTextReadCase& c : cases) EXPECT_EQ(ReadTenths(c.field), c.value) << ::testing::PrintToString(c);
}

// ASSERT stops at the first failing value instead of reporting thousands of failures.
TEST(TenthsRoundTrip, EveryWholeTenthReadsBackAsItWasStored) {
  // The values a device reports are whole tenths; none of them may change on
  // the way through the box and back.
  for (int tenths = -2000; tenths <= 20000; ++tenths) {
    const std::string value = std::to_string(tenths);
    const CShown<std::string> shown = ShowTenths(value);
    ASSERT_TRUE(shown.exact) << value << " shows " << shown.field;
    ASSERT_EQ(ReadTenths(shown.field), value);
  }
}

}  // namespace
