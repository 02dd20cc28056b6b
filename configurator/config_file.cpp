#include "configurator/config_file.h"

#include <utility>

#include "base/file_io.h"

namespace {
const char kTips[] = "Tips";
}

bool ReadConfigFile(const std::string& path, uint64_t refuseSize, std::string& bytes, std::string& message) {
  CFileRead file = ReadFileUpTo(path, refuseSize);
  if (!file.opened) {
    message = file.error;
    return false;
  }
  if (file.length == 0 || file.length >= refuseSize) {
    message = "Please select a file";
    return false;
  }
  bytes = std::move(file.bytes);
  return true;
}

bool SaveConfigText(const std::string& text, const std::string& path, CPrompts& prompts) {
  if (text.empty()) return false;
  std::string error;
  if (!WriteFileAtomically(path, text, error)) {
    prompts.ShowMessage(error, kTips);
    return false;
  }
  prompts.ShowMessage("Save Success", kTips);
  return true;
}
