// A web server on this machine for tests: answers every request with one
// canned response and keeps what it was asked.
#pragma once

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <string>

namespace vorlex::testing {

// Answers every connection with Response once the request has arrived.
class TCannedServer {
 public:
  explicit TCannedServer(QByteArray Response) : FResponse(std::move(Response)) {
    EXPECT_TRUE(FServer.listen(QHostAddress::LocalHost));
    QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
      QTcpSocket* Socket = FServer.nextPendingConnection();
      QObject::connect(Socket, &QTcpSocket::readyRead, Socket, [this, Socket] {
        FRequest += Socket->readAll();
        if (!FRequest.contains("\r\n\r\n")) return;
        Socket->write(FResponse);
        Socket->disconnectFromHost();
      });
      QObject::connect(Socket, &QTcpSocket::disconnected, Socket, &QObject::deleteLater);
    });
  }
  std::string Url() const {
    return "http://127.0.0.1:" + std::to_string(FServer.serverPort()) + "/version.txt";
  }
  const QByteArray& Request() const { return FRequest; }

 private:
  QTcpServer FServer;
  QByteArray FResponse;
  QByteArray FRequest;
};

inline QByteArray Answer(const char* Status, const QByteArray& Body, const char* Extra = "") {
  return QByteArray("HTTP/1.1 ") + Status +
         "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(Body.size()) +
         "\r\n" + Extra + "Connection: close\r\n\r\n" + Body;
}

}  // namespace vorlex::testing
