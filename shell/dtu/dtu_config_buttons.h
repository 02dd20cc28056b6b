#pragma once
// What "Save Config", "Browse.." and "Load Config" do in the DTU program.

#include "configurator/configurator.h"
#include "dtu_configurator/dtu_catalogue.h"
#include "dtu_configurator/dtu_config_file.h"
#include "dtu_configurator/dtu_profile.h"
#include "pages/common/configurator_window.h"

inline CConfigFileButtons MakeDtuConfigFileButtons(CDtuCatalogue& catalogue, CDtuProfile& profile, CConfigurator& core,
                                                   CPrompts& prompts) {
  CConfigFileButtons files;
  files.buildText = [&catalogue] { return BuildDtuConfigText(catalogue); };
  files.save = [&catalogue, &prompts](const std::string& path) {
    return SaveDtuConfigFile(catalogue, path, prompts);
  };
  // The path box's text: "Load Config" opens no dialog of its own.
  files.load = [&core, &profile, &prompts](const std::string& path) {
    return LoadDtuConfigFile(core, profile, path, prompts);
  };
  // "配置文件(*.cfg)" and "所有文件(*.*)".
  files.saveDialog = {"Save Config", "\xE9\x85\x8D\xE7\xBD\xAE\xE6\x96\x87\xE4\xBB\xB6(*.cfg);;"
                                     "\xE6\x89\x80\xE6\x9C\x89\xE6\x96\x87\xE4\xBB\xB6(*.*)",
                      "dtu", "cfg"};
  files.loadDialog = {"Browse..", "*.cfg", "", "cfg"};
  return files;
}
