// Takes a picture of the RTU program's main window with each tool page and
// each setting page (after reading the device), and of the log window, on the simulated RTU: what a user sees, for a look
// before a release. Run by scripts/screenshots.sh under a real X server.
//   quarto_screenshots OUTPUT_DIR

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidgetItem>
#include <cstdio>
#include <string>

#include "shell/rtu/quarto_app.h"
#include "sim/at_device.h"
#include "sim/device_with_loader.h"
#include "sim/devsim.h"
#include "sim/loader_personality.h"
#include "sim/rtu_fixture.h"

namespace {

void Settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool Save(QWidget& widget, const std::string& dir, const char* name) {
  const std::string path = dir + "/" + name + ".png";
  const bool ok = widget.grab().save(QString::fromStdString(path));
  std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qtApp(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: quarto_screenshots OUTPUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  devsim::CAtDeviceOptions deviceOptions;
  deviceOptions.startInConfigMode = true;
  devsim::CAtDevice firmware(devsim::RtuFixture(), deviceOptions);
  devsim::CLoaderPersonality loader(devsim::ELoaderVariant::kRtu, dir + "/received-image.bin");
  devsim::CDeviceWithLoader device(firmware, loader);
  devsim::CDevSim sim(device);
  if (!sim.Start()) {
    std::fprintf(stderr, "cannot start the simulated RTU: %s\n", sim.LastError().c_str());
    return 1;
  }
  bool ok = true;
  {
    CQuartoApp app;
    if (!app.Start({sim.DevicePath()})) return 1;
    CQuartoDlg& window = app.Window();
    window.resize(1100, 720);
    // Something in the log and in the terminal, as after a little use.
    app.Session().Configurator().RequestAction(kActionReadAll);
    Settle(2500);
    app.Session().Configurator().RequestAction(kActionVersion);
    Settle(1500);
    struct {
      const char* item;
      const char* file;
    } pages[] = {{"Download Tool", "quarto-download"},   {"Debug Tool", "quarto-debug"},
                 {"Config", "quarto-config"},            {"Basic Setting", "quarto-basic"},
                 {"Network Address", "quarto-network"},  {"Other Settings", "quarto-dial"},
                 {"Com Setting", "quarto-com"},          {"Chan01", "quarto-channel"},
                 {"MODBUS", "quarto-modbus"},            {"MQTT", "quarto-mqtt"}};
    for (const auto& page : pages) {
      QTreeWidgetItem* item = window.FindItem(page.item);
      // A channel's item carries its input after a read ("Chan01|ADC0").
      if (!item) item = window.Tree()->findItems(page.item, Qt::MatchStartsWith | Qt::MatchRecursive).value(0);
      window.Tree()->setCurrentItem(item);
      Settle(300);
      ok = Save(window, dir, page.file) && ok;
    }
    ok = Save(app.LogWindow(), dir, "quarto-log") && ok;
    app.Shutdown();
  }
  sim.Stop();
  return ok ? 0 : 1;
}
