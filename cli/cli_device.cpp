/*
 * Builds each program's device parts over one in-memory page model: a catalogue, pages, a profile
 * and a parameter store, plus the two CCliProgram constants that select them. CWatchedProfile sits
 * between the session and the device profile. Every parsed reply to the listing command passes
 * through it and bumps the device's listingsRead_ counter, which callers compare before and after
 * a step to learn whether the device was really read. Name turns a catalogue command into the word
 * the command line accepts. makeDevice builds a fresh, independent set of parts on every call.
 */
#include "cli/cli_device.h"

#include <cstdio>

#include "configurator/value_forms.h"
#include "dtu_configurator/dtu_catalogue.h"
#include "dtu_configurator/dtu_config_file.h"
#include "dtu_configurator/dtu_profile.h"
#include "rtu_configurator/rtu_catalogue.h"
#include "rtu_configurator/rtu_config_file.h"
#include "rtu_configurator/rtu_profile.h"

namespace {

// Only commands written as "AT+..." get a name. For example, "AT+MULTISER=" becomes "MULTISER"
// once the prefix and a trailing '=' are dropped, and a command without the prefix gives an empty
// string.
std::string WithoutAtPrefix(std::string command) {
  if (command.rfind("AT+", 0) != 0) return std::string();
  command.erase(0, 3);
  if (!command.empty() && command.back() == '=') command.pop_back();
  return command;
}

// The program's own profile, seen through a catalogue that counts the
// listings that were answered and parsed. Everything else passes through.
class CWatchedProfile final : public CConfiguratorProfile, private CCommandCatalogue {
 public:
  // Holds references only, so inner and listings must outlive it. The devices below ensure this:
  // watched_ is declared after profile_, and the base class's listingsRead_ is built before any
  // member.
  CWatchedProfile(CConfiguratorProfile& inner, int listingKey, std::atomic<int>& listings)
      : inner_(inner), commands_(inner.Commands()), listingKey_(listingKey), listings_(listings) {}

  const CConfiguratorTexts& Texts() const override { return inner_.Texts(); }
  // Handing out itself instead of the inner catalogue is what routes every reply through the
  // counting ParseReply below.
  CCommandCatalogue& Commands() override { return *this; }
  void RunAction(int action, CConfigurator& core) override { inner_.RunAction(action, core); }

 private:
  const CCommandEntry* FindCommand(int key) const override { return commands_.FindCommand(key); }
  bool BuildCommand(int key, int instance, std::string& text) const override {
    return commands_.BuildCommand(key, instance, text);
  }
  // A nonzero result counts as a parsed listing. Replies to other keys, and listings that did not
  // parse, leave the count alone. The counter is atomic because the session's threads bump it
  // while the run thread reads it.
  int ParseReply(int key, const char* text, int length) override {
    const int result = commands_.ParseReply(key, text, length);
    if (key == listingKey_ && result != 0) listings_.fetch_add(1);
    return result;
  }

  CConfiguratorProfile& inner_;
  CCommandCatalogue& commands_;
  const int listingKey_;
  std::atomic<int>& listings_;
};

class CCliRtu final : public CCliDevice {
 public:
  CConfiguratorProfile& Profile() override { return watched_; }
  CCliPages& Pages() override { return pages_; }
  CParameterStore& Store() override { return store_; }
  CConfigFileFormat FileFormat() const override { return RtuConfigFileFormat(catalogue_); }
  bool SaveConfigFile(const std::string& path, CPrompts& prompts) const override {
    return SaveRtuConfigFile(catalogue_, path, prompts);
  }
  bool LoadConfigFile(CConfigurator& core, const std::string& path, CPrompts& prompts) override {
    return LoadRtuConfigFile(core, profile_, path, prompts);
  }
  void Save(CConfigurator& core) override { core.RequestAction(kActionSaveChanged); }
  std::string OkText(int key) override {
    const CCommandEntry* entry = catalogue_.FindEntry(key);
    return entry ? entry->okText : "";
  }
  std::string Name(int key, int instance) const override {
    const CCommandEntry* entry = catalogue_.FindEntry(key);
    // Keys past the last parameter key get no command-line name.
    if (!entry || key > CRtuCatalogue::kLastParameterKey) return std::string();
    std::string name = WithoutAtPrefix(entry->command);
    // A parameter with two or more instances gets instance + 1 in two digits, so instance 1 of
    // MULTISER yields "MULTISER02".
    if (entry->instances >= 2) {
      char nn[16];
      std::snprintf(nn, sizeof nn, "%02d", instance + 1);
      name += nn;
    }
    return name;
  }

 private:
  // Declaration order is construction order. The profile, store and watched_ take the members
  // above them by reference, so this order must be kept.
  CRtuCatalogue catalogue_;
  // The page model is given a per-key predicate, and for the RTU it accepts every key.
  CCliPages pages_{[](int) { return true; }};
  CRtuProfile profile_{catalogue_, pages_};
  CRtuParameterStore store_{catalogue_};
  CWatchedProfile watched_{profile_, CRtuCatalogue::kListingKey, listingsRead_};
};

class CCliDtu final : public CCliDevice {
 public:
  CConfiguratorProfile& Profile() override { return watched_; }
  CCliPages& Pages() override { return pages_; }
  CParameterStore& Store() override { return store_; }
  CConfigFileFormat FileFormat() const override { return DtuConfigFileFormat(); }
  bool SaveConfigFile(const std::string& path, CPrompts& prompts) const override {
    return SaveDtuConfigFile(catalogue_, path, prompts);
  }
  bool LoadConfigFile(CConfigurator& core, const std::string& path, CPrompts& prompts) override {
    return LoadDtuConfigFile(core, profile_, path, prompts);
  }
  void Save(CConfigurator& core) override { profile_.OnSaveButton(core); }
  // The serial format is held in page form ("8N1"); a file gives it in the
  // device's form ("8-NON-1"), and either is taken.
  std::string ToPageForm(int key, const std::string& text) const override {
    if (key != CDtuCatalogue::kSerialFormatKey) return text;
    return valueform::TranslateToPageForm(text, CDtuCatalogue::SerialFormatTable());
  }
  std::string OkText(int key) override {
    const CCommandEntry* entry = catalogue_.FindEntry(key);
    return entry ? entry->okText : "";
  }
  // Every DTU parameter is named without an instance number.
  std::string Name(int key, int) const override {
    const CCommandEntry* entry = catalogue_.FindEntry(key);
    if (!entry || key > CDtuCatalogue::kLastParameterKey) return std::string();
    return WithoutAtPrefix(entry->command);
  }

 private:
  CDtuCatalogue catalogue_;
  // For the DTU, the predicate accepts only keys whose catalogue field list is not empty.
  CCliPages pages_{[](int key) { return !CDtuCatalogue::FieldsOf(key).empty(); }};
  CDtuProfile profile_{catalogue_, pages_};
  CDtuParameterStore store_{catalogue_};
  CWatchedProfile watched_{profile_, CDtuCatalogue::kShowKey, listingsRead_};
};

}  // namespace

// For quarto-cli, the RTU can be entered directly, set refuses an empty value for it, and its
// clock text is sent unquoted.
const CCliProgram CCliProgram::kQuarto{
    .name = "quarto-cli",
    .device = "RTU",
    .session = CSessionProgram::kRtu,
    .directEntry = true,
    .sendsEmptyValue = false,
    .valueLimit = CRtuCatalogue::kMaxValueLength,
    .versionKey = CRtuCatalogue::kVersionKey,
    .signalKey = CRtuCatalogue::kSignalKey,
    .restartKey = CRtuCatalogue::kRestartKey,
    .clockKey = CRtuCatalogue::kClockKey,
    .quotedClock = false,
    .makeDevice = [] { return std::unique_ptr<CCliDevice>(new CCliRtu()); },
};

// For mistral-cli, the DTU has no direct entry, so the planner refuses --entry direct before any
// port is opened. Empty values may be sent, and the clock text is quoted.
const CCliProgram CCliProgram::kMistral{
    .name = "mistral-cli",
    .device = "DTU",
    .session = CSessionProgram::kDtu,
    .directEntry = false,
    .sendsEmptyValue = true,
    .valueLimit = CDtuCatalogue::kValueLimit,
    .versionKey = CDtuCatalogue::kVersionKey,
    .signalKey = CDtuCatalogue::kSignalKey,
    .restartKey = CDtuCatalogue::kRestartKey,
    .clockKey = CDtuCatalogue::kClockKey,
    .quotedClock = true,
    .makeDevice = [] { return std::unique_ptr<CCliDevice>(new CCliDtu()); },
};
