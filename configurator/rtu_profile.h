#pragma once
// What the RTU program puts into the configurator: its catalogue, texts and
// actions 1 to 10 (reading, writing, device commands, clock, file apply).

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "configurator/configurator.h"
#include "configurator/rtu_catalogue.h"

class CRtuProfile : public CConfiguratorProfile {
 public:
  enum Action {
    kEnterAndRead = 1,
    kSaveChanged = 2,
    kReadAll = 3,
    kVersion = 4,
    kSignal = 5,
    kFactoryReset = 6,
    kRestart = 7,
    kSetClock = 8,
    kApplyFile = 9,
    kDirectEntry = 10,
  };
  static constexpr int kProbeAttempts = 50;
  static constexpr int kDirectEntryAttempts = 3;
  static constexpr int kReadAttempts = 3;

  CRtuProfile(CRtuCatalogue& catalogue, CPageFields& pages);

  const CConfiguratorTexts& Texts() const override { return texts_; }
  CCommandCatalogue& Commands() override { return catalogue_; }
  void RunAction(int action, CConfigurator& core) override;

  CRtuCatalogue& Catalogue() { return catalogue_; }

  // The values held before a configuration file was parsed into the
  // catalogue; a failed write of action 9 returns to them.
  void RememberValuesBeforeFile();

  // One read of the whole device; 1 on success.
  int ReadAll(CConfigurator& core);

 private:
  int ReadUpTo3(CConfigurator& core);
  void SaveChanged(CConfigurator& core);
  void ApplyFile(CConfigurator& core);
  void EnterAndRead(CConfigurator& core);
  void DirectEntry(CConfigurator& core);
  void SetClock(CConfigurator& core);
  // Sends one parameter instance whose value is already stored; logs the
  // command and the outcome. Returns the exchange's result.
  int WriteParameter(CConfigurator& core, int key, int instance);

  CRtuCatalogue& catalogue_;
  CPageFields& pages_;
  CConfiguratorTexts texts_;
  std::mutex beforeFileMutex_;
  std::map<std::pair<int, int>, std::string> beforeFile_;
};
