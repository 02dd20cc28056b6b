#pragma once
// The DTU configuration file: the value store in row order, one line per
// row ("%s  %s\r\n", device form), at most 13096 bytes.

#include <string>

#include "configurator/config_file.h"
#include "configurator/configurator.h"
#include "dtu_configurator/dtu_catalogue.h"
#include "dtu_configurator/dtu_profile.h"

constexpr int kDtuConfigRefuseSize = 13097;  // a file this long or longer is refused

std::string BuildDtuConfigText(const CDtuCatalogue& catalogue);

// The labels of the file's lines (the value rows in store order, the end row
// left out) and its refused size, for the shared reader.
CConfigFileFormat DtuConfigFileFormat();

// Writes the file atomically; "Save Success" or the system's error.
bool SaveDtuConfigFile(const CDtuCatalogue& catalogue, const std::string& path, CPrompts& prompts);

// "Load Config" with the path box's text: checks and reads the file, parses it
// into the store and starts the apply step. Refused with a message (caption
// "Tips"), changing and sending nothing: "Please select a file" for no path,
// an empty or a too long file, the system's reason for one that is no regular
// file or cannot be read, "<path>: not a configuration file of this program"
// or "<path>: no parameter line recognised" for a file that is not a DTU
// file. False when nothing was started.
bool LoadDtuConfigFile(CConfigurator& core, CDtuProfile& profile, const std::string& path, CPrompts& prompts);
