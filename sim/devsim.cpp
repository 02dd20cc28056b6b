#include "sim/devsim.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace devsim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReadChunkBytes = 4096;
// Reads per turn: enough to drain a burst without starving the ticks.
constexpr int kReadsPerTurn = 16;
// The device thread turns at least this often, for OnTick and the switches.
constexpr int kTurnMs = 1;
constexpr int kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
// Paced output may catch up this much line time after a pause of its own
// (a split gap, a turn of the thread).
constexpr int kMaxBurstMs = 3;

std::string ErrnoText(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

// The personality's output goes into the framework's queue.
class CDevSim::COutput : public CDeviceOutput {
 public:
  explicit COutput(CDevSim& owner) : owner_(owner) {}
  void Send(const std::string& bytes) override { owner_.QueueOutput(bytes); }

 private:
  CDevSim& owner_;
};

CDevSim::CDevSim(CPersonality& personality) : personality_(personality) {}

CDevSim::~CDevSim() { Stop(); }

bool CDevSim::Start() {
  std::lock_guard<std::mutex> lock(setupMutex_);
  if (masterFd_ >= 0 || thread_.joinable()) {
    lastError_ = "the simulated device is already started";
    return false;
  }
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) {
    lastError_ = ErrnoText("posix_openpt");
    return false;
  }
  char path[128] = {};
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, path, sizeof path) != 0) {
    lastError_ = ErrnoText("preparing the pseudo-terminal");
    close(master);
    return false;
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

  // Held open for the whole run: when the last slave descriptor closes, the
  // master reads EIO and the line settings are lost, so a host program that
  // closes and reopens the port would find a dead line.
  int slave = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    lastError_ = ErrnoText("opening the pseudo-terminal slave");
    close(master);
    return false;
  }
  termios tio{};
  if (tcgetattr(slave, &tio) != 0) {
    lastError_ = ErrnoText("tcgetattr");
    close(slave);
    close(master);
    return false;
  }
  cfmakeraw(&tio);
  cfsetispeed(&tio, B115200);
  cfsetospeed(&tio, B115200);
  if (tcsetattr(slave, TCSANOW, &tio) != 0) {
    lastError_ = ErrnoText("tcsetattr");
    close(slave);
    close(master);
    return false;
  }

  // Our own open slave descriptor outlives the host's: a host that sets the
  // exclusive flag and closes would otherwise lock every later open out
  // (everyone but root gets EBUSY). Watching for the host's close lets us
  // clear the flag the way the last close of a real port does.
  int notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notify >= 0 && inotify_add_watch(notify, path, IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
    close(notify);
    notify = -1;
  }

  masterFd_ = master;
  slaveFd_ = slave;
  notifyFd_ = notify;
  devicePath_ = path;
  lastError_.clear();
  stopRequested_ = 0;
  hungUp_ = 0;
  thread_ = std::thread(&CDevSim::Run, this);
  return true;
}

void CDevSim::Stop() {
  stopRequested_ = 1;
  if (thread_.joinable()) thread_.join();
  CloseAll();
}

void CDevSim::CloseAll() {
  if (masterFd_ >= 0) close(masterFd_);
  if (slaveFd_ >= 0) close(slaveFd_);
  if (notifyFd_ >= 0) close(notifyFd_);
  masterFd_ = slaveFd_ = notifyFd_ = -1;
}

std::string CDevSim::DevicePath() const {
  std::lock_guard<std::mutex> lock(setupMutex_);
  return devicePath_;
}

std::string CDevSim::LastError() const {
  std::lock_guard<std::mutex> lock(setupMutex_);
  return lastError_;
}

void CDevSim::SetSplit(int chunkBytes, int gapMs) {
  splitGapMs_ = std::max(0, gapMs);
  splitBytes_ = std::max(0, chunkBytes);
}

void CDevSim::SetReplyDelayMs(int ms) { replyDelayMs_ = std::max(0, ms); }

void CDevSim::SetBaud(int baud) { baud_ = std::max(0, baud); }

void CDevSim::HangUpAfter(int receivedBytes) {
  hangUpAtTotal_ = receivedBytes < 0 ? -1 : receivedTotal_.load() + receivedBytes;
}

void CDevSim::HangUpNow() { hangUpNow_ = 1; }

bool CDevSim::IsHungUp() const { return hungUp_ != 0; }

std::string CDevSim::HostBytes() const {
  std::lock_guard<std::mutex> lock(hostMutex_);
  return hostBytes_;
}

void CDevSim::ClearHostBytes() {
  std::lock_guard<std::mutex> lock(hostMutex_);
  hostBytes_.clear();
}

bool CDevSim::WaitForHostBytes(const std::string& needle, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(hostMutex_);
  return hostChanged_.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                               [&] { return hostBytes_.find(needle) != std::string::npos; });
}

void CDevSim::Inject(const std::string& bytes) { QueueOutput(bytes); }

int64_t CDevSim::PendingOutputBytes() const {
  std::lock_guard<std::mutex> lock(outputMutex_);
  return pendingOutput_;
}

void CDevSim::QueueOutput(const std::string& bytes) {
  if (bytes.empty() || hungUp_) return;
  CSegment segment;
  segment.bytes = bytes;
  segment.notBefore = Clock::now() + std::chrono::milliseconds(replyDelayMs_.load());
  std::lock_guard<std::mutex> lock(outputMutex_);
  pendingOutput_ += static_cast<int64_t>(bytes.size());
  output_.push_back(std::move(segment));
}

std::chrono::nanoseconds CDevSim::ByteTime() const {
  int baud = baud_.load();
  if (baud <= 0) return std::chrono::nanoseconds(0);
  return std::chrono::nanoseconds(int64_t{1000000000} * kBitsPerByte / baud);
}

void CDevSim::Run() {
  COutput out(*this);
  while (!stopRequested_) {
    if (hungUp_) {
      // The line is gone; only Stop() is left to do.
      std::this_thread::sleep_for(std::chrono::milliseconds(kTurnMs));
      continue;
    }
    const int64_t hangUpAt = hangUpAtTotal_.load();
    if (hangUpNow_.exchange(0) || (hangUpAt >= 0 && receivedTotal_.load() >= hangUpAt)) {
      DoHangUp();
      continue;
    }
    Clock::time_point now = Clock::now();
    pollfd fds[2] = {};
    fds[0].fd = masterFd_;
    fds[0].events = static_cast<short>(POLLIN | (OutputReady(now) ? POLLOUT : 0));
    fds[1].fd = notifyFd_;
    fds[1].events = POLLIN;
    nfds_t count = notifyFd_ >= 0 ? 2 : 1;
    // A paced byte due before the turn ends wakes the thread when it is due,
    // not a whole turn later (a loader's answer then leaves on time).
    std::chrono::nanoseconds wait = std::chrono::milliseconds(kTurnMs);
    if (!input_.empty()) wait = std::clamp<std::chrono::nanoseconds>(input_.front().due - now, {}, wait);
    const timespec timeout{0, static_cast<long>(wait.count())};
    int ready = ppoll(fds, count, &timeout, nullptr);
    now = Clock::now();
    if (ready > 0 && count == 2 && (fds[1].revents & POLLIN)) ClearExclusiveAfterHostClose();
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) ReadHost(now);
    if (hungUp_) continue;
    DeliverInput(now);
    personality_.OnTick(now, out);
    WriteOutput(Clock::now());
  }
}

void CDevSim::ReadHost(Clock::time_point now) {
  char buffer[kReadChunkBytes];
  for (int i = 0; i < kReadsPerTurn; ++i) {
    ssize_t n = read(masterFd_, buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) {
        // No slave end (cannot happen while we hold one): do not spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(kTurnMs));
      }
      return;
    }
    {
      std::lock_guard<std::mutex> lock(hostMutex_);
      hostBytes_.append(buffer, static_cast<size_t>(n));
    }
    hostChanged_.notify_all();

    int64_t before = receivedTotal_.fetch_add(n);
    int64_t hangUpAt = hangUpAtTotal_.load();
    size_t deliver = static_cast<size_t>(n);
    if (hangUpAt >= 0 && before + n >= hangUpAt) {
      deliver = static_cast<size_t>(std::max<int64_t>(0, hangUpAt - before));
      // The device takes what came before the cut, then the line drops.
      std::string last;
      for (const CDueByte& b : input_) last.push_back(b.byte);
      input_.clear();
      last.append(buffer, deliver);
      COutput out(*this);
      if (!last.empty()) personality_.OnReceived(last, out);
      hangUpAtTotal_ = -1;
      DoHangUp();
      return;
    }

    std::chrono::nanoseconds byteTime = ByteTime();
    for (size_t k = 0; k < deliver; ++k) {
      Clock::time_point due = now;
      if (byteTime.count() > 0) {
        due = std::max(now, inputLineFree_) + byteTime;
        inputLineFree_ = due;
      }
      input_.push_back(CDueByte{buffer[k], due});
    }
  }
}

void CDevSim::DeliverInput(Clock::time_point now) {
  std::string bytes;
  while (!input_.empty() && input_.front().due <= now) {
    bytes.push_back(input_.front().byte);
    input_.pop_front();
  }
  if (bytes.empty()) return;
  COutput out(*this);
  personality_.OnReceived(bytes, out);
}

bool CDevSim::OutputReady(Clock::time_point now) {
  if (now < nextChunkAt_) return false;
  // Asking for POLLOUT before the line can take the next byte would spin.
  const std::chrono::nanoseconds byteTime = ByteTime();
  if (byteTime.count() > 0 && now < outputLineFree_ + byteTime) return false;
  std::lock_guard<std::mutex> lock(outputMutex_);
  return !output_.empty() && output_.front().notBefore <= now;
}

void CDevSim::WriteOutput(Clock::time_point now) {
  if (now < nextChunkAt_) return;
  const int split = splitBytes_.load();
  const std::chrono::nanoseconds byteTime = ByteTime();
  int64_t allowance = INT64_MAX;
  if (byteTime.count() > 0) {
    // While a stream goes out, a late turn of this thread is made up, so the
    // rate holds on a busy machine; after the line was idle, credit is capped
    // at a few turns so that output never outruns the line by more.
    const std::chrono::nanoseconds maxBurst =
        std::max<std::chrono::nanoseconds>(byteTime, std::chrono::milliseconds(kMaxBurstMs));
    if (!outputStreaming_ && outputLineFree_ < now - maxBurst) outputLineFree_ = now - maxBurst;
    allowance = (now - outputLineFree_) / byteTime;
    if (allowance <= 0) return;
  }

  std::lock_guard<std::mutex> lock(outputMutex_);
  outputStreaming_ = false;
  while (!output_.empty() && allowance > 0) {
    CSegment& segment = output_.front();
    if (segment.notBefore > now) return;
    size_t left = segment.bytes.size() - segment.offset;
    size_t size = std::min<size_t>(left, static_cast<size_t>(std::min<int64_t>(allowance, INT32_MAX)));
    if (split > 0) size = std::min<size_t>(size, static_cast<size_t>(split));
    ssize_t written = write(masterFd_, segment.bytes.data() + segment.offset, size);
    if (written < 0) {
      // EAGAIN: the pty buffer is full because the host is not reading;
      // the bytes stay queued and go when poll reports room.
      return;
    }
    segment.offset += static_cast<size_t>(written);
    pendingOutput_ -= written;
    allowance -= written;
    if (byteTime.count() > 0) outputLineFree_ += byteTime * written;
    if (segment.offset == segment.bytes.size()) output_.pop_front();
    if (split > 0) {
      nextChunkAt_ = now + std::chrono::milliseconds(splitGapMs_.load());
      return;
    }
    if (static_cast<size_t>(written) < size) return;
    // Only the pacing stopped this turn: the line is still busy.
    outputStreaming_ = allowance == 0 && !output_.empty() && output_.front().notBefore <= now;
  }
}

void CDevSim::ClearExclusiveAfterHostClose() {
  alignas(inotify_event) char events[4096];
  while (read(notifyFd_, events, sizeof events) > 0) {
  }
  ioctl(slaveFd_, TIOCNXCL);
}

void CDevSim::DoHangUp() {
  // Marked first: whoever sees the line drop must also see IsHungUp().
  hungUp_ = 1;
  if (masterFd_ >= 0) close(masterFd_);
  masterFd_ = -1;
  std::lock_guard<std::mutex> lock(outputMutex_);
  output_.clear();
  pendingOutput_ = 0;
}

}  // namespace devsim
