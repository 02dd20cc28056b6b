/*
 * Converts between a parameter's value text and what its page control shows or reads back. Apart
 * from ShowText, which is always exact, each Show function picks a display and then sets `exact`
 * by running the matching Read function on that display and comparing the result byte for byte
 * with the value it was given. Because of that pairing, a change to one direction changes what the
 * other reports. Numbers are parsed through a "C" locale and printed through to_chars, so the
 * process locale never enters. Integer text goes through ParseLeadingInteger, which the index,
 * number-coded and number-check forms share.
 */
#include "configurator/value_forms.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace valueform {
namespace {

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// strtod in the "C" locale: a Qt program runs under the user's locale, where
// the decimal separator may be a comma, but the device's numbers use a point.
double ParseNumber(std::string_view text) {
  // The locale is made once, on the first call, and kept for the rest of the process.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const std::string terminated(text);  // strtod needs the terminator
  // If the locale could not be made, every text reads as 0, the same result strtod gives for text
  // that is no number.
  if (cLocale == static_cast<locale_t>(nullptr)) return 0.0;
  return strtod_l(terminated.c_str(), nullptr, cLocale);
}

// printf("%.*f") without the locale; exact like glibc's printf.
std::string FormatFixed(double value, int decimals) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  // A value whose fixed-point text does not fit in 64 characters, such as a very large magnitude,
  // gives the empty text rather than a cut one.
  if (result.ec != std::errc()) return std::string();
  return std::string(buffer, result.ptr);
}

// Linear search where the first match wins, so with duplicate codes only the first entry is ever
// found. FindByText below works the same way on texts.
const CCodedEntry* FindByCode(std::string_view code, std::span<const CCodedEntry> entries) {
  for (const CCodedEntry& entry : entries) {
    if (code == entry.code) return &entry;
  }
  return nullptr;
}

const CCodedEntry* FindByText(std::string_view text, std::span<const CCodedEntry> entries) {
  for (const CCodedEntry& entry : entries) {
    if (text == entry.text) return &entry;
  }
  return nullptr;
}

}  // namespace

int32_t ParseLeadingInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulate in 64 bits and stop growing once past the int32 range, so a
  // long run of digits clamps instead of overflowing.
  constexpr int64_t kLimit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
  int64_t magnitude = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Growth stops once the magnitude passes 2147483648, so it stays far inside int64. For
    // example, "99999999999" stops growing after eleven digits' worth and then clamps to
    // INT32_MAX.
    if (magnitude <= kLimit) magnitude = magnitude * 10 + (text[i] - '0');
    ++i;
  }
  if (negative) {
    // A magnitude of exactly kLimit is the int32 minimum itself: "-2147483648" returns INT32_MIN
    // without overflow.
    return magnitude >= kLimit ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(-magnitude);
  }
  return magnitude >= kLimit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(magnitude);
}

CShown<std::string> ShowText(std::string_view value) {
  return {std::string(value), true};
}

std::string ReadText(std::string_view field) {
  return std::string(field);
}

std::string TranslateToPageForm(std::string_view deviceValue, std::span<const CFormatPair> table) {
  for (const CFormatPair& pair : table) {
    if (deviceValue == pair.deviceForm) return pair.pageForm;
  }
  return std::string(deviceValue);
}

std::string TranslateToDeviceForm(std::string_view pageValue, std::span<const CFormatPair> table) {
  for (const CFormatPair& pair : table) {
    if (pageValue == pair.pageForm) return pair.deviceForm;
  }
  return std::string(pageValue);
}

CShown<int32_t> ShowIndex(std::string_view value, int32_t entryCount) {
  int32_t position = ParseLeadingInteger(value);
  // A position equal to entryCount is already out of range. With 3 entries, "3" selects -1 and
  // reads back "-1", so `exact` is false. " 2" selects 2 but reads back "2", so `exact` is false
  // there too.
  if (position < 0 || position >= entryCount) position = -1;
  return {position, ReadIndex(position) == value};
}

std::string ReadIndex(int32_t selection) {
  if (selection < 0) return "-1";
  return std::to_string(selection);
}

CShown<std::string> ShowCoded(std::string_view value, std::span<const CCodedEntry> entries) {
  const CCodedEntry* entry = FindByCode(value, entries);
  // An unknown code shows the empty text, so a non-empty unknown value is normally not exact.
  std::string field = entry ? entry->text : "";
  const bool exact = ReadCoded(field, entries) == value;
  return {std::move(field), exact};
}

std::string ReadCoded(std::string_view field, std::span<const CCodedEntry> entries) {
  const CCodedEntry* entry = FindByText(field, entries);
  return entry ? entry->code : "";
}

CShown<std::string> ShowCodedByNumber(std::string_view value, std::span<const CCodedEntry> entries,
                                      std::string_view fallbackCode) {
  const int32_t number = ParseLeadingInteger(value);
  const CCodedEntry* shown = nullptr;
  for (const CCodedEntry& entry : entries) {
    // Codes are compared as numbers here. Code "01" matches the value "1", but reading back gives
    // "01", so `exact` is false.
    if (ParseLeadingInteger(entry.code) == number) {
      shown = &entry;
      break;
    }
  }
  // A value that is no number parses as 0 and can still match an entry coded 0 before this
  // fallback is used.
  if (shown == nullptr) shown = FindByCode(fallbackCode, entries);
  std::string field = shown ? shown->text : "";
  const bool exact = ReadCodedOr(field, entries, fallbackCode) == value;
  return {std::move(field), exact};
}

std::string ReadCodedOr(std::string_view field, std::span<const CCodedEntry> entries,
                        std::string_view fallbackCode) {
  const CCodedEntry* entry = FindByText(field, entries);
  return entry ? std::string(entry->code) : std::string(fallbackCode);
}

CShown<std::string> ShowYesNo(std::string_view value) {
  // "2" shows "N", which reads back as "0", so `exact` is false.
  std::string field = value == "1" ? "Y" : "N";
  const bool exact = ReadYesNo(field) == value;
  return {std::move(field), exact};
}

std::string ReadYesNo(std::string_view field) {
  if (field == "Y") return "1";
  if (field == "N") return "0";
  return "";
}

CShown<std::string> ShowInverseYesNo(std::string_view value) {
  std::string field = value == "1" ? "N" : "Y";
  const bool exact = ReadInverseYesNo(field) == value;
  return {std::move(field), exact};
}

std::string ReadInverseYesNo(std::string_view field) {
  if (field == "Y") return "0";
  if (field == "N") return "1";
  return "";
}

CShown<bool> ShowCheck(std::string_view value) {
  // The empty value checks the box, which reads back as "1", so `exact` is false.
  const bool checked = value != "0";
  return {checked, ReadCheck(checked) == value};
}

CShown<bool> ShowCheckByNumber(std::string_view value) {
  const bool checked = ParseLeadingInteger(value) != 0;
  return {checked, ReadCheck(checked) == value};
}

std::string ReadCheck(bool checked) {
  return checked ? "1" : "0";
}

CShown<std::string> ShowTenths(std::string_view value) {
  // Single precision by design: the rounding of this form is part of its
  // behaviour ("%.1f" of a float tenth differs from a double one at the edges).
  const float quantity = static_cast<float>(ParseNumber(value));
  // For example, "205" becomes 20.5f, shows "20.5", and reads back as 205 → "205", so it is exact.
  const float shown = quantity / 10.0f;
  std::string field = FormatFixed(shown, 1);
  const bool exact = ReadTenths(field) == value;
  return {std::move(field), exact};
}

std::string ReadTenths(std::string_view field) {
  const float quantity = static_cast<float>(ParseNumber(field));
  const float tenths = quantity * 10.0f;
  // Printing with zero decimals rounds the product: field "4.5" gives 45.0f and reads as "45".
  return FormatFixed(tenths, 0);
}

}  // namespace valueform
