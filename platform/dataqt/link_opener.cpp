#include "platform/dataqt/link_opener.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <csignal>
#include <memory>
#include <vector>

#include "platform/dataqt/qt_text.h"

namespace vorlex {

namespace {

TLinkOpener& Opener() {
  static TLinkOpener Installed;
  return Installed;
}

int& Running() {
  static int Count = 0;
  return Count;
}

// How long a failure of the opener is still reported.
constexpr qint64 WatchMs = 30000;
// How much of the opener's error output is kept (its end).
constexpr qsizetype ErrorsKept = 4096;

// The reason for a failed opener: its name, how it ended and its last
// line of errors.
std::string FailureReason(const QString& Program, const QString& How, const QByteArray& Errors) {
  QString Reason = QFileInfo(Program).fileName() + QLatin1Char(' ') + How;
  const QList<QByteArray> Lines = Errors.trimmed().split('\n');
  // One line, of a length a message can show.
  const QString Last = QString::fromUtf8(Lines.last()).trimmed().left(300);
  if (!Last.isEmpty()) Reason += QStringLiteral(": ") + Last;
  return Reason.toStdString();
}

// In the started program, between fork and exec: no signal blocked. The
// program that starts it may hold the termination signals blocked (to take
// them through a descriptor), and a blocked mask is inherited across exec:
// a browser started so would never end on a session's SIGTERM.
void UnblockSignalsInChild() {
  sigset_t None;
  sigemptyset(&None);
  sigprocmask(SIG_SETMASK, &None, nullptr);
}

// Runs Program with Arguments; the process deletes itself when it ends. It
// has no parent, so that closing the application does not kill a browser
// the opener started and waits for.
void StartOpener(const QString& Program, const QStringList& Arguments, QObject* Context,
                 TLinkFailed OnFailed) {
  auto* Process = new QProcess;
  Process->setProgram(Program);
  Process->setArguments(Arguments);
  Process->setStandardInputFile(QProcess::nullDevice());
  Process->setStandardOutputFile(QProcess::nullDevice());
  Process->setChildProcessModifier(UnblockSignalsInChild);
  auto Errors = std::make_shared<QByteArray>();
  auto Since = std::make_shared<QElapsedTimer>();
  auto Ended = std::make_shared<bool>(false);
  const QPointer<QObject> Watcher(Context);
  const bool Watched = Context != nullptr && OnFailed;
  // Ends the watch once: reports Reason (empty: opened) while it matters.
  auto End = [Process, Since, Ended, Watcher, Watched, OnFailed](const std::string& Reason) {
    if (*Ended) return;
    *Ended = true;
    --Running();
    Process->deleteLater();
    if (!Reason.empty() && Watched && !Watcher.isNull() && Since->elapsed() < WatchMs)
      OnFailed(Reason);
  };
  QObject::connect(Process, &QProcess::readyReadStandardError, Process, [Process, Errors] {
    Errors->append(Process->readAllStandardError());
    if (Errors->size() > ErrorsKept) Errors->remove(0, Errors->size() - ErrorsKept);
  });
  QObject::connect(
      Process, &QProcess::finished, Process,
      [Process, Program, Errors, End](int Code, QProcess::ExitStatus Status) {
        Errors->append(Process->readAllStandardError());
        if (Status != QProcess::NormalExit)
          End(FailureReason(Program, QStringLiteral("ended abnormally"), *Errors));
        else if (Code != 0)
          End(FailureReason(Program, QStringLiteral("ended with exit status %1").arg(Code),
                            *Errors));
        else
          End({});
      });
  QObject::connect(
      Process, &QProcess::errorOccurred, Process,
      [Process, Program, End](QProcess::ProcessError Error) {
        if (Error != QProcess::FailedToStart) return;
        End(FailureReason(
            Program, QStringLiteral("could not be started (%1)").arg(Process->errorString()), {}));
      });
  ++Running();
  Since->start();
  Process->start();
}

std::optional<std::string> WebAddress(const QString& Text) {
  // "name:" opens a scheme unless what follows is a port ("host:8080/...").
  static const QRegularExpression Scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(.*)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression Port(QStringLiteral("^[0-9]+(/.*)?$"),
                                       QRegularExpression::DotMatchesEverythingOption);
  QString Address = Text;
  const QRegularExpressionMatch Match = Scheme.match(Text);
  if (Match.hasMatch() && !Port.match(Match.captured(2)).hasMatch()) {
    const QString Name = Match.captured(1).toLower();
    if (Name != QLatin1String("http") && Name != QLatin1String("https")) return std::nullopt;
  } else {
    Address = QStringLiteral("http://") + Text;
  }
  const QUrl Url(Address, QUrl::TolerantMode);
  if (!Url.isValid() || Url.host().isEmpty() ||
      (Url.scheme() != QLatin1String("http") && Url.scheme() != QLatin1String("https")))
    return std::nullopt;
  return Url.toString(QUrl::FullyEncoded).toStdString();
}

// Hands Address over at once where there is no opener program to watch:
// to an installed opener, or to the platform's own services.
bool HandOver(const std::string& Address) {
  if (Opener()) return Opener()(Address);
  return QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(Address)));
}

}  // namespace

std::optional<std::string> LinkAddress(TLinkKind Kind, const std::string& Text) {
  const QString Trimmed = ToQString(Text).trimmed();
  if (Trimmed.isEmpty()) return std::nullopt;
  if (Kind == TLinkKind::lkWeb) return WebAddress(Trimmed);
  return "mailto:" + QUrl::toPercentEncoding(Trimmed, "@").toStdString();
}

TLinkOpener SetLinkOpener(TLinkOpener Value) {
  TLinkOpener Previous = std::move(Opener());
  Opener() = std::move(Value);
  return Previous;
}

bool OpenLink(TLinkKind Kind, const std::string& Text, QObject* Context, TLinkFailed OnFailed) {
  const std::optional<std::string> Address = LinkAddress(Kind, Text);
  if (Address && !Opener()) {
    const QString Program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!Program.isEmpty()) {
      StartOpener(Program, {QString::fromStdString(*Address)}, Context, std::move(OnFailed));
      return true;
    }
  }
  const bool Handed = Address && HandOver(*Address);
  if (!Handed && OnFailed) OnFailed({});
  return Handed;
}

bool StartDesktopProgram(const std::string& Name, const std::vector<std::string>& Arguments,
                         QObject* Context, TLinkFailed OnFailed) {
  const QString Program = QStandardPaths::findExecutable(QString::fromStdString(Name));
  if (Program.isEmpty()) return false;
  QStringList List;
  for (const std::string& Argument : Arguments) List << QString::fromStdString(Argument);
  StartOpener(Program, List, Context, std::move(OnFailed));
  return true;
}

int RunningLinkOpeners() {
  return Running();
}

}  // namespace vorlex
