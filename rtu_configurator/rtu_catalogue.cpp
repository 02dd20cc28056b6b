/*
 * Builds the RTU command catalogue from kRtuTable: each row becomes an entry holding its AT
 * command, reply texts, time-out, instance count, precomputed show labels and empty value slots.
 * GetValue and SetValue read and write those slots under valuesMutex_. BuildCommand turns a key
 * and instance into the line sent to the device, and ParseListing matches each listing line
 * against the show labels to store values. The constructor also builds the parameter walk over
 * keys 0..kLastParameterKey in ascending key order, which does not follow table order.
 */
#include "rtu_configurator/rtu_catalogue.h"

#include "configurator/listing_lines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Only the "---" entry gets the CMD OK and CMD ERROR replies; every other entry uses these plain
// texts.
const char kOk[] = "\r\nOK\r\n";
const char kError[] = "\r\nERROR\r\n";
const char kCmdOk[] = "\r\nCMD OK\r\n";
const char kCmdError[] = "\r\nCMD ERROR\r\n";

// Table order matters: it is the order of a configuration file's lines and
// the order in which the listing parser tries labels (keys 4/5 and 41/42 stand
// out of numeric order on purpose).
const CRtuEntryDef kRtuTable[] = {
    {0, "AT+IDNT", 1, "Modem's ID number:    ", "", 1000},
    {1, "AT+SIMNO", 1, "Sim No:", "", 1000},
    {2, "AT+PROTTXT", 1, "Protocol text type:", "", 1000},
    {3, "AT+SERNUM", 1, "Total Servers:", "", 1000},
    {5, "AT+SERCOMTYPE", 5, "Server", "'s com type:", 1000},
    {4, "AT+TRANMODE", 5, "Server", "'s transfer mode:", 1000},
    {6, "AT+SERSVLEN", 5, "Server", "'s save length:", 1000},
    {7, "AT+SERSVOFF", 5, "Server", "'s save off:", 1000},
    {8, "AT+MULTISER", 10, "Server", "'s Ip:", 1000},
    {9, "AT+MULTIPORT", 10, "Server", "'s port:", 1000},
    {10, "AT+MULTIDNS", 2, "Server", "'s dns ip:", 1000},
    {11, "AT+LCLFIXPORT", 1, "Local fixed port:", "", 1000},
    {12, "AT+APN", 1, "Modem Apn:", "", 1000},
    {13, "AT+USERNAME", 1, "Modem user name:", "", 1000},
    {14, "AT+USERPASSWORD", 1, "Modem user pasword:", "", 1000},
    {15, "AT+CALLNO", 1, "Modem call NO:", "", 1000},
    {16, "AT+PPPAUTH", 1, "Ppp auth:", "", 1000},
    {17, "AT+NETMODE", 1, "Net mode:", "", 1000},
    {18, "AT+HRTSEC", 1, "Heart second:", "", 1000},
    {19, "AT+KPLVMIN", 1, "Keep alive minute:", "", 1000},
    {20, "AT+RECONSEC", 1, "Reconnect second:", "", 1000},
    {21, "AT+SELFLGN", 1, "Self login:", "", 3000},
    {22, "AT+SELFHRT", 1, "Self heart:", "", 3000},
    {23, "AT+SELFLGNHEX", 1, "Self login hex:", "", 1000},
    {24, "AT+SELFHRTHEX", 1, "Self heart hex:", "", 1000},
    {25, "AT+CONVERT", 1, "Convert:", "", 1000},
    {26, "AT+COMIFEN", 3, "Com", " if enable:", 1000},
    {27, "AT+COMFRMINTR", 3, "Com", " frame interval:", 1000},
    {28, "AT+COMSPEED", 3, "Com", " speed:", 1000},
    {29, "AT+COMPARITY", 3, "Com", " parity:", 1000},
    {30, "AT+DETAILCONT", 10, "Cmd", "'s detail conent:", 1000},
    {31, "AT+DETAILTIME", 10, "Cmd", "'s detail time:", 1000},
    {32, "AT+DETAILCOM", 10, "Cmd", "'s detail com:", 1000},
    {33, "AT+DETAILCODE", 10, "Cmd", "'s detail code:", 1000},
    {36, "AT+MQTTUSERNAME", 1, "VEDARAD UserName:", "", 1000},
    {37, "AT+MQTTPASSWORD", 1, "VEDARAD Password:", "", 1000},
    {38, "AT+MQTTSUBTOPIC", 1, "VEDARAD SubscribeTopic:", "", 1000},
    {39, "AT+MQTTPUBTOPIC", 1, "VEDARAD PublishTopic:", "", 1000},
    {40, "AT+MQTTCLIENTID", 1, "VEDARAD clientId:", "", 1000},
    {42, "AT+MQTTDATAFORMAT", 1, "VEDARAD DataFormat:", "", 1000},
    {41, "AT+MQTTTOPICUPTIME", 1, "VEDARAD TopicUpTime:", "", 1000},
    {43, "AT+MQTTQOS", 1, "VEDARAD Qos:", "", 1000},
    {44, "AT+SENSORDEVADDR", 50, "mbSensor", "'s mqtt_devAddr:", 1000},
    {45, "AT+SENSORDEVFUNC", 50, "mbSensor", "'s mqtt_func:", 1000},
    {46, "AT+SENSORREGADDR", 50, "mbSensor", "'s mqtt_regAddr:", 1000},
    {47, "AT+SENSORREGNUM", 50, "mbSensor", "'s mqtt_regNum:", 1000},
    {48, "AT+SENSORDATATYPE", 50, "mbSensor", "'s mqtt_dataType:", 1000},
    {49, "AT+SENSORDECIMAL", 50, "mbSensor", "'s mqtt_decimal:", 1000},
    {50, "AT+SENSORCOMSPEED", 50, "mbSensor", "'s mqtt_comSpeed:", 1000},
    {51, "AT+SENSORCOMDATATYPE", 50, "mbSensor", "'s mqtt_comDataType:", 1000},
    {52, "AT+SENSORCOLLTIME", 50, "mbSensor", "'s mqtt_collTime:", 1000},
    {53, "AT+SENSORPARAMETER", 50, "mbSensor", "'s mqtt_parameterStr:", 1000},
    {54, "AT+SENSORCOLLCOM", 50, "mbSensor", "'s mqtt_collCom:", 1000},
    {55, "AT+MBCHNNL", 1, "Modbus channel:", "", 1000},
    {56, "AT+MBADDR", 1, "Modbus address:", "", 1000},
    {57, "AT+MBUPSEC", 1, "Modbus up second:", "", 1000},
    {58, "AT+CHNNLTYPE", 30, "Channel", " type:", 1000},
    {59, "AT+ADCUPRANGE", 8, "Adc", "'s adcUpRange:", 1000},
    {60, "AT+ADCLOWRANGE", 8, "Adc", "'s adcLowRange:", 1000},
    {61, "AT+ADCCURUP", 8, "Adc", "'s adcCurUpRange:", 1000},
    {62, "AT+ADCCURLOW", 8, "Adc", "'s adcCurLowRange:", 1000},
    {63, "AT+ADCTYPE", 8, "Adc", "'s adcType:", 1000},
    {64, "AT+ADCIFCOLLECT", 8, "Adc", "'s adcIfCollect:", 1000},
    {65, "AT+ADCUPPARAM", 8, "Adc", "'s adcUpParam:", 1000},
    {66, "AT+DIIFCOLLECT", 8, "Di", "'s diIfCollect:", 1000},
    {67, "AT+DIUPPARAM", 8, "Di", "'s diUpParam:", 1000},
    {72, "AT+SHOW", 1, "", "", 15000},
    {73, "AT", 1, "Server save total length:", "", 1000},
    {74, "AT+EXCCLK=", 1, "", "", 1000},
    {75, "AT+VER", 1, "", "", 5000},
    {78, "AT+CSQ", 1, "", "", 5000},
    {80, "---", 1, "", "", 5000},
    {76, "AT+FACTORY", 1, "", "", 10000},
    {77, "AT+RESET", 1, "", "", 5000},
    {79, "AT", 1, "", "", 1000},
};

// Keys whose first instance starts as "0" rather than empty.
bool StartsAsZero(int key) { return key == 63 || key == 64 || key == 66; }

// Without a suffix the name is the only label, whatever the instance. Otherwise the 1-based
// instance sits between name and suffix: "Server", instance 2, "'s Ip:" gives "Server3's Ip:".
// Only "Channel" with ten or more instances pads to two digits, so instance 0 of key 58 gives
// "Channel01 type:" while "Cmd" gives "Cmd1's detail conent:".
std::string MakeLabel(const char* name, const char* suffix, int instances, int instance) {
  if (suffix[0] == '\0') return name;
  char buf[512];
  const bool twoDigits = instances >= 10 && std::string(name) == "Channel";
  std::snprintf(buf, sizeof buf, twoDigits ? "%s%02d%s" : "%s%d%s", name, instance + 1, suffix);
  return buf;
}

}  // namespace

CRtuCatalogue::CRtuCatalogue() {
  for (const CRtuEntryDef& def : kRtuTable) {
    Entry_ e;
    e.command.key = def.key;
    e.command.command = def.command;
    // The direct entry is recognised by its command text, so these replies follow that text rather
    // than the key.
    const bool direct = std::string(def.command) == "---";
    e.command.okText = direct ? kCmdOk : kOk;
    e.command.errorText = direct ? kCmdError : kError;
    e.command.timeoutMs = def.timeoutMs;
    // Only the listing entry is marked as having a reply parser; ParseReply ignores every other
    // key.
    e.command.hasReplyParser = def.key == kListingKey;
    e.command.instances = def.instances;
    e.labelName = def.labelName;
    e.labelSuffix = def.labelSuffix;
    for (int i = 0; i < def.instances; ++i)
      e.labels.push_back(MakeLabel(def.labelName, def.labelSuffix, def.instances, i));
    e.values.assign(def.instances, std::string());
    // Keys 63, 64 and 66 start instance 0 as "0" and their other instances empty; every other
    // value starts empty.
    if (StartsAsZero(def.key)) e.values[0] = "0";
    entries_.push_back(std::move(e));
  }
  // The walk follows ascending keys, so key 4 comes before key 5 although the table lists 5 first.
  // Keys without an entry (34, 35, 68..70) add nothing, and key 8 adds (8,0) through (8,9).
  for (int key = 0; key <= kLastParameterKey; ++key) {
    const CCommandEntry* entry = FindCommand(key);
    if (!entry) continue;
    for (int i = 0; i < entry->instances; ++i) walk_.emplace_back(key, i);
  }
}

// Linear scan in table order; -1 when no entry has the key.
int CRtuCatalogue::IndexOf(int key) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].command.key == key) return static_cast<int>(i);
  return -1;
}

const CCommandEntry* CRtuCatalogue::FindCommand(int key) const {
  const int index = IndexOf(key);
  return index < 0 ? nullptr : &entries_[index].command;
}

// entries_ is only filled in the constructor, so the index lookup needs no lock and only the value
// text is read under it.
std::string CRtuCatalogue::GetValue(int key, int instance) const {
  const int index = IndexOf(key);
  if (index < 0 || instance < 0 || instance >= entries_[index].command.instances) return {};
  std::lock_guard<std::mutex> lock(valuesMutex_);
  return entries_[index].values[instance];
}

void CRtuCatalogue::SetValue(int key, int instance, const std::string& text) {
  const int index = IndexOf(key);
  if (index < 0 || instance < 0 || instance >= entries_[index].command.instances) return;
  std::lock_guard<std::mutex> lock(valuesMutex_);
  // Longer texts are cut, so a 250-character text keeps its first 199 characters.
  entries_[index].values[instance] = text.substr(0, kMaxValueLength);
}

// Entries with empty name and suffix, the device commands, give an empty label here, as does an
// index or instance out of range.
std::string CRtuCatalogue::ShowLabel(int index, int instance) const {
  if (index < 0 || index >= EntryCount()) return {};
  const Entry_& e = entries_[index];
  if (instance < 0 || instance >= e.command.instances) return {};
  return e.labels[instance];
}

bool CRtuCatalogue::BuildCommand(int key, int instance, std::string& text) const {
  text.clear();
  const CCommandEntry* entry = FindCommand(key);
  if (!entry || instance < 0 || instance >= entry->instances) return false;
  const std::string value = GetValue(key, instance);
  text = entry->command;
  if (key >= kFirstCommandKey) {
    text += value;
  } else {
    if (entry->instances >= 2) {
      char nn[16];
      std::snprintf(nn, sizeof nn, "%02d", instance + 1);
      text += nn;
    }
    text += "=";
    text += value;
  }
  text += "\r\n";
  return true;
}

// Only the listing reply is parsed; any other key returns 0 and stores nothing.
int CRtuCatalogue::ParseReply(int key, const char* text, int length) {
  return key == kListingKey ? ParseListing(text, length) : 0;
}

// A zero or negative length gives an empty view, so no line is seen and 0 comes back.
int CRtuCatalogue::ParseListing(const char* text, int length) {
  int result = 0;
  ForEachListingLine(std::string_view(text, length > 0 ? static_cast<std::size_t>(length) : 0),
                     [&](std::string_view line) { ParseLine(line, result); });
  return result;
}

// Each entry with a name is tried: a quick prefix check on the name, then the full labels in
// instance order. Full labels include the suffix, so "Server1's Ip:" does not match a line that
// starts "Server10's Ip:". The loop goes on through all entries after a match, and result becomes
// 1 only when a value was actually extracted and stored.
void CRtuCatalogue::ParseLine(std::string_view line, int& result) {
  for (Entry_& e : entries_) {
    if (e.labelName[0] == '\0') continue;
    // Every label of an entry starts with its name: skip the instances at once.
    if (line.substr(0, std::strlen(e.labelName)) != e.labelName) continue;
    for (int inst = 0; inst < e.command.instances; ++inst) {
      const std::string& label = e.labels[inst];
      if (line.substr(0, label.size()) != label) continue;
      if (const std::optional<std::string> value = ExtractListingValue(line.substr(label.size()))) {
        std::lock_guard<std::mutex> lock(valuesMutex_);
        e.values[inst] = *value;
        result = 1;
      }
      // The first matching label ends the search in this entry even when no value could be
      // extracted from the line.
      break;  // one instance per entry and line
    }
  }
}
