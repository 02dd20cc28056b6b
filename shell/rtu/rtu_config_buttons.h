/*
 * Builds the callbacks and dialog settings behind the RTU configurator's "Save Config" and "Load
 * Config" buttons. Building the text and saving work from the catalogue, loading goes through the
 * configurator and the profile, and problems are reported through the prompts. Every callback
 * captures its arguments by reference, so all of them must outlive the returned value.
 */
#pragma once
// What "Save Config" and "Load Config" do in the RTU program.

#include "configurator/configurator.h"
#include "rtu_configurator/rtu_catalogue.h"
#include "rtu_configurator/rtu_config_file.h"
#include "rtu_configurator/rtu_profile.h"
#include "shell/rtu/sorrel_dlg.h"

inline CConfigFileButtons MakeRtuConfigFileButtons(CRtuCatalogue& catalogue, CRtuProfile& profile,
                                                   CConfigurator& core, CPrompts& prompts) {
  CConfigFileButtons files;
  files.buildText = [&catalogue] { return BuildRtuConfigText(catalogue); };
  files.save = [&catalogue, &prompts](const std::string& path) {
    return SaveRtuConfigFile(catalogue, path, prompts);
  };
  files.load = [&core, &profile, &prompts](const std::string& path) {
    return LoadRtuConfigFile(core, profile, path, prompts);
  };
  files.saveDialog = {"Save Config", "\xE9\x85\x8D\xE7\xBD\xAE\xE6\x96\x87\xE4\xBB\xB6(*.cfg);;"
                                     "\xE6\x89\x80\xE6\x9C\x89\xE6\x96\x87\xE4\xBB\xB6(*.*)",
                      "RTU", "cfg"};
  files.loadDialog = {"Load Config", "*.cfg", "", "cfg"};
  return files;
}
