// TTerminationWatch: ends the program cleanly when the session ends or the
// user is logged out or interrupts it (SIGTERM, SIGHUP, SIGINT), at whatever
// point the request finds it: in the main loop, in a message at start or at
// the end, in a form or question shown modally, in any nested event loop.
//
// The signals arrive through the descriptor of engine/foundation/os/
// os_termination.h (blocked, and read from a signalfd), watched by a socket
// notifier: nothing runs in a signal handler, and the request is taken on
// the UI thread by whichever event loop is running. Taking it:
//  1. runs the owner's OnRequest first, while every dialog is still up (the
//     main window stores a timed activity there, and a question of STOP
//     that is up is answered Yes);
//  2. closes every modal dialog and popup that is open (rejected, as a
//     user's Escape would) and ends every event loop, nested ones included;
//  3. from then on closes every modal dialog as soon as it shows, so that
//     nothing the way out asks (a settings file that cannot be written)
//     waits for an answer nobody will give.
// A request taken before the main loop runs is remembered: Requested()
// tells the start-up to skip the loop. Later requests close what is open
// again. UI thread only.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace vorlex {

class TTerminationWatch : public QObject {
 public:
  // Watches the termination descriptor (call OSTerminationRequestDescriptor
  // before the application object starts threads); needs the application
  // object. Without a descriptor the watch does nothing.
  explicit TTerminationWatch(int Descriptor);
  ~TTerminationWatch() override;
  TTerminationWatch(const TTerminationWatch&) = delete;
  TTerminationWatch& operator=(const TTerminationWatch&) = delete;

  // Runs once, with the first request, before anything is closed.
  void SetOnRequest(std::function<void()> OnRequest) { FOnRequest = std::move(OnRequest); }
  // Whether a termination was requested.
  bool Requested() const { return FRequested; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void TakeRequest();

  int FDescriptor;
  std::unique_ptr<QSocketNotifier> FNotifier;
  std::function<void()> FOnRequest;
  bool FRequested = false;
};

}  // namespace vorlex
