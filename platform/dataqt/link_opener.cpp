#include "platform/dataqt/link_opener.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QUrl>

#include "platform/dataqt/qt_text.h"

namespace vorlex {

namespace {

TLinkOpener& Opener() {
  static TLinkOpener Installed;
  return Installed;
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

bool OpenLink(TLinkKind Kind, const std::string& Text) {
  const std::optional<std::string> Address = LinkAddress(Kind, Text);
  if (!Address) return false;
  if (Opener()) return Opener()(*Address);
  return QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(*Address)));
}

}  // namespace vorlex
