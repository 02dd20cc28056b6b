#pragma once
// What the window tests share: running the event loop until something has
// happened, and the parts of the screen a test does not look at.

#include <QApplication>
#include <QElapsedTimer>
#include <string>

#include "support/null_screen.h"

// Runs the event loop until done() holds (true) or ms have passed (false).
template <typename F>
bool Pump(F done, int ms = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The parts of the screen a window test does not look at.
using CQuietScreen = CNullScreen;
