#include "serial/receive_loop.h"

#include <chrono>
#include <system_error>

namespace {
// The loop whose thread this is, so that Stop from inside the route does
// not wait for its own thread.
thread_local const CReceiveLoop* tCurrentLoop = nullptr;
}  // namespace

CReceiveLoop::CReceiveLoop(CSerial& serial, CRoute route, const CTimingProfile& timing)
    : serial_(serial),
      route_(std::move(route)),
      idleSleepMs_(timing.receiveIdleSleepMs),
      buffer_(static_cast<size_t>(serial.LargestRead()) + 1, '\0') {}

CReceiveLoop::~CReceiveLoop() { Stop(); }

bool CReceiveLoop::Start() {
  std::lock_guard<std::mutex> lock(controlMutex_);
  if (thread_.joinable()) {
    // A loop that was asked to end from its own route has ended or is
    // ending: collect it before starting anew.
    if (stop_.load() == 0) return false;
    thread_.join();
  }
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
  if (tCurrentLoop == this) return;
  std::lock_guard<std::mutex> lock(controlMutex_);
  if (thread_.joinable()) thread_.join();
}

bool CReceiveLoop::IsRunning() const { return running_.load() != 0 && stop_.load() == 0; }

void CReceiveLoop::Run() {
  tCurrentLoop = this;
  const int capacity = static_cast<int>(buffer_.size()) - 1;
  while (stop_.load() == 0) {
    int length = 0;
    if (serial_.IsOpen()) {
      length = serial_.ReadData(buffer_.data(), capacity);
      buffer_[static_cast<size_t>(length)] = '\0';
      if (route_) route_(buffer_.data(), length);
      // While bytes arrive, read again at once.
      if (length > 0) continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(idleSleepMs_));
  }
  running_.store(0);
}
