/*
 * Runs one GET to its end on a local event loop and turns the outcome into a TUpdateResult. The
 * address is judged before a request is made; the reply is judged by length, network error, status
 * and first line, in that order. CompareVersions sees the fetched text only once IsVersionText has
 * accepted it.
 */
#include "app/update/update_check.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <vector>

namespace vorlex {
namespace {

// A version file is a line or two; anything longer is not one.
constexpr qint64 MaxVersionFileSize = 512;

std::vector<long> VersionParts(const std::string& Text) {
  std::vector<long> Parts;
  // A part that is not a number counts as 0, which toLong returns on failure.
  for (const QString& Part : QString::fromStdString(Text).split('.'))
    Parts.push_back(Part.toLong());
  return Parts;
}

bool AllowedAddress(const QUrl& Url) {
  if (!Url.isValid() || Url.host().isEmpty()) return false;
  if (Url.scheme() == "https") return true;
  if (Url.scheme() != "http") return false;
  const QString Host = Url.host();
  return Host == "localhost" || QHostAddress(Host).isLoopback();
}

TUpdateResult Failed(const std::string& Error) {
  TUpdateResult Result;
  // State keeps its default, usFailed.
  Result.Error = Error;
  return Result;
}

}  // namespace

bool IsVersionText(const std::string& Text) {
  // Nine digits at most keep a part below 2^31, so it fits even a 32-bit long.
  static const QRegularExpression Pattern(R"(^\d{1,9}(\.\d{1,9}){0,3}$)");
  return Pattern.match(QString::fromStdString(Text)).hasMatch();
}

int CompareVersions(const std::string& A, const std::string& B) {
  std::vector<long> Left = VersionParts(A);
  std::vector<long> Right = VersionParts(B);
  const std::size_t Count = std::max(Left.size(), Right.size());
  Left.resize(Count, 0);
  Right.resize(Count, 0);
  // The first differing part decides: "2.10" is later than "2.9" because 10 > 9, though as text it
  // sorts earlier.
  for (std::size_t I = 0; I < Count; ++I)
    if (Left[I] != Right[I]) return Left[I] < Right[I] ? -1 : 1;
  return 0;
}

TUpdateResult CheckForUpdate(const TUpdateCheckOptions& Options) {
  const QUrl Url(QString::fromStdString(Options.Url));
  if (!AllowedAddress(Url))
    return Failed("The update address is not a secure (https) address: " + Options.Url);
  QNetworkAccessManager Manager;
  QNetworkRequest Request(Url);
  // A redirect's target would not have passed AllowedAddress; its 3xx status ends in the failure
  // for anything but 200.
  Request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  Request.setTransferTimeout(Options.TimeoutMs);
  QNetworkReply* Reply = Manager.get(Request);
  QEventLoop Loop;
  bool TooLong = false;
  QObject::connect(Reply, &QNetworkReply::downloadProgress, &Loop, [&](qint64 Received, qint64) {
    if (Received > MaxVersionFileSize) {
      TooLong = true;
      // Aborting also emits finished, which ends the loop.
      Reply->abort();
    }
  });
  QObject::connect(Reply, &QNetworkReply::finished, &Loop, &QEventLoop::quit);
  if (!Reply->isFinished()) Loop.exec();
  const int Status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // One byte past the limit is enough to tell a file of 512 bytes from a longer one.
  const QByteArray Body = Reply->read(MaxVersionFileSize + 1);
  const QNetworkReply::NetworkError Error = Reply->error();
  const std::string ErrorText = Reply->errorString().toStdString();
  delete Reply;
  // Tested before Error, since an abort sets a network error too and would hide the real reason.
  if (TooLong || Body.size() > MaxVersionFileSize) return Failed("The version file is too long.");
  if (Error != QNetworkReply::NoError) return Failed(ErrorText);
  if (Status != 200)
    return Failed("The server answered with status " + std::to_string(Status) + ".");
  const std::string Latest = QString::fromLatin1(Body).section('\n', 0, 0).trimmed().toStdString();
  if (!IsVersionText(Latest)) return Failed("The version file names no version.");
  TUpdateResult Result;
  Result.Latest = Latest;
  Result.State = CompareVersions(Latest, Options.CurrentVersion) > 0 ? TUpdateState::usNewer
                                                                     : TUpdateState::usSame;
  return Result;
}

}  // namespace vorlex
