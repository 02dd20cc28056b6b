// What an open port with nothing arriving costs: a whole device session
// (receive loop, poke thread, configurator worker, download and terminal
// threads) on a pseudo-terminal that stays silent, measured as CPU time of
// the process over wall time (% of one core) and as wake-ups per second of
// the receive loop. For comparison the same with a loop that ticks every
// millisecond, as a loop does while a download needs empty reads.
//
//   idle_bench [seconds]     default 10

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "rtu_configurator/rtu_catalogue.h"
#include "rtu_configurator/rtu_profile.h"
#include "session/device_session.h"
#include "tests/support/null_screen.h"
#include "tests/support/pty_master.h"

namespace {

double CpuSeconds() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct CFigures {
  double cpuPercent;
  double loopWakesPerSecond;
};

template <typename Wakes>
CFigures Measure(int seconds, Wakes wakes) {
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let start-up settle
  const uint64_t wakesBefore = wakes();
  const double cpuBefore = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {100.0 * (CpuSeconds() - cpuBefore) / wall, static_cast<double>(wakes() - wakesBefore) / wall};
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  std::printf("== idle cost, port open, nothing arriving, %d s each (target <= 0.3 %% of one core)\n", seconds);
  {
    CPtyMaster pty;
    CNullScreen screen;
    CRtuCatalogue catalogue;
    CRtuProfile profile(catalogue, screen);
    CDeviceSession session(CSessionProgram::kRtu, profile,
                           CSessionSeams{screen, screen, screen, screen, screen, screen, nullptr});
    std::string reason;
    if (!pty.IsReady() || !session.OpenPort(CLineSettings{pty.Path()}, reason)) {
      std::printf("cannot open a pseudo-terminal: %s\n", reason.c_str());
      return 1;
    }
    const CFigures f = Measure(seconds, [&] { return session.ReceiveWakeCount(); });
    std::printf("session, idle           %6.3f %% CPU   %8.1f receive-loop wake-ups/s\n", f.cpuPercent,
                f.loopWakesPerSecond);
    // After the quiet spell a reply must still reach its tool at once.
    session.Terminal().Receive().StartReceive();
    double worst = 0;
    for (int i = 1; i <= 20; ++i) {
      const auto sent = std::chrono::steady_clock::now();
      pty.Write("x");
      while (session.Terminal().Receive().Fill() < i) std::this_thread::yield();
      worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // idle again before the next byte
    }
    std::printf("a byte after idling reaches the terminal within %.3f ms (worst of 20; target <= 2 ms)\n", worst);
  }
  {
    // The loop as it runs while a tool wants empty reads: a 1 ms tick.
    CPtyMaster pty;
    CSerial serial(CSerialVariant::Rtu());
    if (!pty.IsReady() || !serial.OpenPort(pty.Path(), 115200, 8, 0, 0)) return 1;
    CReceiveLoop loop(serial, [](const char*, int) {}, CTimingProfile::Specified(), [] { return true; });
    loop.Start();
    const CFigures f = Measure(seconds, [&] { return loop.WakeCount(); });
    std::printf("loop ticking every 1 ms %6.3f %% CPU   %8.1f receive-loop wake-ups/s\n", f.cpuPercent,
                f.loopWakesPerSecond);
  }
  return 0;
}
