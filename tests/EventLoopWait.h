// Waiting for the browser engine as the program's own event loop runs. QTest's waits sleep between
// their turns, and the engine's work in this process, many small tasks in a row, waits each time.
#pragma once

#include <QEventLoop>
#include <QTimer>

template <typename Done>
bool RunUntil(Done done, int ms) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll, limit;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  poll.start(1);
  limit.start(ms);
  loop.exec();
  return done();
}
