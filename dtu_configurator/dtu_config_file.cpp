#include "dtu_configurator/dtu_config_file.h"

#include "configurator/config_file.h"

CConfigFileFormat DtuConfigFileFormat() {
  CConfigFileFormat format{{}, kDtuConfigRefuseSize};
  for (const CDtuValueRowInfo& row : CDtuCatalogue::ValueRows()) {
    if (row.key != CDtuCatalogue::kEndKey) format.labels.push_back({std::string(row.label), row.key, 0});
  }
  return format;
}

std::string BuildDtuConfigText(const CDtuCatalogue& catalogue) {
  const std::vector<std::string> values = catalogue.SnapshotValues();
  const auto rows = CDtuCatalogue::ValueRows();
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].key == CDtuCatalogue::kEndKey) continue;
    const std::string line = std::string(rows[i].label) + std::string(kConfigFileSeparator) + values[i] + "\r\n";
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
  std::vector<CConfigFileValue> values;
  std::string message = CConfigFileTexts::kSelectFile;
  // Judged before anything changes: a refused file leaves the value store as
  // it was and starts nothing.
  if (path.empty() || !ReadConfigValues(path, DtuConfigFileFormat(), values, message)) {
    prompts.ShowMessage(message, CConfigFileTexts::kCaption);
    return false;
  }
  return core.BeginApplyFile([&] {
    profile.RememberValuesBeforeFile();
    for (const CConfigFileValue& v : values) profile.Catalogue().StoreDeviceValue(v.key, v.value);
  });
}
