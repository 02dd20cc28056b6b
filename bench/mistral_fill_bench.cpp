// How soon the DTU program shows a read: from the simulated DTU taking
// "AT+SHOW" (its listing and OK follow at once) to the last field of the five
// setting pages changing to its new value, with the program's own timing.
// Each run changes nearly every value, so nearly every field is written.
//   mistral_fill_bench [runs]        (QT_QPA_PLATFORM=offscreen or under X)
// Target: every field shown <= 100 ms after the listing's OK.

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "dtu_configurator/dtu_catalogue.h"
#include "shell/dtu/mistral_app.h"
#include "bench/bench_support.h"
#include "sim/devsim.h"
#include "sim/dtu_fixture.h"
#include "sim/dtu_personality.h"

namespace {

using Clock = std::chrono::steady_clock;

// The device's command of every parameter that a page shows.
std::vector<std::string> ShownCommands() {
  std::vector<std::string> commands;
  CDtuCatalogue catalogue;
  for (int key = CDtuCatalogue::kFirstParameterKey; key <= CDtuCatalogue::kLastParameterKey; ++key) {
    if (CDtuCatalogue::FieldsOf(key).empty()) continue;
    std::string command = catalogue.FindEntry(key)->command;
    command.pop_back();  // the "="
    commands.push_back(command);
  }
  return commands;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qtApp(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  devsim::CAtDeviceOptions deviceOptions;
  deviceOptions.startInConfigMode = true;
  devsim::CDtuDevice firmware(deviceOptions);
  devsim::CDevSim sim(firmware);
  if (!sim.Start()) {
    std::fprintf(stderr, "cannot start the simulated DTU: %s\n", sim.LastError().c_str());
    return 1;
  }
  std::atomic<int64_t> listingTaken{0};
  firmware.Device().SetCommandObserver([&](const std::string& line) {
    if (line == "AT+SHOW") listingTaken.store(Clock::now().time_since_epoch().count());
  });
  const std::vector<std::string> commands = ShownCommands();
  std::vector<double> figures;
  {
    CMistralApp app;  // the program's own timing
    if (!app.Start({sim.DevicePath()})) return 1;
    // The last change of any field is the end of the fill.
    int64_t lastChange = 0;
    auto stamp = [&lastChange] { lastChange = Clock::now().time_since_epoch().count(); };
    CLindenPageSet& pages = app.Configurator().Pages();
    for (const char* name : {"Basic Setting", "Network Setting", "SMS Setting", "MODBUS Setting", "Mqtt set"}) {
      QWidget* page = pages.Page(name);
      for (QLineEdit* edit : page->findChildren<QLineEdit*>()) {
        // The clock display ticks by itself; the pickers' edits show no parameter.
        if (edit == pages.Basic().Clock().Display() || qobject_cast<QAbstractSpinBox*>(edit->parentWidget())) continue;
        QObject::connect(edit, &QLineEdit::textChanged, stamp);
      }
      for (QComboBox* list : page->findChildren<QComboBox*>()) {
        QObject::connect(list, &QComboBox::currentIndexChanged, stamp);
        QObject::connect(list, &QComboBox::editTextChanged, stamp);
      }
      for (QCheckBox* check : page->findChildren<QCheckBox*>()) QObject::connect(check, &QCheckBox::toggled, stamp);
    }
    std::printf("== DTU setting pages: device took AT+SHOW -> last field shown (%zu parameters)\n", commands.size());
    CConfigurator& core = app.Session().Configurator();
    for (int run = 1; run <= runs; ++run) {
      // "1" is a value every field shows (a position, a code, Y, a tenth);
      // the factory values differ from it nearly everywhere.
      for (const std::string& command : commands)
        firmware.Device().SetValue(command, run % 2 ? "1" : devsim::DtuFactoryValue(command).value_or("1"));
      lastChange = 0;
      listingTaken.store(0);
      core.RequestAction(kActionReadAll);
      if (!PumpUntil([&] { return !core.IsIdle(); }, 5000) || !PumpUntil([&] { return core.IsIdle(); }, 40000)) {
        std::fprintf(stderr, "run %d: the read did not finish\n", run);
        return 1;
      }
      PumpUntil([] { return false; }, 50);  // posted repaints and the idle mode
      const double ms = (lastChange - listingTaken.load()) / 1e6;
      figures.push_back(ms);
      std::printf("run %d: last field shown %.1f ms after the listing was asked for\n", run, ms);
    }
    app.Shutdown();
  }
  sim.Stop();
  std::sort(figures.begin(), figures.end());
  std::printf("median %.1f ms, worst %.1f ms (target <= 100 ms)\n", figures[figures.size() / 2], figures.back());
  return 0;
}
