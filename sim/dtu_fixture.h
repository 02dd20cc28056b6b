#pragma once
// The simulated DTU's own knowledge of itself, written out by hand: the
// parameters it keeps, the label of each line of its AT+SHOW listing and its
// factory values. It shares nothing with the DTU program's catalogue, so a
// wrong label or command there makes a test fail instead of agreeing with
// itself.
//
// The DTU has one instance per parameter; its Modbus sensor settings are
// twelve families of 30 numbered commands. Listing lines are the label, two
// blanks and the value ("." for an empty value), ended by CR LF.
//
// Factory values differ from row to row where the field allows it, so a test
// can tell that each line landed in the right place, and every one of them
// is a value the program's pages can show and read back unchanged. A sensor
// family's value for record n follows the family's scheme:
//   text   the text with "{n}" replaced by the record number
//   count  base + step * (n - 1)
//   cycle  the "|"-separated choices, record 1 taking the first, wrapping around.
// The APN user name and password are empty at the factory and listed as ".".

#include <optional>
#include <string>
#include <vector>

#include "sim/at_device.h"

namespace devsim {

// One single parameter: the command the host writes (without "="), its show
// label exactly as the device prints it (trailing blanks included) and its
// factory value in the form the device prints.
struct CDtuRow {
  const char* command;
  const char* label;
  const char* factoryValue;
};

enum class EDtuFactoryForm { kText, kCount, kCycle };

// One family of sensor commands, member n for sensor record n = 1..30.
struct CDtuSensorFamily {
  const char* commandWord;  // "AT+SETDEVADDR"
  const char* labelWord;    // "devAddr"
  // The device takes records 10..30 of this family with a leading "0"
  // ("AT+SETDEVADDR010"); families without it take the plain number.
  bool leadingZero;
  EDtuFactoryForm form;
  const char* text;  // kText: the value; kCycle: the choices
  int base;          // kCount
  int step;          // kCount
};

constexpr int kDtuSensorRecords = 30;

// The single parameters in listing order, up to and including the MQTT
// settings (the clock's "System Time:" line among them), then the families.
const std::vector<CDtuRow>& DtuRows();
const std::vector<CDtuSensorFamily>& DtuSensorFamilies();

// Command (without "=") and show label of member n (1..30) of a family.
std::string DtuSensorCommand(const CDtuSensorFamily& family, int record);
std::string DtuSensorLabel(const CDtuSensorFamily& family, int record);

// Factory value of the parameter written with `command` ("AT+SETDEVADDR010");
// nothing if the device has no such parameter.
std::optional<std::string> DtuFactoryValue(const std::string& command);

// The serial formats: the device prints "8-NON-1" and also takes the short
// form "8N1", which it stores in its own form. Nothing for any other text.
std::optional<std::string> DtuSerialFormatDeviceForm(const std::string& written);

// What the device answers to "AT+VER" and "AT+CSQ" before its OK text.
std::string DtuVersionReply();
std::string DtuSignalReply();

// The DTU as a CAtDevice fixture, and its listing with factory values.
CAtFixture DtuFixture();
std::string DtuFactoryListing();

}  // namespace devsim
