#pragma once
// The RTU configuration file: the catalogue's value texts, one line per
// instance in table order, in the listing's line form ("%s  %s\r\n").

#include <string>

#include "configurator/config_file.h"
#include "configurator/configurator.h"
#include "rtu_configurator/rtu_catalogue.h"
#include "rtu_configurator/rtu_profile.h"

constexpr int kRtuConfigTextLimit = 65959;   // characters of the whole text
constexpr int kRtuConfigRefuseSize = 65961;  // a file this long or longer is refused

std::string BuildRtuConfigText(const CRtuCatalogue& catalogue);

// The labels of the file's lines (every instance of every labelled entry, in
// table order) and its refused size, for the shared reader.
CConfigFileFormat RtuConfigFileFormat(const CRtuCatalogue& catalogue);

// Writes the file (atomically); "Save Success" or the system's error through
// the prompts. False when nothing was written.
bool SaveRtuConfigFile(const CRtuCatalogue& catalogue, const std::string& path, CPrompts& prompts);

// Reads a configuration file's bytes with the size checks; false with the
// message to show ("Please select a file" or the system's error).
bool ReadRtuConfigFile(const std::string& path, std::string& bytes, std::string& message);

// Reads the file into the catalogue and starts applying it (action 9).
// Refused with a message (caption "Tips"), changing and sending nothing:
// "Please select a file" for an empty or too long file, the system's reason
// for one that is no regular file or cannot be read, "<path>: not a
// configuration file of this program" or "<path>: no parameter line
// recognised" for a file that is not an RTU file. False when nothing was started.
bool LoadRtuConfigFile(CConfigurator& core, CRtuProfile& profile, const std::string& path, CPrompts& prompts);
