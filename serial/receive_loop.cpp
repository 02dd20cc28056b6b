#include "serial/receive_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {
// The loop whose thread this is, so that Stop from inside the route does
// not wait for its own thread.
thread_local const CReceiveLoop* tCurrentLoop = nullptr;
// How often a loop on a closed port looks whether it was opened behind its back.
constexpr int kClosedPortLookMs = 50;
}  // namespace

CReceiveLoop::CReceiveLoop(CSerial& serial, CRoute route, const CTimingProfile& timing,
                           CWantsTicks wantsTicks, CHangUp onHangUp)
    : serial_(serial),
      route_(std::move(route)),
      wantsTicks_(std::move(wantsTicks)),
      onHangUp_(std::move(onHangUp)),
      idleTickMs_(timing.receiveIdleSleepMs),
      buffer_(static_cast<size_t>(serial.LargestRead()) + 1, '\0'),
      wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CReceiveLoop::~CReceiveLoop() {
  Stop();
  if (wakeFd_ >= 0) close(wakeFd_);
}

bool CReceiveLoop::Start() {
  std::lock_guard<std::mutex> lock(controlMutex_);
  if (wakeFd_ < 0) return false;
  if (thread_.joinable()) {
    // A loop that was asked to end from its own route has ended or is
    // ending: collect it before starting anew.
    if (stop_.load() == 0) return false;
    thread_.join();
  }
  DrainWake();
  stop_.store(0);
  running_.store(1);
  try {
    thread_ = std::thread(&CReceiveLoop::Run, this);
  } catch (const std::system_error&) {
    running_.store(0);
    return false;
  }
  return true;
}

void CReceiveLoop::Stop() {
  stop_.store(1);
  Wake();
  if (tCurrentLoop == this) return;
  std::lock_guard<std::mutex> lock(controlMutex_);
  if (thread_.joinable()) thread_.join();
}

bool CReceiveLoop::IsRunning() const { return running_.load() != 0 && stop_.load() == 0; }

void CReceiveLoop::Wake() {
  if (wakeFd_ < 0) return;
  const uint64_t one = 1;
  ssize_t n = write(wakeFd_, &one, sizeof one);
  (void)n;  // a counter at its limit is still readable: the wake-up holds
}

void CReceiveLoop::DrainWake() {
  uint64_t count = 0;
  ssize_t n = read(wakeFd_, &count, sizeof count);
  (void)n;  // EAGAIN: nothing was pending
}

void CReceiveLoop::Run() {
  tCurrentLoop = this;
  const int capacity = static_cast<int>(buffer_.size()) - 1;
  while (stop_.load() == 0) {
    wakes_.fetch_add(1);
    if (serial_.IsOpen() && serial_.IsHungUp()) {
      if (onHangUp_) onHangUp_();
      // Still hung up means nobody closed it: wait for a wake-up, not in a spin.
      if (serial_.IsOpen() && serial_.IsHungUp()) {
        struct pollfd wake = {wakeFd_, POLLIN, 0};
        poll(&wake, 1, -1);
        DrainWake();
      }
      continue;
    }
    if (!serial_.IsOpen()) {
      // Closed: sleep until woken (the session wakes the loop when it opens
      // a port) or, for an opener that does not, until the next look.
      struct pollfd wake = {wakeFd_, POLLIN, 0};
      if (!serial_.IsOpen()) poll(&wake, 1, kClosedPortLookMs);
      DrainWake();
      continue;
    }
    const bool ticks = !wantsTicks_ || wantsTicks_();
    switch (serial_.WaitForInput(ticks ? idleTickMs_ : -1, wakeFd_)) {
      case CSerial::kInputQueued: {
        const int length = serial_.ReadData(buffer_.data(), capacity);
        buffer_[static_cast<size_t>(length)] = '\0';
        if (route_ && (length > 0 || ticks)) route_(buffer_.data(), length);
        break;
      }
      case CSerial::kInputTimedOut:
        buffer_[0] = '\0';
        if (route_) route_(buffer_.data(), 0);
        break;
      case CSerial::kInputWoken:
        DrainWake();
        break;
      case CSerial::kInputPortGone:
        // Closing, closed or hung up: the top of the loop sorts it out; a
        // port being closed is gone by the time the wake-up is looked at.
        if (serial_.IsOpen() && !serial_.IsHungUp()) {
          struct pollfd wake = {wakeFd_, POLLIN, 0};
          poll(&wake, 1, idleTickMs_);
        }
        break;
    }
  }
  running_.store(0);
}
