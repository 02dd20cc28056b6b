/*
 * Reads a chosen configuration file with its size checks, scans its lines against one program's
 * show labels, judges whether the file is that program's, and writes configuration text back with
 * the user told how it went. ReadConfigValues chains the steps: ReadConfigFile, then
 * ScanConfigText, then JudgeConfigFile. Only an accepted scan hands its values out; the other
 * verdicts give the message to show and no value.
 */
#include "configurator/config_file.h"

#include <utility>

#include "base/file_io.h"
#include "configurator/listing_lines.h"

CConfigFileScan ScanConfigText(std::string_view text, std::span<const CConfigFileLabel> labels) {
  if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
  CConfigFileScan scan;
  ForEachListingLine(text, [&](std::string_view line) {
    // Every line counts here, recognised or not, so that the ratio test in JudgeConfigFile also
    // weighs lines a user added.
    const bool first = ++scan.lines == 1;
    for (const CConfigFileLabel& label : labels) {
      if (!line.starts_with(label.label) || !line.substr(label.label.size()).starts_with(kConfigFileSeparator))
        continue;
      ++scan.recognised;
      if (first) scan.firstRecognised = true;
      if (std::optional<std::string> value = ExtractListingValue(line.substr(label.label.size())))
        scan.values.push_back({label.key, label.instance, std::move(*value)});
      // The writer's labels followed by the separator begin no other such
      // label, so the first match is the line's own.
      return;
    }
  });
  return scan;
}

EConfigFileVerdict JudgeConfigFile(const CConfigFileScan& scan) {
  if (scan.recognised <= 0) return EConfigFileVerdict::kNoLineRecognised;
  // Example: with 10 lines and 4 recognised, 8 < 10 gives kNotThisProgram; with 5 recognised, 10 <
  // 10 is false, so the file is accepted if its first line was recognised.
  if (!scan.firstRecognised || scan.recognised * 2 < scan.lines) return EConfigFileVerdict::kNotThisProgram;
  return EConfigFileVerdict::kAccepted;
}

bool ReadConfigFile(const std::string& path, uint64_t refuseSize, std::string& bytes, std::string& message) {
  CFileRead file = ReadFileUpTo(path, refuseSize);
  if (!file.opened) {
    message = file.error;
    return false;
  }
  // A length that reaches refuseSize means the file is at least that big, so it is refused with
  // the same message as an empty file.
  if (file.length == 0 || file.length >= refuseSize) {
    message = CConfigFileTexts::kSelectFile;
    return false;
  }
  bytes = std::move(file.bytes);
  return true;
}

bool ReadConfigValues(const std::string& path, const CConfigFileFormat& format,
                      std::vector<CConfigFileValue>& values, std::string& message) {
  std::string bytes;
  if (!ReadConfigFile(path, format.refuseSize, bytes, message)) return false;
  CConfigFileScan scan = ScanConfigText(bytes, format.labels);
  switch (JudgeConfigFile(scan)) {
    case EConfigFileVerdict::kAccepted:
      values = std::move(scan.values);
      return true;
    case EConfigFileVerdict::kNoLineRecognised:
      message = path + CConfigFileTexts::kNoLineRecognised;
      return false;
    case EConfigFileVerdict::kNotThisProgram:
      message = path + CConfigFileTexts::kNotThisProgram;
      return false;
  }
  // Reached only if the verdict holds a value outside the enum.
  return false;
}

bool SaveConfigText(const std::string& text, const std::string& path, CPrompts& prompts) {
  // An empty text writes nothing and shows no message.
  if (text.empty()) return false;
  std::string error;
  if (!WriteFileAtomically(path, text, error)) {
    prompts.ShowMessage(error, CConfigFileTexts::kCaption);
    return false;
  }
  prompts.ShowMessage(CConfigFileTexts::kSaveSuccess, CConfigFileTexts::kCaption);
  return true;
}
