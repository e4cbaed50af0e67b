#include "app/startup/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace vorlex {

namespace {

constexpr const char* RaiseRequest = "raise\n";
constexpr int WaitMs = 3000;

}  // namespace

TSingleInstance::TSingleInstance(const QString& Folder)
    : FSocketName(QDir(Folder).filePath(QStringLiteral("hourloom.socket"))),
      FLock(QDir(Folder).filePath(QStringLiteral("hourloom.lock"))) {
  FLock.setStaleLockTime(0);
}

TSingleInstance::~TSingleInstance() {
  if (FServer) FServer->close();
}

QString TSingleInstance::SessionFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

bool TSingleInstance::TryBecomeFirst() {
  if (!FLock.tryLock(0)) return false;
  // Holding the lock, any socket left here belongs to a copy that is gone.
  QLocalServer::removeServer(FSocketName);
  FServer = std::make_unique<QLocalServer>();
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  FServer->listen(FSocketName);
  QObject::connect(FServer.get(), &QLocalServer::newConnection, FServer.get(), [this] {
    while (QLocalSocket* Peer = FServer->nextPendingConnection()) {
      QObject::connect(Peer, &QLocalSocket::disconnected, Peer, &QObject::deleteLater);
      const auto Serve = [this, Peer] {
        if (!Peer->canReadLine()) return;
        const QByteArray Line = Peer->readLine(256);
        if (Line != RaiseRequest) return;
        // The token follows on the next line (possibly empty).
        if (!Peer->canReadLine()) Peer->waitForReadyRead(200);
        const QByteArray Token = Peer->readLine(1024).trimmed();
        if (FOnRaise) FOnRaise(Token);
        Peer->disconnectFromServer();
      };
      QObject::connect(Peer, &QLocalSocket::readyRead, Peer, Serve);
      // What arrived with the connection itself.
      if (Peer->bytesAvailable() > 0) Serve();
    }
  });
  return true;
}

bool TSingleInstance::AskFirstToRaise(const QByteArray& Token) {
  QLocalSocket Socket;
  Socket.connectToServer(FSocketName);
  if (!Socket.waitForConnected(WaitMs)) return false;
  Socket.write(RaiseRequest);
  Socket.write(Token + "\n");
  if (!Socket.waitForBytesWritten(WaitMs)) return false;
  // The first copy closes the connection once it has raised itself.
  if (Socket.state() != QLocalSocket::UnconnectedState) Socket.waitForDisconnected(WaitMs);
  return true;
}

}  // namespace vorlex
