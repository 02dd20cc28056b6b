// The RTU catalogue: labels, commands, value limits and the listing grammar.
#include <gtest/gtest.h>

#include <string>

#include "rtu_configurator/rtu_catalogue.h"

namespace {

// Converts the key to its table row with IndexOf before asking ShowLabel, so the tests can name
// parameters by key while ShowLabel works on row indexes.
std::string LabelOf(const CRtuCatalogue& cat, int key, int instance) {
  return cat.ShowLabel(cat.IndexOf(key), instance);
}

TEST(RtuCatalogue, ShowLabels) {
  CRtuCatalogue cat;
  struct Case { int key; int instance; const char* label; };
  // Instances count from zero while labels count from one: key 8 with instance 9 reads "Server10's
  // Ip:", and channels pad to two digits, so instance 8 of key 58 is "Channel09". Key 72 has an
  // empty label.
  const Case cases[] = {
      {0, 0, "Modem's ID number:    "},  // four trailing blanks belong to the label
      {8, 0, "Server1's Ip:"},
      {8, 9, "Server10's Ip:"},
      {30, 9, "Cmd10's detail conent:"},
      {54, 49, "mbSensor50's mqtt_collCom:"},
      {44, 4, "mbSensor5's mqtt_devAddr:"},
      {58, 0, "Channel01 type:"},
      {58, 8, "Channel09 type:"},
      {58, 29, "Channel30 type:"},
      {29, 2, "Com3 parity:"},
      {63, 7, "Adc8's adcType:"},
      {67, 0, "Di1's diUpParam:"},
      {14, 0, "Modem user pasword:"},
      {73, 0, "Server save total length:"},
      {72, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LabelOf(cat, c.key, c.instance), c.label) << "key " << c.key << " instance " << c.instance;
}

TEST(RtuCatalogue, TableOrderAndGaps) {
  CRtuCatalogue cat;
  // Keys 4/5 and 41/42 stand out of numeric order; 34, 35, 68..71 have no entry.
  EXPECT_LT(cat.IndexOf(5), cat.IndexOf(4));
  EXPECT_LT(cat.IndexOf(42), cat.IndexOf(41));
  for (int key : {34, 35, 68, 69, 70, 71, 81, -1}) EXPECT_EQ(cat.FindEntry(key), nullptr) << key;
  // Keys 0 to 80 are 81 values, and the six keys without an entry leave 75. The last row holds key
  // 79, so key 80 sits earlier in the table.
  EXPECT_EQ(cat.EntryCount(), 75);
  EXPECT_EQ(cat.Entry(0).key, 0);
  EXPECT_EQ(cat.Entry(cat.EntryCount() - 1).key, 79);
  // Walk: keys ascending, every instance.
  const auto& walk = cat.ParameterWalk();
  ASSERT_FALSE(walk.empty());
  EXPECT_EQ(walk.front(), std::make_pair(0, 0));
  // The walk ends at key 67 with instance 7, so keys 72 to 80 are never part of it.
  EXPECT_EQ(walk.back(), std::make_pair(67, 7));
  // Keys only need to be non-decreasing, because one key repeats once for each of its instances.
  for (std::size_t i = 1; i < walk.size(); ++i) EXPECT_LE(walk[i - 1].first, walk[i].first);
  // 4 singles, 4x5 servers, 2x10 servers, 2 dns, 15 singles, 4x3 com, 4x10 cmd,
  // 8 mqtt, 11x50 sensors, 3 modbus, 30 channels, 9x8 adc/di.
  EXPECT_EQ(walk.size(), 776u);
}

TEST(RtuCatalogue, RepliesAndTimeouts) {
  CRtuCatalogue cat;
  // Keys 12 and 80 expect different reply texts, so each entry carries its own success and failure
  // replies.
  EXPECT_STREQ(cat.FindEntry(12)->okText, "\r\nOK\r\n");
  EXPECT_STREQ(cat.FindEntry(12)->errorText, "\r\nERROR\r\n");
  EXPECT_STREQ(cat.FindEntry(80)->okText, "\r\nCMD OK\r\n");
  EXPECT_STREQ(cat.FindEntry(80)->errorText, "\r\nCMD ERROR\r\n");
  // Timeouts are per entry: 15000 ms for key 72, 3000 ms for key 21 and 10000 ms for key 76.
  EXPECT_EQ(cat.FindEntry(72)->timeoutMs, 15000);
  EXPECT_EQ(cat.FindEntry(21)->timeoutMs, 3000);
  EXPECT_EQ(cat.FindEntry(76)->timeoutMs, 10000);
  EXPECT_TRUE(cat.FindEntry(72)->hasReplyParser);
  EXPECT_FALSE(cat.FindEntry(79)->hasReplyParser);
}

TEST(RtuCatalogue, ValuesAreCutAndBounded) {
  CRtuCatalogue cat;
  // A 250-character value is stored as its first 199 characters.
  cat.SetValue(12, 0, std::string(250, 'a'));
  EXPECT_EQ(cat.GetValue(12, 0), std::string(199, 'a'));
  // Initial values: empty, but instance 1 of 63, 64 and 66 start as "0".
  EXPECT_EQ(cat.GetValue(63, 0), "0");
  EXPECT_EQ(cat.GetValue(64, 0), "0");
  EXPECT_EQ(cat.GetValue(66, 0), "0");
  EXPECT_EQ(cat.GetValue(63, 1), "");
  EXPECT_EQ(cat.GetValue(65, 0), "");
  // Key 34 and out-of-range instances do nothing.
  cat.SetValue(34, 0, "x");
  EXPECT_EQ(cat.GetValue(34, 0), "");
  // Key 12 has a single instance, so instance 1 is out of range, and the write leaves that slot
  // empty.
  cat.SetValue(12, 1, "x");
  EXPECT_EQ(cat.GetValue(12, 1), "");
  // Starting from "junk" shows that a refused build also empties the output string.
  std::string text = "junk";
  EXPECT_FALSE(cat.BuildCommand(34, 0, text));
  EXPECT_EQ(text, "");
}

TEST(RtuCatalogue, BuildCommand) {
  CRtuCatalogue cat;
  cat.SetValue(12, 0, "cmnet");
  cat.SetValue(8, 0, "10.0.0.1");
  cat.SetValue(58, 29, "1");
  cat.SetValue(74, 0, "2024/05/01,10:20:30,3");
  struct Case { int key; int instance; bool ok; const char* text; };
  // A command is "AT+", the name, "=", the value and CRLF. Numbered parameters add a one-based
  // two-digit suffix, for example 8/0 gives MULTISER01 and 58/29 gives CHNNLTYPE30. Keys 72 and 79
  // send no "=value". An empty value still sends "=".
  const Case cases[] = {
      {12, 0, true, "AT+APN=cmnet\r\n"},
      {8, 0, true, "AT+MULTISER01=10.0.0.1\r\n"},
      {58, 29, true, "AT+CHNNLTYPE30=1\r\n"},
      {72, 0, true, "AT+SHOW\r\n"},
      {74, 0, true, "AT+EXCCLK=2024/05/01,10:20:30,3\r\n"},
      {79, 0, true, "AT\r\n"},
      {13, 0, true, "AT+USERNAME=\r\n"},
      {12, 1, false, ""},   // instance equal to the count
      {58, 30, false, ""},
      {34, 0, false, ""},
  };
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(cat.BuildCommand(c.key, c.instance, text), c.ok) << c.key;
    EXPECT_EQ(text, c.text) << c.key;
  }
}

// result is what ParseListing returns; key, instance and value name the slot read back afterwards.
struct ParseCase {
  const char* name;
  std::string listing;
  int result;
  int key;
  int instance;
  std::string value;
};

TEST(RtuListing, Grammar) {
  const std::string longValue(220, 'v');
  // A value is the first blank-free token after the exact label and its blanks. A leading dot
  // stores it empty. A line is taken only when it ends in CR LF, or in a blank before LF, within
  // 254 bytes and before any NUL.
  const ParseCase cases[] = {
      {"id with label blanks", "Modem's ID number:      12345678\r\n", 1, 0, 0, "12345678"},
      {"tenth server only", "Server10's Ip: 1.2.3.4\r\n", 1, 8, 9, "1.2.3.4"},
      {"dot is empty", "Modem Apn: .\r\n", 1, 12, 0, ""},
      {"dot prefix is empty", "Modem Apn: .abc\r\n", 1, 12, 0, ""},
      {"blank ends value", "Modem Apn: my apn\r\n", 1, 12, 0, "my"},
      {"LF only stores nothing", "Modem Apn: cmnet\n", 0, 12, 0, "keep"},
      {"LF only with trailing blank", "Modem Apn: cmnet \n", 1, 12, 0, "cmnet"},
      {"last line without LF ignored", "Modem Apn: cmnet\r", 0, 12, 0, "keep"},
      {"value cut to 199", "Modem Apn: " + longValue + "\r\n", 1, 12, 0, std::string(199, 'v')},
      {"line cut to 254 loses CR", "Modem Apn: " + std::string(300, 'w') + "\r\n", 0, 12, 0, "keep"},
      {"echo and OK ignored", "AT+SHOW\r\n\r\nOK\r\n", 0, 12, 0, "keep"},
      {"label needs exact blanks", "Modem's ID number: 1\r\n", 0, 0, 0, ""},
      {"leading blank lines skipped", "\r\n  \r\nModem Apn: a\r\n", 1, 12, 0, "a"},
      {"NUL ends the line's text", std::string("Modem Apn: ab\0c\r\n", 17), 0, 12, 0, "keep"},
      {"channel two digits", "Channel09 type: 2\r\n", 1, 58, 8, "2"},
      {"cache total", "Server save total length: 4096\r\n", 1, 73, 0, "4096"},
  };
  for (const ParseCase& c : cases) {
    CRtuCatalogue cat;
    // Each case starts from a new catalogue with key 12 set to "keep", so a line that stores
    // nothing leaves "keep" behind.
    cat.SetValue(12, 0, "keep");
    EXPECT_EQ(cat.ParseListing(c.listing.data(), static_cast<int>(c.listing.size())), c.result) << c.name;
    EXPECT_EQ(cat.GetValue(c.key, c.instance), c.value) << c.name;
  }
}

// "Server10's Ip:" must not be read as instance 0's "Server1" label followed by more text.
TEST(RtuListing, TenthServerDoesNotTouchFirst) {
  CRtuCatalogue cat;
  cat.SetValue(8, 0, "first");
  const std::string listing = "Server10's Ip: 1.2.3.4\r\n";
  cat.ParseListing(listing.data(), static_cast<int>(listing.size()));
  EXPECT_EQ(cat.GetValue(8, 0), "first");
  EXPECT_EQ(cat.GetValue(8, 9), "1.2.3.4");
}

TEST(RtuListing, EveryParameterOfAFullListing) {
  // The listing is wrapped in the command echo and the OK reply, as a device answer is. Each
  // value, such as "v8_9", names its own slot, so a value written into the wrong slot shows up
  // when it is read back.
  std::string listing = "AT+SHOW\r\n";
  CRtuCatalogue labels;
  for (const auto& [key, instance] : labels.ParameterWalk())
    listing += LabelOf(labels, key, instance) + "  v" + std::to_string(key) + "_" + std::to_string(instance) + "\r\n";
  listing += "\r\nOK\r\n";
  CRtuCatalogue cat;
  ASSERT_EQ(cat.ParseListing(listing.data(), static_cast<int>(listing.size())), 1);
  for (const auto& [key, instance] : cat.ParameterWalk())
    EXPECT_EQ(cat.GetValue(key, instance), "v" + std::to_string(key) + "_" + std::to_string(instance));
}

}  // namespace
