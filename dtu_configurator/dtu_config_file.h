#pragma once
// The DTU configuration file: the value store in row order, one line per
// row ("%s  %s\r\n", device form), at most 13096 bytes.

#include <string>

#include "configurator/configurator.h"
#include "dtu_configurator/dtu_catalogue.h"
#include "dtu_configurator/dtu_profile.h"

constexpr int kDtuConfigRefuseSize = 13097;  // a file this long or longer is refused

std::string BuildDtuConfigText(const CDtuCatalogue& catalogue);

// Writes the file atomically; "Save Success" or the system's error.
bool SaveDtuConfigFile(const CDtuCatalogue& catalogue, const std::string& path, CPrompts& prompts);

// "Load Config" with the path box's text: checks and reads the file, parses it
// into the store and starts the apply step. "Please select a file" for no
// path, an empty or a too long file. False when nothing was started.
bool LoadDtuConfigFile(CConfigurator& core, CDtuProfile& profile, const std::string& path, CPrompts& prompts);
