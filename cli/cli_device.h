#pragma once
// What differs between quarto-cli and mistral-cli: the catalogue, the
// profile, the configuration file and a few rules about values. Each
// program's parts are built over one in-memory page model.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli_seams.h"
#include "configurator/config_file.h"
#include "configurator/configurator.h"
#include "configurator/parameter_store.h"
#include "session/device_session.h"

class CCliDevice {
 public:
  virtual ~CCliDevice() = default;

  // The profile the session runs; it notes every listing that was answered
  // and parsed, which is how a read is known to have succeeded.
  virtual CConfiguratorProfile& Profile() = 0;
  virtual CCliPages& Pages() = 0;
  virtual CParameterStore& Store() = 0;
  virtual CConfigFileFormat FileFormat() const = 0;
  virtual bool SaveConfigFile(const std::string& path, CPrompts& prompts) const = 0;
  // Reads a file into the values and starts applying it (as "Load Config").
  virtual bool LoadConfigFile(CConfigurator& core, const std::string& path, CPrompts& prompts) = 0;
  // "Save": sends every field that differs from the value held.
  virtual void Save(CConfigurator& core) = 0;
  // A value text a user gave, in the form the page field holds.
  virtual std::string ToPageForm(int key, const std::string& text) const { (void)key; return text; }
  // The text of a command's OK reply.
  virtual std::string OkText(int key) = 0;
  // The parameter's command without "AT+" and "=", with its two-digit
  // instance number where it has several ("MULTISER02"); empty for a line
  // no command writes.
  virtual std::string Name(int key, int instance) const = 0;

  int ListingsRead() const { return listingsRead_.load(); }

 protected:
  std::atomic<int> listingsRead_{0};
};

struct CCliProgram {
  const char* name;    // "quarto-cli"
  const char* device;  // "RTU"
  const CSessionProgram& session;
  bool directEntry;     // whether a running device can be entered without a restart
  bool sendsEmptyValue; // whether "Save" sends an emptied field
  std::size_t valueLimit;
  int versionKey;
  int signalKey;
  int restartKey;
  int clockKey;
  bool quotedClock;  // the DTU takes its date and time in quotes: "\"2024/05/01,10:20:30\",3"
  std::unique_ptr<CCliDevice> (*makeDevice)();

  static const CCliProgram kQuarto;
  static const CCliProgram kMistral;
};
