// The simulated RTU's listing: exact lines as the device prints them, the
// line form the programs' listing grammar relies on, and the factory values.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/at_device.h"
#include "sim/rtu_fixture.h"

namespace {

std::vector<std::string> Lines(const std::string& listing) {
  // Splits on CR LF. Text after the last CR LF is dropped and flagged: for "a\r\nb" the result is
  // {"a"}, but `start` is 3, not 4.
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = listing.find("\r\n"); end != std::string::npos; end = listing.find("\r\n", start)) {
    lines.push_back(listing.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_EQ(start, listing.size()) << "listing does not end with CR LF";
  return lines;
}

// Lines restated from the device's documentation: label (trailing blanks
// included), two blanks, value.
const char* const kExactLines[] = {
    "Modem's ID number:      12345678\r\n",
    "Sim No:  13800138000\r\n",
    "Server1's com type:  0\r\n",
    "Server5's transfer mode:  5\r\n",
    "Server save total length:  512\r\n",
    "Server1's Ip:  10.0.0.1\r\n",
    "Server10's Ip:  10.0.0.10\r\n",
    "Server10's port:  5010\r\n",
    "Server2's dns ip:  8.8.4.4\r\n",
    "Modem user name:  .\r\n",
    "Modem user pasword:  .\r\n",
    "Modem call NO:  *99#\r\n",
    "Com3 parity:  8O1\r\n",
    "Cmd10's detail conent:  CMD10\r\n",
    "VEDARAD SubscribeTopic:  rtu/sub\r\n",
    "VEDARAD Qos:  1\r\n",
    "mbSensor5's mqtt_devAddr:  5\r\n",
    "mbSensor50's mqtt_collCom:  2\r\n",
    "mbSensor13's mqtt_dataType:  12\r\n",
    "Modbus up second:  300\r\n",
    "Channel01 type:  201\r\n",
    "Channel09 type:  101\r\n",
    "Channel17 type:  0\r\n",
    "Channel30 type:  105\r\n",
    "Adc8's adcType:  0\r\n",
    "Adc8's adcUpParam:  3008\r\n",
    "Di8's diUpParam:  4008\r\n",
};

TEST(RtuListing, HoldsTheDevicesExactLines) {
  const std::string listing = devsim::RtuFactoryListing();
  for (const char* line : kExactLines) {
    // Prefixing CR LF lets the first line match as a whole line like all the others.
    EXPECT_NE(("\r\n" + listing).find(std::string("\r\n") + line), std::string::npos) << line;
  }
  EXPECT_EQ(listing.rfind("Modem's ID number:      12345678\r\n", 0), 0u);
  const std::string last = "Di8's diUpParam:  4008\r\n";
  // Compares the tail of the listing with its last line.
  EXPECT_EQ(listing.compare(listing.size() - last.size(), last.size(), last), 0);
}

// One line per parameter instance of the 67 parameters, plus the total cache line.
TEST(RtuListing, HasOneLinePerInstance) {
  EXPECT_EQ(Lines(devsim::RtuFactoryListing()).size(), 777u);
}

// The programs read a value as running from the first non-blank after the
// label to the next blank or CR, and match labels as line beginnings.
TEST(RtuListing, LinesFollowTheListingGrammar) {
  // Collects the label of every instance of every row.
  std::set<std::string> labels;
  for (const devsim::CRtuRow& row : devsim::RtuRows()) {
    for (int i = 1; i <= row.instances; ++i) labels.insert(devsim::RtuShowLabel(row, i));
  }
  for (const std::string& line : Lines(devsim::RtuFactoryListing())) {
    std::vector<std::string> matches;
    for (const std::string& label : labels) {
      // Exactly one label may be a prefix of each line. For example, "Server1's" differs from
      // "Server10's" at its eighth character, so neither label also matches the other's lines.
      if (line.compare(0, label.size(), label) == 0) matches.push_back(label);
    }
    ASSERT_EQ(matches.size(), 1u) << "line matched by " << matches.size() << " labels: " << line;
    std::string rest = line.substr(matches[0].size());
    // Each value must follow the label after exactly two blanks and must be non-empty with no
    // blank inside.
    ASSERT_EQ(rest.compare(0, 2, "  "), 0) << line;
    std::string value = rest.substr(2);
    EXPECT_FALSE(value.empty()) << line;
    EXPECT_EQ(value.find(' '), std::string::npos) << line;
    EXPECT_NE(value[0], ' ') << line;
  }
}

struct CValueCase {
  const char* command;
  int instance;
  const char* value;  // nullptr: no such instance
};

// Instance 0, an instance past the count, an unknown command and an empty command must all yield
// no value.
const CValueCase kValues[] = {
    {"AT+IDNT", 1, "12345678"},       {"AT+IDNT", 2, nullptr},
    {"AT+MULTISER", 1, "10.0.0.1"},   {"AT+MULTISER", 10, "10.0.0.10"},
    {"AT+MULTISER", 11, nullptr},     {"AT+MULTISER", 0, nullptr},
    {"AT+MULTIPORT", 7, "5007"},      {"AT+USERNAME", 1, ""},
    {"AT+CHNNLTYPE", 8, "208"},       {"AT+CHNNLTYPE", 16, "108"},
    {"AT+CHNNLTYPE", 18, "201"},      {"AT+SENSORCOMSPEED", 1, "5"},
    {"AT+SENSORREGADDR", 50, "590"},  {"AT+DETAILCOM", 10, "1"},
    {"AT+ADCIFCOLLECT", 3, "0"},      {"AT+NOSUCH", 1, nullptr},
    {"", 1, nullptr},
};

TEST(RtuFactoryValues, ValueOfEachInstance) {
  for (const CValueCase& c : kValues) {
    std::optional<std::string> value = devsim::RtuFactoryValue(c.command, c.instance);
    if (c.value == nullptr) {
      EXPECT_FALSE(value.has_value()) << c.command << " " << c.instance;
    } else {
      EXPECT_EQ(value.value_or("(none)"), c.value) << c.command << " " << c.instance;
    }
  }
}

// Free-form parameters get a value per instance, so an instance that lands in
// the wrong place shows.
TEST(RtuFactoryValues, FreeFormInstancesAreDistinct) {
  for (const devsim::CRtuRow& row : devsim::RtuRows()) {
    // Rows whose factory values cycle, and single-instance rows, are skipped; every other instance
    // must have a value, since it is dereferenced.
    if (row.form == devsim::EFactoryForm::kCycle || row.instances < 2) continue;
    std::set<std::string> seen;
    for (int i = 1; i <= row.instances; ++i) {
      EXPECT_TRUE(seen.insert(*devsim::RtuFactoryValue(row.command, i)).second) << row.command << i;
    }
  }
}

TEST(RtuFactoryValues, DeviceStartsWithThemAndListsThem) {
  devsim::CAtDevice device(devsim::RtuFixture());
  std::map<std::string, std::string> listed;
  for (const std::string& line : Lines(device.ListingText())) {
    // Splits at the last double blank, so a label keeps its own trailing blanks. "Modem's ID
    // number:      12345678" gives the label "Modem's ID number:" followed by four blanks.
    size_t gap = line.rfind("  ");
    listed[line.substr(0, gap)] = line.substr(gap + 2);
  }
  for (const devsim::CRtuRow& row : devsim::RtuRows()) {
    for (int i = 1; i <= row.instances; ++i) {
      std::string command = devsim::RtuInstanceCommand(row, i);
      if (command.empty()) continue;
      std::string value;
      ASSERT_TRUE(device.GetValue(command, value)) << command;
      EXPECT_EQ(value, *devsim::RtuFactoryValue(row.command, i)) << command;
      std::string label = devsim::RtuShowLabel(row, i);
      // The listing shows an empty value as ".".
      EXPECT_EQ(listed[label], value.empty() ? "." : value) << label;
    }
  }
}

TEST(RtuFixture, CommandsCarryTwoDigitInstanceNumbersOnlyWhenSeveral) {
  std::set<std::string> commands;
  for (const devsim::CAtParameter& p : devsim::RtuFixture().parameters) commands.insert(p.command);
  // Parameters with several instances take two-digit numbers such as 01; single-instance
  // parameters take none.
  for (const char* command : {"AT+IDNT", "AT+APN", "AT+MULTISER01", "AT+MULTISER10", "AT+MULTIDNS02",
                              "AT+CHNNLTYPE30", "AT+SENSORCOLLCOM50", "AT+DIUPPARAM08", "AT+EXCCLK"}) {
    EXPECT_EQ(commands.count(command), 1u) << command;
  }
  for (const char* command : {"AT+APN01", "AT+MULTISER1", "AT+MULTISER11", "AT+DIUPPARAM09"}) {
    EXPECT_EQ(commands.count(command), 0u) << command;
  }
}

}  // namespace
