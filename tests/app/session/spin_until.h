// SpinUntil: what the tests of two processes wait with. The event loop runs
// until a condition holds or about a minute has passed (a loaded machine may
// take many seconds to start a sanitized build); no test waits a fixed time.
#pragma once

#include <QApplication>
#include <QElapsedTimer>

namespace vorlex::testing {

template <typename TDone>
bool SpinUntil(TDone&& Done) {
  QElapsedTimer Timer;
  Timer.start();
  while (!Done() && Timer.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return Done();
}

}  // namespace vorlex::testing
