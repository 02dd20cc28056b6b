#pragma once
// What the RTU and DTU configuration files share: reading a chosen file with
// its size checks, and writing the text with the user told how it went.

#include <cstdint>
#include <string>

#include "configurator/seams.h"

// The file's bytes; false with the message to show: "Please select a file"
// for an empty file or one of `refuseSize` bytes or more, the system's reason
// when it cannot be read.
bool ReadConfigFile(const std::string& path, uint64_t refuseSize, std::string& bytes, std::string& message);

// Replaces the file with `text` (atomically) and says "Save Success", or the
// system's reason; nothing when the text is empty. False when nothing was written.
bool SaveConfigText(const std::string& text, const std::string& path, CPrompts& prompts);
