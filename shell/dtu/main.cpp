// mistral: the DTU configurator. `--port DEVICE` adds a serial device to the
// port list (first, so it is the one opened) when the system did not list it.

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "serial/port_enumeration.h"
#include "shell/dtu/mistral_app.h"

int main(int argc, char** argv) {
  QApplication qtApp(argc, argv);
  std::vector<std::string> ports;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      ports.push_back(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: mistral [--port DEVICE]\n");
      return 2;
    }
  }
  for (const std::string& port : EnumerateSerialPorts()) ports.push_back(port);
  CMistralApp app;
  if (!app.Start(ports)) return 1;
  // The main window is modal: the program ends when it closes.
  const int result = app.Window().exec();
  app.Shutdown();
  return result;
}
