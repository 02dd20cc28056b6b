#pragma once
// Pictures of a program's windows on its simulated device with its boot
// loader: the main window with each tree item chosen (after a read, as a
// user sees it), then whatever the program adds, then the log window. For
// a look before a release; run by scripts/screenshots.sh under a real X
// server.

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidgetItem>
#include <cstdio>
#include <functional>
#include <span>
#include <string>

#include "configurator/configurator.h"
#include "sim/device_with_loader.h"
#include "sim/devsim.h"
#include "sim/loader_personality.h"

namespace screenshots {

inline void Settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

inline bool Save(QWidget& widget, const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name + ".png";
  const bool ok = widget.grab().save(QString::fromStdString(path));
  std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
  return ok;
}

// A tree item (or the first whose text starts so: "Chan01" of "Chan01|ADC0") and its picture's name.
struct CShot {
  const char* item;
  const char* file;
};

// `firmware` is the device's AT side; `extra` takes further pictures of the running program.
template <typename TApp>
int Take(int argc, char** argv, const char* program, devsim::CPersonality& firmware, devsim::ELoaderVariant variant,
         std::span<const CShot> shots, const std::function<bool(TApp&, const std::string& dir)>& extra = {}) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s_screenshots OUTPUT_DIR\n", program);
    return 2;
  }
  const std::string dir = argv[1];
  devsim::CLoaderPersonality loader(variant, dir + "/received-image.bin");
  devsim::CDeviceWithLoader device(firmware, loader);
  devsim::CDevSim sim(device);
  if (!sim.Start()) {
    std::fprintf(stderr, "cannot start the simulated device: %s\n", sim.LastError().c_str());
    return 1;
  }
  bool ok = true;
  {
    TApp app;
    if (!app.Start({sim.DevicePath()})) return 1;
    auto& window = app.Window();
    window.resize(1100, 720);
    // The pages filled from the device, and something in the log and the terminal.
    CConfigurator& core = app.Session().Configurator();
    for (int action : {kActionReadAll, kActionVersion}) {
      core.RequestAction(action);
      QElapsedTimer timer;
      timer.start();
      while (timer.elapsed() < 20000 && !(core.IsIdle() && timer.elapsed() > 500))
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    Settle(300);
    for (const CShot& shot : shots) {
      QTreeWidgetItem* item = window.FindItem(shot.item);
      if (!item) item = window.Tree()->findItems(shot.item, Qt::MatchStartsWith | Qt::MatchRecursive).value(0);
      window.Tree()->setCurrentItem(item);
      Settle(300);
      ok = Save(window, dir, std::string(program) + "-" + shot.file) && ok;
    }
    if (extra) ok = extra(app, dir) && ok;
    ok = Save(app.LogWindow(), dir, std::string(program) + "-log") && ok;
    app.Shutdown();
  }
  sim.Stop();
  return ok ? 0 : 1;
}

}  // namespace screenshots
