// Pictures of the DTU program on the simulated DTU (see shell/common/screenshots.h),
// with a sensor record shown at the foot of the Modbus page.
//   mistral_screenshots OUTPUT_DIR

#include <QScrollArea>

#include "shell/common/screenshots.h"
#include "shell/dtu/mistral_app.h"
#include "sim/dtu_personality.h"

namespace {

// Each entry pairs a text from the DTU window's tree with a short name, and screenshots::Take goes
// through them in turn.
const screenshots::CShot kShots[] = {
    {"Download Tool", "download"}, {"Debug Tool", "debug"}, {"Basic Setting", "basic"},
    {"Network Setting", "network"}, {"SMS Setting", "sms"},  {"MODBUS Setting", "modbus"},
    {"Mqtt set", "mqtt"},
};

bool SensorRecord(CMistralApp& app, const std::string& dir) {
  app.Window().Tree()->setCurrentItem(app.Window().FindItem("MODBUS Setting"));
  CLindenModbusDlg& modbus = app.Configurator().Pages().Modbus();
  modbus.SensorList()->setCurrentIndex(3);
  // Walks up from the page to the first QScrollArea ancestor and scrolls only that one; if there
  // is none, nothing is scrolled.
  for (QWidget* w = modbus.parentWidget(); w; w = w->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
      scroll->ensureWidgetVisible(modbus.ShownRecordPage());
      break;
    }
  }
  // Gives the window 300 ms to repaint after the selection and the scroll, before the picture is
  // saved.
  screenshots::Settle(300);
  return screenshots::Save(app.Window(), dir, "mistral-modbus-sensor");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qtApp(argc, argv);
  devsim::CAtDeviceOptions options;
  // The simulated DTU is built with startInConfigMode set, so it begins in configuration mode
  // instead of running.
  options.startInConfigMode = true;
  devsim::CDtuDevice firmware(options);
  return screenshots::Take<CMistralApp>(argc, argv, "mistral", firmware, devsim::ELoaderVariant::kDtu, kShots,
                                        SensorRecord);
}
