#include "dtu_configurator/dtu_config_file.h"

#include "configurator/config_file.h"
#include "dtu_configurator/dtu_show_parser.h"

std::string BuildDtuConfigText(const CDtuCatalogue& catalogue) {
  const std::vector<std::string> values = catalogue.SnapshotValues();
  const auto rows = CDtuCatalogue::ValueRows();
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].key == CDtuCatalogue::kEndKey) continue;
    const std::string line = std::string(rows[i].label) + "  " + values[i] + "\r\n";
    // The text with its terminating NUL stays below 13097 bytes; the first
    // line that does not fit ends the file.
    if (text.size() + line.size() + 1 >= static_cast<std::size_t>(kDtuConfigRefuseSize)) break;
    text += line;
  }
  return text;
}

bool SaveDtuConfigFile(const CDtuCatalogue& catalogue, const std::string& path, CPrompts& prompts) {
  return SaveConfigText(BuildDtuConfigText(catalogue), path, prompts);
}

bool LoadDtuConfigFile(CConfigurator& core, CDtuProfile& profile, const std::string& path, CPrompts& prompts) {
  if (!core.IsIdle()) return false;
  std::string bytes;
  std::string message = "Please select a file";
  if (path.empty() || !ReadConfigFile(path, kDtuConfigRefuseSize, bytes, message)) {
    prompts.ShowMessage(message, "Tips");
    return false;
  }
  return core.BeginApplyFile([&] {
    profile.RememberValuesBeforeFile();
    ParseDtuShow(profile.Catalogue(), bytes);  // the result does not matter
  });
}
