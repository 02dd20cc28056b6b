#include "rtu_configurator/rtu_config_file.h"

#include "configurator/config_file.h"

namespace {

constexpr std::size_t kLineLimit = 254;  // a line buffer of 255 characters

}  // namespace

CConfigFileFormat RtuConfigFileFormat(const CRtuCatalogue& catalogue) {
  CConfigFileFormat format{{}, kRtuConfigRefuseSize};
  for (int index = 0; index < catalogue.EntryCount(); ++index) {
    const CCommandEntry& entry = catalogue.Entry(index);
    for (int instance = 0; instance < entry.instances; ++instance) {
      std::string label = catalogue.ShowLabel(index, instance);
      // The device command entries have no label: their lines belong to no value.
      if (!label.empty()) format.labels.push_back({std::move(label), entry.key, instance});
    }
  }
  return format;
}

std::string BuildRtuConfigText(const CRtuCatalogue& catalogue) {
  std::string text;
  for (int index = 0; index < catalogue.EntryCount(); ++index) {
    const CCommandEntry& entry = catalogue.Entry(index);
    for (int instance = 0; instance < entry.instances; ++instance) {
      std::string line = catalogue.ShowLabel(index, instance) + std::string(kConfigFileSeparator) +
                         catalogue.GetValue(entry.key, instance);
      if (line.size() > kLineLimit - 2) line.resize(kLineLimit - 2);
      line += "\r\n";
      // A line that does not fit drops the rest of its entry; later entries
      // may still fit.
      if (text.size() + line.size() > static_cast<std::size_t>(kRtuConfigTextLimit)) break;
      text += line;
    }
  }
  return text;
}

bool SaveRtuConfigFile(const CRtuCatalogue& catalogue, const std::string& path, CPrompts& prompts) {
  return SaveConfigText(BuildRtuConfigText(catalogue), path, prompts);
}

bool ReadRtuConfigFile(const std::string& path, std::string& bytes, std::string& message) {
  return ReadConfigFile(path, kRtuConfigRefuseSize, bytes, message);
}

bool LoadRtuConfigFile(CConfigurator& core, CRtuProfile& profile, const std::string& path, CPrompts& prompts) {
  if (!core.IsIdle()) return false;
  std::vector<CConfigFileValue> values;
  std::string message;
  // Judged before anything changes: a refused file leaves the catalogue as
  // it was and starts nothing.
  if (!ReadConfigValues(path, RtuConfigFileFormat(profile.Catalogue()), values, message)) {
    prompts.ShowMessage(message, CConfigFileTexts::kCaption);
    return false;
  }
  return core.BeginApplyFile([&] {
    profile.RememberValuesBeforeFile();
    for (const CConfigFileValue& v : values) profile.Catalogue().SetValue(v.key, v.instance, v.value);
  });
}
