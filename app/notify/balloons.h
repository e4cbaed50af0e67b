// Balloons: short messages beside the tray icon that go away by themselves.
// With a tray host they are the tray icon's messages; without one they go
// to the desktop's notification service, so reminders still reach the user.
// Texts are UTF-8; a display time of 0 lets the desktop choose. Each says
// whether the message reached the desktop, so that the caller can show it
// elsewhere when it did not.
#pragma once

#include <string>

class QSystemTrayIcon;

namespace vorlex {

enum class TBalloonIcon { biInformation, biWarning };

class TBalloons {
 public:
  virtual ~TBalloons() = default;
  // True when the message was handed to the desktop.
  virtual bool ShowBalloon(const std::string& Title, const std::string& Text, TBalloonIcon Icon,
                           int DisplayMs) = 0;
};

// The tray icon's own messages.
class TTrayBalloons : public TBalloons {
 public:
  explicit TTrayBalloons(QSystemTrayIcon& TrayIcon) : FTrayIcon(TrayIcon) {}
  bool ShowBalloon(const std::string& Title, const std::string& Text, TBalloonIcon Icon,
                   int DisplayMs) override;

 private:
  QSystemTrayIcon& FTrayIcon;
};

// The desktop notification service on the session bus (Service names it);
// false when there is no bus, or no such service running or startable. The
// call does not wait for the service's answer.
class TDesktopNotifications : public TBalloons {
 public:
  explicit TDesktopNotifications(std::string AppName,
                                 std::string Service = "org.freedesktop.Notifications")
      : FAppName(std::move(AppName)), FService(std::move(Service)) {}
  bool ShowBalloon(const std::string& Title, const std::string& Text, TBalloonIcon Icon,
                   int DisplayMs) override;

 private:
  std::string FAppName;
  std::string FService;
};

// The first of two that takes the message: the tray's balloons, then the
// notification service (neither owned).
class TBalloonChain : public TBalloons {
 public:
  TBalloonChain(TBalloons* First, TBalloons* Second) : FFirst(First), FSecond(Second) {}
  TBalloons* First() const { return FFirst; }
  TBalloons* Second() const { return FSecond; }
  bool ShowBalloon(const std::string& Title, const std::string& Text, TBalloonIcon Icon,
                   int DisplayMs) override;

 private:
  TBalloons* FFirst;
  TBalloons* FSecond;
};

}  // namespace vorlex
