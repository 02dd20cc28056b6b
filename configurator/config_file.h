#pragma once
// What the RTU and DTU configuration files share: the texts shown to the
// user, reading a chosen file with its size checks, telling whether it is a
// file of this program, and writing the text with the user told how it went.
//
// A program describes its file as data (CConfigFileFormat): the show labels
// its writer puts at the start of the lines, and the size it refuses. One
// reader and one check serve both programs.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "configurator/seams.h"

// The texts of loading and saving; every message box has the caption kCaption.
struct CConfigFileTexts {
  static constexpr char kCaption[] = "Tips";
  static constexpr char kSelectFile[] = "Please select a file";
  static constexpr char kSaveSuccess[] = "Save Success";
  // These follow the file's path.
  static constexpr char kNotThisProgram[] = ": not a configuration file of this program";
  static constexpr char kNoLineRecognised[] = ": no parameter line recognised";
};

// What the writers put between a show label and its value ("%s  %s\r\n").
inline constexpr std::string_view kConfigFileSeparator = "  ";
// Left at the start of a file by some Windows editors; not part of the text.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// A show label of a program's file and the value its line carries.
struct CConfigFileLabel {
  std::string label;
  int key;
  int instance;  // 0-based; 0 for a parameter with a single instance
};

// A program's configuration file.
struct CConfigFileFormat {
  std::vector<CConfigFileLabel> labels;  // in the order they are tried
  uint64_t refuseSize;                   // a file this long or longer is refused
};

struct CConfigFileValue {
  int key;
  int instance;
  std::string value;  // device form, as the listing grammar extracts it
};

// A file's text read against a program's labels.
struct CConfigFileScan {
  int lines = 0;       // complete lines (the listing grammar's)
  int recognised = 0;  // lines that begin with one of the labels and the separator
  bool firstRecognised = false;          // the first line is one of them
  std::vector<CConfigFileValue> values;  // of the recognised lines whose value is closed, in file order
};

// The file's lines in the listing grammar, after a leading byte-order mark.
// A line counts only when a label is followed by the separator, as the
// writer puts it: a prefix match alone would take a line of the other
// program ("Modem's ID number:      ..." begins with the DTU's label
// "Modem's ID number") and read its colon as the value. The device listing
// keeps its own, laxer parser. A recognised line whose value is not closed
// (LF-only line ends) is counted but gives no value.
CConfigFileScan ScanConfigText(std::string_view text, std::span<const CConfigFileLabel> labels);

enum class EConfigFileVerdict {
  kAccepted,
  kNoLineRecognised,  // not a line of the file is this program's
  kNotThisProgram,    // some are, but the file does not look like this program's
};

// A file of this program begins with one of its lines (the writers start
// with the device id) and has every line recognised but the few a user may
// have added or a writer left label-less (the RTU's clock text). A file of
// the other program begins with its own device id line, which this program
// does not recognise, and shares only a handful of labels (the MQTT lines)
// with this one, a small part of its lines; the first test catches a short
// one, the second one whose first line was removed.
EConfigFileVerdict JudgeConfigFile(const CConfigFileScan& scan);

// The file's bytes; false with the message to show: "Please select a file"
// for an empty file or one of `refuseSize` bytes or more, "<path>: <reason>"
// when it is no regular file or cannot be read.
bool ReadConfigFile(const std::string& path, uint64_t refuseSize, std::string& bytes, std::string& message);

// Reads the file and judges it against the format. The values to store when
// it is accepted; otherwise false with the message to show, and no value.
bool ReadConfigValues(const std::string& path, const CConfigFileFormat& format,
                      std::vector<CConfigFileValue>& values, std::string& message);

// Replaces the file with `text` (atomically) and says "Save Success", or the
// system's reason; nothing when the text is empty. False when nothing was written.
bool SaveConfigText(const std::string& text, const std::string& path, CPrompts& prompts);
