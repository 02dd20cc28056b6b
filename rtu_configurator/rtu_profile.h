#pragma once
// What the RTU program puts into the configurator: its catalogue, texts, the
// data of the shared actions, its direct entry and the cache note a read
// leaves on the data centres page.

#include <optional>
#include <string>
#include <vector>

#include "configurator/action_profile.h"
#include "configurator/parameter_store.h"
#include "rtu_configurator/rtu_catalogue.h"

// The RTU catalogue as the shared steps see it: every instance of keys
// 0..70, one text per instance, stored and sent as the device prints it.
class CRtuParameterStore : public CParameterStore {
 public:
  explicit CRtuParameterStore(CRtuCatalogue& catalogue) : catalogue_(catalogue) {}

  const std::vector<CParameterRef>& PageWalk() const override { return catalogue_.ParameterWalk(); }
  bool IsWritable(int, int) const override { return true; }
  std::optional<std::string> GetPageValue(int key, int instance) const override {
    return catalogue_.GetValue(key, instance);
  }
  void StorePageValue(int key, int instance, const std::string& text) override {
    catalogue_.SetValue(key, instance, text);
  }
  std::string GetDeviceValue(int key, int instance) const override { return catalogue_.GetValue(key, instance); }
  void RestoreDeviceValue(int key, int instance, const std::string& value) override {
    catalogue_.SetValue(key, instance, value);
  }

 private:
  CRtuCatalogue& catalogue_;
};

class CRtuProfile : public CActionProfile {
 public:
  static constexpr int kProbeAttempts = 50;
  static constexpr int kDirectEntryAttempts = 3;

  CRtuProfile(CRtuCatalogue& catalogue, CPageFields& pages);

  const CConfiguratorTexts& Texts() const override { return texts_; }
  CCommandCatalogue& Commands() override { return catalogue_; }

  CRtuCatalogue& Catalogue() { return catalogue_; }

 private:
  CParameterStore& Store() override { return store_; }
  void OnPagesFilled(CConfigurator& core) override;
  void DirectEntry(CConfigurator& core) override;

  CRtuCatalogue& catalogue_;
  CRtuParameterStore store_;
  CConfiguratorTexts texts_;
};
