// The DTU catalogue: its tables restated literally (commands, labels with
// their blanks, the value-store order), the value store, BuildCommand and the
// page-field dispatch.

#include "dtu_configurator/dtu_catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using valueform::EValueForm;

// One parameter key, with the exact command prefix it is sent with and the label it is shown
// under.
struct CParameterCase {
  int32_t key;
  const char* command;
  const char* label;
};

// Keys 0..86: command and show label, byte for byte.
constexpr CParameterCase kParameters[] = {
    {0, "AT+IDNT=", "Modem's ID number"},
    {1, "AT+PHON=", "Modem's Phone Number"},
    {2, "AT+WRKMODE=", "Modem's Worke mode:"},
    {3, "AT+DEBUG=", "Debug Level"},
    {4, "AT+IPR=", "Serial Baudrate "},
    {5, "AT+SERMODE=", "Serial port commu mode"},
    {6, "AT+BYTEINT=", "Bytes Finish Interval(ms):"},
    {7, "AT+ACTI=", "Activate Method:"},
    {8, "AT+CTRLNO=", "Control Phone No.:"},
    {9, "AT+SMSDPSWD=", "Sms Daemon Password:"},
    {10, "AT+DONPSWD=", "Data Daemon PPP On Password:"},
    {11, "AT+DOFFPSWD=", "Data Daemon PPP Off Password:"},
    {12, "AT+MODE=", "Work Mode:"},
    {13, "AT+SVRCNT=", "Total Servers"},
    {14, "AT+IPAD=", "Server's Ip"},
    {15, "AT+PORT=", "Server's Port"},
    {16, "AT+IPSEC=", "Secondary Server's Ip"},
    {17, "AT+PTSEC=", "Secondary Server's Port"},
    {18, "AT+IPAD1=", "Server1's Ip"},
    {19, "AT+PORT1=", "Server1's Port"},
    {20, "AT+IPAD2=", "Server2's Ip"},
    {21, "AT+PORT2=", "Server2's Port"},
    {22, "AT+IPAD3=", "Server3's Ip"},
    {23, "AT+PORT3=", "Server3's Port"},
    {24, "AT+IPAD4=", "Server4's Ip"},
    {25, "AT+PORT4=", "Server4's Port"},
    {26, "AT+DNSSVR=", "Dns Server's Ip:"},
    {27, "AT+DNSSV2=", "Second Dns Server's Ip:"},
    {28, "AT+DNSSVR1=", "Dns Server1's Ip:"},
    {29, "AT+DNSSVR2=", "Dns Server2's Ip:"},
    {30, "AT+DNSSVR3=", "Dns Server3's Ip:"},
    {31, "AT+DNSSVR4=", "Dns Server4's Ip:"},
    {32, "AT+APN=", "Access Point Name:"},
    {33, "AT+USERNAME=", "PPP Authentication User Id"},
    {34, "AT+PASSWORD=", "PPP Authentication Password"},
    {35, "AT+CENT=", "Center call number"},
    {36, "AT+POLLTIME=", "Heartbeat poll time seconds:"},
    {37, "AT+RETMAIN=", "Should Return To Main Server "},
    {38, "AT+CONNRGST=", "Custom Register Info: "},
    {39, "AT+LINKRGST=", "Custom Keep Online Info:"},
    {40, "AT+ISLOGINHEX=", "Is login hex:"},
    {41, "AT+ISHEARTHEX=", "Is heart hex:"},
    {42, "AT+STRAIGHT=", "Deliver Recved Tcp Data Directly"},
    {43, "AT+TCPMTU=", "Max Tcp Frame Len:"},
    {44, "AT+MCONTIME=", "Multi Server Reconnect Interval:"},
    {45, "AT+RETRY=", "Link Fail Retry Times:"},
    {46, "AT+RDLWT=", "Wait Time Between Dial Failures:"},
    {47, "AT+ECHOINT=", "Lcp echo interval:"},
    {48, "AT+EXFUN=", "EXFUN:"},
    {49, "AT+NETMODE=", "Net Mode:"},
    {50, "AT+PHONE1=", "sms Phone1 No.:"},
    {51, "AT+PHONE2=", "sms Phone2 No.:"},
    {52, "AT+PHONE3=", "sms Phone3 No.:"},
    {53, "AT+PHONE4=", "sms Phone4 No.:"},
    {54, "AT+HEXSMS=", "sms hex:"},
    {55, "AT+OPENSMSBCKP=", "sms backup function:"},
    {56, "AT+SMSDIS=", "SMS Content display fun:"},
    {57, "AT+MBMODE=", "Mobus workmode:"},
    {58, "AT+MBADDRESS=", "Mobus address:"},
    {59, "AT+ADCMODE1=", "ADC1 workmode:"},
    {60, "AT+ADCMODE2=", "ADC2 workmode:"},
    {61, "AT+DIOWORKMODE1=", "DIO1 workmode:"},
    {62, "AT+DIOWORKMODE2=", "DIO2 workmode:"},
    {63, "AT+DIOWORKMODE3=", "DIO3 workmode:"},
    {64, "AT+DIPARM0=", "DIO1 parm:"},
    {65, "AT+DIPARM1=", "DIO2 parm:"},
    {66, "AT+DIPARM2=", "DIO3 parm:"},
    {67, "AT+ADCPARM0=", "ADC1 parm:"},
    {68, "AT+ADCPARM1=", "ADC2 parm:"},
    {69, "AT+ADCSELECT0=", "ADC1 Select:"},
    {70, "AT+ADCUPRANGE0=", "ADC1 Up Range:"},
    {71, "AT+ADCDOWNRANGE0=", "ADC1 Down Range:"},
    {72, "AT+ADCMAXVALUE0=", "ADC1 Max Value:"},
    {73, "AT+ADCMINVALUE0=", "ADC1 Min Value:"},
    {74, "AT+ADCSELECT1=", "ADC2 Select:"},
    {75, "AT+ADCUPRANGE1=", "ADC2 Up Range:"},
    {76, "AT+ADCDOWNRANGE1=", "ADC2 Down Range:"},
    {77, "AT+ADCMAXVALUE1=", "ADC2 Max Value:"},
    {78, "AT+ADCMINVALUE1=", "ADC2 Min Value:"},
    {79, "AT+MQTTUSERNAME=", "VEDARAD UserName:"},
    {80, "AT+MQTTPASSWORD=", "VEDARAD Password:"},
    {81, "AT+MQTTSUBTOPIC=", "VEDARAD SubscribeTopic:"},
    {82, "AT+MQTTPUBTOPIC=", "VEDARAD PublishTopic:"},
    {83, "AT+MQTTQOS=", "VEDARAD Qos:"},
    {84, "AT+MQTTCLIENTID=", "VEDARAD clientId:"},
    {85, "AT+MQTTTOPICUPTIME=", "VEDARAD TopicUpTime:"},
    {86, "AT+MQTTDATAFORMAT=", "VEDARAD DataFormat:"},
};

// FindEntry gives the per-instance command row, while LabelOf is static. The labels are compared
// as whole strings, so their trailing blanks and colons count.
TEST(DtuCatalogueTables, ParametersHaveTheirCommandsLabelsAndTimeouts) {
  CDtuCatalogue catalogue;
  for (const CParameterCase& c : kParameters) {
    SCOPED_TRACE(c.key);
    const CCommandEntry* entry = catalogue.FindEntry(c.key);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->command, c.command);
    EXPECT_EQ(CDtuCatalogue::LabelOf(c.key), c.label);
    EXPECT_EQ(entry->timeoutMs, c.key == 12 ? 5000 : 1000);  // "AT+MODE=" waits longer
  }
  // Key 454 has a label although it is not among 0..86. It is the one device command that also
  // holds a value.
  EXPECT_EQ(CDtuCatalogue::LabelOf(454), "System Time:");
}

// The device command keys are 448 through 455, with 447 absent. Only 448 (AT+SHOW) has a reply
// parser, and its 30000 ms timeout is the longest of these rows.
TEST(DtuCatalogueTables, DeviceCommandRows) {
  const struct {
    int32_t key;
    const char* command;
    int32_t timeoutMs;
  } cases[] = {
      {453, "AT", 5000},        {455, "AT+INFOLANG=0", 1000}, {448, "AT+SHOW", 30000},
      {449, "AT+VER", 5000},    {450, "AT+CSQ", 5000},        {451, "AT+FACTORY", 5000},
      {452, "AT+RESET", 5000},  {454, "AT+EXCCLK=", 1000},
  };
  CDtuCatalogue catalogue;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const CCommandEntry* entry = catalogue.FindEntry(c.key);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->command, c.command);
    EXPECT_EQ(entry->timeoutMs, c.timeoutMs);
    EXPECT_EQ(entry->hasReplyParser, c.key == 448);
  }
  // 447 inside the range, 456 just past the commands, and keys far outside must all give nullptr
  // rather than some other row.
  for (int32_t key : {447, 456, -1, 457, 100000}) {
    EXPECT_EQ(catalogue.FindEntry(key), nullptr) << key;
  }
}

// The 455 rows cover keys 0..455 except 447. Row 0 is the handshake key 453, and then keys follow
// value-store order, which puts 454 between 63 and 64.
TEST(DtuCatalogueTables, CommandTableHasTheHandshakeFirstAndEveryRowOnce) {
  CDtuCatalogue catalogue;
  const auto rows = catalogue.CommandRows();
  ASSERT_EQ(rows.size(), 455u);
  EXPECT_EQ(rows.front().key, 453);
  EXPECT_STREQ(rows.front().command, "AT");
  // Then the parameter rows in value-store order.
  EXPECT_EQ(rows[1].key, 0);
  EXPECT_EQ(rows[64].key, 63);
  EXPECT_EQ(rows[65].key, 454);
  EXPECT_EQ(rows[66].key, 64);
  std::set<int32_t> keys;
  for (const CCommandEntry& row : rows) {
    EXPECT_TRUE(keys.insert(row.key).second) << "twice: " << row.key;
    // Every row shares the same OK and ERROR reply texts and has one instance.
    EXPECT_STREQ(row.okText, "\r\nOK\r\n");
    EXPECT_STREQ(row.errorText, "\r\nERROR\r\n");
    EXPECT_EQ(row.instances, 1);
    // This is a pointer identity check: FindEntry must point at the very element CommandRows
    // exposes, so both look into the same table.
    EXPECT_EQ(catalogue.FindEntry(row.key), &row);
  }
  // Every key from 0 to 455 appears exactly once, except 447, which appears nowhere.
  for (int32_t key = 0; key <= 455; ++key) EXPECT_EQ(keys.count(key), key == 447 ? 0u : 1u) << key;
}

// --- sensor families ------------------------------------------------------------

struct CFamilyCase {
  // The key of record 1. Records 1..30 of a family run from firstKey to firstKey + 29, and
  // families start 30 apart from 87, so the twelve families end at 446.
  int32_t firstKey;
  const char* command9;
  const char* command10;
  const char* command30;
  const char* label1;
  const char* label10;
  const char* label30;
};

// The first ten families write records 10..30 with a leading "0"; the last two do not.
constexpr CFamilyCase kFamilies[] = {
    {87, "AT+SETDEVADDR9=", "AT+SETDEVADDR010=", "AT+SETDEVADDR030=", "devAddr1 :", "devAddr10 :", "devAddr30 :"},
    {117, "AT+SETFUNC9=", "AT+SETFUNC010=", "AT+SETFUNC030=", "func1 :", "func10 :", "func30 :"},
    {147, "AT+SETREGADDR9=", "AT+SETREGADDR010=", "AT+SETREGADDR030=", "regAddr1 :", "regAddr10 :", "regAddr30 :"},
    {177, "AT+SETREGNUM9=", "AT+SETREGNUM010=", "AT+SETREGNUM030=", "regNum1 :", "regNum10 :", "regNum30 :"},
    {207, "AT+SETDATATYPE9=", "AT+SETDATATYPE010=", "AT+SETDATATYPE030=", "dataType1 :", "dataType10 :", "dataType30 :"},
    {237, "AT+SETUPLOADNUM9=", "AT+SETUPLOADNUM010=", "AT+SETUPLOADNUM030=", "uploadNum1 :", "uploadNum10 :", "uploadNum30 :"},
    {267, "AT+SETDECIMAL9=", "AT+SETDECIMAL010=", "AT+SETDECIMAL030=", "decimal1 :", "decimal10 :", "decimal30 :"},
    {297, "AT+SETCOMSPEED9=", "AT+SETCOMSPEED010=", "AT+SETCOMSPEED030=", "comSpeed1 :", "comSpeed10 :", "comSpeed30 :"},
    {327, "AT+SETCOMDATATYPE9=", "AT+SETCOMDATATYPE010=", "AT+SETCOMDATATYPE030=", "comDataType1 :", "comDataType10 :", "comDataType30 :"},
    {357, "AT+SETCOLLTIME9=", "AT+SETCOLLTIME010=", "AT+SETCOLLTIME030=", "collTime1 :", "collTime10 :", "collTime30 :"},
    {387, "AT+SETPARAMETERSTR9=", "AT+SETPARAMETERSTR10=", "AT+SETPARAMETERSTR30=", "parameterStr1 :", "parameterStr10 :", "parameterStr30 :"},
    {417, "AT+INPUTFORMAT9=", "AT+INPUTFORMAT10=", "AT+INPUTFORMAT30=", "inputFormat1 :", "inputFormat10 :", "inputFormat30 :"},
};

// Names each family case by its first label in gtest output.
void PrintTo(const CFamilyCase& c, std::ostream* os) { *os << c.label1; }

class SensorFamily : public ::testing::TestWithParam<CFamilyCase> {};

TEST_P(SensorFamily, MembersAreNumberedByTheirRule) {
  const CFamilyCase& c = GetParam();
  CDtuCatalogue catalogue;
  // Records 9, 10 and 30 sit where the numbering goes from one digit to two and at the family's
  // end.
  const int32_t key9 = c.firstKey + 8, key10 = c.firstKey + 9, key30 = c.firstKey + 29;
  EXPECT_EQ(CDtuCatalogue::LabelOf(c.firstKey), c.label1);
  EXPECT_EQ(CDtuCatalogue::LabelOf(key10), c.label10);
  EXPECT_EQ(CDtuCatalogue::LabelOf(key30), c.label30);

  catalogue.SetValue(key9, "9");
  catalogue.SetValue(key30, "1 2");
  EXPECT_EQ(catalogue.BuildCommand(key9), std::string(c.command9) + "9\r\n");
  // key10 is left unset, so its command ends right after the = sign.
  EXPECT_EQ(catalogue.BuildCommand(key10), std::string(c.command10) + "\r\n");  // empty value
  EXPECT_EQ(catalogue.BuildCommand(key30), std::string(c.command30) + "1 2\r\n");
  // Sensor family rows use the 1000 ms timeout.
  EXPECT_EQ(catalogue.FindEntry(key30)->timeoutMs, 1000);
}

INSTANTIATE_TEST_SUITE_P(Families, SensorFamily, ::testing::ValuesIn(kFamilies));

// --- value store order -------------------------------------------------------------

TEST(DtuValueStore, RowsAreInTheFixedOrder) {
  // 449 rows: keys 0..86 (87 rows), key 454, the 360 family keys 87..446, and the end row with key
  // 456.
  const auto rows = CDtuCatalogue::ValueRows();
  ASSERT_EQ(rows.size(), 449u);
  EXPECT_EQ(rows.front().key, 0);
  EXPECT_EQ(rows.front().label, "Modem's ID number");
  EXPECT_EQ(rows[63].label, "DIO3 workmode:");
  // System Time (454) sits right after DIO3 workmode (63) and before DIO1 parm (64). From there
  // the row index runs one ahead of the key: rows[65] is key 64, and rows[69] is key 68.
  EXPECT_EQ(rows[64].key, 454);
  EXPECT_EQ(rows[64].label, "System Time:");
  EXPECT_EQ(rows[65].label, "DIO1 parm:");
  EXPECT_EQ(rows[69].label, "ADC2 parm:");

  // The two ADC inputs interleave.
  const char* const adc[] = {"ADC1 Select:",     "ADC2 Select:",     "ADC1 Up Range:",
                             "ADC2 Up Range:",   "ADC1 Down Range:", "ADC2 Down Range:",
                             "ADC1 Max Value:",  "ADC2 Max Value:",  "ADC1 Min Value:",
                             "ADC2 Min Value:"};
  // Row 70 + i holds adcKeys[i]. The ADC1 keys 69..73 and the ADC2 keys 74..78 alternate through
  // Select, Up Range, Down Range, Max and Min.
  const int32_t adcKeys[] = {69, 74, 70, 75, 71, 76, 72, 77, 73, 78};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(rows[70 + i].label, adc[i]) << i;
    EXPECT_EQ(rows[70 + i].key, adcKeys[i]) << i;
  }
  EXPECT_EQ(rows[80].label, "VEDARAD UserName:");
  EXPECT_EQ(rows[85].label, "VEDARAD clientId:");
  // 86 before 85.
  EXPECT_EQ(rows[86].key, 86);
  EXPECT_EQ(rows[86].label, "VEDARAD DataFormat:");
  EXPECT_EQ(rows[87].key, 85);
  EXPECT_EQ(rows[87].label, "VEDARAD TopicUpTime:");
  // From row 88 the family keys follow in key order, each key one less than its row index. For
  // example, rows[447] is key 446.
  EXPECT_EQ(rows[88].label, "devAddr1 :");
  EXPECT_EQ(rows[447].key, 446);
  EXPECT_EQ(rows[447].label, "inputFormat30 :");
  // The final row is key 456 with an empty label. It has no command, and HasValueRow still reports
  // false for 456.
  EXPECT_EQ(rows[448].key, 456);
  EXPECT_EQ(rows[448].label, "");
  for (std::size_t i = 88; i < 448; ++i) EXPECT_EQ(rows[i].key, static_cast<int32_t>(i) - 1) << i;
}

// MatchShowLabel picks a row by label prefix, so no label may start another. For example,
// "devAddr1 :" is not a prefix of "devAddr10 :" because its blank meets the 0.
TEST(DtuValueStore, NoLabelIsAPrefixOfAnother) {
  const auto rows = CDtuCatalogue::ValueRows();
  for (const CDtuValueRowInfo& a : rows) {
    // The end row's empty label would be a prefix of everything, so it is left out on both sides.
    if (a.label.empty()) continue;
    EXPECT_LE(a.label.size(), 199u);
    for (const CDtuValueRowInfo& b : rows) {
      if (&a == &b || b.label.empty()) continue;
      EXPECT_FALSE(b.label.starts_with(a.label)) << a.label << " / " << b.label;
    }
  }
}

// Lines are matched from their first byte, with the case and the label's blanks counted. "Serial
// Baudrate" lacks the label's trailing blank and "Custom Register Info:abc" lacks the blank after
// the colon, so neither matches, and "devAddr31 :" names a record past 30.
TEST(DtuValueStore, MatchesALineByItsLabelPrefix) {
  const struct {
    const char* line;
    int32_t key;  // -1: none
  } cases[] = {
      {"devAddr1 :  5\r", 87},
      {"devAddr10 :  5\r", 96},
      {"Server's Ip  10.0.0.1\r", 14},
      {"Server's Port  9000\r", 15},
      {"Serial Baudrate   9600\r", 4},
      {"Serial Baudrate\r", -1},          // the trailing blank belongs to the label
      {"Custom Register Info: abc\r", 38},
      {"Custom Register Info:abc\r", -1},
      {"System Time:  \"2024/01/02,03:04:05\",2\r", 454},
      {"inputFormat30 :  x\r", 446},
      {"devAddr31 :  1\r", -1},
      {"", -1},                            // the end row's empty label matches nothing
      {"\r", -1},
      {"modem's ID number 1\r", -1},
  };
  for (const auto& c : cases) {
    const CDtuValueRowInfo* row = CDtuCatalogue::MatchShowLabel(c.line);
    if (c.key < 0) {
      EXPECT_EQ(row, nullptr) << c.line;
    } else {
      ASSERT_NE(row, nullptr) << c.line;
      EXPECT_EQ(row->key, c.key) << c.line;
    }
  }
}

// --- values --------------------------------------------------------------------------

TEST(DtuValueStore, StartsEmptyAndIsPerInstance) {
  // GetValue returns an optional: an empty string for every key with a value row. The end row 456
  // is skipped because it holds no value.
  CDtuCatalogue first;
  CDtuCatalogue second;
  for (const CDtuValueRowInfo& row : CDtuCatalogue::ValueRows()) {
    if (row.key == 456) continue;
    ASSERT_EQ(first.GetValue(row.key), std::optional<std::string>("")) << row.key;
  }
  // Values belong to each catalogue object, so setting one leaves another catalogue unchanged.
  first.SetValue(0, "12345678");
  EXPECT_EQ(first.GetValue(0), std::optional<std::string>("12345678"));
  EXPECT_EQ(second.GetValue(0), std::optional<std::string>(""));
}

TEST(DtuValueStore, KeysWithoutAValueRowGiveNothingAndTakeNothing) {
  CDtuCatalogue catalogue;
  // This covers keys 448..455 apart from 454, the gap 447, the end key 456 and out-of-range keys.
  // Writes through either setter are dropped, and reads give no value.
  for (int32_t key : {447, 448, 449, 450, 451, 452, 453, 455, 456, -1, 457, 1 << 30}) {
    catalogue.SetValue(key, "x");
    catalogue.StoreDeviceValue(key, "x");
    EXPECT_FALSE(catalogue.GetValue(key).has_value()) << key;
    EXPECT_FALSE(catalogue.GetDeviceValue(key).has_value()) << key;
    EXPECT_FALSE(catalogue.HasValueRow(key)) << key;
  }
  // Every snapshot value stays empty, so none of the dropped writes landed in another row.
  for (const std::string& value : catalogue.SnapshotValues()) EXPECT_EQ(value, "");
}

// Both SetValue and StoreDeviceValue cut values to 199 bytes, and a value of exactly 199 bytes is
// kept whole.
TEST(DtuValueStore, CutsValuesTo199Bytes) {
  CDtuCatalogue catalogue;
  const std::string longText(250, 'a');
  catalogue.SetValue(32, longText);
  EXPECT_EQ(catalogue.GetValue(32), std::optional<std::string>(std::string(199, 'a')));
  catalogue.StoreDeviceValue(33, longText);
  EXPECT_EQ(catalogue.GetDeviceValue(33), std::optional<std::string>(std::string(199, 'a')));
  catalogue.SetValue(34, std::string(199, 'b'));
  EXPECT_EQ(catalogue.GetValue(34)->size(), 199u);
}

// Key 5 is kept in the device's form. SetValue translates page form such as "8N1" into "8-NON-1",
// GetValue translates back, and StoreDeviceValue stores device text unchanged.
TEST(DtuValueStore, SerialFormatIsStoredInDeviceFormAndHandedOutInPageForm) {
  const struct {
    const char* device;
    const char* page;
  } pairs[] = {
      {"8-NON-1", "8N1"}, {"8-EVN-1", "8E1"}, {"8-ODD-1", "8O1"}, {"7-NON-1", "7N1"},
      {"7-ODD-1", "7O1"}, {"7-EVN-1", "7E1"}, {"7-MAR-1", "7M1"}, {"7-SPA-1", "7S1"},
      {"8-NON-2", "8N2"}, {"8-EVN-2", "8E2"}, {"8-ODD-2", "8O2"}, {"7-NON-2", "7N2"},
      {"7-ODD-2", "7O2"}, {"7-EVN-2", "7E2"}, {"7-MAR-2", "7M2"}, {"7-SPA-2", "7S2"},
  };
  // The 16 pairs combine 7 or 8 data bits with 1 or 2 stop bits. With 8 data bits only NON, EVN
  // and ODD appear, while with 7 bits MAR and SPA appear too.
  ASSERT_EQ(CDtuCatalogue::SerialFormatTable().size(), 16u);
  CDtuCatalogue catalogue;
  for (const auto& pair : pairs) {
    catalogue.SetValue(5, pair.page);
    EXPECT_EQ(catalogue.GetDeviceValue(5), std::optional<std::string>(pair.device));
    EXPECT_EQ(catalogue.GetValue(5), std::optional<std::string>(pair.page));
    catalogue.StoreDeviceValue(5, pair.device);
    EXPECT_EQ(catalogue.GetValue(5), std::optional<std::string>(pair.page));
  }
  // Unknown forms pass unchanged both ways.
  catalogue.SetValue(5, "9X1");
  EXPECT_EQ(catalogue.GetDeviceValue(5), std::optional<std::string>("9X1"));
  EXPECT_EQ(catalogue.GetValue(5), std::optional<std::string>("9X1"));
  // What the device prints is stored as printed, whichever form it is in.
  catalogue.StoreDeviceValue(5, "8N1");
  EXPECT_EQ(catalogue.GetDeviceValue(5), std::optional<std::string>("8N1"));
  // Other keys are never translated.
  catalogue.SetValue(6, "8N1");
  EXPECT_EQ(catalogue.GetDeviceValue(6), std::optional<std::string>("8N1"));
}

// --- BuildCommand -----------------------------------------------------------------------

TEST(DtuBuildCommand, FollowsTheDtuRules) {
  // The values set before building are a full clock string for 454, a page-form serial format for
  // 5 and a work mode name for 12.
  CDtuCatalogue catalogue;
  catalogue.SetValue(454, "\"2024/01/02,03:04:05\",2");
  catalogue.SetValue(5, "8N2");
  catalogue.SetValue(12, "TRNS");
  const struct {
    int32_t key;
    const char* command;
  } cases[] = {
      {454, "AT+EXCCLK=\"2024/01/02,03:04:05\",2\r\n"},
      {455, "AT+INFOLANG=0\r\n"},
      {447, ""},
      {448, "AT+SHOW\r\n"},
      {453, "AT\r\n"},
      {449, "AT+VER\r\n"},
      {451, "AT+FACTORY\r\n"},
      {5, "AT+SERMODE=8N2\r\n"},  // the value goes out in page form
      {12, "AT+MODE=TRNS\r\n"},
      {0, "AT+IDNT=\r\n"},         // an empty value
      {48, "AT+EXFUN=\r\n"},
      {456, ""},
      {-1, ""},
      {457, ""},
  };
  // Keys without a command row (447, 456, -1, 457) give an empty string. Every other key gives its
  // command text, then the stored value, then "\r\n".
  for (const auto& c : cases) EXPECT_EQ(catalogue.BuildCommand(c.key), c.command) << c.key;
}

TEST(DtuBuildCommand, StaysWithinTheCommandLimit) {
  CDtuCatalogue catalogue;
  // Every row gets a 300-byte value, which is cut to 199 on store. A 21-byte prefix such as
  // "AT+SETCOMDATATYPE030=" then gives 21 + 199 + 2 = 222 bytes, inside the 254-byte limit.
  for (const CCommandEntry& row : catalogue.CommandRows()) catalogue.SetValue(row.key, std::string(300, '9'));
  for (const CCommandEntry& row : catalogue.CommandRows()) {
    const std::string command = catalogue.BuildCommand(row.key);
    EXPECT_LE(command.size(), 254u) << row.key;
    EXPECT_TRUE(command.ends_with("\r\n")) << row.key;
  }
}

TEST(DtuBuildCommand, ExchangeViewHasOneInstance) {
  CDtuCatalogue catalogue;
  catalogue.SetValue(32, "cmnet");
  std::string text = "stale";
  // The instance overload writes into the caller's string and returns whether a command was built.
  // Instance 0 succeeds; instance 1 fails and leaves the string empty, because each row has one
  // instance.
  EXPECT_TRUE(catalogue.BuildCommand(32, 0, text));
  EXPECT_EQ(text, "AT+APN=cmnet\r\n");
  EXPECT_FALSE(catalogue.BuildCommand(32, 1, text));
  EXPECT_EQ(text, "");
  // 447 has no row, so it fails too. FindCommand and FindEntry must return the same row pointer.
  EXPECT_FALSE(catalogue.BuildCommand(447, 0, text));
  EXPECT_EQ(catalogue.FindCommand(32), catalogue.FindEntry(32));
}

// --- show parser hook ---------------------------------------------------------------------

TEST(DtuShowParserHook, OnlyAtShowRunsTheInstalledParser) {
  CDtuCatalogue catalogue;
  const char reply[] = "Modem's ID number  1\r\n\r\nOK\r\n";
  // ParseReply hands AT+SHOW replies to the parser installed by SetShowParser and returns the
  // parser's result. sizeof reply - 1 drops the array's terminating NUL.
  EXPECT_EQ(catalogue.ParseReply(448, reply, sizeof reply - 1), 0);  // nothing installed yet

  std::string seen;
  catalogue.SetShowParser([&](std::string_view received) {
    seen = received;
    return received.empty() ? 0 : 1;
  });
  EXPECT_EQ(catalogue.ParseReply(448, reply, sizeof reply - 1), 1);
  EXPECT_EQ(seen, reply);
  EXPECT_EQ(catalogue.ParseReply(448, "", 0), 0);
  // Resetting seen shows that another key and a null buffer return 0 without reaching the parser.
  seen = "untouched";
  EXPECT_EQ(catalogue.ParseReply(449, reply, sizeof reply - 1), 0);
  EXPECT_EQ(catalogue.ParseReply(448, nullptr, 5), 0);
  EXPECT_EQ(seen, "untouched");
}

// --- page-field dispatch ------------------------------------------------------------------

struct CFieldCase {
  // Where a key's value shows: record is 0 off the sensor page and 1..30 on it, controlId names
  // the control, and form selects the valueform conversion used for it.
  int32_t key;
  EDtuPage page;
  int32_t record;
  int32_t controlId;
  EValueForm form;
};

// Sensor keys give their record as key - firstKey + 1, so 116 = 87 + 29 is record 30 and 210 = 207
// + 3 is record 4. Control ids repeat across pages, such as 1270 for key 77 on Modbus and for key
// 83 on MQTT, so only page and id together name a field.
constexpr CFieldCase kFields[] = {
    {0, EDtuPage::kBasic, 0, 1039, EValueForm::kText},
    {2, EDtuPage::kBasic, 0, 1040, EValueForm::kText},
    {5, EDtuPage::kBasic, 0, 1044, EValueForm::kSerialFormat},
    {11, EDtuPage::kBasic, 0, 1050, EValueForm::kText},
    {12, EDtuPage::kNetwork, 0, 1064, EValueForm::kText},
    {13, EDtuPage::kNetwork, 0, 1041, EValueForm::kText},
    {31, EDtuPage::kNetwork, 0, 1059, EValueForm::kText},
    {36, EDtuPage::kNetwork, 0, 1061, EValueForm::kText},
    {37, EDtuPage::kNetwork, 0, 1060, EValueForm::kYesNo},
    {40, EDtuPage::kNetwork, 0, 1108, EValueForm::kCheck},
    {41, EDtuPage::kNetwork, 0, 1109, EValueForm::kCheck},
    {42, EDtuPage::kNetwork, 0, 1065, EValueForm::kInverseYesNo},
    {46, EDtuPage::kNetwork, 0, 1070, EValueForm::kText},
    {49, EDtuPage::kNetwork, 0, 1073, EValueForm::kIndex},
    {50, EDtuPage::kSms, 0, 1079, EValueForm::kText},
    {54, EDtuPage::kSms, 0, 1084, EValueForm::kCodedList},
    {56, EDtuPage::kSms, 0, 1086, EValueForm::kCodedList},
    {57, EDtuPage::kModbus, 0, 1094, EValueForm::kCodedList},
    {58, EDtuPage::kModbus, 0, 1028, EValueForm::kText},
    {63, EDtuPage::kModbus, 0, 1100, EValueForm::kCodedList},
    {66, EDtuPage::kModbus, 0, 1263, EValueForm::kText},
    {69, EDtuPage::kModbus, 0, 1205, EValueForm::kCodedList},
    {70, EDtuPage::kModbus, 0, 1243, EValueForm::kTenths},
    {73, EDtuPage::kModbus, 0, 1279, EValueForm::kTenths},
    {74, EDtuPage::kModbus, 0, 1204, EValueForm::kCodedList},
    {77, EDtuPage::kModbus, 0, 1270, EValueForm::kTenths},
    {79, EDtuPage::kMqtt, 0, 1264, EValueForm::kText},
    {83, EDtuPage::kMqtt, 0, 1270, EValueForm::kCodedList},
    {85, EDtuPage::kMqtt, 0, 1289, EValueForm::kText},
    {86, EDtuPage::kMqtt, 0, 1288, EValueForm::kText},
    {87, EDtuPage::kSensorRecord, 1, 1204, EValueForm::kText},
    {116, EDtuPage::kSensorRecord, 30, 1204, EValueForm::kText},
    {147, EDtuPage::kSensorRecord, 1, 1028, EValueForm::kText},
    {210, EDtuPage::kSensorRecord, 4, 1208, EValueForm::kIndex},
    {246, EDtuPage::kSensorRecord, 10, 1209, EValueForm::kText},
    {297, EDtuPage::kSensorRecord, 1, 1211, EValueForm::kIndex},
    {356, EDtuPage::kSensorRecord, 30, 1212, EValueForm::kIndex},
    {386, EDtuPage::kSensorRecord, 30, 1213, EValueForm::kText},
    {396, EDtuPage::kSensorRecord, 10, 1214, EValueForm::kText},
    {446, EDtuPage::kSensorRecord, 30, 1215, EValueForm::kText},
};

// Names each field case by its key in gtest output.
void PrintTo(const CFieldCase& c, std::ostream* os) { *os << "key " << c.key; }

class DtuFieldDispatch : public ::testing::TestWithParam<CFieldCase> {};

TEST_P(DtuFieldDispatch, KeyGoesToItsField) {
  const CFieldCase& c = GetParam();
  // FieldsOf is static and returns every field a key feeds; each of these keys feeds exactly one.
  const auto fields = CDtuCatalogue::FieldsOf(c.key);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].page, c.page);
  EXPECT_EQ(fields[0].record, c.record);
  EXPECT_EQ(fields[0].controlId, c.controlId);
  EXPECT_EQ(fields[0].form, c.form);
}

INSTANTIATE_TEST_SUITE_P(Fields, DtuFieldDispatch, ::testing::ValuesIn(kFields));

// Keys 14 and 15 are shown on two pages, and the network field comes first.
TEST(DtuFieldDispatchEdges, ServerAddressAndPortGoToTwoFieldsNetworkFirst) {
  const struct {
    int32_t key;
    int32_t networkId;
    int32_t mqttId;
  } cases[] = {{14, 1042, 1262}, {15, 1043, 1275}};
  for (const auto& c : cases) {
    const auto fields = CDtuCatalogue::FieldsOf(c.key);
    ASSERT_EQ(fields.size(), 2u) << c.key;
    EXPECT_EQ(fields[0].page, EDtuPage::kNetwork);
    EXPECT_EQ(fields[0].controlId, c.networkId);
    EXPECT_EQ(fields[1].page, EDtuPage::kMqtt);
    EXPECT_EQ(fields[1].controlId, c.mqttId);
    EXPECT_EQ(fields[0].form, EValueForm::kText);
    EXPECT_EQ(fields[1].form, EValueForm::kText);
  }
}

// Key 48 and the device command keys have no page field. Every other key from 0 to 446, apart from
// 14 and 15, has exactly one.
TEST(DtuFieldDispatchEdges, ExfunDeviceCommandsAndStrangersHaveNoField) {
  for (int32_t key : {48, 447, 448, 453, 454, 455, 456, -1, 457}) {
    EXPECT_TRUE(CDtuCatalogue::FieldsOf(key).empty()) << key;
  }
  for (int32_t key = 0; key <= 446; ++key) {
    if (key == 48 || key == 14 || key == 15) continue;
    EXPECT_EQ(CDtuCatalogue::FieldsOf(key).size(), 1u) << key;
  }
}

// Index fields carry a plain entries list. Coded-list fields carry code and text pairs, and
// ShowCoded turns a stored code into its text.
TEST(DtuFieldDispatchEdges, ListsCarryTheirCodesAndEntries) {
  const auto lte = CDtuCatalogue::FieldsOf(49)[0].entries;
  ASSERT_EQ(lte.size(), 7u);
  EXPECT_STREQ(lte[0], "auto");
  EXPECT_STREQ(lte[6], "LTE only");

  const auto modbus = CDtuCatalogue::FieldsOf(57)[0].codes;
  // The fourth Modbus mode has code "5", so a code is not simply its position in the list.
  ASSERT_EQ(modbus.size(), 4u);
  EXPECT_STREQ(modbus[3].code, "5");
  EXPECT_STREQ(modbus[3].text, "MODBUS TCP");

  const struct {
    int32_t key;
    const char* code;
    const char* text;
  } codes[] = {
      {54, "1", "HEX Format"}, {55, "0", "Disable"}, {56, "1", "Enable"},  {59, "1", "Collect Once"},
      {61, "2", "Output"},     {69, "0", "Cur"},     {74, "1", "Vol"},     {83, "2", "Qos2"},
  };
  for (const auto& c : codes) {
    const auto shown = valueform::ShowCoded(c.code, CDtuCatalogue::FieldsOf(c.key)[0].codes);
    EXPECT_EQ(shown.field, c.text) << c.key;
  }

  // Key 207 is data-type record 1, 326 = 297 + 29 is com-speed record 30, and 327 is com-data-type
  // record 1.
  const auto dataTypes = CDtuCatalogue::FieldsOf(207)[0].entries;
  ASSERT_EQ(dataTypes.size(), 16u);
  EXPECT_STREQ(dataTypes[0], "Unsigned 16bit AB");
  EXPECT_STREQ(dataTypes[15], "Float DCBA");
  const auto bauds = CDtuCatalogue::FieldsOf(326)[0].entries;
  ASSERT_EQ(bauds.size(), 12u);
  EXPECT_STREQ(bauds[5], "9600");
  EXPECT_STREQ(bauds[11], "115200");
  const auto formats = CDtuCatalogue::FieldsOf(327)[0].entries;
  ASSERT_EQ(formats.size(), 7u);
  EXPECT_STREQ(formats[6], "8N2");
}

TEST(DtuCatalogueTables, WorkModeNames) {
  // WorkModeNames must give exactly these nine names in this order.
  const auto names = CDtuCatalogue::WorkModeNames();
  const std::vector<std::string> expected = {"FTCP", "TRNS", "CTCP", "HTCP", "HUDP",
                                             "CUDP", "NUDP", "TCPSVR", "UDPSVR"};
  ASSERT_EQ(names.size(), expected.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], expected[i]);
}

// The UI thread reads values while the worker stores a listing.
TEST(DtuValueStoreThreads, ReadersAndAWriterDoNotRace) {
  CDtuCatalogue catalogue;
  // A writer thread alternates key 5 between two device forms and sets the family keys 87..446 in
  // turn while this thread reads.
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      catalogue.StoreDeviceValue(5, i % 2 ? "8-NON-1" : "7-EVN-2");
      catalogue.SetValue(87 + i % 360, std::to_string(i));
    }
  });
  int seen = 0;
  for (int i = 0; i < 2000; ++i) {
    // Key 5 always has a row, so the optional is always set. Its value must be empty or one of the
    // two page forms, never a mix of them.
    const std::string value = *catalogue.GetValue(5);
    EXPECT_TRUE(value.empty() || value == "8N1" || value == "7E2") << value;
    seen += static_cast<int>(catalogue.SnapshotValues().size());
  }
  writer.join();
  // Each of the 2000 snapshots must hold all 449 rows, even while the writer runs.
  EXPECT_EQ(seen, 2000 * 449);
}

}  // namespace
