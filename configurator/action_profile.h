#pragma once
// The actions both programs share: which action number does what, and the
// one way each of them runs: entry, reading, saving, applying a file, the
// clock and the single-command device queries. A program's profile supplies
// its parameter store, its pages and the data below; only what has no
// counterpart in the other program (the RTU's direct entry and cache note)
// is its own code.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "configurator/configurator.h"
#include "configurator/parameter_store.h"

// Keys of the device commands the shared actions send.
struct CCommandKeys {
  int version;
  int signal;
  int factory;
  int restart;
  int listing;  // "AT+SHOW"
  int clock;    // "AT+EXCCLK="
};

// How a device that announced "CONFIGURE PROGRAM" is entered: the probe is
// repeated until answered, then the optional follow-up command is sent
// whatever its outcome, then the device is read.
struct CEntrySequence {
  static constexpr int kNoFollowUp = -1;
  int probeKey;
  int probeAttempts;
  int followUpKey = kNoFollowUp;
};

// What the programs' actions differ in.
struct CActionData {
  CCommandKeys keys;
  CEntrySequence entry;
  std::string loadedLog;      // logged after an answered listing
  std::string loadFailedLog;  // logged when the listing failed
  // "Save" leaves emptied fields alone instead of sending an empty value.
  bool skipEmptyOnSave = false;
  // The clock command and the device's reply go to the log.
  bool logClockCommand = false;
};

class CActionProfile : public CConfiguratorProfile {
 public:
  static constexpr int kReadAttempts = 3;

  void RunAction(int action, CConfigurator& core) override;

  // One read of the whole device: the listing, then every page field that
  // shows something else than the stored value. 1 on success.
  int ReadAll(CConfigurator& core);

  // The device values held before a configuration file is parsed into the
  // store; a write of the file apply that the device refuses returns to them.
  // Called by the file loaders, before the parse.
  void RememberValuesBeforeFile();

 protected:
  CActionProfile(CActionData data, CPageFields& pages);

  virtual CParameterStore& Store() = 0;
  // After a read put the values on the pages.
  virtual void OnPagesFilled(CConfigurator& core) { (void)core; }
  virtual void DirectEntry(CConfigurator& core) { (void)core; }

  // ReadAll up to three times, until one succeeds.
  int ReadUpTo3(CConfigurator& core);
  // The command step with `key` until one is answered, at most `attempts`
  // times; 1 when one was.
  int ProbeUntilAnswered(CConfigurator& core, int key, int attempts);

 private:
  void EnterAndRead(CConfigurator& core);
  // Stores each changed field's text and sends it.
  void SaveChanged(CConfigurator& core);
  // Sends each parameter whose field differs from the value a file put in
  // the store; the page shows the file's value whatever the device answers.
  void ApplyFile(CConfigurator& core);
  void SetClock(CConfigurator& core);
  // Logs the command, sends it, logs the outcome; a refused value is put
  // back to `previous` (device form), so the page differs from the store and
  // the next "Save" sends it again.
  // True when the device took the value.
  bool SendParameter(CConfigurator& core, int key, int instance, const std::string& previous);
  // The fields a save or a file apply reads, in walk order, in one batch.
  std::vector<CPageFields::CFieldRef> WritableFields();

  const CActionData data_;
  CPageFields& pages_;
  std::mutex beforeFileMutex_;
  std::map<CParameterStore::CParameterRef, std::string> beforeFile_;  // empty until a file load
};
