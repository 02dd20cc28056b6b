#pragma once
// What the RTU program puts into the configurator: its catalogue, texts and
// actions 1 to 10 (reading, writing, device commands, clock, file apply).

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "configurator/action_profile.h"
#include "rtu_configurator/rtu_catalogue.h"

class CRtuProfile : public CActionProfile {
 public:
  static constexpr int kProbeAttempts = 50;
  static constexpr int kDirectEntryAttempts = 3;

  CRtuProfile(CRtuCatalogue& catalogue, CPageFields& pages);

  const CConfiguratorTexts& Texts() const override { return texts_; }
  CCommandCatalogue& Commands() override { return catalogue_; }

  CRtuCatalogue& Catalogue() { return catalogue_; }

  // The values held before a configuration file was parsed into the
  // catalogue; a failed write of action 9 returns to them.
  void RememberValuesBeforeFile();

  int ReadAll(CConfigurator& core) override;

 private:
  void EnterAndRead(CConfigurator& core) override;
  void SaveChanged(CConfigurator& core) override;
  void ApplyFile(CConfigurator& core) override;
  void SetClock(CConfigurator& core) override;
  void DirectEntry(CConfigurator& core) override;
  // Sends one parameter instance whose value is already stored; logs the
  // command and the outcome. Returns the exchange's result.
  int WriteParameter(CConfigurator& core, int key, int instance);

  CRtuCatalogue& catalogue_;
  CPageFields& pages_;
  CConfiguratorTexts texts_;
  std::mutex beforeFileMutex_;
  std::map<std::pair<int, int>, std::string> beforeFile_;
};
