/*
 * Builds one session around a single CSerial: the constructor wires the configurator, download
 * engine, debug terminal and receive loop to that channel, registers itself for hang-up notices,
 * then starts the poke thread and the loop. Each chunk the loop reads goes through Route to one
 * tool, the download first, then the configurator, then the terminal. Open and close are
 * serialised by portMutex_. A hang-up only wakes the loop, which calls CloseWithReason once it is
 * outside the read or write. The poke thread sleeps until OnActivity flags activity, then paces
 * PokeStep calls while any tool wants pokes.
 */
#include "session/device_session.h"

#include <chrono>

// The two programs' sessions differ only in the data passed here: serial variant, download variant
// and terminal texts.
const CSessionProgram CSessionProgram::kRtu{CSerialVariant::Rtu(), CDownloadVariant::kRtu,
                                            CTerminalTexts::kRtu};
const CSessionProgram CSessionProgram::kDtu{CSerialVariant::Dtu(), CDownloadVariant::kDtu,
                                            CTerminalTexts::kDtu};

// serial_ is declared before the tool pointers, so it is built before any tool takes a reference
// to it and destroyed after all of them.
CDeviceSession::CDeviceSession(const CSessionProgram& program, CConfiguratorProfile& profile,
                               CSessionSeams seams, const CTimingProfile& timing)
    : timing_(timing),
      sessionView_(seams.sessionView),
      dispatch_(seams.dispatch),
      serial_(program.serial, timing) {
  configurator_ = std::make_unique<CConfigurator>(profile, serial_, timing, seams.configuratorView,
                                                  seams.configuratorPrompts);
  download_ = std::make_unique<CDownloadEngine>(program.download, serial_, seams.downloadView,
                                                seams.downloadPrompts, timing);
  terminal_ = std::make_unique<CDebugTerminal>(program.terminal, serial_, seams.terminalListener);
  // The loop gets three callbacks: Route for each chunk read, WantsTicks to ask whether a tool is
  // waiting for bytes, and a hang-up action that closes with the channel's HangUpReason.
  loop_ = std::make_unique<CReceiveLoop>(
      serial_, [this](const char* data, int length) { Route(data, length); }, timing,
      [this] { return WantsTicks(); },
      [this] { CloseWithReason(serial_.HangUpReason()); });
  configurator_->SetActivityHook([this] { OnActivity(); });
  download_->SetActivityHook([this] { OnActivity(); });
  // Hang-up notices arrive through OnPortHungUp; the destructor clears this target before any
  // thread is joined or tool reset.
  serial_.SetNotifyTarget(this);
  configurator_->InitConfigurator();
  // Both threads start last, after every tool and activity hook exists, because both call into the
  // tools as soon as they run.
  pokeThread_ = std::thread([this] { PokeLoop(); });
  loop_->Start();
}

CDeviceSession::~CDeviceSession() {
  // 1. No new requests: blocking calls into the UI give up, pokes end.
  if (dispatch_) dispatch_->RequestStop();
  {
    std::lock_guard<std::mutex> lock(pokeMutex_);
    stopping_ = true;
  }
  pokeWake_.notify_all();
  // SetNotifyTarget(nullptr) returns only once no report is in progress, so OnPortHungUp can no
  // longer reach loop_ after it is reset below.
  serial_.SetNotifyTarget(nullptr);
  // 2. Wake every waiter: a write waiting for room, the worker's reply wait
  //    and pauses, the download's acknowledgement wait.
  serial_.CancelWrites();
  configurator_->Exchange().Shutdown();
  download_->StopDownload();
  // 3. Join every thread, readers first so nothing routes into a tool that
  //    is going away.
  loop_->Stop();
  // The poke thread sees stopping_ in its wait predicate; a PokeStep still writing gives up
  // because writes are cancelled.
  if (pokeThread_.joinable()) pokeThread_.join();
  terminal_.reset();
  configurator_.reset();
  download_.reset();
  loop_.reset();
  // 4. Only now the port.
  serial_.ClosePort();
}

// portMutex_ keeps this from interleaving with CloseWithReason, which the receive loop can call on
// a hang-up.
bool CDeviceSession::OpenPort(const CLineSettings& settings, std::string& reason) {
  std::lock_guard<std::mutex> lock(portMutex_);
  if (serial_.IsOpen()) {
    reason = "the port is already open";
    return false;
  }
  if (!serial_.OpenPort(settings.port, settings.baudRate, settings.dataBits, settings.stopBits,
                        settings.parity)) {
    reason = serial_.LastOpenError();
    return false;
  }
  reason.clear();
  loop_->Wake();
  return true;
}

void CDeviceSession::ClosePort() { CloseWithReason(std::string()); }

// Returns without any notice when the port is already closed, so a button close racing a hang-up
// close yields one OnPortClosed. The tools are told while portMutex_ is held; the wakes come after
// it is released.
void CDeviceSession::CloseWithReason(const std::string& reason) {
  {
    std::lock_guard<std::mutex> lock(portMutex_);
    if (!serial_.IsOpen()) return;
    serial_.ClosePort();
    // Every tool that owned the port's input lets go of it.
    download_->StopDownload();
    configurator_->OnPortClosed();
    terminal_->Receive().StopReceive();
    sessionView_.OnPortClosed(reason);
  }
  loop_->Wake();
  // Lets the poke thread check WantsPokes again now that the tools have dropped the port.
  OnActivity();
}

void CDeviceSession::OnPortHungUp() {
  // From inside a read or write: the loop closes the port outside it.
  loop_->Wake();
}

// Only one tool gets each chunk. A zero-length chunk still reaches the download or configurator,
// but never the terminal.
void CDeviceSession::Route(const char* data, int length) {
  if (download_->IsDownloading()) {
    download_->Receive(data, length);
    return;
  }
  if (configurator_->WantsBytes()) {
    configurator_->OnConfiguratorBytes(data, length);
    return;
  }
  if (length > 0 && terminal_->Receive().IsReceiving()) {
    terminal_->Receive().Append(data, length);
    sessionView_.OnTerminalBytes();
  }
}

bool CDeviceSession::WantsTicks() const {
  return download_->IsDownloading() || configurator_->WantsBytes();
}

bool CDeviceSession::WantsPokes() const {
  return configurator_->WantsPokes() || download_->WantsPokes();
}

// activity_ is set under pokeMutex_, so a notify sent between the poke thread's check and its wait
// is not lost; the poke thread clears it again.
void CDeviceSession::OnActivity() {
  {
    std::lock_guard<std::mutex> lock(pokeMutex_);
    activity_ = true;
  }
  pokeWake_.notify_all();
  // The loop may sleep without ticks; let it look again at what is wanted.
  if (loop_) loop_->Wake();
}

// Both deadlines start at now, so the first pass pokes both tools. With periods of 100 and 250 ms,
// the thread wakes at 100, 200, 250, 300 ms and so on, poking only the tool whose deadline has
// come.
void CDeviceSession::PokeLoop() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> lock(pokeMutex_);
  while (!stopping_) {
    pokeWake_.wait(lock, [this] { return stopping_ || activity_; });
    activity_ = false;
    Clock::time_point nextConfigurator = Clock::now();
    Clock::time_point nextDownload = nextConfigurator;
    while (!stopping_ && WantsPokes()) {
      pokeWakes_.fetch_add(1);
      // Unlocked around PokeStep so OnActivity and the destructor can take pokeMutex_ while a poke
      // write is blocked.
      lock.unlock();
      const Clock::time_point now = Clock::now();
      if (now >= nextConfigurator) {
        configurator_->PokeStep();
        nextConfigurator = now + std::chrono::milliseconds(timing_.pokePeriodMs);
      }
      if (now >= nextDownload) {
        download_->PokeStep();
        nextDownload = now + std::chrono::milliseconds(timing_.downloadPokePeriodMs);
      }
      lock.lock();
      // Only stopping_ ends this wait early. Activity during the inner loop leaves activity_ set,
      // so once no tool wants pokes, the outer wait returns at once and the pacing starts over.
      pokeWake_.wait_until(lock, std::min(nextConfigurator, nextDownload), [this] { return stopping_; });
    }
  }
}
