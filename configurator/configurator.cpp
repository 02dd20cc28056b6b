/*
 * Runs configuration mode as a state machine of Idle, Busy and WaitRestart guarded by modeMutex_,
 * with one worker thread that runs the profile's actions. UI calls and the receive loop change the
 * state and bump the generation. StartActionLocked hands an action over through pending_, then
 * sets Busy, then wakes the worker. The worker runs the action outside the lock and returns to
 * Idle only if the generation is unchanged, so a cancel or a closed port during the action is not
 * undone. Received bytes feed the exchange's reply recognition while Busy, or the announcement
 * search while waiting for a restart.
 */
#include "configurator/configurator.h"

#include <chrono>

CConfigurator::CConfigurator(CConfiguratorProfile& profile, CBytePort& port, const CTimingProfile& timing,
                             CConfiguratorView& view, CPrompts& prompts)
    : profile_(profile),
      port_(port),
      view_(view),
      prompts_(prompts),
      exchange_(port, profile.Commands(), timing, profile.Texts().sizes, profile.Texts().logBanner),
      workerIdleWaitMs_(timing.workerIdleWaitMs) {
  exchange_.SetLogSink(&view_);
}

CConfigurator::~CConfigurator() {
  // Shutdown comes first so that an in-flight SendCommand returns and the worker's loop ends. The
  // worker is then woken from its idle wait and joined; only after that is the view detached as
  // log sink, since the worker may still log.
  exchange_.Shutdown();
  workEvent_.Set();
  if (worker_.joinable()) worker_.join();
  exchange_.SetLogSink(nullptr);
}

void CConfigurator::InitConfigurator() {
  // A second call while the worker runs does nothing.
  if (worker_.joinable()) return;
  worker_ = std::thread([this] { WorkerLoop(); });
}

void CConfigurator::ApplyMode(EButtonMode mode) {
  if (mode == EButtonMode::kWaiting) exchange_.ClearReceived();
  view_.ApplyButtonMode(mode);
}

void CConfigurator::StartActionLocked(int action) {
  pending_.store(action);
  state_.store(kBusy);
  // The bump makes a worker still finishing an earlier action leave this new state alone.
  generation_.fetch_add(1);
  NotifyActivity();
  workEvent_.Set();
}

void CConfigurator::RequestAction(int action) {
  if (!port_.IsOpen()) {
    prompts_.ShowMessage(Texts().portClosed, Texts().tipsCaption);
    return;
  }
  std::lock_guard<std::mutex> lock(modeMutex_);
  // A request during Busy or WaitRestart is dropped without a message.
  if (state_.load() != kIdle) return;
  ApplyMode(EButtonMode::kBusy);
  StartActionLocked(action);
}

bool CConfigurator::BeginApplyFile(const std::function<void()>& parse) {
  std::lock_guard<std::mutex> lock(modeMutex_);
  if (state_.load() != kIdle) return false;
  ApplyMode(EButtonMode::kBusy);
  // The parse runs under the lock, after busy mode is shown, so nothing can start between storing
  // the file's values and action 9.
  parse();
  StartActionLocked(kActionApplyFile);
  return true;
}

void CConfigurator::OnReloadButton() {
  bool waiting = false;
  CPromptTicket ticket = 0;
  {
    std::lock_guard<std::mutex> lock(modeMutex_);
    // A second press while waiting cancels the wait. No action is running, so there is nothing to
    // abort.
    if (state_.load() == kWaitRestart) {
      ApplyMode(EButtonMode::kIdle);
      exchange_.AppendLog(Texts().cancelRestartLog);
      state_.store(kIdle);
      generation_.fetch_add(1);
      NotifyActivity();
      return;
    }
    waiting = port_.IsOpen();
    if (waiting) {
      ApplyMode(EButtonMode::kWaiting);
      exchange_.AppendLog(Texts().restartLog);
      ticket = NewPromptTicket();
      restartTicket_.store(ticket);
      state_.store(kWaitRestart);
      generation_.fetch_add(1);
      NotifyActivity();
    }
  }
  // Message boxes block: never under the lock.
  if (!waiting) {
    prompts_.ShowMessage(Texts().portClosed, Texts().tipsCaption);
    return;
  }
  // Modal: returns when the user or the announcement closed it.
  prompts_.ShowRestartPrompt(ticket, Texts().restartPrompt, Texts().tipsCaption);
}

void CConfigurator::OnFactoryButton() {
  if (!Texts().factoryQuestion.empty() && !prompts_.Confirm(Texts().factoryQuestion, Texts().tipsCaption)) return;
  RequestAction(kActionFactoryReset);
}

void CConfigurator::OnPortClosed() {
  std::lock_guard<std::mutex> lock(modeMutex_);
  const int32_t state = state_.load();
  // In Idle there is nothing to undo.
  if (state != kWaitRestart && state != kBusy) return;
  ApplyMode(EButtonMode::kIdle);
  state_.store(kIdle);
  generation_.fetch_add(1);
  NotifyActivity();
  // The command in flight cannot be answered any more; fail it now.
  exchange_.AbortWait();
}

void CConfigurator::PokeStep() {
  if (state_.load() == kWaitRestart && port_.IsOpen()) port_.WriteData("S", 1);
}

bool CConfigurator::WantsBytes() const {
  const int32_t state = state_.load();
  return state == kWaitRestart || state == kBusy;
}

void CConfigurator::OnConfiguratorBytes(const char* chunk, int length) {
  if (length <= 0) return;
  const int32_t state = state_.load();
  if (state == kBusy) {
    exchange_.AcceptReply(chunk, length);
    return;
  }
  if (state != kWaitRestart) return;
  exchange_.AppendReceived(chunk, length);
  // Chunks accumulate in the received buffer, so an announcement split across chunks is still
  // found.
  if (!exchange_.ReceivedContains(kConfigureAnnouncement)) return;
  const CPromptTicket ticket = restartTicket_.load();
  {
    std::lock_guard<std::mutex> lock(modeMutex_);
    // The state is checked again under the lock: a cancel or a closed port may have come after the
    // unlocked load.
    if (state_.load() != kWaitRestart) return;  // cancelled meanwhile
    if (Texts().closePromptFirst) prompts_.CloseRestartPrompt(ticket);
    exchange_.AppendLog(Texts().enteredLog);
    exchange_.AppendLog(Texts().loadingLog);
    ApplyMode(EButtonMode::kWaiting);
    StartActionLocked(kActionEnterAndRead);
  }
  if (!Texts().closePromptFirst) prompts_.CloseRestartPrompt(ticket);
}

void CConfigurator::SetClockText(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(clockMutex_);
    clockText_ = text;
  }
  workEvent_.Set();
}

bool CConfigurator::HasClockText() const {
  std::lock_guard<std::mutex> lock(clockMutex_);
  return !clockText_.empty();
}

std::string CConfigurator::TakeClockText() {
  std::lock_guard<std::mutex> lock(clockMutex_);
  std::string text;
  text.swap(clockText_);
  return text;
}

int CConfigurator::CommandStep(int key, int instance) {
  std::string text;
  // When there is no entry, the text is left empty and is logged as such; SendCommand then returns
  // 0.
  profile_.Commands().BuildCommand(key, instance, text);
  exchange_.AppendLog(text);
  std::string sent;
  const int result = exchange_.SendCommand(key, instance, sent);
  // The reply buffer is logged whatever the result, including after a time-out, when it may be
  // partial or empty.
  exchange_.AppendLog(exchange_.ReplyText());
  return result;
}

void CConfigurator::WorkerLoop() {
  while (!exchange_.IsShuttingDown()) {
    uint32_t generation = 0;
    int action = 0;
    {
      std::lock_guard<std::mutex> lock(modeMutex_);
      // SetClockText wakes the worker, and this check turns the pending text into action 8.
      if (state_.load() != kBusy && HasClockText()) {
        // The clock is set from Idle or while waiting for a restart, without the busy mode.
        StartActionLocked(kActionSetClock);
      }
      if (state_.load() == kBusy) {
        generation = generation_.load();
        action = pending_.load();
      }
    }
    if (action == 0) {
      // The wait ends after workerIdleWaitMs_ even without a wake, so shutdown and clock text are
      // checked again.
      workEvent_.Wait(workerIdleWaitMs_);
      continue;
    }
    profile_.RunAction(action, *this);
    std::lock_guard<std::mutex> lock(modeMutex_);
    // Example: the worker reads generation 5, and the port closes during the action, bumping it to
    // 6. The worker then leaves the Idle state that OnPortClosed set, and pending_ keeps its old
    // value.
    if (generation_.load() == generation) {
      ApplyMode(EButtonMode::kIdle);
      state_.store(kIdle);
      pending_.store(0);
      NotifyActivity();
    }
  }
}
