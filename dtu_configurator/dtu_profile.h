#pragma once
// What the DTU program puts into the configurator: its catalogue, texts and
// the data of the shared actions 1 to 9 (no direct entry), over the same
// state machine and exchange as the RTU program.

#include <optional>
#include <string>
#include <vector>

#include "configurator/action_profile.h"
#include "configurator/parameter_store.h"
#include "dtu_configurator/dtu_catalogue.h"

// The DTU pages: the parameter fields, plus the one copy "Save" makes first.
class CDtuPageFields : public CPageFields {
 public:
  // The "Mqtt set" page's server address and port into the network page's
  // main centre fields (keys 14 and 15 are written from the MQTT page).
  virtual void CopyMqttServerFields() = 0;
};

// The DTU value store as the shared steps see it: keys 0..446, instance 0.
// Keys without a stored value stay off the pages; keys without a page field
// (key 48) are read and filed but never sent from a page.
class CDtuParameterStore : public CParameterStore {
 public:
  explicit CDtuParameterStore(CDtuCatalogue& catalogue);

  const std::vector<CParameterRef>& PageWalk() const override { return walk_; }
  bool IsWritable(int key, int instance) const override;
  std::optional<std::string> GetPageValue(int key, int instance) const override;
  void StorePageValue(int key, int instance, const std::string& text) override;
  std::string GetDeviceValue(int key, int instance) const override;
  void RestoreDeviceValue(int key, int instance, const std::string& value) override;

 private:
  CDtuCatalogue& catalogue_;
  std::vector<CParameterRef> walk_;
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

 private:
  CParameterStore& Store() override { return store_; }

  CDtuCatalogue& catalogue_;
  CDtuPageFields& pages_;
  CDtuParameterStore store_;
  CConfiguratorTexts texts_;
};
