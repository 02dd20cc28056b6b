#include "configurator/action_profile.h"

void CActionProfile::RunAction(int action, CConfigurator& core) {
  switch (action) {
    case kActionEnterAndRead: EnterAndRead(core); break;
    case kActionSaveChanged: SaveChanged(core); break;
    case kActionReadAll: ReadAll(core); break;
    case kActionVersion: core.CommandStep(keys_.version); break;
    case kActionSignal: core.CommandStep(keys_.signal); break;
    case kActionFactoryReset:
      // Only a device that took the reset is read again, to show its defaults.
      if (core.CommandStep(keys_.factory) == 1) ReadUpTo3(core);
      break;
    case kActionRestart: core.CommandStep(keys_.restart); break;
    case kActionSetClock: SetClock(core); break;
    case kActionApplyFile: ApplyFile(core); break;
    case kActionDirectEntry: DirectEntry(core); break;
    default: break;
  }
}

int CActionProfile::ReadUpTo3(CConfigurator& core) {
  for (int attempt = 0; attempt < kReadAttempts && !core.ShuttingDown(); ++attempt)
    if (ReadAll(core)) return 1;
  return 0;
}
