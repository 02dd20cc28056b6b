#pragma once
// Configuration mode and the worker thread, shared by both programs. A
// profile (RTU or DTU) supplies the catalogue, the actions and the texts;
// this class owns the state machine, the exchange and the worker.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/event.h"
#include "base/timing_profile.h"
#include "configurator/exchange.h"
#include "configurator/seams.h"

class CConfigurator;

// The actions a configurator runs, by their pending-action numbers.
enum EConfiguratorAction {
  kActionEnterAndRead = 1,
  kActionSaveChanged = 2,
  kActionReadAll = 3,
  kActionVersion = 4,
  kActionSignal = 5,
  kActionFactoryReset = 6,
  kActionRestart = 7,
  kActionSetClock = 8,
  kActionApplyFile = 9,
  kActionDirectEntry = 10,  // the RTU only
};


struct CConfiguratorTexts {
  std::string logBanner;
  std::string portClosed;        // message box text when an action needs the port
  std::string enteredLog;        // logged when "CONFIGURE PROGRAM" arrives
  std::string loadingLog;
  std::string tipsCaption = "Tips";
  std::string restartLog = "Please restart device...\r\n";
  std::string cancelRestartLog = "Cancel restart device..\r\n";
  std::string restartPrompt = "Please restart device";
  bool closePromptFirst = false; // the DTU closes the prompt before it logs
  std::string factoryQuestion;   // asked before a factory reset; empty: no question
  CExchangeSizes sizes;
};

class CConfiguratorProfile {
 public:
  virtual ~CConfiguratorProfile() = default;
  virtual const CConfiguratorTexts& Texts() const = 0;
  virtual CCommandCatalogue& Commands() = 0;
  // Runs one action on the worker thread.
  virtual void RunAction(int action, CConfigurator& core) = 0;
};

class CConfigurator {
 public:
  enum State : int32_t { kWaitRestart = 0, kBusy = 1, kIdle = 2 };
  static constexpr const char* kConfigureAnnouncement = "CONFIGURE PROGRAM";

  CConfigurator(CConfiguratorProfile& profile, CBytePort& port, const CTimingProfile& timing,
                CConfiguratorView& view, CPrompts& prompts);
  // Stops the worker, even in the middle of an action, and joins it.
  ~CConfigurator();
  CConfigurator(const CConfigurator&) = delete;
  CConfigurator& operator=(const CConfigurator&) = delete;

  // Starts the worker thread (once the windows exist).
  void InitConfigurator();
  // Called after every change of state, from the thread that made it and
  // possibly under the state lock: it must not block (the session only
  // wakes its poke thread and receive loop). Set before InitConfigurator.
  void SetActivityHook(std::function<void()> hook) { activityHook_ = std::move(hook); }

  // UI thread.
  void RequestAction(int action);
  void OnReloadButton();
  // "Factory Setting": asks first where the profile wants it, then action 6.
  void OnFactoryButton();
  void OnPortClosed();
  // The basic settings page's clock text to send ("AT+EXCCLK=" value): the
  // worker sends it from Idle or while waiting for a restart.
  void SetClockText(const std::string& text);
  bool HasClockText() const;
  // Any thread: the 50 ms restart poke, written only while waiting for a restart.
  void PokeStep();
  bool WantsPokes() const { return state_.load() == kWaitRestart; }
  // For a loaded configuration file: busy mode, then `parse` stores the
  // file's values, then action 9 starts. Nothing happens (false) unless the
  // configurator is Idle, so no other action can slip in between.
  bool BeginApplyFile(const std::function<void()>& parse);
  // True when the configurator is Idle and may start a file load.
  bool IsIdle() const { return state_.load() == kIdle; }

  // Receive loop thread.
  void OnConfiguratorBytes(const char* chunk, int length);
  bool WantsBytes() const;

  // For the actions (worker thread).
  CExchange& Exchange() { return exchange_; }
  CConfiguratorView& View() { return view_; }
  CPrompts& Prompts() { return prompts_; }
  // The clock text pushed by the page, emptied by taking it.
  std::string TakeClockText();
  const CConfiguratorTexts& Texts() const { return profile_.Texts(); }
  void AppendLog(const std::string& message) { exchange_.AppendLog(message); }
  bool ShuttingDown() const { return exchange_.IsShuttingDown(); }
  // Logs the command text of (key, instance), sends it, logs the reply text;
  // returns the exchange's result.
  int CommandStep(int key, int instance = 0);

  State GetState() const { return static_cast<State>(state_.load()); }
  int PendingAction() const { return pending_.load(); }

 private:
  void WorkerLoop();
  // Under modeMutex_: pending action first, then the state that shows it.
  void StartActionLocked(int action);
  void ApplyMode(EButtonMode mode);
  void NotifyActivity() {
    if (activityHook_) activityHook_();
  }

  CConfiguratorProfile& profile_;
  CBytePort& port_;
  CConfiguratorView& view_;
  CPrompts& prompts_;
  CExchange exchange_;
  const int workerIdleWaitMs_;
  // Auto-reset: set when an action or a clock text is handed over, and on stop.
  CEvent workEvent_{false};

  std::atomic<int32_t> state_{kIdle};
  std::atomic<int32_t> pending_{0};
  // Every change of state by the UI or the receive loop bumps the generation,
  // so a worker finishing an old action does not undo a newer state.
  std::atomic<uint32_t> generation_{0};
  std::mutex modeMutex_;
  // The restart prompt of the current wait; the announcement closes this one.
  std::atomic<CPromptTicket> restartTicket_{0};
  mutable std::mutex clockMutex_;
  std::string clockText_;
  std::function<void()> activityHook_;
  std::thread worker_;
};
