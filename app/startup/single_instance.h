// One copy of the program per user session. The first copy holds a lock file
// in the session's runtime folder (QLockFile: a copy that died leaves a stale
// lock that the next one takes over) and listens on a local socket beside
// it. A later copy finds the lock held, connects and asks the first to raise
// itself, handing over its activation token (Wayland compositors let a
// window take focus only with one).
#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

namespace vorlex {

class TSingleInstance {
 public:
  // Folder: where the lock file and the socket live.
  explicit TSingleInstance(const QString& Folder);
  ~TSingleInstance();
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  // The session's runtime folder ($XDG_RUNTIME_DIR).
  static QString SessionFolder();

  // Takes the lock and starts listening; false when another copy holds it.
  bool TryBecomeFirst();
  // The first copy: called with the token of each copy that asks.
  void SetOnRaise(std::function<void(const QByteArray& Token)> OnRaise) {
    FOnRaise = std::move(OnRaise);
  }
  // A later copy: asks the first to raise itself; false when it could not be
  // reached within a few seconds.
  bool AskFirstToRaise(const QByteArray& Token);

 private:
  QString FSocketName;
  QLockFile FLock;
  std::unique_ptr<QLocalServer> FServer;
  std::function<void(const QByteArray&)> FOnRaise;
};

}  // namespace vorlex
