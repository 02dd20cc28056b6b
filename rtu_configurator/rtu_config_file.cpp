#include "rtu_configurator/rtu_config_file.h"

#include "configurator/config_file.h"

namespace {

constexpr std::size_t kLineLimit = 254;  // a line buffer of 255 characters

}  // namespace

std::string BuildRtuConfigText(const CRtuCatalogue& catalogue) {
  std::string text;
  for (int index = 0; index < catalogue.EntryCount(); ++index) {
    const CCommandEntry& entry = catalogue.Entry(index);
    for (int instance = 0; instance < entry.instances; ++instance) {
      std::string line = catalogue.ShowLabel(index, instance) + "  " + catalogue.GetValue(entry.key, instance);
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
  std::string bytes;
  std::string message;
  if (!ReadRtuConfigFile(path, bytes, message)) {
    prompts.ShowMessage(message, "Tips");
    return false;
  }
  return core.BeginApplyFile([&] {
    profile.RememberValuesBeforeFile();
    // Whether any line was recognised makes no difference: action 9 compares
    // the pages with whatever the catalogue now holds.
    profile.Catalogue().ParseListing(bytes.data(), static_cast<int>(bytes.size()));
  });
}
