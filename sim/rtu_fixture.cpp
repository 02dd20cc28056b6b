/*
 * Describes the simulated RTU as one table of rows, each standing for one or more numbered
 * instances of a parameter. Each row is expanded into commands with a two-digit instance suffix,
 * labels with "{n}" or "{nn}" filled in, and factory values derived from the row's form, with
 * Substitute and RowFactoryValue doing the derivation. RtuFixture pushes every instance in table
 * order, adds an unlisted AT+EXCCLK and the direct-entry texts, and RtuFactoryListing lists a
 * fresh device built from it. RtuFactoryValue looks rows up by base command and instance number
 * rather than by suffixed command.
 */
#include "sim/rtu_fixture.h"

#include <cstdio>

namespace devsim {
namespace {

using F = EFactoryForm;

const char kVersionReply[] = "\r\nRTU V3.2.1 2024-03-18\r\n";
const char kSignalReply[] = "\r\n+CSQ: 23,99\r\n";
// Shared by the listing row without a command and RtuTotalCacheLength, so the two cannot disagree.
const char kTotalCacheLength[] = "512";

// Listing order of the device. The labels are the device's, typos and
// trailing blanks included ("pasword", "conent", four blanks after the ID).
const std::vector<CRtuRow> kRows = {
    {"AT+IDNT", 1, "Modem's ID number:    ", F::kText, "12345678", 0, 0},
    {"AT+SIMNO", 1, "Sim No:", F::kText, "13800138000", 0, 0},
    {"AT+PROTTXT", 1, "Protocol text type:", F::kText, "1", 0, 0},
    {"AT+SERNUM", 1, "Total Servers:", F::kText, "3", 0, 0},
    {"AT+SERCOMTYPE", 5, "Server{n}'s com type:", F::kCycle, "0|1|2", 0, 0},
    {"AT+TRANMODE", 5, "Server{n}'s transfer mode:", F::kCount, nullptr, 1, 1},
    {"AT+SERSVLEN", 5, "Server{n}'s save length:", F::kCount, nullptr, 16, 16},
    {"AT+SERSVOFF", 5, "Server{n}'s save off:", F::kCycle, "1|0", 0, 0},
    {"", 1, "Server save total length:", F::kText, kTotalCacheLength, 0, 0},
    {"AT+MULTISER", 10, "Server{n}'s Ip:", F::kText, "10.0.0.{n}", 0, 0},
    {"AT+MULTIPORT", 10, "Server{n}'s port:", F::kCount, nullptr, 5001, 1},
    {"AT+MULTIDNS", 2, "Server{n}'s dns ip:", F::kCycle, "8.8.8.8|8.8.4.4", 0, 0},
    {"AT+LCLFIXPORT", 1, "Local fixed port:", F::kText, "7000", 0, 0},
    {"AT+APN", 1, "Modem Apn:", F::kText, "cmnet", 0, 0},
    {"AT+USERNAME", 1, "Modem user name:", F::kText, "", 0, 0},
    {"AT+USERPASSWORD", 1, "Modem user pasword:", F::kText, "", 0, 0},
    {"AT+CALLNO", 1, "Modem call NO:", F::kText, "*99#", 0, 0},
    {"AT+PPPAUTH", 1, "Ppp auth:", F::kText, "2", 0, 0},
    {"AT+NETMODE", 1, "Net mode:", F::kText, "6", 0, 0},
    {"AT+HRTSEC", 1, "Heart second:", F::kText, "60", 0, 0},
    {"AT+KPLVMIN", 1, "Keep alive minute:", F::kText, "5", 0, 0},
    {"AT+RECONSEC", 1, "Reconnect second:", F::kText, "30", 0, 0},
    {"AT+SELFLGN", 1, "Self login:", F::kText, "LOGIN", 0, 0},
    {"AT+SELFHRT", 1, "Self heart:", F::kText, "HEART", 0, 0},
    {"AT+SELFLGNHEX", 1, "Self login hex:", F::kText, "0", 0, 0},
    {"AT+SELFHRTHEX", 1, "Self heart hex:", F::kText, "1", 0, 0},
    {"AT+CONVERT", 1, "Convert:", F::kText, "0", 0, 0},
    {"AT+COMIFEN", 3, "Com{n} if enable:", F::kCycle, "1|1|0", 0, 0},
    {"AT+COMFRMINTR", 3, "Com{n} frame interval:", F::kCount, nullptr, 20, 10},
    {"AT+COMSPEED", 3, "Com{n} speed:", F::kCycle, "9600|19200|115200", 0, 0},
    {"AT+COMPARITY", 3, "Com{n} parity:", F::kCycle, "8N1|8E1|8O1", 0, 0},
    {"AT+DETAILCONT", 10, "Cmd{n}'s detail conent:", F::kText, "CMD{n}", 0, 0},
    {"AT+DETAILTIME", 10, "Cmd{n}'s detail time:", F::kCount, nullptr, 60, 60},
    {"AT+DETAILCOM", 10, "Cmd{n}'s detail com:", F::kCycle, "1|2|3", 0, 0},
    {"AT+DETAILCODE", 10, "Cmd{n}'s detail code:", F::kCycle, "0|1", 0, 0},
    {"AT+MQTTUSERNAME", 1, "VEDARAD UserName:", F::kText, "mqttuser", 0, 0},
    {"AT+MQTTPASSWORD", 1, "VEDARAD Password:", F::kText, "mqttpass", 0, 0},
    {"AT+MQTTSUBTOPIC", 1, "VEDARAD SubscribeTopic:", F::kText, "rtu/sub", 0, 0},
    {"AT+MQTTPUBTOPIC", 1, "VEDARAD PublishTopic:", F::kText, "rtu/pub", 0, 0},
    {"AT+MQTTCLIENTID", 1, "VEDARAD clientId:", F::kText, "rtu-12345678", 0, 0},
    {"AT+MQTTDATAFORMAT", 1, "VEDARAD DataFormat:", F::kText, "json", 0, 0},
    {"AT+MQTTTOPICUPTIME", 1, "VEDARAD TopicUpTime:", F::kText, "120", 0, 0},
    {"AT+MQTTQOS", 1, "VEDARAD Qos:", F::kText, "1", 0, 0},
    {"AT+SENSORDEVADDR", 50, "mbSensor{n}'s mqtt_devAddr:", F::kCount, nullptr, 1, 1},
    {"AT+SENSORDEVFUNC", 50, "mbSensor{n}'s mqtt_func:", F::kCycle, "3|4", 0, 0},
    {"AT+SENSORREGADDR", 50, "mbSensor{n}'s mqtt_regAddr:", F::kCount, nullptr, 100, 10},
    {"AT+SENSORREGNUM", 50, "mbSensor{n}'s mqtt_regNum:", F::kCycle, "1|2|3|4", 0, 0},
    {"AT+SENSORDATATYPE", 50, "mbSensor{n}'s mqtt_dataType:", F::kCycle,
     "0|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15", 0, 0},
    {"AT+SENSORDECIMAL", 50, "mbSensor{n}'s mqtt_decimal:", F::kCycle, "0|1|2|3", 0, 0},
    {"AT+SENSORCOMSPEED", 50, "mbSensor{n}'s mqtt_comSpeed:", F::kCycle,
     "5|6|7|8|9|10|11|0|1|2|3|4", 0, 0},
    {"AT+SENSORCOMDATATYPE", 50, "mbSensor{n}'s mqtt_comDataType:", F::kCycle, "0|1|2", 0, 0},
    {"AT+SENSORCOLLTIME", 50, "mbSensor{n}'s mqtt_collTime:", F::kCount, nullptr, 10, 5},
    {"AT+SENSORPARAMETER", 50, "mbSensor{n}'s mqtt_parameterStr:", F::kCount, nullptr, 1001, 1},
    {"AT+SENSORCOLLCOM", 50, "mbSensor{n}'s mqtt_collCom:", F::kCycle, "1|2|0", 0, 0},
    {"AT+MBCHNNL", 1, "Modbus channel:", F::kText, "4", 0, 0},
    {"AT+MBADDR", 1, "Modbus address:", F::kText, "17", 0, 0},
    {"AT+MBUPSEC", 1, "Modbus up second:", F::kText, "300", 0, 0},
    // Channel bindings: ADC0-7 are 201-208, DI0-7 are 101-108, 0 is none.
    {"AT+CHNNLTYPE", 30, "Channel{nn} type:", F::kCycle,
     "201|202|203|204|205|206|207|208|101|102|103|104|105|106|107|108|0", 0, 0},
    {"AT+ADCUPRANGE", 8, "Adc{n}'s adcUpRange:", F::kCount, nullptr, 100, 100},
    {"AT+ADCLOWRANGE", 8, "Adc{n}'s adcLowRange:", F::kCount, nullptr, 0, 10},
    {"AT+ADCCURUP", 8, "Adc{n}'s adcCurUpRange:", F::kCount, nullptr, 20, 1},
    {"AT+ADCCURLOW", 8, "Adc{n}'s adcCurLowRange:", F::kCount, nullptr, 4, 1},
    {"AT+ADCTYPE", 8, "Adc{n}'s adcType:", F::kCycle, "1|0", 0, 0},
    {"AT+ADCIFCOLLECT", 8, "Adc{n}'s adcIfCollect:", F::kCycle, "1|1|0", 0, 0},
    {"AT+ADCUPPARAM", 8, "Adc{n}'s adcUpParam:", F::kCount, nullptr, 3001, 1},
    {"AT+DIIFCOLLECT", 8, "Di{n}'s diIfCollect:", F::kCycle, "0|1", 0, 0},
    {"AT+DIUPPARAM", 8, "Di{n}'s diUpParam:", F::kCount, nullptr, 4001, 1},
};

// Null gives an empty string. "Channel{nn} type:" with 5 gives "Channel05 type:", and "Server{n}'s
// Ip:" with 12 gives "Server12's Ip:"; every occurrence is replaced, and the search resumes after
// the inserted digits.
std::string Substitute(const char* form, int instance) {
  char number[16];
  char twoDigits[16];
  std::snprintf(number, sizeof number, "%d", instance);
  std::snprintf(twoDigits, sizeof twoDigits, "%02d", instance);
  std::string result(form == nullptr ? "" : form);
  for (size_t at = result.find("{nn}"); at != std::string::npos; at = result.find("{nn}", at)) {
    result.replace(at, 4, twoDigits);
    at += std::char_traits<char>::length(twoDigits);
  }
  for (size_t at = result.find("{n}"); at != std::string::npos; at = result.find("{n}", at)) {
    result.replace(at, 3, number);
    at += std::char_traits<char>::length(number);
  }
  return result;
}

std::string RowFactoryValue(const CRtuRow& row, int instance) {
  switch (row.form) {
    case EFactoryForm::kText:
      return Substitute(row.text, instance);
    case EFactoryForm::kCount:
      return std::to_string(row.base + row.step * (instance - 1));
    case EFactoryForm::kCycle: {
      std::vector<std::string> choices;
      std::string choice;
      for (const char* p = row.text; *p != '\0'; ++p) {
        if (*p == '|') {
          choices.push_back(choice);
          choice.clear();
        } else {
          choice.push_back(*p);
        }
      }
      // The text after the last '|' becomes the final choice, and text without any '|' gives one
      // choice, so the list is never empty. "1|1|0" gives "1" for instances 1 and 2 and "0" for 3.
      choices.push_back(choice);
      // CHNNLTYPE has 17 choices across 30 instances: instance 17 takes index 16, "0", and
      // instance 18 wraps to index 0, "201".
      return choices[static_cast<size_t>(instance - 1) % choices.size()];
    }
  }
  // Reached only for a form value outside the three enumerators; gives an empty value.
  return std::string();
}

}  // namespace

const std::vector<CRtuRow>& RtuRows() { return kRows; }

// Rows with one instance, and the row without a command, are returned as they are. Others get at
// least two digits: "AT+MULTISER" at instance 3 gives "AT+MULTISER03" and at 10 gives
// "AT+MULTISER10".
std::string RtuInstanceCommand(const CRtuRow& row, int instance) {
  std::string command(row.command);
  if (command.empty() || row.instances < 2) return command;
  char number[16];
  std::snprintf(number, sizeof number, "%02d", instance);
  return command + number;
}

std::string RtuShowLabel(const CRtuRow& row, int instance) {
  return Substitute(row.labelForm, instance);
}

// Takes the base command and an instance that must lie in 1..instances of the matching row, so a
// single row accepts only 1. The total-length row has no command and AT+EXCCLK is not in the
// table, so neither gives a value here.
std::optional<std::string> RtuFactoryValue(const std::string& command, int instance) {
  if (command.empty()) return std::nullopt;
  for (const CRtuRow& row : kRows) {
    if (command == row.command && instance >= 1 && instance <= row.instances) {
      return RowFactoryValue(row, instance);
    }
  }
  return std::nullopt;
}

std::string RtuTotalCacheLength() { return kTotalCacheLength; }

// Parameters follow the table order, instance 1..n for each row. The total-length row becomes a
// parameter with an empty command, carrying only its label and value.
CAtFixture RtuFixture() {
  CAtFixture fixture;
  for (const CRtuRow& row : kRows) {
    for (int instance = 1; instance <= row.instances; ++instance) {
      fixture.parameters.push_back(
          CAtParameter{RtuInstanceCommand(row, instance), RtuShowLabel(row, instance),
                       RowFactoryValue(row, instance)});
    }
  }
  // The clock is written like a parameter but never listed.
  fixture.parameters.push_back(CAtParameter{"AT+EXCCLK", "", ""});
  fixture.commands = {
      {"AT", EAtAction::kAnswer, ""},
      {"AT+SHOW", EAtAction::kListing, ""},
      {"AT+VER", EAtAction::kAnswer, kVersionReply},
      {"AT+CSQ", EAtAction::kAnswer, kSignalReply},
      {"AT+FACTORY", EAtAction::kFactoryReset, ""},
      {"AT+RESET", EAtAction::kRestart, ""},
  };
  // Three direct-entry texts are set here, while DtuFixture leaves these fields at their defaults.
  fixture.directEntry = "---";
  fixture.directEntryOk = "\r\nCMD OK\r\n";
  fixture.directEntryError = "\r\nCMD ERROR\r\n";
  return fixture;
}

// Builds a fresh device from a new fixture on every call, so the text shows factory values with no
// writes applied.
std::string RtuFactoryListing() {
  CAtDevice device(RtuFixture());
  return device.ListingText();
}

}  // namespace devsim
