#pragma once
// The action table both programs share: which action number does what, and
// the device commands that are a single command step. A program's profile
// fills in its reading, writing, clock and file steps.

#include "configurator/configurator.h"

// Keys of the device commands that run as one command step.
struct CCommandKeys {
  int version;
  int signal;
  int factory;
  int restart;
};

class CActionProfile : public CConfiguratorProfile {
 public:
  static constexpr int kReadAttempts = 3;

  void RunAction(int action, CConfigurator& core) override;

  // One read of the whole device; 1 on success.
  virtual int ReadAll(CConfigurator& core) = 0;

 protected:
  explicit CActionProfile(CCommandKeys keys) : keys_(keys) {}

  virtual void EnterAndRead(CConfigurator& core) = 0;
  virtual void SaveChanged(CConfigurator& core) = 0;
  virtual void ApplyFile(CConfigurator& core) = 0;
  virtual void SetClock(CConfigurator& core) = 0;
  virtual void DirectEntry(CConfigurator& core) { (void)core; }

  // ReadAll up to three times, until one succeeds.
  int ReadUpTo3(CConfigurator& core);

 private:
  const CCommandKeys keys_;
};
