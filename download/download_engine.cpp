#include "download/download_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "download/download_texts.h"

namespace {

constexpr char kPokeBoot = 'B';
constexpr char kPokeLoader = 'P';
constexpr char kLoaderGreeting = 'P';
constexpr char kGreetingAnswer = 0x06;
constexpr char kAckPositiveByte = 0x05;
constexpr char kAckNegativeByte = 0x06;
constexpr uint32_t kProgressRangeMask = 0xFFFF;  // the progress bar takes a 16-bit range

// "Cannot open the file: /x/y.bin: No such file or directory".
std::string FileProblem(const char* what, const std::string& path, const std::string& reason) {
  return std::string(what) + path + ": " + reason;
}

// The system's text for an error number (thread-safe, unlike strerror).
std::string SystemReason(int error) { return std::generic_category().message(error); }

}  // namespace

CDownloadEngine::CDownloadEngine(const CDownloadVariant& variant, CBytePort& port,
                                 CDownloadView& view, CPrompts& prompts,
                                 const CTimingProfile& timing, CLogText::Clock clock)
    : variant_(variant),
      port_(port),
      view_(view),
      prompts_(prompts),
      timing_(timing),
      ackWaitMs_(timing.*variant.ackWait),
      log_(variant.banner, std::move(clock)),
      image_(new uint8_t[kImageCapacity]) {
  log_.SetSink(&view_);
  transferThread_ = std::thread([this] { TransferLoop(); });
}

CDownloadEngine::CActivityNotice::~CActivityNotice() {
  if (engine_.activity_.load() != seen_ && engine_.activityHook_) engine_.activityHook_();
}

CDownloadEngine::~CDownloadEngine() {
  quit_.store(1);
  ackSignal_.Set();
  if (transferThread_.joinable()) transferThread_.join();
  log_.SetSink(nullptr);
}

void CDownloadEngine::SetActivityHook(std::function<void()> hook) {
  activityHook_ = std::move(hook);
}

bool CDownloadEngine::WantsPokes() const {
  const int32_t state = state_.load();
  return state == kWaitBootAnnounce || state == kWaitLoader;
}

// ---------------------------------------------------------------------------
// UI thread: start, stop, log, pokes.

void CDownloadEngine::PressDownloadButton(const std::string& path,
                                          const std::string& programType) {
  // Only a stop wakes the transfer thread. A start returns from the restart
  // prompt after the loader greeted, when block 1 may already be waiting for
  // its acknowledgement: a wake-up then would end that wait as a refusal.
  if (downloading_.load() == 0) {
    StartDownload(path, programType);
  } else {
    StopDownload();
  }
}

CDownloadEngine::EStartResult CDownloadEngine::StartDownload(const std::string& path,
                                                             const std::string& programType) {
  std::string message;
  std::string caption;
  EStartResult result = PrepareStart(path, programType, message, caption);
  // Modal boxes run outside the lock: the receive loop must still be able to
  // answer the greeting (and close the restart prompt) while one is open.
  if (result == kStarted) {
    prompts_.ShowRestartPrompt(restartTicket_.load(), CDownloadTexts::kRestartDevice,
                               CDownloadTexts::kTipsCaption);
  } else if (!message.empty()) {
    prompts_.ShowMessage(message, caption);
  }
  return result;
}

CDownloadEngine::EStartResult CDownloadEngine::PrepareStart(const std::string& path,
                                                            const std::string& programType,
                                                            std::string& message,
                                                            std::string& caption) {
  // The owner starts its pokes on this, before the restart prompt blocks.
  CActivityNotice notice(*this);
  std::lock_guard<std::mutex> lock(mutex_);
  if (downloading_.load() == 1) return kAlreadyDownloading;
  if (!port_.IsOpen()) {
    message = CDownloadTexts::kOpenPort;
    caption = CDownloadTexts::kTipsCaption;
    return kPortNotOpen;
  }
  if (path.empty()) {
    message = CDownloadTexts::kSelectFile;
    caption = CDownloadTexts::kTipsCaption;
    return kNoFile;
  }
  EStartResult read = ReadImage(path, message, caption);
  if (read != kStarted) {
    length_.store(0);
    return read;
  }
  offset_.store(0);
  reply_.Clear();
  ackResult_.store(kAckNone);
  AppendLog(CDownloadTexts::kBegin);
  view_.SetProgressRange(static_cast<int>(CountBlocks(length_.load()) & kProgressRangeMask));
  view_.ShowDownloadingLook(true);
  run_.fetch_add(1);
  restartTicket_.store(NewPromptTicket());
  EnterState(programType == CDownloadTexts::kBootProgramType ? kWaitBootAnnounce : kWaitLoader);
  SetDownloading(1);
  return kStarted;
}

CDownloadEngine::EStartResult CDownloadEngine::ReadImage(const std::string& path,
                                                         std::string& message,
                                                         std::string& caption) {
  caption = CDownloadTexts::kTipsCaption;
  // Non-blocking open: a FIFO given by mistake must not hang the page.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    message = FileProblem(CDownloadTexts::kCannotOpenFile, path, SystemReason(errno));
    return kFileUnreadable;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;  // before close() can change it
    ::close(fd);
    message = FileProblem(CDownloadTexts::kCannotOpenFile, path, SystemReason(error));
    return kFileUnreadable;
  }
  // A directory, a FIFO or a device opens fine but has no image length.
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    message = FileProblem(CDownloadTexts::kCannotOpenFile, path, CDownloadTexts::kNotRegularFile);
    return kFileUnreadable;
  }
  if (info.st_size <= 0 || info.st_size >= static_cast<off_t>(kImageCapacity)) {
    ::close(fd);
    message = CDownloadTexts::kSelectFile;
    caption = CDownloadTexts::kFileLengthCaption;
    return kFileLengthError;
  }
  const auto wanted = static_cast<std::size_t>(info.st_size);
  std::size_t got = 0;
  int readError = 0;
  while (got < wanted) {
    ssize_t n = ::read(fd, image_.get() + got, wanted - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readError = errno;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // A file that shrank or failed while being read would be sent cut short.
  if (got != wanted) {
    message = FileProblem(CDownloadTexts::kCannotReadFile, path,
                          readError != 0 ? SystemReason(readError) : CDownloadTexts::kFileShrank);
    return kFileUnreadable;
  }
  length_.store(static_cast<int32_t>(wanted));
  return kStarted;
}

bool CDownloadEngine::StopDownload() {
  CActivityNotice notice(*this);
  std::lock_guard<std::mutex> lock(mutex_);
  if (downloading_.load() != 1) return false;
  PerformStopStep();
  // Raised under the lock, so that it cannot reach a download started after
  // this stop: the next run resets the signal under the same lock before its
  // first frame.
  ackSignal_.Set();
  return true;
}

void CDownloadEngine::PerformStopStep() {
  view_.ShowDownloadingLook(false);
  offset_.store(0);
  length_.store(0);
  reply_.Clear();
  view_.SetProgressPosition(0);
  SetDownloading(0);
  EnterState(kDownloadIdle);
}

void CDownloadEngine::ClearLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.Clear();
}

void CDownloadEngine::AppendLog(const std::string& message) {
  log_.Append(message);
}

void CDownloadEngine::AppendBlockLog(const char* format, int32_t blockNumber) {
  char line[64];
  std::snprintf(line, sizeof line, format, static_cast<int>(blockNumber));
  AppendLog(line);
}

void CDownloadEngine::PokeStep() {
  int32_t state = state_.load();
  if (state != kWaitBootAnnounce && state != kWaitLoader) return;
  std::lock_guard<std::mutex> lock(mutex_);
  state = state_.load();
  char poke;
  if (state == kWaitBootAnnounce) {
    poke = kPokeBoot;
  } else if (state == kWaitLoader) {
    poke = kPokeLoader;
  } else {
    return;
  }
  // A frame may still be going out after the loader asked for a new
  // handshake; this tick then skips its poke rather than split the frame or
  // keep the UI thread waiting.
  std::unique_lock<std::mutex> write(writeMutex_, std::try_to_lock);
  if (!write.owns_lock()) return;
  if (port_.IsOpen()) port_.WriteData(&poke, 1);
}

void CDownloadEngine::WriteLocked(const char* bytes, int length) {
  std::lock_guard<std::mutex> write(writeMutex_);
  if (port_.IsOpen()) port_.WriteData(bytes, length);
}

void CDownloadEngine::SetDownloading(int32_t downloading) {
  downloading_.store(downloading);
  activity_.fetch_add(1);
}

void CDownloadEngine::EnterState(int32_t state) {
  state_.store(state);
  activity_.fetch_add(1);
  // Wake the idle transfer thread at once; never end an acknowledgement wait
  // with it (that wait only ends by an acknowledgement, a stop or time).
  if (state == kTransfer && awaitingAck_.load() == 0) ackSignal_.Set();
}

// ---------------------------------------------------------------------------
// Receive loop.

void CDownloadEngine::Receive(const char* bytes, int length) {
  CActivityNotice notice(*this);
  if (length <= 0 || bytes == nullptr) {
    // A quiet poll after the DTU loader's greeting lets the frames begin.
    if (state_.load() != kLoaderAnswered) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (downloading_.load() == 1 && state_.load() == kLoaderAnswered) EnterState(kTransfer);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (downloading_.load() != 1) return;
  reply_.Append(bytes, static_cast<std::size_t>(length));
  const char first = bytes[0];
  switch (state_.load()) {
    case kWaitBootAnnounce:
      if (reply_.Contains(CDownloadTexts::kBootAnnounce)) EnterState(kWaitLoader);
      break;
    case kWaitLoader: {
      int32_t next = kWaitLoader;
      if (first == kLoaderGreeting) {
        WriteLocked(&kGreetingAnswer, 1);
        next = variant_.greetedState;
        prompts_.CloseRestartPrompt(restartTicket_.load());
      }
      // An error text undoes a greeting of the same read. The text is
      // consumed: left in the buffer it would undo every later greeting too.
      if (reply_.Contains(CDownloadTexts::kLoaderError)) {
        next = kWaitLoader;
        reply_.Clear();
      }
      EnterState(next);
      break;
    }
    case kTransfer:
      if (first == kAckPositiveByte) {
        ackResult_.store(kAckPositive);
        ackSignal_.Set();
      } else if (first == kAckNegativeByte) {
        ackResult_.store(kAckNegative);
        ackSignal_.Set();
      } else if (variant_.inputErrorMarker != nullptr &&
                 reply_.Contains(variant_.inputErrorMarker)) {
        // Back to poking "P"; the pending wait runs out on its own.
        reply_.Clear();
        EnterState(kWaitLoader);
      } else if (reply_.Contains(CDownloadTexts::kLoaderError)) {
        // The loader refused the block: a negative acknowledgement.
        reply_.Clear();
        ackResult_.store(kAckNegative);
        ackSignal_.Set();
      }
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Transfer thread.

void CDownloadEngine::TransferLoop() {
  while (quit_.load() == 0) {
    if (state_.load() == kTransfer && offset_.load() < length_.load() && SendBlocks()) continue;
    {
      CActivityNotice notice(*this);
      std::lock_guard<std::mutex> lock(mutex_);
      if (state_.load() == kFinished && downloading_.load() == 1) PerformStopStep();
    }
    if (quit_.load() != 0) break;
    // Ends early on a button press or when the handshake reaches Transfer.
    ackSignal_.Wait(timing_.transferIdleWaitMs);
  }
}

// Sends blocks until the run ends, fails or is stopped. False when no frame
// went out, so that the caller naps instead of spinning.
bool CDownloadEngine::SendBlocks() {
  int32_t run;
  int32_t counter;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_.load() != kTransfer || downloading_.load() != 1 ||
        offset_.load() >= length_.load()) {
      return false;
    }
    run = run_.load();
    // Every turn into Transfer counts the bar from 0 again, also when the
    // DTU resumes at the block it was sending when the loader asked for a
    // new handshake.
    counter = 0;
  }
  bool sent = false;
  for (;;) {
    CActivityNotice notice(*this);
    CBlockPlan plan{};
    std::size_t frameLength = 0;
    int32_t blockNumber = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (run_.load() != run || downloading_.load() != 1) return sent;
      if (state_.load() != kTransfer) {
        // The loader asked for a new handshake before this frame went out.
        if (!variant_.keepsOffsetWhenTransferLeft) offset_.store(0);
        return sent;
      }
      const auto offset = static_cast<uint32_t>(offset_.load());
      const auto length = static_cast<uint32_t>(length_.load());
      if (offset >= length) return sent;
      plan = PlanBlock(offset, length);
      frameLength = BuildFrame(variant_.checkByte, image_.get() + offset, plan.length, plan.last,
                               frame_.data());
      blockNumber = static_cast<int32_t>(offset / kBlockSize) + 1;
      ackResult_.store(kAckNone);
      ackSignal_.Reset();
      awaitingAck_.store(1);
    }
    WriteFrame(frameLength);
    sent = true;

    if (state_.load() != kTransfer) {
      std::lock_guard<std::mutex> lock(mutex_);
      awaitingAck_.store(0);
      if (run_.load() == run && downloading_.load() == 1 && state_.load() != kTransfer &&
          !variant_.keepsOffsetWhenTransferLeft) {
        offset_.store(0);
      }
      return sent;
    }

    bool signalled = ackSignal_.Wait(ackWaitMs_);

    std::lock_guard<std::mutex> lock(mutex_);
    awaitingAck_.store(0);
    // Stopped (Cancel, port closed, shutdown) during the wait: no line, no state.
    if (quit_.load() != 0 || run_.load() != run || downloading_.load() != 1) return sent;
    if (!signalled) {
      AppendBlockLog(CDownloadTexts::kBlockError, blockNumber);
      EnterState(kFinished);
      return sent;
    }
    if (ackResult_.load() != kAckPositive) {
      AppendBlockLog(CDownloadTexts::kBlockError, blockNumber);
      // Start over: poke "P" until the loader greets again, then from block 1.
      offset_.store(0);
      EnterState(kWaitLoader);
      return sent;
    }
    AppendBlockLog(CDownloadTexts::kBlockOk, blockNumber);
    if (plan.last) {
      EnterState(kFinished);
      AppendLog(CDownloadTexts::kSuccess);
    }
    offset_.fetch_add(static_cast<int32_t>(plan.length));
    ++counter;
    view_.SetProgressPosition(counter);
    if (offset_.load() >= length_.load()) return sent;
  }
}

void CDownloadEngine::WriteFrame(std::size_t frameLength) {
  std::lock_guard<std::mutex> write(writeMutex_);
  const uint8_t* frame = frame_.data();
  if (variant_.frameWriting == EFrameWriting::kOneWrite) {
    if (port_.IsOpen()) port_.WriteData(frame, static_cast<int>(frameLength));
    return;
  }
  const std::size_t dataLength = frameLength - kFrameOverhead;
  const struct {
    std::size_t at;
    std::size_t length;
  } pieces[] = {{0, 1}, {1, 1}, {2, 1}, {3, dataLength}, {3 + dataLength, 1}, {4 + dataLength, 1}};
  for (const auto& piece : pieces) {
    if (port_.IsOpen()) port_.WriteData(frame + piece.at, static_cast<int>(piece.length));
  }
}
