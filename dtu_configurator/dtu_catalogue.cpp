/*
 * Describes the device settings and commands in constant tables and, once per program, turns them
 * into lookups: the command table, the value-row store order with its labels, the row of each key
 * and the page fields bound to each key. CDtuCatalogue builds its command rows and a key-to-row
 * index from those shared tables. It keeps one string per value row behind a mutex. Values go in
 * through SetValue or StoreDeviceValue and come out through GetValue, GetDeviceValue or a
 * snapshot. BuildCommand appends a key's value to its command text with CRLF. Replies to the show
 * command go to a parser set from outside.
 */
#include "dtu_configurator/dtu_catalogue.h"

#include <algorithm>
#include <utility>

namespace {

using valueform::CCodedEntry;
using valueform::CFormatPair;
using valueform::EValueForm;

// The constructor gives each command row these two endings, one for success and one for failure.
constexpr const char* kOkText = "\r\nOK\r\n";
constexpr const char* kErrorText = "\r\nERROR\r\n";
// Timeout of each generated sensor command; the parameter rows carry their own.
constexpr int32_t kParameterTimeoutMs = 1000;

// --- lists of the page fields ------------------------------------------------

// Coded lists: the device code of each entry is not its position.
constexpr CCodedEntry kSmsFormats[] = {{"0", "Char Format"}, {"1", "HEX Format"}};
constexpr CCodedEntry kSwitches[] = {{"0", "Disable"}, {"1", "Enable"}};
// "MODBUS TCP" sits at position 3 but has the code "5", so a list position cannot stand in for the
// code.
constexpr CCodedEntry kModbusModes[] = {
    {"0", "MODBUS Disable"}, {"1", "Network RTU"}, {"2", "Serial port RTU"}, {"5", "MODBUS TCP"}};
constexpr CCodedEntry kAnalogModes[] = {{"0", "Disable"}, {"1", "Collect Once"}};
constexpr CCodedEntry kDigitalModes[] = {{"0", "Disable"}, {"1", "Input"}, {"2", "Output"}};
constexpr CCodedEntry kInputSelections[] = {{"0", "Cur"}, {"1", "Vol"}};
constexpr CCodedEntry kQosLevels[] = {{"0", "Qos0"}, {"1", "Qos1"}, {"2", "Qos2"}};

// Index lists: the position of an entry is the value.
constexpr const char* kNetworkModes[] = {"auto",       "GPRS",      "TD-SCDMA only", "WCDMA only",
                                         "CDMA",       "EVDO only", "LTE only"};
// Sixteen entries; the stored value of a dataType record is the index, 0..15.
constexpr const char* kSensorDataTypes[] = {
    "Unsigned 16bit AB",   "Unsigned 16bit BA",   "Signed 16bit AB",     "Signed 16bit BA",
    "Unsigned 32bit ABCD", "Unsigned 32bit BADC", "Unsigned 32bit CDAB", "Unsigned 32bit DCBA",
    "Signed 32bit ABCD",   "Signed 32bit BADC",   "Signed 32bit CDAB",   "Signed 32bit DCBA",
    "Float ABCD",          "Float BADC",          "Float CDAB",          "Float DCBA"};
// Twelve entries; the stored value is the index, so "9600" is stored as 5.
constexpr const char* kSensorBaudRates[] = {"300",   "600",   "1200",  "2400",  "4800",  "9600",
                                            "14400", "19200", "38400", "56000", "57600", "115200"};
constexpr const char* kSensorDataFormats[] = {"8N1", "8E1", "8O1", "7O1", "7E1", "7N1", "8N2"};

// Each pair holds the two spellings of one serial format. GetValue and SetValue translate only the
// kSerialFormatKey value through this table, and SerialFormatTable hands it out.
constexpr CFormatPair kSerialFormats[] = {
    {"8-NON-1", "8N1"}, {"8-EVN-1", "8E1"}, {"8-ODD-1", "8O1"}, {"7-NON-1", "7N1"},
    {"7-ODD-1", "7O1"}, {"7-EVN-1", "7E1"}, {"7-MAR-1", "7M1"}, {"7-SPA-1", "7S1"},
    {"8-NON-2", "8N2"}, {"8-EVN-2", "8E2"}, {"8-ODD-2", "8O2"}, {"7-NON-2", "7N2"},
    {"7-ODD-2", "7O2"}, {"7-EVN-2", "7E2"}, {"7-MAR-2", "7M2"}, {"7-SPA-2", "7S2"}};

// Returned as it stands by WorkModeNames; no row in this file refers to it.
constexpr const char* kWorkModes[] = {"FTCP", "TRNS", "CTCP", "HTCP", "HUDP",
                                      "CUDP", "NUDP", "TCPSVR", "UDPSVR"};

// --- parameters 0..86 ----------------------------------------------------------

struct CParameterDef {
  // The rows below are written in key order, 0..86, and each key appears once.
  int32_t key;
  const char* command;
  const char* label;  // byte-exact, trailing blanks included
  // Only key 12 waits longer (5000 ms); every other row waits 1000 ms.
  int32_t timeoutMs;
  // kNone gives the key no field binding in CTables.
  EDtuPage page;
  // Ids repeat across pages, e.g. 1041 on both the Basic and the Network page, so an id is only
  // unique together with its page.
  int32_t controlId;
  EValueForm form;
  // Filled only for kCodedList rows.
  std::span<const CCodedEntry> codes;
  // Filled only for kIndex rows.
  std::span<const char* const> entries;
};

// Short aliases keep each row of kParameters on one line.
constexpr EDtuPage kNoPage = EDtuPage::kNone;
constexpr EDtuPage kBasic = EDtuPage::kBasic;
constexpr EDtuPage kNetwork = EDtuPage::kNetwork;
constexpr EDtuPage kSms = EDtuPage::kSms;
constexpr EDtuPage kModbus = EDtuPage::kModbus;
constexpr EDtuPage kMqtt = EDtuPage::kMqtt;
constexpr EValueForm kNoForm = EValueForm::kNone;
constexpr EValueForm kText = EValueForm::kText;
constexpr EValueForm kSerialFormat = EValueForm::kSerialFormat;
constexpr EValueForm kIndex = EValueForm::kIndex;
constexpr EValueForm kCodedList = EValueForm::kCodedList;
constexpr EValueForm kYesNo = EValueForm::kYesNo;
constexpr EValueForm kInverseYesNo = EValueForm::kInverseYesNo;
constexpr EValueForm kCheck = EValueForm::kCheck;
constexpr EValueForm kTenths = EValueForm::kTenths;

// Key 48 (EXFUN) has no field: it is listed, stored and filed, but the
// configurator never writes it, since no field could say it was changed.
constexpr CParameterDef kParameters[] = {
    {0, "AT+IDNT=", "Modem's ID number", 1000, kBasic, 1039, kText, {}, {}},
    {1, "AT+PHON=", "Modem's Phone Number", 1000, kBasic, 1041, kText, {}, {}},
    {2, "AT+WRKMODE=", "Modem's Worke mode:", 1000, kBasic, 1040, kText, {}, {}},
    {3, "AT+DEBUG=", "Debug Level", 1000, kBasic, 1042, kText, {}, {}},
    {4, "AT+IPR=", "Serial Baudrate ", 1000, kBasic, 1043, kText, {}, {}},
    {5, "AT+SERMODE=", "Serial port commu mode", 1000, kBasic, 1044, kSerialFormat, {}, {}},
    {6, "AT+BYTEINT=", "Bytes Finish Interval(ms):", 1000, kBasic, 1045, kText, {}, {}},
    {7, "AT+ACTI=", "Activate Method:", 1000, kBasic, 1046, kText, {}, {}},
    {8, "AT+CTRLNO=", "Control Phone No.:", 1000, kBasic, 1047, kText, {}, {}},
    {9, "AT+SMSDPSWD=", "Sms Daemon Password:", 1000, kBasic, 1048, kText, {}, {}},
    {10, "AT+DONPSWD=", "Data Daemon PPP On Password:", 1000, kBasic, 1049, kText, {}, {}},
    {11, "AT+DOFFPSWD=", "Data Daemon PPP Off Password:", 1000, kBasic, 1050, kText, {}, {}},
    {12, "AT+MODE=", "Work Mode:", 5000, kNetwork, 1064, kText, {}, {}},
    {13, "AT+SVRCNT=", "Total Servers", 1000, kNetwork, 1041, kText, {}, {}},
    {14, "AT+IPAD=", "Server's Ip", 1000, kNetwork, 1042, kText, {}, {}},
    {15, "AT+PORT=", "Server's Port", 1000, kNetwork, 1043, kText, {}, {}},
    {16, "AT+IPSEC=", "Secondary Server's Ip", 1000, kNetwork, 1044, kText, {}, {}},
    {17, "AT+PTSEC=", "Secondary Server's Port", 1000, kNetwork, 1045, kText, {}, {}},
    {18, "AT+IPAD1=", "Server1's Ip", 1000, kNetwork, 1046, kText, {}, {}},
    {19, "AT+PORT1=", "Server1's Port", 1000, kNetwork, 1047, kText, {}, {}},
    {20, "AT+IPAD2=", "Server2's Ip", 1000, kNetwork, 1048, kText, {}, {}},
    {21, "AT+PORT2=", "Server2's Port", 1000, kNetwork, 1049, kText, {}, {}},
    {22, "AT+IPAD3=", "Server3's Ip", 1000, kNetwork, 1050, kText, {}, {}},
    {23, "AT+PORT3=", "Server3's Port", 1000, kNetwork, 1051, kText, {}, {}},
    {24, "AT+IPAD4=", "Server4's Ip", 1000, kNetwork, 1052, kText, {}, {}},
    {25, "AT+PORT4=", "Server4's Port", 1000, kNetwork, 1053, kText, {}, {}},
    {26, "AT+DNSSVR=", "Dns Server's Ip:", 1000, kNetwork, 1054, kText, {}, {}},
    {27, "AT+DNSSV2=", "Second Dns Server's Ip:", 1000, kNetwork, 1055, kText, {}, {}},
    {28, "AT+DNSSVR1=", "Dns Server1's Ip:", 1000, kNetwork, 1056, kText, {}, {}},
    {29, "AT+DNSSVR2=", "Dns Server2's Ip:", 1000, kNetwork, 1057, kText, {}, {}},
    {30, "AT+DNSSVR3=", "Dns Server3's Ip:", 1000, kNetwork, 1058, kText, {}, {}},
    {31, "AT+DNSSVR4=", "Dns Server4's Ip:", 1000, kNetwork, 1059, kText, {}, {}},
    {32, "AT+APN=", "Access Point Name:", 1000, kNetwork, 1028, kText, {}, {}},
    {33, "AT+USERNAME=", "PPP Authentication User Id", 1000, kNetwork, 1029, kText, {}, {}},
    {34, "AT+PASSWORD=", "PPP Authentication Password", 1000, kNetwork, 1030, kText, {}, {}},
    {35, "AT+CENT=", "Center call number", 1000, kNetwork, 1031, kText, {}, {}},
    {36, "AT+POLLTIME=", "Heartbeat poll time seconds:", 1000, kNetwork, 1061, kText, {}, {}},
    {37, "AT+RETMAIN=", "Should Return To Main Server ", 1000, kNetwork, 1060, kYesNo, {}, {}},
    {38, "AT+CONNRGST=", "Custom Register Info: ", 1000, kNetwork, 1062, kText, {}, {}},
    {39, "AT+LINKRGST=", "Custom Keep Online Info:", 1000, kNetwork, 1063, kText, {}, {}},
    {40, "AT+ISLOGINHEX=", "Is login hex:", 1000, kNetwork, 1108, kCheck, {}, {}},
    {41, "AT+ISHEARTHEX=", "Is heart hex:", 1000, kNetwork, 1109, kCheck, {}, {}},
    {42, "AT+STRAIGHT=", "Deliver Recved Tcp Data Directly", 1000, kNetwork, 1065, kInverseYesNo, {}, {}},
    {43, "AT+TCPMTU=", "Max Tcp Frame Len:", 1000, kNetwork, 1066, kText, {}, {}},
    {44, "AT+MCONTIME=", "Multi Server Reconnect Interval:", 1000, kNetwork, 1067, kText, {}, {}},
    {45, "AT+RETRY=", "Link Fail Retry Times:", 1000, kNetwork, 1068, kText, {}, {}},
    {46, "AT+RDLWT=", "Wait Time Between Dial Failures:", 1000, kNetwork, 1070, kText, {}, {}},
    {47, "AT+ECHOINT=", "Lcp echo interval:", 1000, kNetwork, 1071, kText, {}, {}},
    {48, "AT+EXFUN=", "EXFUN:", 1000, kNoPage, 0, kNoForm, {}, {}},
    {49, "AT+NETMODE=", "Net Mode:", 1000, kNetwork, 1073, kIndex, {}, kNetworkModes},
    {50, "AT+PHONE1=", "sms Phone1 No.:", 1000, kSms, 1079, kText, {}, {}},
    {51, "AT+PHONE2=", "sms Phone2 No.:", 1000, kSms, 1081, kText, {}, {}},
    {52, "AT+PHONE3=", "sms Phone3 No.:", 1000, kSms, 1082, kText, {}, {}},
    {53, "AT+PHONE4=", "sms Phone4 No.:", 1000, kSms, 1083, kText, {}, {}},
    {54, "AT+HEXSMS=", "sms hex:", 1000, kSms, 1084, kCodedList, kSmsFormats, {}},
    {55, "AT+OPENSMSBCKP=", "sms backup function:", 1000, kSms, 1085, kCodedList, kSwitches, {}},
    {56, "AT+SMSDIS=", "SMS Content display fun:", 1000, kSms, 1086, kCodedList, kSwitches, {}},
    {57, "AT+MBMODE=", "Mobus workmode:", 1000, kModbus, 1094, kCodedList, kModbusModes, {}},
    {58, "AT+MBADDRESS=", "Mobus address:", 1000, kModbus, 1028, kText, {}, {}},
    {59, "AT+ADCMODE1=", "ADC1 workmode:", 1000, kModbus, 1096, kCodedList, kAnalogModes, {}},
    {60, "AT+ADCMODE2=", "ADC2 workmode:", 1000, kModbus, 1097, kCodedList, kAnalogModes, {}},
    {61, "AT+DIOWORKMODE1=", "DIO1 workmode:", 1000, kModbus, 1098, kCodedList, kDigitalModes, {}},
    {62, "AT+DIOWORKMODE2=", "DIO2 workmode:", 1000, kModbus, 1099, kCodedList, kDigitalModes, {}},
    {63, "AT+DIOWORKMODE3=", "DIO3 workmode:", 1000, kModbus, 1100, kCodedList, kDigitalModes, {}},
    {64, "AT+DIPARM0=", "DIO1 parm:", 1000, kModbus, 1256, kText, {}, {}},
    {65, "AT+DIPARM1=", "DIO2 parm:", 1000, kModbus, 1258, kText, {}, {}},
    {66, "AT+DIPARM2=", "DIO3 parm:", 1000, kModbus, 1263, kText, {}, {}},
    {67, "AT+ADCPARM0=", "ADC1 parm:", 1000, kModbus, 1249, kText, {}, {}},
    {68, "AT+ADCPARM1=", "ADC2 parm:", 1000, kModbus, 1260, kText, {}, {}},
    {69, "AT+ADCSELECT0=", "ADC1 Select:", 1000, kModbus, 1205, kCodedList, kInputSelections, {}},
    {70, "AT+ADCUPRANGE0=", "ADC1 Up Range:", 1000, kModbus, 1243, kTenths, {}, {}},
    {71, "AT+ADCDOWNRANGE0=", "ADC1 Down Range:", 1000, kModbus, 1244, kTenths, {}, {}},
    {72, "AT+ADCMAXVALUE0=", "ADC1 Max Value:", 1000, kModbus, 1278, kTenths, {}, {}},
    {73, "AT+ADCMINVALUE0=", "ADC1 Min Value:", 1000, kModbus, 1279, kTenths, {}, {}},
    {74, "AT+ADCSELECT1=", "ADC2 Select:", 1000, kModbus, 1204, kCodedList, kInputSelections, {}},
    {75, "AT+ADCUPRANGE1=", "ADC2 Up Range:", 1000, kModbus, 1245, kTenths, {}, {}},
    {76, "AT+ADCDOWNRANGE1=", "ADC2 Down Range:", 1000, kModbus, 1246, kTenths, {}, {}},
    {77, "AT+ADCMAXVALUE1=", "ADC2 Max Value:", 1000, kModbus, 1270, kTenths, {}, {}},
    {78, "AT+ADCMINVALUE1=", "ADC2 Min Value:", 1000, kModbus, 1271, kTenths, {}, {}},
    {79, "AT+MQTTUSERNAME=", "VEDARAD UserName:", 1000, kMqtt, 1264, kText, {}, {}},
    {80, "AT+MQTTPASSWORD=", "VEDARAD Password:", 1000, kMqtt, 1267, kText, {}, {}},
    {81, "AT+MQTTSUBTOPIC=", "VEDARAD SubscribeTopic:", 1000, kMqtt, 1268, kText, {}, {}},
    {82, "AT+MQTTPUBTOPIC=", "VEDARAD PublishTopic:", 1000, kMqtt, 1269, kText, {}, {}},
    {83, "AT+MQTTQOS=", "VEDARAD Qos:", 1000, kMqtt, 1270, kCodedList, kQosLevels, {}},
    {84, "AT+MQTTCLIENTID=", "VEDARAD clientId:", 1000, kMqtt, 1274, kText, {}, {}},
    {85, "AT+MQTTTOPICUPTIME=", "VEDARAD TopicUpTime:", 1000, kMqtt, 1289, kText, {}, {}},
    {86, "AT+MQTTDATAFORMAT=", "VEDARAD DataFormat:", 1000, kMqtt, 1288, kText, {}, {}},
};

// The main centre's address and port are shown on the "Mqtt set" page too.
struct CSecondField {
  int32_t key;
  EDtuPage page;
  int32_t controlId;
};
// Copies the first binding of keys 14 and 15 onto another page and control, so the same stored
// value fills two fields.
constexpr CSecondField kSecondFields[] = {{14, EDtuPage::kMqtt, 1262}, {15, EDtuPage::kMqtt, 1275}};

// --- the twelve sensor families, one member per sensor record 1..30 ---------------

struct CSensorFamily {
  // Key of record 1. Record n gets firstKey + n - 1, so the families below start thirty keys
  // apart.
  int32_t firstKey;
  const char* commandWord;
  const char* labelWord;
  // The first ten families write records 10..30 with a leading "0"
  // ("AT+SETDEVADDR010="); the last two never do.
  bool zeroBeforeTwoDigits;
  int32_t controlId;  // on the sensor record page
  EValueForm form;
  // Choice list for kIndex families; sensor fields never get a coded list.
  std::span<const char* const> entries;
};

constexpr CSensorFamily kSensorFamilies[] = {
    {87, "AT+SETDEVADDR", "devAddr", true, 1204, kText, {}},
    {117, "AT+SETFUNC", "func", true, 1205, kText, {}},
    {147, "AT+SETREGADDR", "regAddr", true, 1028, kText, {}},
    {177, "AT+SETREGNUM", "regNum", true, 1206, kText, {}},
    {207, "AT+SETDATATYPE", "dataType", true, 1208, kIndex, kSensorDataTypes},
    {237, "AT+SETUPLOADNUM", "uploadNum", true, 1209, kText, {}},
    {267, "AT+SETDECIMAL", "decimal", true, 1210, kText, {}},
    {297, "AT+SETCOMSPEED", "comSpeed", true, 1211, kIndex, kSensorBaudRates},
    {327, "AT+SETCOMDATATYPE", "comDataType", true, 1212, kIndex, kSensorDataFormats},
    {357, "AT+SETCOLLTIME", "collTime", true, 1213, kText, {}},
    {387, "AT+SETPARAMETERSTR", "parameterStr", false, 1214, kText, {}},
    {417, "AT+INPUTFORMAT", "inputFormat", false, 1215, kText, {}},
};
// Keeps the table and the class constant from drifting apart at compile time.
static_assert(std::size(kSensorFamilies) == CDtuCatalogue::kSensorFamilyCount);

// Example: dataType record 7 gives "AT+SETDATATYPE7=" and record 12 gives "AT+SETDATATYPE012=";
// parameterStr record 12 gives "AT+SETPARAMETERSTR12=".
std::string SensorCommand(const CSensorFamily& family, int32_t record) {
  std::string command = family.commandWord;
  if (family.zeroBeforeTwoDigits && record >= 10) command += '0';
  command += std::to_string(record);
  command += '=';
  return command;
}

// Example: collTime record 3 gives the label "collTime3 :".
std::string SensorLabel(const CSensorFamily& family, int32_t record) {
  // The blank before the colon keeps "devAddr1 :" from prefixing "devAddr10 :".
  return std::string(family.labelWord) + std::to_string(record) + " :";
}

// --- device commands -------------------------------------------------------------

struct CDeviceCommand {
  int32_t key;
  const char* command;
  int32_t timeoutMs;
};

constexpr CDeviceCommand kHandshake = {CDtuCatalogue::kHandshakeKey, "AT", 5000};
// The clock gets a value row after key 63, plus a label and a command, but never a field binding.
constexpr CDeviceCommand kClock = {CDtuCatalogue::kClockKey, "AT+EXCCLK=", 1000};
constexpr const char* kClockLabel = "System Time:";
// After the parameter rows, in this order.
constexpr CDeviceCommand kTrailingCommands[] = {
    {CDtuCatalogue::kLanguageKey, "AT+INFOLANG=0", 1000},
    {CDtuCatalogue::kShowKey, "AT+SHOW", 30000},
    {CDtuCatalogue::kVersionKey, "AT+VER", 5000},
    {CDtuCatalogue::kSignalKey, "AT+CSQ", 5000},
    {CDtuCatalogue::kFactoryKey, "AT+FACTORY", 5000},
    {CDtuCatalogue::kRestartKey, "AT+RESET", 5000},
};

// --- the tables built once from the data above ---------------------------------------

struct CCommandDef {
  int32_t key;
  // Owning text, since sensor commands are built at run time and not found in a constant table.
  std::string command;
  int32_t timeoutMs;
};

// Get builds the tables on first use, once, under C++ static-local rules, and they are never
// changed. The spans, views and c_str pointers taken into them therefore stay valid for the rest
// of the program.
class CTables {
 public:
  static const CTables& Get() {
    static const CTables tables;
    return tables;
  }

  std::vector<CCommandDef> commands;          // command table order
  std::vector<std::string> labelTexts;         // owns the labels of valueRows
  std::vector<CDtuValueRowInfo> valueRows;     // store order, end row last
  // Row of each key in valueRows; a key with no row keeps -1.
  std::array<int16_t, CDtuCatalogue::kEndKey + 1> rowOfKey{};
  std::vector<CDtuFieldBinding> bindings;      // grouped by key
  // Views into bindings. They are taken only after bindings is complete, so no later growth can
  // move them.
  std::array<std::span<const CDtuFieldBinding>, CDtuCatalogue::kEndKey + 1> fieldsOfKey{};

 private:
  CTables() {
    // Store order: 0..63, the clock, 64..68, the two ADC inputs interleaved,
    // 79..84, 86 before 85, the sensor families, the end row.
    std::vector<int32_t> order;
    for (int32_t key = 0; key <= 63; ++key) order.push_back(key);
    order.push_back(CDtuCatalogue::kClockKey);
    for (int32_t key = 64; key <= 68; ++key) order.push_back(key);
    // Interleaves the two ADC groups: 69, 74, 70, 75, and so on up to 73, 78.
    for (int32_t offset = 0; offset < 5; ++offset) {
      order.push_back(69 + offset);
      order.push_back(74 + offset);
    }
    for (int32_t key = 79; key <= 84; ++key) order.push_back(key);
    order.push_back(86);
    order.push_back(85);
    // Sensor keys go in ascending order, so the records of each family follow one another, family
    // after family.
    for (int32_t key = CDtuCatalogue::kFirstSensorKey; key <= CDtuCatalogue::kLastParameterKey; ++key) {
      order.push_back(key);
    }
    // The end row closes the store. It gets a row, but no command and no stored value of its own.
    order.push_back(CDtuCatalogue::kEndKey);

    // Labels, commands and fields of every key.
    std::array<std::string, CDtuCatalogue::kEndKey + 1> labelOf;
    std::array<CCommandDef, CDtuCatalogue::kEndKey + 1> commandOf;
    std::array<std::vector<CDtuFieldBinding>, CDtuCatalogue::kEndKey + 1> fieldsOf;
    // Key 48 gets a label and a command here but no field, because its page is kNone.
    for (const CParameterDef& def : kParameters) {
      labelOf[def.key] = def.label;
      commandOf[def.key] = {def.key, def.command, def.timeoutMs};
      if (def.page != EDtuPage::kNone) {
        fieldsOf[def.key].push_back({def.page, 0, def.controlId, def.form, def.codes, def.entries});
      }
    }
    for (const CSecondField& second : kSecondFields) {
      // front() needs the key's own binding to exist already; the kParameters rows for keys 14 and
      // 15 added it in the loop above.
      CDtuFieldBinding binding = fieldsOf[second.key].front();
      binding.page = second.page;
      binding.controlId = second.controlId;
      fieldsOf[second.key].push_back(binding);
    }
    for (const CSensorFamily& family : kSensorFamilies) {
      for (int32_t record = 1; record <= CDtuCatalogue::kSensorRecordCount; ++record) {
        const int32_t key = family.firstKey + record - 1;
        labelOf[key] = SensorLabel(family, record);
        commandOf[key] = {key, SensorCommand(family, record), kParameterTimeoutMs};
        // Each sensor binding records its record number, so one control per family on the sensor
        // record page serves all records.
        fieldsOf[key].push_back(
            {EDtuPage::kSensorRecord, record, family.controlId, family.form, {}, family.entries});
      }
    }
    labelOf[kClock.key] = kClockLabel;
    commandOf[kClock.key] = {kClock.key, kClock.command, kClock.timeoutMs};

    // valueRows refers into labelTexts, so labelTexts is filled completely before any row is made.
    labelTexts.reserve(order.size());
    for (int32_t key : order) labelTexts.push_back(labelOf[key]);
    // Keys missing from the store order, such as the handshake or the trailing commands if their
    // keys lie in range, keep -1.
    rowOfKey.fill(-1);
    for (std::size_t row = 0; row < order.size(); ++row) {
      valueRows.push_back({order[row], labelTexts[row]});
      rowOfKey[order[row]] = static_cast<int16_t>(row);
    }

    // Command table: the handshake first, the parameter rows in store order,
    // then the other device commands.
    commands.push_back({kHandshake.key, kHandshake.command, kHandshake.timeoutMs});
    // Every stored key except the end row gets a command, in store order, after the handshake.
    for (int32_t key : order) {
      if (key != CDtuCatalogue::kEndKey) commands.push_back(commandOf[key]);
    }
    for (const CDeviceCommand& command : kTrailingCommands) {
      commands.push_back({command.key, command.command, command.timeoutMs});
    }

    // Flattened key by key, so each key's bindings sit next to each other.
    for (const auto& fields : fieldsOf) bindings.insert(bindings.end(), fields.begin(), fields.end());
    std::size_t next = 0;
    for (std::size_t key = 0; key < fieldsOf.size(); ++key) {
      // Example: keys 0..13 hold one binding each, so key 14's two bindings are subspan(14, 2) and
      // key 15's start at offset 16.
      fieldsOfKey[key] = std::span<const CDtuFieldBinding>(bindings).subspan(next, fieldsOf[key].size());
      next += fieldsOf[key].size();
    }
  }
};

bool IsKeyInRange(int32_t key) {
  return key >= 0 && key <= CDtuCatalogue::kEndKey;
}

// Keeps at most kValueLimit bytes; shorter text is copied whole.
std::string CutToValueLimit(std::string_view text) {
  return std::string(text.substr(0, std::min(text.size(), CDtuCatalogue::kValueLimit)));
}

}  // namespace

// Builds one command row per entry of the shared command table, in the same order, and sizes the
// value store to the value rows.
CDtuCatalogue::CDtuCatalogue() {
  const CTables& tables = CTables::Get();
  commandIndex_.fill(-1);
  commandRows_.reserve(tables.commands.size());
  for (const CCommandDef& def : tables.commands) {
    // Only the first row with a given key is indexed, so a repeated key keeps its earliest row.
    if (commandIndex_[def.key] < 0) commandIndex_[def.key] = static_cast<int16_t>(commandRows_.size());
    CCommandEntry entry;
    entry.key = def.key;
    entry.command = def.command.c_str();  // the tables live as long as the program
    entry.okText = kOkText;
    entry.errorText = kErrorText;
    entry.timeoutMs = def.timeoutMs;
    // Only the show command's reply is handed to the parser.
    entry.hasReplyParser = def.key == kShowKey;
    // One instance each, matching BuildCommand, which accepts only instance 0.
    entry.instances = 1;
    commandRows_.push_back(entry);
  }
  // One empty string per value row, the end row included.
  values_.assign(tables.valueRows.size(), std::string());
}

// Null for keys outside 0..kEndKey and for keys with no command row.
const CCommandEntry* CDtuCatalogue::FindEntry(int32_t key) const {
  if (!IsKeyInRange(key) || commandIndex_[key] < 0) return nullptr;
  return &commandRows_[commandIndex_[key]];
}

const CCommandEntry* CDtuCatalogue::FindCommand(int key) const {
  return FindEntry(key);
}

// Replaces any earlier parser. An empty function makes ParseReply return 0.
void CDtuCatalogue::SetShowParser(ReplyParser parser) {
  showParser_ = std::move(parser);
}

// Returns 1 only for the show key, with a parser set, non-null text, a length of zero or more and
// a nonzero parser result; every other case returns 0.
int CDtuCatalogue::ParseReply(int key, const char* text, int length) {
  if (key != kShowKey || !showParser_ || text == nullptr || length < 0) return 0;
  return showParser_(std::string_view(text, static_cast<std::size_t>(length))) != 0 ? 1 : 0;
}

// Also false when the key has no command row, since BuildCommand(key) then returns an empty
// string.
bool CDtuCatalogue::BuildCommand(int key, int instance, std::string& text) const {
  text.clear();
  if (instance != 0) return false;
  text = BuildCommand(key);
  return !text.empty();
}

// Static: reads only the shared tables, never this catalogue's values.
int32_t CDtuCatalogue::ValueRowOf(int32_t key) {
  // The end row holds no value of its own.
  if (!IsKeyInRange(key) || key == kEndKey) return -1;
  return CTables::Get().rowOfKey[key];
}

bool CDtuCatalogue::HasValueRow(int32_t key) const {
  return ValueRowOf(key) >= 0;
}

std::optional<std::string> CDtuCatalogue::GetValue(int32_t key) const {
  std::optional<std::string> value = GetDeviceValue(key);
  if (value && key == kSerialFormatKey) return valueform::TranslateToPageForm(*value, kSerialFormats);
  return value;
}

// The text is cut before translation and cut again in StoreDeviceValue, since the translated text
// may differ in length.
void CDtuCatalogue::SetValue(int32_t key, std::string_view text) {
  std::string value = CutToValueLimit(text);
  if (key == kSerialFormatKey) value = valueform::TranslateToDeviceForm(value, kSerialFormats);
  StoreDeviceValue(key, value);
}

// nullopt for keys with no value row, the end key included.
std::optional<std::string> CDtuCatalogue::GetDeviceValue(int32_t key) const {
  const int32_t row = ValueRowOf(key);
  if (row < 0) return std::nullopt;
  std::lock_guard<std::mutex> lock(valuesMutex_);
  return values_[row];
}

// A key with no value row is ignored.
void CDtuCatalogue::StoreDeviceValue(int32_t key, std::string_view text) {
  const int32_t row = ValueRowOf(key);
  if (row < 0) return;
  std::string value = CutToValueLimit(text);
  std::lock_guard<std::mutex> lock(valuesMutex_);
  values_[row] = std::move(value);
}

// The copy is taken under the lock, so the caller sees one consistent set, end row included.
std::vector<std::string> CDtuCatalogue::SnapshotValues() const {
  std::lock_guard<std::mutex> lock(valuesMutex_);
  return values_;
}

// Example: key 4 holding "115200" gives "AT+IPR=115200\r\n", and holding an empty value gives
// "AT+IPR=\r\n". A key with no value row sends its bare command with CRLF. The serial format goes
// out in the form GetValue translates it to.
std::string CDtuCatalogue::BuildCommand(int32_t key) const {
  const CCommandEntry* row = FindEntry(key);
  if (row == nullptr) return std::string();
  std::string command = row->command;
  if (std::optional<std::string> value = GetValue(key)) command += *value;
  command += "\r\n";
  return command;
}

std::span<const CDtuValueRowInfo> CDtuCatalogue::ValueRows() {
  return CTables::Get().valueRows;
}

// Scans in store order and returns the first row whose label begins the line, skipping the end
// row. A label that is a prefix of a later row's label therefore takes that line.
const CDtuValueRowInfo* CDtuCatalogue::MatchShowLabel(std::string_view line) {
  for (const CDtuValueRowInfo& row : CTables::Get().valueRows) {
    if (row.key == kEndKey) continue;
    if (line.starts_with(row.label)) return &row;
  }
  return nullptr;
}

// Empty view for keys with no value row.
std::string_view CDtuCatalogue::LabelOf(int32_t key) {
  const int32_t row = ValueRowOf(key);
  if (row < 0) return std::string_view();
  return CTables::Get().valueRows[row].label;
}

// Empty span for out-of-range keys and for keys with no fields, such as 48 or the clock.
std::span<const CDtuFieldBinding> CDtuCatalogue::FieldsOf(int32_t key) {
  if (!IsKeyInRange(key)) return {};
  return CTables::Get().fieldsOfKey[key];
}

std::span<const valueform::CFormatPair> CDtuCatalogue::SerialFormatTable() {
  return kSerialFormats;
}

std::span<const char* const> CDtuCatalogue::WorkModeNames() {
  return kWorkModes;
}
