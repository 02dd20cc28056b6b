// How soon the RTU program shows a read: from the simulated device taking
// "AT+SHOW" (its listing and OK follow at once) to every field of the seven
// setting pages holding the new values, with the program's own timing. Each
// run changes nearly every value, so every field is written.
//   pages_fill_bench [runs]        (QT_QPA_PLATFORM=offscreen or under X)
// Target: every field shown <= 100 ms after the listing's OK.

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "shell/rtu/quarto_app.h"
#include "sim/at_device.h"
#include "bench/bench_support.h"
#include "sim/devsim.h"
#include "sim/rtu_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every parameter instance the device lists, with its factory value.
struct CInstance {
  std::string command;
  std::string factory;
};
std::vector<CInstance> DeviceInstances() {
  std::vector<CInstance> all;
  for (const devsim::CRtuRow& row : devsim::RtuRows()) {
    if (!*row.command) continue;
    for (int i = 1; i <= row.instances; ++i) {
      const std::string command = devsim::RtuInstanceCommand(row, i);
      all.push_back({command, devsim::RtuFactoryValue(row.command, i).value_or("")});
    }
  }
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qtApp(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  devsim::CAtDeviceOptions deviceOptions;
  deviceOptions.startInConfigMode = true;
  devsim::CAtDevice firmware(devsim::RtuFixture(), deviceOptions);
  devsim::CDevSim sim(firmware);
  if (!sim.Start()) {
    std::fprintf(stderr, "cannot start the simulated RTU: %s\n", sim.LastError().c_str());
    return 1;
  }
  std::atomic<int64_t> listingTaken{0};
  firmware.SetCommandObserver([&](const std::string& line) {
    if (line == "AT+SHOW") listingTaken.store(Clock::now().time_since_epoch().count());
  });
  const std::vector<CInstance> instances = DeviceInstances();
  std::vector<double> figures;
  {
    CQuartoApp app;  // the program's own timing
    if (!app.Start({sim.DevicePath()})) return 1;
    int64_t shown = 0;
    auto note = app.Configurator().onCacheNote;
    // The cache note is posted once every field was filled: the end of the fill.
    app.Configurator().onCacheNote = [&](const std::string& text) {
      shown = Clock::now().time_since_epoch().count();
      note(text);
    };
    std::printf("== RTU setting pages: device took AT+SHOW -> every field shown (%zu parameter instances)\n",
                instances.size());
    for (int run = 1; run <= runs; ++run) {
      for (const CInstance& p : instances) firmware.SetValue(p.command, run % 2 ? "1" : p.factory);
      shown = 0;
      listingTaken.store(0);
      CConfigurator& core = app.Session().Configurator();
      core.RequestAction(kActionReadAll);
      if (!PumpUntil([&] { return shown != 0; }, 20000) || !PumpUntil([&] { return core.IsIdle(); }, 20000)) {
        std::fprintf(stderr, "run %d: the read did not finish\n", run);
        return 1;
      }
      const double ms = (shown - listingTaken.load()) / 1e6;
      figures.push_back(ms);
      std::printf("run %d: every field shown %.1f ms after the listing was asked for\n", run, ms);
    }
    app.Shutdown();
  }
  sim.Stop();
  std::sort(figures.begin(), figures.end());
  std::printf("median %.1f ms, worst %.1f ms (target <= 100 ms)\n", figures[figures.size() / 2], figures.back());
  return 0;
}
