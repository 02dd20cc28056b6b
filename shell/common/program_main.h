#pragma once
// main() of both programs: `--port DEVICE` (may be given more than once)
// puts a serial device first in the port list, so it is the one opened,
// also when the system did not list it; then the ports the system has.

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "serial/port_enumeration.h"

template <typename TApp>
int RunProgram(int argc, char** argv, const char* name) {
  QApplication qtApp(argc, argv);
  std::vector<std::string> ports;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      ports.push_back(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--port DEVICE]\n", name);
      return 2;
    }
  }
  for (const std::string& port : EnumerateSerialPorts()) ports.push_back(port);
  TApp app;
  if (!app.Start(ports)) return 1;
  // The main window is modal: the program ends when it closes.
  const int result = app.Window().exec();
  app.Shutdown();
  return result;
}
