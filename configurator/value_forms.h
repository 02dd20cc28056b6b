#pragma once
// How a parameter's value text and the control that shows it convert into
// each other. Pure functions, no state, no toolkit: a page binding keeps the
// control, these decide what it shows and what it reads back.
//
// Two directions per form:
//   Show<Form>(value)  -> what the control shows for a value, plus `exact`:
//                         whether reading that display back gives the value
//                         byte for byte.
//   Read<Form>(field)  -> the value text a control's current state stands for.
//
// Why `exact`: a device may report a value that its control cannot show
// (a list position beyond the list, "2" in a Y/N list, "5.5" in a tenths
// box). Reading such a control back would invent a different value ("-1",
// "0", "55") and the next Save would send it although the user changed
// nothing. A binding that gets `exact == false` therefore remembers the value
// it was given together with the display it chose, and as long as the
// control still shows that display it reads back the remembered value
// instead of Read<Form>(). Only a real edit makes the invented value visible
// to the configurator.
//
// Numbers are parsed and printed in the "C" locale whatever the process
// locale is: the device speaks "20.5", never "20,5".

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace valueform {

// The value forms of page fields. The serial format form shows its value as
// text; its translation between device and page form happens where the
// catalogue hands values out (TranslateToPageForm / TranslateToDeviceForm).
enum class EValueForm : int32_t {
  kNone = 0,        // no field
  kText,            // control text is the value, unchanged both ways
  kSerialFormat,    // as kText on the control; translated by the catalogue
  kIndex,           // list position in decimal, "-1" for no selection
  kCodedList,       // list entries stand for device codes
  kYesNo,           // "Y" / "N" list for "1" / "0"
  kInverseYesNo,    // "N" / "Y" list for "1" / "0"
  kCheck,           // check box, cleared only by exactly "0"
  kCheckNumber,     // check box, value parsed as a decimal integer, non-zero checks
  kTenths,          // device tenths shown with one decimal
};

// What a control shows for a value and whether that display reads back as the
// same value (see above).
template <typename TField>
struct CShown {
  TField field;
  bool exact;
};

// One entry of a coded list: the device code and the entry's text.
struct CCodedEntry {
  const char* code;
  const char* text;
};

// One pair of the serial format translation: the form the device prints and
// the form a page shows.
struct CFormatPair {
  const char* deviceForm;
  const char* pageForm;
};

// --- text form -------------------------------------------------------------
// No trimming, no case change: what the control holds is the value.
CShown<std::string> ShowText(std::string_view value);
std::string ReadText(std::string_view field);

// --- serial format -----------------------------------------------------------
// The first pair whose device form equals `deviceValue` gives its page form;
// anything else passes unchanged.
std::string TranslateToPageForm(std::string_view deviceValue, std::span<const CFormatPair> table);
// The first pair whose page form equals `pageValue` gives its device form;
// anything else passes unchanged.
std::string TranslateToDeviceForm(std::string_view pageValue, std::span<const CFormatPair> table);

// --- index form ----------------------------------------------------------------
// A list of `entryCount` entries whose position is the value. Showing parses
// the value as a decimal integer the way atoi does (leading white space, an
// optional sign, digits up to the first other character; text that is no
// number, the empty text included, counts as 0) and selects that position;
// a position outside 0..entryCount-1 selects nothing (field == -1).
CShown<int32_t> ShowIndex(std::string_view value, int32_t entryCount);
// The selected position in decimal; "-1" when nothing is selected (any
// negative selection).
std::string ReadIndex(int32_t selection);

// --- coded list ------------------------------------------------------------------
// Showing gives the text of the first entry whose code equals the value
// (byte comparison, "01" is no code "1"), the empty text when none does.
CShown<std::string> ShowCoded(std::string_view value, std::span<const CCodedEntry> entries);
// The code of the first entry whose text equals the field's text; the empty
// text for anything else (a typed text, an emptied field).
std::string ReadCoded(std::string_view field, std::span<const CCodedEntry> entries);

// Coded list whose codes are numbers and one of whose entries catches all
// else (a two-state list such as "Vol"/"Cur"): showing parses the value as a
// decimal integer (as ShowIndex) and gives the text of the first entry whose
// code has that number, else the text of the entry coded `fallbackCode`.
CShown<std::string> ShowCodedByNumber(std::string_view value, std::span<const CCodedEntry> entries,
                                      std::string_view fallbackCode);
// The code of the first entry whose text equals the field's text,
// `fallbackCode` for anything else.
std::string ReadCodedOr(std::string_view field, std::span<const CCodedEntry> entries,
                        std::string_view fallbackCode);

// --- Y/N and inverse Y/N ---------------------------------------------------------
// Y/N: "Y" for the value "1", "N" for any other value (the empty one too).
// Reading: "Y" -> "1", "N" -> "0", anything else -> "".
CShown<std::string> ShowYesNo(std::string_view value);
std::string ReadYesNo(std::string_view field);
// Inverse Y/N: the device's yes is the field's no. "N" for the value "1",
// "Y" for any other value. Reading: "Y" -> "0", "N" -> "1", anything else -> "".
CShown<std::string> ShowInverseYesNo(std::string_view value);
std::string ReadInverseYesNo(std::string_view field);

// --- check box -------------------------------------------------------------------
// Checked unless the value is exactly "0" (the empty value checks it).
CShown<bool> ShowCheck(std::string_view value);
// Checked when the value parses (as ShowIndex) to a non-zero integer.
CShown<bool> ShowCheckByNumber(std::string_view value);
// "1" when checked, "0" when not; both check forms read alike.
std::string ReadCheck(bool checked);

// --- tenths ------------------------------------------------------------------------
// The device holds the quantity in tenths as an integer. Showing parses the
// value as a decimal number (as strtod in the "C" locale; no number counts as
// 0), rounds it to single precision, divides by 10 in single precision and
// prints it with one decimal ("%.1f": "200" shows "20.0", "7" shows "0.7").
CShown<std::string> ShowTenths(std::string_view value);
// Parses the field the same way, rounds to single precision, multiplies by 10
// in single precision and prints it with no decimals ("%.0f": "4.5" reads
// "45"; text that is no number reads "0").
std::string ReadTenths(std::string_view field);

// The integer at the start of a text as atoi reads it, clamped to the int32
// range instead of overflowing. Exposed for bindings that parse a value the
// same way (list positions, codes).
int32_t ParseLeadingInteger(std::string_view text);

}  // namespace valueform
