#include "app/notify/balloons.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace vorlex {

void TTrayBalloons::ShowBalloon(const std::string& Title, const std::string& Text,
                                TBalloonIcon Icon, int DisplayMs) {
  FTrayIcon.showMessage(
      QString::fromStdString(Title), QString::fromStdString(Text),
      Icon == TBalloonIcon::biWarning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information,
      DisplayMs);
}

void TDesktopNotifications::ShowBalloon(const std::string& Title, const std::string& Text,
                                        TBalloonIcon Icon, int DisplayMs) {
  QDBusConnection Bus = QDBusConnection::sessionBus();
  if (!Bus.isConnected()) return;
  QDBusMessage Call = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                     "/org/freedesktop/Notifications",
                                                     "org.freedesktop.Notifications", "Notify");
  // Plain text: the body is the stored reminder text, not markup.
  Call << QString::fromStdString(FAppName) << 0u
       << QString(Icon == TBalloonIcon::biWarning ? "dialog-warning" : "dialog-information")
       << QString::fromStdString(Title) << QString::fromStdString(Text).toHtmlEscaped()
       << QStringList() << QVariantMap() << (DisplayMs > 0 ? DisplayMs : -1);
  Call.setAutoStartService(true);
  Bus.send(Call);
}

}  // namespace vorlex
