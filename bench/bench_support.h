#pragma once
// What the window benchmarks share: turning the event loop until something
// has happened, with a bound.

#include <QApplication>
#include <QElapsedTimer>
#include <functional>

// Runs the event loop until done() holds (true) or ms have passed (false).
inline bool PumpUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}
