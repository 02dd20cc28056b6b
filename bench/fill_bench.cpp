// How soon a program shows a read: from the simulated device taking
// "AT+SHOW" (its listing and OK follow at once) to the last setting page
// field changing to its new value, with the program's own timing. Each run
// changes nearly every value ("1" and the factory values in turn: "1" is a
// value every field can show), so nearly every field is written.
//   fill_bench quarto|mistral [runs]     (QT_QPA_PLATFORM=offscreen or under X)
// Target: every field shown <= 100 ms after the listing's OK.

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "dtu_configurator/dtu_catalogue.h"
#include "shell/dtu/mistral_app.h"
#include "shell/rtu/quarto_app.h"
#include "sim/at_device.h"
#include "sim/devsim.h"
#include "sim/dtu_fixture.h"
#include "sim/dtu_personality.h"
#include "sim/rtu_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t Now() { return Clock::now().time_since_epoch().count(); }

// A parameter instance as the device takes it, and its factory value.
struct CInstance {
  std::string command;
  std::string factory;
};

std::vector<CInstance> RtuInstances() {
  std::vector<CInstance> all;
  for (const devsim::CRtuRow& row : devsim::RtuRows()) {
    if (!*row.command) continue;
    for (int i = 1; i <= row.instances; ++i)
      all.push_back({devsim::RtuInstanceCommand(row, i), devsim::RtuFactoryValue(row.command, i).value_or("")});
  }
  return all;
}

// The DTU parameters a page shows.
std::vector<CInstance> DtuInstances() {
  std::vector<CInstance> all;
  CDtuCatalogue catalogue;
  for (int key = CDtuCatalogue::kFirstParameterKey; key <= CDtuCatalogue::kLastParameterKey; ++key) {
    if (CDtuCatalogue::FieldsOf(key).empty()) continue;
    std::string command = catalogue.FindEntry(key)->command;
    command.pop_back();  // the "="
    all.push_back({command, devsim::DtuFactoryValue(command).value_or("1")});
  }
  return all;
}

// Stamps `last` whenever a field under `pages` changes; the clock setter's
// display ticks by itself and the pickers' edits show no parameter.
void WatchFields(QWidget* pages, int64_t& last) {
  auto stamp = [&last] { last = Now(); };
  for (QLineEdit* edit : pages->findChildren<QLineEdit*>()) {
    if (edit->isReadOnly() || qobject_cast<QAbstractSpinBox*>(edit->parentWidget())) continue;
    QObject::connect(edit, &QLineEdit::textChanged, stamp);
  }
  for (QComboBox* list : pages->findChildren<QComboBox*>()) {
    QObject::connect(list, &QComboBox::currentIndexChanged, stamp);
    QObject::connect(list, &QComboBox::editTextChanged, stamp);
  }
  for (QCheckBox* check : pages->findChildren<QCheckBox*>()) QObject::connect(check, &QCheckBox::toggled, stamp);
}

template <typename TApp>
int Run(const char* program, devsim::CAtDevice& device, devsim::CPersonality& personality,
        const std::vector<CInstance>& instances, int runs) {
  devsim::CDevSim sim(personality);
  if (!sim.Start()) {
    std::fprintf(stderr, "cannot start the simulated device: %s\n", sim.LastError().c_str());
    return 1;
  }
  std::atomic<int64_t> listingTaken{0};
  device.SetCommandObserver([&](const std::string& line) {
    if (line == "AT+SHOW") listingTaken.store(Now());
  });
  std::vector<double> figures;
  {
    TApp app;  // the program's own timing
    if (!app.Start({sim.DevicePath()})) return 1;
    int64_t lastChange = 0;
    WatchFields(app.Configurator().Frame(), lastChange);
    std::printf("== %s: device took AT+SHOW -> last setting page field shown (%zu parameter instances)\n", program,
                instances.size());
    CConfigurator& core = app.Session().Configurator();
    for (int run = 1; run <= runs; ++run) {
      for (const CInstance& p : instances) device.SetValue(p.command, run % 2 ? "1" : p.factory);
      lastChange = 0;
      listingTaken.store(0);
      core.RequestAction(kActionReadAll);
      if (!PumpUntil([&] { return core.IsIdle(); }, 40000)) {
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

}  // namespace

int main(int argc, char** argv) {
  QApplication qtApp(argc, argv);
  const bool dtu = argc > 1 && std::strcmp(argv[1], "mistral") == 0;
  if (argc < 2 || (!dtu && std::strcmp(argv[1], "quarto") != 0)) {
    std::fprintf(stderr, "usage: fill_bench quarto|mistral [runs]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  devsim::CAtDeviceOptions options;
  options.startInConfigMode = true;
  if (dtu) {
    devsim::CDtuDevice firmware(options);
    return Run<CMistralApp>("mistral", firmware.Device(), firmware, DtuInstances(), runs);
  }
  devsim::CAtDevice firmware(devsim::RtuFixture(), options);
  return Run<CQuartoApp>("quarto", firmware, firmware, RtuInstances(), runs);
}
