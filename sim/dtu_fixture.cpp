/*
 * Describes the simulated DTU as data: single parameters in listing order, and sensor families
 * that each expand into kDtuSensorRecords numbered commands. FamilyFactoryValue derives a family
 * member's factory value from the family's form. DtuFixture pushes the rows first, then every
 * family member family by family with records 1 to 30, and adds the fixed commands.
 * DtuFactoryValue regenerates the same command names to answer lookups, so the fixture and the
 * lookups are built from the same tables. The serial format table maps the short spelling a host
 * may write to the form the device prints.
 */
#include "sim/dtu_fixture.h"

namespace devsim {
namespace {

using F = EDtuFactoryForm;

// Returned by DtuVersionReply and also used as the AT+VER answer in DtuFixture, so a test
// comparing against DtuVersionReply sees exactly the bytes the device sends; kSignalReply plays
// the same part for AT+CSQ.
const char kVersionReply[] = "\r\nDTU V1.6.3 2024-03-18\r\n";
const char kSignalReply[] = "\r\n+CSQ: 21,99\r\n";

// Listing order of the device. The labels are the device's, typos and
// trailing blanks included ("Worke", "Mobus", "Serial Baudrate ",
// "Custom Register Info: ").
const std::vector<CDtuRow> kRows = {
    {"AT+IDNT", "Modem's ID number", "12345678"},
    {"AT+PHON", "Modem's Phone Number", "13800138000"},
    {"AT+WRKMODE", "Modem's Worke mode:", "DTU"},
    {"AT+DEBUG", "Debug Level", "1"},
    {"AT+IPR", "Serial Baudrate ", "115200"},
    {"AT+SERMODE", "Serial port commu mode", "8-NON-1"},
    {"AT+BYTEINT", "Bytes Finish Interval(ms):", "50"},
    {"AT+ACTI", "Activate Method:", "AUTO"},
    {"AT+CTRLNO", "Control Phone No.:", "13900139000"},
    {"AT+SMSDPSWD", "Sms Daemon Password:", "1234"},
    {"AT+DONPSWD", "Data Daemon PPP On Password:", "ON12"},
    {"AT+DOFFPSWD", "Data Daemon PPP Off Password:", "OFF1"},
    {"AT+MODE", "Work Mode:", "FTCP"},
    {"AT+SVRCNT", "Total Servers", "2"},
    {"AT+IPAD", "Server's Ip", "iot.example.com"},
    {"AT+PORT", "Server's Port", "5001"},
    {"AT+IPSEC", "Secondary Server's Ip", "10.0.0.2"},
    {"AT+PTSEC", "Secondary Server's Port", "5002"},
    {"AT+IPAD1", "Server1's Ip", "10.0.0.11"},
    {"AT+PORT1", "Server1's Port", "5011"},
    {"AT+IPAD2", "Server2's Ip", "10.0.0.12"},
    {"AT+PORT2", "Server2's Port", "5012"},
    {"AT+IPAD3", "Server3's Ip", "10.0.0.13"},
    {"AT+PORT3", "Server3's Port", "5013"},
    {"AT+IPAD4", "Server4's Ip", "10.0.0.14"},
    {"AT+PORT4", "Server4's Port", "5014"},
    {"AT+DNSSVR", "Dns Server's Ip:", "8.8.8.8"},
    {"AT+DNSSV2", "Second Dns Server's Ip:", "8.8.4.4"},
    {"AT+DNSSVR1", "Dns Server1's Ip:", "114.114.114.114"},
    {"AT+DNSSVR2", "Dns Server2's Ip:", "1.1.1.1"},
    {"AT+DNSSVR3", "Dns Server3's Ip:", "9.9.9.9"},
    {"AT+DNSSVR4", "Dns Server4's Ip:", "208.67.222.222"},
    {"AT+APN", "Access Point Name:", "cmnet"},
    {"AT+USERNAME", "PPP Authentication User Id", ""},
    {"AT+PASSWORD", "PPP Authentication Password", ""},
    {"AT+CENT", "Center call number", "*99#"},
    {"AT+POLLTIME", "Heartbeat poll time seconds:", "60"},
    {"AT+RETMAIN", "Should Return To Main Server ", "1"},
    {"AT+CONNRGST", "Custom Register Info: ", "REG0001"},
    {"AT+LINKRGST", "Custom Keep Online Info:", "HB0001"},
    {"AT+ISLOGINHEX", "Is login hex:", "0"},
    {"AT+ISHEARTHEX", "Is heart hex:", "1"},
    {"AT+STRAIGHT", "Deliver Recved Tcp Data Directly", "1"},
    {"AT+TCPMTU", "Max Tcp Frame Len:", "1024"},
    {"AT+MCONTIME", "Multi Server Reconnect Interval:", "30"},
    {"AT+RETRY", "Link Fail Retry Times:", "3"},
    {"AT+RDLWT", "Wait Time Between Dial Failures:", "15"},
    {"AT+ECHOINT", "Lcp echo interval:", "20"},
    {"AT+EXFUN", "EXFUN:", "0"},
    {"AT+NETMODE", "Net Mode:", "6"},
    {"AT+PHONE1", "sms Phone1 No.:", "13800000001,13800000002"},
    {"AT+PHONE2", "sms Phone2 No.:", "13800000003"},
    {"AT+PHONE3", "sms Phone3 No.:", "13800000004"},
    {"AT+PHONE4", "sms Phone4 No.:", "13800000005"},
    {"AT+HEXSMS", "sms hex:", "0"},
    {"AT+OPENSMSBCKP", "sms backup function:", "1"},
    {"AT+SMSDIS", "SMS Content display fun:", "0"},
    {"AT+MBMODE", "Mobus workmode:", "5"},
    {"AT+MBADDRESS", "Mobus address:", "17"},
    {"AT+ADCMODE1", "ADC1 workmode:", "1"},
    {"AT+ADCMODE2", "ADC2 workmode:", "0"},
    {"AT+DIOWORKMODE1", "DIO1 workmode:", "1"},
    {"AT+DIOWORKMODE2", "DIO2 workmode:", "2"},
    {"AT+DIOWORKMODE3", "DIO3 workmode:", "0"},
    // The clock is written like a parameter and listed with the time it was set to.
    {"AT+EXCCLK", "System Time:", "\"2024/03/18,12:00:00\",1"},
    {"AT+DIPARM0", "DIO1 parm:", "101"},
    {"AT+DIPARM1", "DIO2 parm:", "102"},
    {"AT+DIPARM2", "DIO3 parm:", "103"},
    {"AT+ADCPARM0", "ADC1 parm:", "201"},
    {"AT+ADCPARM1", "ADC2 parm:", "202"},
    {"AT+ADCSELECT0", "ADC1 Select:", "0"},
    {"AT+ADCUPRANGE0", "ADC1 Up Range:", "200"},
    {"AT+ADCDOWNRANGE0", "ADC1 Down Range:", "40"},
    {"AT+ADCMAXVALUE0", "ADC1 Max Value:", "1000"},
    {"AT+ADCMINVALUE0", "ADC1 Min Value:", "0"},
    {"AT+ADCSELECT1", "ADC2 Select:", "1"},
    {"AT+ADCUPRANGE1", "ADC2 Up Range:", "33"},
    {"AT+ADCDOWNRANGE1", "ADC2 Down Range:", "0"},
    {"AT+ADCMAXVALUE1", "ADC2 Max Value:", "500"},
    {"AT+ADCMINVALUE1", "ADC2 Min Value:", "7"},
    {"AT+MQTTUSERNAME", "VEDARAD UserName:", "dtuuser"},
    {"AT+MQTTPASSWORD", "VEDARAD Password:", "dtupass"},
    {"AT+MQTTSUBTOPIC", "VEDARAD SubscribeTopic:", "dtu/sub"},
    {"AT+MQTTPUBTOPIC", "VEDARAD PublishTopic:", "dtu/pub"},
    {"AT+MQTTQOS", "VEDARAD Qos:", "1"},
    {"AT+MQTTCLIENTID", "VEDARAD clientId:", "dtu-12345678"},
    {"AT+MQTTTOPICUPTIME", "VEDARAD TopicUpTime:", "120"},
    {"AT+MQTTDATAFORMAT", "VEDARAD DataFormat:", "json"},
};

// The blank before the colon is the device's: "devAddr1 :".
const std::vector<CDtuSensorFamily> kFamilies = {
    {"AT+SETDEVADDR", "devAddr", true, F::kCount, nullptr, 1, 1},
    {"AT+SETFUNC", "func", true, F::kCycle, "3|4", 0, 0},
    {"AT+SETREGADDR", "regAddr", true, F::kCount, nullptr, 100, 10},
    {"AT+SETREGNUM", "regNum", true, F::kCycle, "1|2|3|4", 0, 0},
    {"AT+SETDATATYPE", "dataType", true, F::kCycle, "0|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15", 0, 0},
    {"AT+SETUPLOADNUM", "uploadNum", true, F::kCount, nullptr, 1, 1},
    {"AT+SETDECIMAL", "decimal", true, F::kCycle, "0|1|2|3", 0, 0},
    {"AT+SETCOMSPEED", "comSpeed", true, F::kCycle, "5|6|7|8|9|10|11|0|1|2|3|4", 0, 0},
    {"AT+SETCOMDATATYPE", "comDataType", true, F::kCycle, "0|1|2|3|4|5|6", 0, 0},
    {"AT+SETCOLLTIME", "collTime", true, F::kCount, nullptr, 10, 5},
    {"AT+SETPARAMETERSTR", "parameterStr", false, F::kCount, nullptr, 1001, 1},
    {"AT+INPUTFORMAT", "inputFormat", false, F::kText, "IF{n}", 0, 0},
};

// The serial formats the device prints, with the short form it also takes.
struct CSerialFormat {
  // The form the device lists and stores; DtuSerialFormatDeviceForm always returns this member.
  const char* printed;
  // The other spelling accepted on write; matching is exact and case-sensitive, so "8n1" finds
  // nothing.
  const char* shortForm;
};
// Each spelling, printed or short, appears in only one entry, so a lookup by either one finds at
// most one format.
const CSerialFormat kSerialFormats[] = {
    {"8-NON-1", "8N1"}, {"8-EVN-1", "8E1"}, {"8-ODD-1", "8O1"}, {"7-NON-1", "7N1"},
    {"7-ODD-1", "7O1"}, {"7-EVN-1", "7E1"}, {"7-MAR-1", "7M1"}, {"7-SPA-1", "7S1"},
    {"8-NON-2", "8N2"}, {"8-EVN-2", "8E2"}, {"8-ODD-2", "8O2"}, {"7-NON-2", "7N2"},
    {"7-ODD-2", "7O2"}, {"7-EVN-2", "7E2"}, {"7-MAR-2", "7M2"}, {"7-SPA-2", "7S2"},
};

// Expects record in 1..kDtuSensorRecords, as produced by the loops in DtuFactoryValue and
// DtuFixture; record 1 is the first member of the family.
std::string FamilyFactoryValue(const CDtuSensorFamily& family, int record) {
  switch (family.form) {
    case F::kText: {
      std::string value = family.text;
      const std::string number = std::to_string(record);
      // Replaces every "{n}" and resumes the search after the inserted digits; for "IF{n}" and
      // record 12 the result is "IF12".
      for (size_t at = value.find("{n}"); at != std::string::npos; at = value.find("{n}", at)) {
        value.replace(at, 3, number);
        at += number.size();
      }
      return value;
    }
    case F::kCount:
      // For regAddr (base 100, step 10), record 3 gives 100 + 10 * 2 = 120; for collTime (10, 5),
      // record 30 gives 10 + 5 * 29 = 155.
      return std::to_string(family.base + family.step * (record - 1));
    case F::kCycle: {
      // Starts with one empty choice, so the characters before the first '|' fill it and each '|'
      // opens a new one: "3|4" becomes {"3", "4"}. The vector is never empty, so the modulo below
      // is defined.
      std::vector<std::string> choices(1);
      for (const char* p = family.text; *p != '\0'; ++p) {
        if (*p == '|') {
          choices.emplace_back();
        } else {
          choices.back().push_back(*p);
        }
      }
      // Wraps around: for func "3|4", record 3 takes index 2 % 2 = 0, which is "3"; comSpeed has
      // 12 choices, so record 13 takes index 0, which is "5" again.
      return choices[static_cast<size_t>(record - 1) % choices.size()];
    }
  }
  // Reached only for a form value outside the three enumerators; gives an empty value.
  return std::string();
}

}  // namespace

// Both accessors return references to the file's static tables, which stay valid for the whole
// run.
const std::vector<CDtuRow>& DtuRows() { return kRows; }

const std::vector<CDtuSensorFamily>& DtuSensorFamilies() { return kFamilies; }

// Adds the zero only for families marked leadingZero and only from record 10: SETDEVADDR record 9
// gives "AT+SETDEVADDR9" and record 10 gives "AT+SETDEVADDR010", while SETPARAMETERSTR record 10
// gives "AT+SETPARAMETERSTR10".
std::string DtuSensorCommand(const CDtuSensorFamily& family, int record) {
  std::string command = family.commandWord;
  if (family.leadingZero && record >= 10) command += '0';
  return command + std::to_string(record);
}

// For "devAddr" and record 7 the label is "devAddr7 :", with the device's blank before the colon.
std::string DtuSensorLabel(const CDtuSensorFamily& family, int record) {
  return std::string(family.labelWord) + std::to_string(record) + " :";
}

// Rows are searched before families. Family commands are matched by regenerating all 30 names per
// family, so a number above 30, or a number written with the wrong zero form ("AT+SETDEVADDR10"),
// yields nothing.
std::optional<std::string> DtuFactoryValue(const std::string& command) {
  if (command.empty()) return std::nullopt;
  for (const CDtuRow& row : kRows) {
    // Rows whose factory value is empty, such as AT+USERNAME, give an empty string rather than
    // nothing, so a caller can tell "empty value" from "no such parameter".
    if (command == row.command) return std::string(row.factoryValue);
  }
  for (const CDtuSensorFamily& family : kFamilies) {
    for (int record = 1; record <= kDtuSensorRecords; ++record) {
      if (command == DtuSensorCommand(family, record)) return FamilyFactoryValue(family, record);
    }
  }
  return std::nullopt;
}

// CDtuDevice calls this after each received line to rewrite AT+SERMODE: "8E1" gives "8-EVN-1",
// "8-EVN-1" gives itself, and any other text gives nothing, in which case the written value is
// left alone.
std::optional<std::string> DtuSerialFormatDeviceForm(const std::string& written) {
  for (const CSerialFormat& format : kSerialFormats) {
    if (written == format.printed || written == format.shortForm) return std::string(format.printed);
  }
  return std::nullopt;
}

std::string DtuVersionReply() { return kVersionReply; }

std::string DtuSignalReply() { return kSignalReply; }

// Parameters are pushed rows first, then family by family with records 1..30, each carrying its
// command, label and factory value as computed by the helpers above.
CAtFixture DtuFixture() {
  CAtFixture fixture;
  for (const CDtuRow& row : kRows) {
    fixture.parameters.push_back(CAtParameter{row.command, row.label, row.factoryValue});
  }
  for (const CDtuSensorFamily& family : kFamilies) {
    for (int record = 1; record <= kDtuSensorRecords; ++record) {
      fixture.parameters.push_back(CAtParameter{DtuSensorCommand(family, record),
                                                DtuSensorLabel(family, record),
                                                FamilyFactoryValue(family, record)});
    }
  }
  // Each entry pairs an exact command text with an action and an answer text; AT+VER and AT+CSQ
  // reuse the constants returned by DtuVersionReply and DtuSignalReply.
  fixture.commands = {
      {"AT", EAtAction::kAnswer, ""},
      // Switches the device's messages to English; the configurator sends it once.
      {"AT+INFOLANG=0", EAtAction::kAnswer, ""},
      {"AT+SHOW", EAtAction::kListing, ""},
      {"AT+VER", EAtAction::kAnswer, kVersionReply},
      {"AT+CSQ", EAtAction::kAnswer, kSignalReply},
      {"AT+FACTORY", EAtAction::kFactoryReset, ""},
      {"AT+RESET", EAtAction::kRestart, ""},
  };
  // The DTU has no direct entry: only a restart brings it into configuration mode.
  return fixture;
}

// Builds a fresh device from a new fixture on every call, so the text reflects factory values with
// no writes applied.
std::string DtuFactoryListing() {
  CAtDevice device(DtuFixture());
  return device.ListingText();
}

}  // namespace devsim
