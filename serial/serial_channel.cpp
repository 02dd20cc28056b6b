#include "serial/serial_channel.h"

// The kernel's termios2 (needed for rates outside the standard table) and
// the C library's <termios.h> cannot share one translation unit, so this
// file speaks the kernel interface throughout.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace {

struct CCodeBits {
  uint32_t code;
  uint32_t bits;
};

// Rates with a speed code of their own; anything else goes as BOTHER with
// the rate in c_ospeed, which the driver takes or refuses.
constexpr CCodeBits kBaudCodes[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

constexpr CCodeBits kDataBits[] = {{5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}};

// POSIX has no one-and-a-half stop bits: CSTOPB gives two, except that a
// 16550-type UART sends one and a half with 5 data bits when asked for two.
constexpr CCodeBits kStopBits[] = {
    {kStopBitsOne, 0},
    {kStopBitsOneAndHalf, CSTOPB},
    {kStopBitsTwo, CSTOPB},
};

// Mark and space are "stick" parity: CMSPAR with PARODD for mark.
constexpr CCodeBits kParities[] = {
    {kParityNone, 0},
    {kParityOdd, PARENB | PARODD},
    {kParityEven, PARENB},
    {kParityMark, PARENB | PARODD | CMSPAR},
    {kParitySpace, PARENB | CMSPAR},
};

template <size_t N>
bool FindBits(const CCodeBits (&table)[N], uint32_t code, uint32_t* bits) {
  for (const CCodeBits& row : table) {
    if (row.code == code) {
      *bits = row.bits;
      return true;
    }
  }
  return false;
}

constexpr int kModemWaitMask = TIOCM_RNG | TIOCM_DSR | TIOCM_CD | TIOCM_CTS;

// A driver whose modem wait keeps returning without any counter moving
// would make the event thread spin; after this many in a row it is taken
// as unable to watch the lines.
constexpr int kMaxEmptyModemWakes = 3;

bool ReadLineCounters(int fd, CLineCounters* counters) {
  struct serial_icounter_struct icount = {};
  if (ioctl(fd, TIOCGICOUNT, &icount) != 0) return false;
  counters->cts = static_cast<uint32_t>(icount.cts);
  counters->dsr = static_cast<uint32_t>(icount.dsr);
  counters->ring = static_cast<uint32_t>(icount.rng);
  counters->carrier = static_cast<uint32_t>(icount.dcd);
  counters->frame = static_cast<uint32_t>(icount.frame);
  counters->overrun = static_cast<uint32_t>(icount.overrun);
  counters->parity = static_cast<uint32_t>(icount.parity);
  counters->brk = static_cast<uint32_t>(icount.brk);
  counters->inputOverflow = static_cast<uint32_t>(icount.buf_overrun);
  return true;
}

class CDriverModemWatcher : public CModemWatcher {
 public:
  int WaitModemChange(int fd, CSnapshot* last) override {
    if (!last->valid) {
      // Without counters there is no telling which line moved.
      if (!ReadLineCounters(fd, &last->counters)) return 0;
      last->valid = true;
    }
    int emptyWakes = 0;
    for (;;) {
      // The driver's wait only sees changes after it starts; catch those
      // that came while the last batch was being reported.
      CLineCounters now;
      if (!ReadLineCounters(fd, &now)) return 0;
      int changes = CompareModemLines(last->counters, now);
      last->counters = now;
      if (changes != 0) return changes;
      if (emptyWakes >= kMaxEmptyModemWakes) return 0;
      if (ioctl(fd, TIOCMIWAIT, kModemWaitMask) != 0) {
        if (errno == EINTR) continue;
        return 0;  // ENOTTY/EINVAL: pseudo-terminal, CDC gadget, network bridge; EIO: gone
      }
      ++emptyWakes;
    }
  }

  int GetModemLines(int fd) override {
    int bits = 0;
    if (ioctl(fd, TIOCMGET, &bits) != 0) return -1;
    int lines = 0;
    if (bits & TIOCM_CTS) lines |= kModemCts;
    if (bits & TIOCM_DSR) lines |= kModemDsr;
    if (bits & TIOCM_RNG) lines |= kModemRing;
    if (bits & TIOCM_CD) lines |= kModemCarrier;
    return lines;
  }
};

// A writer waiting for room looks again after this long even without a
// wake-up: a pseudo-terminal under load does not always wake it when room
// frees, and the write would then sit out its whole time-out.
constexpr int64_t kWritePollSliceMs = 20;

bool IsHangUpError(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

const char kBadLineSettings[] = "the line settings are not valid";
const char kAlreadyOpen[] = "the port is already open";
const char kNotSerialLine[] = "not a serial line";
const char kNotPortName[] = "not a serial port name";
const char kOtherSideClosed[] = "the other side closed the line";

void ApplyRawSettings(const CLineFlags& flags, struct termios2* t) {
  t->c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                       IUCLC | IXON | IXOFF | IXANY | IMAXBEL | INPCK | IGNPAR);
  t->c_iflag |= flags.input;
  t->c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t->c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  // No flow control: the devices talk over three wires.
  t->c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR |
                                       CRTSCTS);
  t->c_cflag |= flags.control | CREAD | CLOCAL;
  t->c_ispeed = flags.speed;
  t->c_ospeed = flags.speed;
  // VMIN 1 makes an empty non-blocking read fail with EAGAIN, so that a
  // read of 0 bytes can only mean a hang-up.
  t->c_cc[VMIN] = 1;
  t->c_cc[VTIME] = 0;
}

}  // namespace

// ---------------------------------------------------------------------------

std::string BuildComPortPath(int portNumber) {
  if (portNumber < kFirstComPort || portNumber > kLastComPort) return std::string();
  return "/dev/ttyS" + std::to_string(portNumber - 1);
}

bool ResolvePortName(const std::string& name, std::string* devicePath) {
  if (name.empty()) return false;
  bool comPrefix = name.size() > 3 && std::toupper(static_cast<unsigned char>(name[0])) == 'C' &&
                   std::toupper(static_cast<unsigned char>(name[1])) == 'O' &&
                   std::toupper(static_cast<unsigned char>(name[2])) == 'M';
  if (comPrefix && std::all_of(name.begin() + 3, name.end(),
                               [](char c) { return c >= '0' && c <= '9'; })) {
    int number = 0;
    for (size_t i = 3; i < name.size(); ++i) {
      number = number * 10 + (name[i] - '0');
      if (number > kLastComPort) return false;  // also keeps long digit runs from overflowing
    }
    std::string path = BuildComPortPath(number);
    if (path.empty()) return false;
    *devicePath = path;
    return true;
  }
  *devicePath = name.find('/') == std::string::npos ? "/dev/" + name : name;
  return true;
}

bool TranslateLineSettings(uint32_t baudRate, uint8_t byteSize, uint8_t stopBits, uint8_t parity,
                           CLineFlags* flags) {
  if (baudRate == 0) return false;
  uint32_t sizeBits = 0;
  uint32_t stopBitsFlag = 0;
  uint32_t parityBits = 0;
  if (!FindBits(kDataBits, byteSize, &sizeBits)) return false;
  if (!FindBits(kStopBits, stopBits, &stopBitsFlag)) return false;
  if (!FindBits(kParities, parity, &parityBits)) return false;
  uint32_t speedBits = 0;
  if (!FindBits(kBaudCodes, baudRate, &speedBits)) speedBits = BOTHER;
  flags->control = speedBits | sizeBits | stopBitsFlag | parityBits;
  flags->input = parity == kParityNone ? 0 : INPCK;
  flags->speed = baudRate;
  return true;
}

int CompareLineErrors(const CLineCounters& before, const CLineCounters& now) {
  int flags = 0;
  if (now.inputOverflow != before.inputOverflow) flags |= kLineErrorInputOverflow;
  if (now.overrun != before.overrun) flags |= kLineErrorOverrun;
  if (now.parity != before.parity) flags |= kLineErrorParity;
  if (now.frame != before.frame) flags |= kLineErrorFrame;
  if (now.brk != before.brk) flags |= kLineErrorBreak;
  return flags;
}

int CompareModemLines(const CLineCounters& before, const CLineCounters& now) {
  int flags = 0;
  if (now.cts != before.cts) flags |= kModemCts;
  if (now.dsr != before.dsr) flags |= kModemDsr;
  if (now.ring != before.ring) flags |= kModemRing;
  if (now.carrier != before.carrier) flags |= kModemCarrier;
  return flags;
}

std::shared_ptr<CModemWatcher> MakeDriverModemWatcher() {
  return std::make_shared<CDriverModemWatcher>();
}

// ---------------------------------------------------------------------------

struct CSerial::CNotifyHub {
  // Recursive so that a target may close the port or change the target
  // from inside a report.
  std::recursive_mutex mutex;
  CSerialNotify* target = nullptr;
};

// An event thread is never waited for: inside the driver's wait
// (TIOCMIWAIT) it is not woken by closing the port and comes back only on
// the next line change. So it runs detached and owns all it touches: this
// state, the hub and the watcher, shared with the channel.
struct CSerial::CEventState {
  std::atomic<int32_t> stop{0};
  // The thread's own duplicate of the port descriptor: closing the port
  // cannot hand its number to another file under the thread's feet.
  int fd = -1;
};

struct CSerial::CPendingReports {
  int lineErrors = 0;
  bool lineBreak = false;
  bool transmitEmpty = false;
  bool hungUp = false;
};

namespace {

struct CModemReport {
  int line;
  int messageCode;
  bool carriesState;  // param says whether the line is now on
};

constexpr CModemReport kModemReports[] = {
    {kModemCts, kLineStatusCts, true},
    {kModemDsr, kLineStatusDsr, true},
    {kModemRing, kLineStatusRing, false},
    {kModemCarrier, kLineStatusCarrier, false},
};

void RunEventThread(std::shared_ptr<CSerial::CEventState> state,
                    std::shared_ptr<CSerial::CNotifyHub> hub,
                    std::shared_ptr<CModemWatcher> watcher) {
  CModemWatcher::CSnapshot last;
  while (state->stop.load() == 0) {
    int changes = watcher->WaitModemChange(state->fd, &last);
    if (changes <= 0) break;  // the driver cannot watch the lines: end quietly, port stays open
    for (const CModemReport& report : kModemReports) {
      if ((changes & report.line) == 0) continue;
      long param = 0;
      if (report.carriesState) {
        int lines = watcher->GetModemLines(state->fd);
        if (lines < 0) continue;
        param = (lines & report.line) != 0 ? 1 : 0;
      }
      std::lock_guard<std::recursive_mutex> lock(hub->mutex);
      if (state->stop.load() == 0 && hub->target != nullptr) {
        hub->target->OnLineStatus(report.messageCode, param);
      }
    }
  }
  close(state->fd);
}

}  // namespace

// ---------------------------------------------------------------------------

CSerial::CSerial(const CSerialVariant& variant, const CTimingProfile& timing,
                 std::shared_ptr<CModemWatcher> watcher)
    : variant_(variant),
      writeTimeoutBaseMs_(timing.writeTimeoutBaseMs),
      writeTimeoutPerByteMs_(timing.writeTimeoutPerByteMs),
      watcher_(watcher ? std::move(watcher) : MakeDriverModemWatcher()),
      hub_(std::make_shared<CNotifyHub>()) {}

CSerial::~CSerial() { ClosePort(); }

int CSerial::OpenPort(int portNumber, uint32_t baudRate, uint8_t byteSize, uint8_t stopBits,
                      uint8_t parity) {
  std::string path = BuildComPortPath(portNumber);
  if (path.empty()) return RefuseName();
  return OpenDevice(path, baudRate, byteSize, stopBits, parity);
}

int CSerial::OpenPort(const std::string& portName, uint32_t baudRate, uint8_t byteSize,
                      uint8_t stopBits, uint8_t parity) {
  std::string path;
  if (!ResolvePortName(portName, &path)) return RefuseName();
  return OpenDevice(path, baudRate, byteSize, stopBits, parity);
}

int CSerial::OpenDevice(const std::string& devicePath, uint32_t baudRate, uint8_t byteSize,
                        uint8_t stopBits, uint8_t parity) {
  std::lock_guard<std::mutex> openLock(openMutex_);
  CLineFlags flags;
  if (!TranslateLineSettings(baudRate, byteSize, stopBits, parity, &flags)) {
    lastOpenError_ = kBadLineSettings;
    return 0;
  }
  if (open_.load() != 0) {
    lastOpenError_ = kAlreadyOpen;
    return 0;
  }

  int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    lastOpenError_ = std::strerror(errno);
    return 0;
  }
  // TIOCEXCL alone does not stop root, and this program often runs as
  // root; the lock also keeps out a second channel or another program that
  // locks, as terminal programs do.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // The lock's own word for it ("Resource temporarily unavailable") says
    // nothing to a user: the port is in use.
    lastOpenError_ = errno == EWOULDBLOCK ? std::strerror(EBUSY) : std::strerror(errno);
    close(fd);
    return 0;
  }
  bool exclusive = false;
  int wakeFd = -1;
  int eventFd = -1;
  auto fail = [&](const char* reason = nullptr) {
    lastOpenError_ = reason != nullptr ? reason : std::strerror(errno);
    if (eventFd >= 0) close(eventFd);
    if (wakeFd >= 0) close(wakeFd);
    // The exclusive flag belongs to the terminal, which a pseudo-terminal's
    // master keeps alive after we close: clear it or nobody else gets in.
    if (exclusive) ioctl(fd, TIOCNXCL);
    close(fd);
    return 0;
  };
  if (ioctl(fd, TIOCEXCL) != 0) return fail(errno == ENOTTY ? kNotSerialLine : nullptr);
  exclusive = true;
  struct termios2 settings = {};
  if (ioctl(fd, TCGETS2, &settings) != 0) return fail(errno == ENOTTY ? kNotSerialLine : nullptr);
  ApplyRawSettings(flags, &settings);
  if (ioctl(fd, TCSETS2, &settings) != 0) return fail();
  if (ioctl(fd, TCFLSH, TCIOFLUSH) != 0) return fail();

  {
    std::lock_guard<std::mutex> lock(countersMutex_);
    countersSupported_ = ReadLineCounters(fd, &lastCounters_);
  }
  wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd < 0) return fail();
  eventFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (eventFd < 0) return fail();

  auto state = std::make_shared<CEventState>();
  state->fd = eventFd;
  try {
    std::thread(RunEventThread, state, hub_, watcher_).detach();
  } catch (const std::system_error&) {
    return fail();
  }
  {
    std::lock_guard<std::mutex> lock(eventMutex_);
    eventState_ = std::move(state);
  }

  hungUp_.store(0);
  hangUpErrno_.store(0);
  writesCancelled_.store(0);
  transmitPending_.store(0);
  lastOpenError_.clear();
  {
    std::lock_guard<std::mutex> lock(ioMutex_);
    fd_ = fd;
    wakeFd_ = wakeFd;
    portPath_ = devicePath;
    open_.store(1);
  }
  return 1;
}

void CSerial::ClosePort() {
  for (;;) {
    // Silence the event thread first, without holding the open lock: a
    // report in progress may itself be closing the port.
    std::shared_ptr<CEventState> state;
    {
      std::lock_guard<std::mutex> lock(eventMutex_);
      state = eventState_;
    }
    if (state) {
      // Under the hub's lock: once this is done, that thread reports nothing.
      std::lock_guard<std::recursive_mutex> lock(hub_->mutex);
      state->stop.store(1);
    }
    std::lock_guard<std::mutex> openLock(openMutex_);
    if (open_.load() == 0) return;
    {
      std::lock_guard<std::mutex> lock(eventMutex_);
      if (eventState_ != state) continue;  // reopened in between: silence the new thread too
      eventState_.reset();
    }
    CloseDescriptors();
    return;
  }
}

void CSerial::CloseDescriptors() {
  int fd = -1;
  int wakeFd = -1;
  {
    std::unique_lock<std::mutex> lock(ioMutex_);
    closing_ = true;
    const uint64_t one = 1;
    ssize_t woken = write(wakeFd_, &one, sizeof(one));
    (void)woken;  // the counter cannot overflow with one increment per close
    ioIdle_.wait(lock, [this] { return ioUsers_ == 0; });
    fd = fd_;
    wakeFd = wakeFd_;
    fd_ = -1;
    wakeFd_ = -1;
    portPath_.clear();
    closing_ = false;
    open_.store(0);
  }
  // A lingering event thread keeps a duplicate open: release the lock and
  // the exclusive flag explicitly so that the port can be opened again.
  flock(fd, LOCK_UN);
  ioctl(fd, TIOCNXCL);
  close(fd);
  close(wakeFd);
  hungUp_.store(0);
  hangUpErrno_.store(0);
  writesCancelled_.store(0);
  transmitPending_.store(0);
}

std::string CSerial::LastOpenError() const {
  std::lock_guard<std::mutex> lock(openMutex_);
  return lastOpenError_;
}

int CSerial::RefuseName() {
  std::lock_guard<std::mutex> lock(openMutex_);
  lastOpenError_ = kNotPortName;
  return 0;
}

std::string CSerial::HangUpReason() const {
  if (hungUp_.load() == 0) return std::string();
  const int error = hangUpErrno_.load();
  return error == 0 ? std::string(kOtherSideClosed) : std::string(std::strerror(error));
}

CSerial::EInputWait CSerial::WaitForInput(int timeoutMs, int wakeFd) {
  int fd = -1;
  int closeFd = -1;
  if (hungUp_.load() != 0 || !EnterIo(&fd, &closeFd)) return kInputPortGone;
  struct pollfd fds[3] = {{fd, POLLIN, 0}, {closeFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  const nfds_t count = wakeFd >= 0 ? 3 : 2;
  int ready;
  do {
    ready = poll(fds, count, timeoutMs < 0 ? -1 : timeoutMs);
  } while (ready < 0 && errno == EINTR);
  LeaveIo();
  if (ready < 0) return kInputPortGone;
  if (fds[1].revents != 0) return kInputPortGone;  // being closed
  // Input, a hang-up or an error on the line: the read that follows tells which.
  if (fds[0].revents != 0) return kInputQueued;
  if (count == 3 && fds[2].revents != 0) return kInputWoken;
  return kInputTimedOut;
}

void CSerial::CancelWrites() {
  writesCancelled_.store(1);
  std::lock_guard<std::mutex> lock(ioMutex_);
  if (wakeFd_ < 0) return;
  const uint64_t one = 1;
  ssize_t woken = write(wakeFd_, &one, sizeof(one));
  (void)woken;
}

bool CSerial::IsOpen() const { return open_.load() != 0; }

bool CSerial::IsHungUp() const { return hungUp_.load() != 0; }

std::string CSerial::GetPortPath() const {
  std::lock_guard<std::mutex> lock(ioMutex_);
  return portPath_;
}

void CSerial::SetNotifyTarget(CSerialNotify* target) {
  std::lock_guard<std::recursive_mutex> lock(hub_->mutex);
  hub_->target = target;
}

bool CSerial::EnterIo(int* fd, int* wakeFd) {
  std::lock_guard<std::mutex> lock(ioMutex_);
  if (fd_ < 0 || closing_) return false;
  ++ioUsers_;
  *fd = fd_;
  if (wakeFd != nullptr) *wakeFd = wakeFd_;
  return true;
}

void CSerial::LeaveIo() {
  std::lock_guard<std::mutex> lock(ioMutex_);
  if (--ioUsers_ == 0 && closing_) ioIdle_.notify_all();
}

int CSerial::TakeLineErrors(int fd, CPendingReports* reports) {
  std::lock_guard<std::mutex> lock(countersMutex_);
  if (!countersSupported_) return 0;
  CLineCounters now;
  if (!ReadLineCounters(fd, &now)) return 0;
  int errors = CompareLineErrors(lastCounters_, now);
  lastCounters_ = now;
  if (errors == 0) return 0;
  // Bytes queued around a line error cannot be trusted.
  ioctl(fd, TCFLSH, TCIFLUSH);
  if (errors & kLineErrorBreak) reports->lineBreak = true;
  if (errors & ~kLineErrorBreak) reports->lineErrors = errors;
  return errors;
}

void CSerial::CheckTransmitEmpty(int fd, CPendingReports* reports) {
  if (transmitPending_.load() == 0) return;
  int queued = 0;
  if (ioctl(fd, TIOCOUTQ, &queued) != 0) {
    transmitPending_.store(0);  // the driver cannot tell; nothing to report
    return;
  }
  if (queued == 0 && transmitPending_.exchange(0) != 0) reports->transmitEmpty = true;
}

void CSerial::MarkHungUp(CPendingReports* reports, int error) {
  // The reason first, so that whoever sees the flag also sees why.
  if (hungUp_.load() == 0) hangUpErrno_.store(error);
  if (hungUp_.exchange(1) == 0) reports->hungUp = true;
}

void CSerial::SendReports(const CPendingReports& reports) {
  if (!reports.lineBreak && reports.lineErrors == 0 && !reports.transmitEmpty && !reports.hungUp) {
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(hub_->mutex);
  CSerialNotify* target = hub_->target;
  if (target == nullptr) return;
  if (reports.lineBreak) target->OnLineStatus(kLineStatusBreak, 0);
  if (reports.lineErrors != 0) target->OnLineStatus(kLineStatusLineError, reports.lineErrors);
  if (reports.transmitEmpty) target->OnLineStatus(kLineStatusTxEmpty, 0);
  if (reports.hungUp) target->OnPortHungUp();
}

int CSerial::ReadData(void* buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  int fd = -1;
  if (!EnterIo(&fd, nullptr)) return 0;
  CPendingReports reports;
  int result = 0;
  if (hungUp_.load() == 0 && TakeLineErrors(fd, &reports) == 0) {
    size_t wanted = static_cast<size_t>(std::min(capacity, variant_.largestRead));
    for (;;) {
      ssize_t n = read(fd, buffer, wanted);
      if (n > 0) {
        result = static_cast<int>(n);
        break;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) {
        MarkHungUp(&reports, 0);
      } else if (IsHangUpError(errno)) {
        MarkHungUp(&reports, errno);
      }
      break;  // EAGAIN: nothing queued
    }
    CheckTransmitEmpty(fd, &reports);
  }
  LeaveIo();
  SendReports(reports);
  return result;
}

int CSerial::WriteData(const void* bytes, int length) {
  if (bytes == nullptr || length <= 0) return 0;
  CPendingReports reports;
  int written = WriteSerialised(static_cast<const char*>(bytes), length, &reports);
  // Outside the writers' lock, so that a report may write.
  SendReports(reports);
  return written;
}

int CSerial::WriteSerialised(const char* data, int length, CPendingReports* reports) {
  std::lock_guard<std::mutex> writerLock(writeMutex_);
  int fd = -1;
  int wakeFd = -1;
  if (!EnterIo(&fd, &wakeFd)) return 0;
  int written = 0;
  if (hungUp_.load() == 0 && writesCancelled_.load() == 0 && TakeLineErrors(fd, reports) == 0) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(writeTimeoutBaseMs_) +
                                                 static_cast<int64_t>(writeTimeoutPerByteMs_) * length);
    while (written < length) {
      ssize_t n = write(fd, data + written, static_cast<size_t>(length - written));
      if (n > 0) {
        written += static_cast<int>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;  // time-out: the caller sees the short count
        struct pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        int ready = poll(fds, 2, static_cast<int>(std::min<int64_t>(left, kWritePollSliceMs)));
        if (ready < 0 && errno != EINTR) break;
        if (fds[1].revents != 0) break;  // the port is being closed
        if (fds[0].revents & (POLLERR | POLLNVAL)) break;
        if ((fds[0].revents & POLLHUP) && !(fds[0].revents & POLLOUT)) {
          MarkHungUp(reports, 0);
          break;
        }
        continue;
      }
      if (n < 0 && IsHangUpError(errno)) MarkHungUp(reports, errno);
      break;
    }
    if (written > 0) {
      transmitPending_.store(1);
      CheckTransmitEmpty(fd, reports);
    }
  }
  LeaveIo();
  return written;
}
