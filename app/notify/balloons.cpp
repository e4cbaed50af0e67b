/*
 * Hands a short message to the desktop by the tray icon or over D-Bus, and reports whether it was
 * handed over. Both routes test what they need before sending and return false otherwise;
 * TBalloonChain relies on that answer to move from its first route to its second.
 */
#include "app/notify/balloons.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace vorlex {

bool TTrayBalloons::ShowBalloon(const std::string& Title, const std::string& Text,
                                TBalloonIcon Icon, int DisplayMs) {
  // showMessage returns nothing, so whether it can work has to be settled beforehand.
  if (!FTrayIcon.isVisible() || !QSystemTrayIcon::supportsMessages()) return false;
  FTrayIcon.showMessage(
      QString::fromStdString(Title), QString::fromStdString(Text),
      Icon == TBalloonIcon::biWarning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information,
      DisplayMs);
  return true;
}

bool TDesktopNotifications::ShowBalloon(const std::string& Title, const std::string& Text,
                                        TBalloonIcon Icon, int DisplayMs) {
  QDBusConnection Bus = QDBusConnection::sessionBus();
  if (!Bus.isConnected()) return false;
  const QString Service = QString::fromStdString(FService);
  QDBusConnectionInterface* Names = Bus.interface();
  if (Names == nullptr) return false;
  // A registered name is enough to go on; the list of startable services is fetched only when
  // nobody owns it.
  if (!Names->isServiceRegistered(Service).value()) {
    // Not running: the bus may still start it on the first call.
    const QDBusReply<QStringList> Startable =
        Bus.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ListActivatableNames"));
    if (!Startable.isValid() || !Startable.value().contains(Service)) return false;
  }
  // The service expects these arguments in this order and with these types, hence the unsigned 0u
  // for "replaces no earlier message". A DisplayMs of 0 is sent as -1, the service's own default,
  // because 0 there means the message never expires. Escaping makes "a<b" arrive as text.
  QDBusMessage Call = QDBusMessage::createMethodCall(Service, "/org/freedesktop/Notifications",
                                                     "org.freedesktop.Notifications", "Notify");
  // Plain text: the body is the stored reminder text, not markup.
  Call << QString::fromStdString(FAppName) << 0u
       << QString(Icon == TBalloonIcon::biWarning ? "dialog-warning" : "dialog-information")
       << QString::fromStdString(Title) << QString::fromStdString(Text).toHtmlEscaped()
       << QStringList() << QVariantMap() << (DisplayMs > 0 ? DisplayMs : -1);
  Call.setAutoStartService(true);
  // True means the call was queued; an error the service raises later does not reach the caller.
  return Bus.send(Call);
}

bool TBalloonChain::ShowBalloon(const std::string& Title, const std::string& Text,
                                TBalloonIcon Icon, int DisplayMs) {
  if (FFirst != nullptr && FFirst->ShowBalloon(Title, Text, Icon, DisplayMs)) return true;
  // The second is tried only after the first is null or refuses, so a message taken by the first
  // is not shown twice.
  return FSecond != nullptr && FSecond->ShowBalloon(Title, Text, Icon, DisplayMs);
}

}  // namespace vorlex
