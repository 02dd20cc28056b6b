#pragma once
// What the DTU program puts into the configurator: its catalogue, texts and
// actions 1 to 9 (no direct entry), over the same state machine and exchange
// as the RTU program.

#include <mutex>
#include <string>
#include <vector>

#include "configurator/action_profile.h"
#include "dtu_configurator/dtu_catalogue.h"

// The DTU pages: the parameter fields, plus the one copy "Save" makes first.
class CDtuPageFields : public CPageFields {
 public:
  // The "Mqtt set" page's server address and port into the network page's
  // main centre fields (keys 14 and 15 are written from the MQTT page).
  virtual void CopyMqttServerFields() = 0;
};

class CDtuProfile : public CActionProfile {
 public:
  static constexpr int kHandshakeAttempts = 10;

  CDtuProfile(CDtuCatalogue& catalogue, CDtuPageFields& pages);

  const CConfiguratorTexts& Texts() const override { return texts_; }
  CCommandCatalogue& Commands() override { return catalogue_; }

  CDtuCatalogue& Catalogue() { return catalogue_; }

  // "Save": copy the MQTT server fields, then action 2 (even the copy needs
  // no port).
  void OnSaveButton(CConfigurator& core);
  // The device values held before a file was parsed into the store; a failed
  // write of the apply step returns to them.
  void RememberValuesBeforeFile();

  // The read step; 1 on success.
  int ReadAll(CConfigurator& core) override;

 private:
  void EnterAndRead(CConfigurator& core) override;
  void SaveChanged(CConfigurator& core) override;  // the write step
  void ApplyFile(CConfigurator& core) override;    // the apply step
  void SetClock(CConfigurator& core) override;     // the clock step
  // Parameter keys whose page field the write and apply steps may touch.
  static bool IsWritable(int key);
  // Logs the command, sends it, logs the outcome; on failure the store
  // returns to `previous` so the next Save tries again.
  void SendParameter(CConfigurator& core, int key, const std::string& previous);

  CDtuCatalogue& catalogue_;
  CDtuPageFields& pages_;
  CConfiguratorTexts texts_;
  std::mutex beforeFileMutex_;
  std::vector<std::string> beforeFile_;  // device values by key, empty until a file load
};
