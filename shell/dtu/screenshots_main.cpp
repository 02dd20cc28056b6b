// Takes a picture of the DTU program's main window with each tool page and
// each setting page (after a read of the simulated DTU), and of the log
// window: what a user sees, for a look before a release. Run by
// scripts/screenshots.sh under a real X server.
//   mistral_screenshots OUTPUT_DIR

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QTreeWidgetItem>
#include <cstdio>
#include <string>

#include "shell/dtu/mistral_app.h"
#include "sim/device_with_loader.h"
#include "sim/devsim.h"
#include "sim/dtu_personality.h"
#include "sim/loader_personality.h"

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
    std::fprintf(stderr, "usage: mistral_screenshots OUTPUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  devsim::CAtDeviceOptions deviceOptions;
  deviceOptions.startInConfigMode = true;
  devsim::CDtuDevice firmware(deviceOptions);
  devsim::CLoaderPersonality loader(devsim::ELoaderVariant::kDtu, dir + "/received-image.bin");
  devsim::CDeviceWithLoader device(firmware, loader);
  devsim::CDevSim sim(device);
  if (!sim.Start()) {
    std::fprintf(stderr, "cannot start the simulated DTU: %s\n", sim.LastError().c_str());
    return 1;
  }
  bool ok = true;
  {
    CMistralApp app;
    if (!app.Start({sim.DevicePath()})) return 1;
    CMistralDlg& window = app.Window();
    window.resize(1100, 700);
    // The pages filled from the device, as after a Load.
    app.Session().Configurator().RequestAction(kActionReadAll);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000 && !(app.Session().Configurator().IsIdle() && timer.elapsed() > 500))
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    Settle(300);
    struct {
      const char* item;
      const char* file;
    } pages[] = {{"Download Tool", "mistral-download"},   {"Debug Tool", "mistral-debug"},
                 {"Basic Setting", "mistral-basic"},      {"Network Setting", "mistral-network"},
                 {"SMS Setting", "mistral-sms"},          {"MODBUS Setting", "mistral-modbus"},
                 {"Mqtt set", "mistral-mqtt"}};
    for (const auto& page : pages) {
      window.Tree()->setCurrentItem(window.FindItem(page.item));
      Settle(300);
      ok = Save(window, dir, page.file) && ok;
    }
    // The sensor records at the foot of the Modbus page, record 4 chosen.
    window.Tree()->setCurrentItem(window.FindItem("MODBUS Setting"));
    CLindenModbusDlg& modbus = app.Configurator().Pages().Modbus();
    modbus.SensorList()->setCurrentIndex(3);
    for (QWidget* w = modbus.parentWidget(); w; w = w->parentWidget()) {
      if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
        scroll->ensureWidgetVisible(modbus.ShownRecordPage());
        break;
      }
    }
    Settle(300);
    ok = Save(window, dir, "mistral-modbus-sensor") && ok;
    ok = Save(app.LogWindow(), dir, "mistral-log") && ok;
    app.Shutdown();
  }
  sim.Stop();
  return ok ? 0 : 1;
}
