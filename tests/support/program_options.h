#pragma once
// A whole program under test. Its options: the short timing profile, the
// prompt double (handed back through `prompts` once the program made it)
// and, where given, scripted file dialogs. TOptions is a program's options
// struct (timing, makePrompts, dialogs).

#include <QElapsedTimer>
#include <memory>

#include "base/timing_profile.h"
#include "ui/file_dialogs.h"
#include "ui/prompt_double.h"

template <typename TOptions>
TOptions TestProgramOptions(CPromptDouble*& prompts, CFileDialogs* dialogs = nullptr) {
  TOptions options;
  options.timing = CTimingProfile::Short();
  options.dialogs = dialogs;
  options.makePrompts = [&prompts](CBlockingDispatch& dispatch, CUiQueue& queue) {
    auto made = std::make_unique<CPromptDouble>(dispatch, queue);
    prompts = made.get();
    return made;
  };
  return options;
}

// Closes a running program as its user does (the main window, then the
// program) and says how long that took, in ms.
template <typename TApp>
qint64 TimedShutdown(TApp& program) {
  QElapsedTimer timer;
  timer.start();
  program.Window().close();
  program.Shutdown();
  return timer.elapsed();
}
