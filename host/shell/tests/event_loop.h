// Event-loop helper for the shell's Qt tests.
#pragma once

#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace tova::shelltest {

// Runs the event loop until `done` holds (the limit is a safety net, not a timing).
inline bool processUntil(const std::function<bool()>& done, int limitMs = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < limitMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return done();
}

}  // namespace tova::shelltest
