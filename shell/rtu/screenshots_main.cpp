// Pictures of the RTU program on the simulated RTU (see shell/common/screenshots.h).
//   quarto_screenshots OUTPUT_DIR

#include "shell/common/screenshots.h"
#include "shell/rtu/quarto_app.h"
#include "sim/at_device.h"
#include "sim/rtu_fixture.h"

namespace {

// Each entry pairs a text from the RTU window's tree with a short name; "Config" is the branch
// root, which in this window selects the configurator with no page shown.
const screenshots::CShot kShots[] = {
    {"Download Tool", "download"}, {"Debug Tool", "debug"},     {"Config", "config"},
    {"Basic Setting", "basic"},    {"Network Address", "network"}, {"Other Settings", "dial"},
    {"Com Setting", "com"},        {"Chan01", "channel"},       {"MODBUS", "modbus"},
    {"MQTT", "mqtt"},
};

}  // namespace

int main(int argc, char** argv) {
  QApplication qtApp(argc, argv);
  devsim::CAtDeviceOptions options;
  options.startInConfigMode = true;
  // The RTU is simulated by the generic AT device driven by the RTU fixture. It starts in
  // configuration mode, so it answers commands at once.
  devsim::CAtDevice firmware(devsim::RtuFixture(), options);
  return screenshots::Take<CQuartoApp>(argc, argv, "quarto", firmware, devsim::ELoaderVariant::kRtu, kShots);
}
