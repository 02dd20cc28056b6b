#pragma once
// The simulated RTU's own knowledge of itself, written out by hand: which
// parameters it keeps, how many instances each has, the label of each line of
// its AT+SHOW listing and its factory values. It deliberately shares nothing
// with the programs' catalogues, so a wrong label or command there makes a
// test fail instead of agreeing with itself.
//
// Factory values: every instance gets a value of its own where the field
// allows it, so a test can tell that each line landed in the right place.
// RtuFactoryValue() gives the value of any instance; the schemes are
//   text   the text with "{n}" replaced by the instance number ("10.0.0.{n}")
//   count  base + step * (instance - 1)                      (5001, 5002, ...)
//   cycle  the "|"-separated choices, instance 1 taking the first, wrapping
//          around; used where the field is a code or a list position, so the
//          value stays one the programs' pages can show and read back.
// AT+USERNAME and AT+USERPASSWORD are empty at the factory and listed as ".".

#include <optional>
#include <string>
#include <vector>

#include "sim/at_device.h"

namespace devsim {

enum class EFactoryForm { kText, kCount, kCycle };

struct CRtuRow {
  const char* command;    // without the instance number; "" for a listing-only line
  int instances;
  const char* labelForm;  // "{n}" is the instance number, "{nn}" the same with two digits
  EFactoryForm form;
  const char* text;       // kText: the value; kCycle: the choices
  int base;               // kCount
  int step;               // kCount
};

// The rows in the order the device lists them.
const std::vector<CRtuRow>& RtuRows();

// The command the host writes for an instance (1-based): with a two-digit
// instance number when the parameter has several ("AT+MULTISER10").
std::string RtuInstanceCommand(const CRtuRow& row, int instance);
// The show label of an instance (1-based).
std::string RtuShowLabel(const CRtuRow& row, int instance);
// Factory value of instance (1-based) of the parameter with this command
// ("AT+MULTISER", 10); nothing if the device has no such instance.
std::optional<std::string> RtuFactoryValue(const std::string& command, int instance);
// The value the listing's "Server save total length:" line carries.
std::string RtuTotalCacheLength();

// The RTU as a CAtDevice fixture, and its listing with factory values.
CAtFixture RtuFixture();
std::string RtuFactoryListing();

}  // namespace devsim
