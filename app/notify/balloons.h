// Balloons: short messages beside the tray icon that go away by themselves.
// With a tray host they are the tray icon's messages; without one they go
// to the desktop's notification service, so reminders still reach the user.
// Texts are UTF-8; a display time of 0 lets the desktop choose.
#pragma once

#include <string>

class QSystemTrayIcon;

namespace vorlex {

enum class TBalloonIcon { biInformation, biWarning };

class TBalloons {
 public:
  virtual ~TBalloons() = default;
  virtual void ShowBalloon(const std::string& Title, const std::string& Text, TBalloonIcon Icon,
                           int DisplayMs) = 0;
};

// The tray icon's own messages.
class TTrayBalloons : public TBalloons {
 public:
  explicit TTrayBalloons(QSystemTrayIcon& TrayIcon) : FTrayIcon(TrayIcon) {}
  void ShowBalloon(const std::string& Title, const std::string& Text, TBalloonIcon Icon,
                   int DisplayMs) override;

 private:
  QSystemTrayIcon& FTrayIcon;
};

// The desktop notification service on the session bus; nothing happens
// when there is no bus or no service. The call does not wait for an answer.
class TDesktopNotifications : public TBalloons {
 public:
  explicit TDesktopNotifications(std::string AppName) : FAppName(std::move(AppName)) {}
  void ShowBalloon(const std::string& Title, const std::string& Text, TBalloonIcon Icon,
                   int DisplayMs) override;

 private:
  std::string FAppName;
};

}  // namespace vorlex
