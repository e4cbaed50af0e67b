// The main window's frame: the tray icon with its menu and balloons, the
// periodic reminder, the close policy, the menus and toolbar that open the
// other forms, help, the update check and the skin.

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>

#include "app/data/data_module.h"
#include "app/main/main_window.h"
#include "app/notify/balloons.h"
#include "app/settings/ini_file.h"
#include "app/update/update_check.h"
#include "platform/dataqt/link_opener.h"

namespace vorlex {
namespace {

constexpr int FormCount = 10;

// The entry's numeric value is its index in both FForms and FFormActions, so a form and its action
// share a slot.
int Slot(TMainForm Entry) {
  return static_cast<int>(Entry);
}

// The application's own palette under the skin.
QPalette SkinPalette() {
  QPalette Palette;
  Palette.setColor(QPalette::Window, QColor(0xE4, 0xEA, 0xF2));
  Palette.setColor(QPalette::WindowText, QColor(0x1F, 0x2A, 0x44));
  Palette.setColor(QPalette::Base, Qt::white);
  Palette.setColor(QPalette::AlternateBase, QColor(0xEE, 0xF2, 0xF8));
  Palette.setColor(QPalette::Text, QColor(0x1F, 0x2A, 0x44));
  Palette.setColor(QPalette::Button, QColor(0xD5, 0xDE, 0xEC));
  Palette.setColor(QPalette::ButtonText, QColor(0x1F, 0x2A, 0x44));
  Palette.setColor(QPalette::Highlight, QColor(0x3A, 0x6E, 0xA5));
  Palette.setColor(QPalette::HighlightedText, Qt::white);
  return Palette;
}

}  // namespace

// Builds the actions first, then the toolbar and tray menu, then the connections, and last hands a
// default desktop to SetDesktop. The order counts: the toolbar takes its actions from
// FFormActions, which the menu code fills, and SetDesktop attaches FTrayMenu. FTrayIcon and
// FOptionTimer are used here without being created, so they must exist before the call, and
// FToolbarShown must already hold its value.
void TMain::BuildFrame() {
  setWindowTitle(QStringLiteral("HRL Hourloom"));
  setMinimumSize(592, 480);
  SetTrayHint("Hourloom (in-active)");
  QStyle* Style = style();
  auto Icon = [Style](QStyle::StandardPixmap Pixmap) { return Style->standardIcon(Pixmap); };
  auto FormAct = [this](TMainForm Entry, const char* Text, QMenu* Menu) {
    QAction* Act = Menu->addAction(QString::fromUtf8(Text));
    // Disabled until SetForm supplies the dialog, since ShowForm has nothing to open before that.
    // A toolbar button made from the same action follows along.
    Act->setEnabled(false);
    connect(Act, &QAction::triggered, this, [this, Entry] { ShowForm(Entry); });
    FFormActions[Slot(Entry)] = Act;
    return Act;
  };

  // Every caption carries its accelerator: Alt with the underlined letter
  // opens a menu, the letter alone picks an entry in an open menu.
  QMenu* File = menuBar()->addMenu("&File");
  FormAct(TMainForm::mfBackupData, "&Backup Data", File)
      ->setIcon(Icon(QStyle::SP_DialogSaveButton));
  FormAct(TMainForm::mfRestoreBackup, "&Restore Backup", File)
      ->setIcon(Icon(QStyle::SP_BrowserReload));
  File->addSeparator();
  FExit2 = File->addAction("E&xit");
  QMenu* Edit = menuBar()->addMenu("&Edit");
  FormAct(TMainForm::mfClients, "&Clients", Edit)->setIcon(Icon(QStyle::SP_DirHomeIcon));
  FormAct(TMainForm::mfProjects, "&Projects", Edit)
      ->setIcon(Icon(QStyle::SP_FileDialogDetailedView));
  FormAct(TMainForm::mfBillingRates, "&Billing Rates", Edit)
      ->setIcon(Icon(QStyle::SP_FileDialogListView));
  Edit->addSeparator();
  FormAct(TMainForm::mfOptions, "&Options", Edit)->setIcon(Icon(QStyle::SP_FileDialogContentsView));
  QMenu* View = menuBar()->addMenu("&View");
  FToolbar1 = View->addAction("&Toolbar");
  FStatusbar1 = View->addAction("&Status bar");
  for (QAction* Act : {FToolbar1, FStatusbar1}) Act->setCheckable(true);
  QMenu* Reports = menuBar()->addMenu("&Reports");
  FormAct(TMainForm::mfReporting, "&Reporting", Reports)->setIcon(Icon(QStyle::SP_FileIcon));
  Reports->addSeparator();
  FormAct(TMainForm::mfTimeSheetWizard, "Client &Time Sheet for Invoice", Reports)
      ->setIcon(Icon(QStyle::SP_FileDialogNewFolder));
  QMenu* Help = menuBar()->addMenu("&Help");
  FHelpTopics1 = Help->addAction(Icon(QStyle::SP_DialogHelpButton), "&Help Topics");
  Help->addSeparator();
  FCheckforUpdate1 = Help->addAction("Check for &Update");
  Help->addSeparator();
  FormAct(TMainForm::mfAbout, "&About...", Help);

  // The toolbar shares the menu's actions; its hints are its own.
  FHRLControlBar = addToolBar("HRLControlBar");
  FHRLControlBar->setObjectName("HRLControlBar");
  FHRLControlBar->setMovable(false);
  FHRLControlBar->setIconSize(QSize(24, 24));
  FHRLControlBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  auto Button = [this](QAction* Act, const char* Hint) {
    FHRLControlBar->addAction(Act);
    // The tool button exists once its action has been added, so the hint is set second. Set on the
    // button and not on the action, it leaves the menu entry as it is.
    FHRLControlBar->widgetForAction(Act)->setToolTip(QString::fromUtf8(Hint));
  };
  Button(FormAction(TMainForm::mfClients), "Clients");
  Button(FormAction(TMainForm::mfProjects), "Projects");
  Button(FormAction(TMainForm::mfBillingRates), "Billing Rates");
  Button(FormAction(TMainForm::mfOptions), "Options");
  FHRLControlBar->addSeparator();
  Button(FormAction(TMainForm::mfReporting), "Reports");
  Button(FormAction(TMainForm::mfTimeSheetWizard), "Time Sheet Wizard");
  FHRLControlBar->addSeparator();
  Button(FormAction(TMainForm::mfBackupData), "Backup");
  Button(FormAction(TMainForm::mfRestoreBackup), "Restore");
  Button(FHelpTopics1, "Help");

  FTrayMenu = new QMenu(this);
  FStart1 = FTrayMenu->addAction("&Start");
  FStop1 = FTrayMenu->addAction("S&top");
  FTrayMenu->addSeparator();
  FSelectProject1 = FTrayMenu->addAction("Select &Project");
  FTrayMenu->addSeparator();
  FExit1 = FTrayMenu->addAction("E&xit");

  connect(FExit2, &QAction::triggered, this, [this] { Exit2Click(); });
  // The signal triggered comes from a user's choice and not from setChecked, so restoring the
  // check marks further down does not run these handlers.
  connect(FToolbar1, &QAction::triggered, this, [this] { Toolbar1Click(); });
  connect(FStatusbar1, &QAction::triggered, this, [this] { Statusbar1Click(); });
  connect(FHelpTopics1, &QAction::triggered, this, [this] { HelpTopics1Click(); });
  connect(FCheckforUpdate1, &QAction::triggered, this, [this] { CheckforUpdate1Click(); });
  // The entries' enabled states are worked out each time the menu is about to open, so a change of
  // FTiming needs no update of the menu.
  connect(FTrayMenu, &QMenu::aboutToShow, this, [this] { TrayMenuPopup(); });
  connect(FStart1, &QAction::triggered, this, [this] { Start1Click(); });
  connect(FStop1, &QAction::triggered, this, [this] { Stop1Click(); });
  connect(FSelectProject1, &QAction::triggered, this, [this] { SelectProject1Click(); });
  connect(FExit1, &QAction::triggered, this, [this] { Exit1Click(); });
  connect(FTrayIcon, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason Reason) {
            if (Reason == QSystemTrayIcon::DoubleClick) TrayIconDblClick();
          });
  connect(FOptionTimer, &QTimer::timeout, this, [this] { OptionTimerTimer(); });
  if (auto* App = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(App, &QGuiApplication::commitDataRequest, this, [this] { SessionEnding(); });

  // F10 opens the first menu, as the desktop's menu bars do.
  auto* MenuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(MenuKey, &QShortcut::activated, this, [this] {
    const QList<QAction*> Menus = menuBar()->actions();
    if (!Menus.isEmpty()) menuBar()->setActiveAction(Menus.first());
  });

  // "Tools": the toolbar and status bar as last left.
  FToolbar1->setChecked(FToolbarShown);
  FHRLControlBar->setVisible(FToolbarShown);
  // isHidden tells whether the bar itself is hidden; isVisible would also be false as long as the
  // window has not been shown.
  FStatusbar1->setChecked(!statusBar()->isHidden());

  TMainDesktop Desktop;
  Desktop.TrayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
  Desktop.HelpAddress = HOURLOOM_HELP_ADDRESS;
  Desktop.UpdateAddress = HOURLOOM_UPDATE_ADDRESS;
  SetDesktop(std::move(Desktop));
}

// Takes over the given desktop and fills in what it leaves empty: the balloons and the sound
// player. It may be called again to replace the desktop, as the helper objects are reused and the
// context menu connection is renewed. The menu must exist by then, because it is attached here.
void TMain::SetDesktop(TMainDesktop Desktop) {
  FDesktop = std::move(Desktop);
  if (FDesktop.Balloons == nullptr) {
    // The tray's balloons when there is a tray, else (or when it takes no
    // messages) the desktop's notification service; Notify falls back on
    // the status bar.
    if (!FOwnNotifications) FOwnNotifications = std::make_unique<TDesktopNotifications>("Hourloom");
    if (!FOwnTrayBalloons) FOwnTrayBalloons = std::make_unique<TTrayBalloons>(*FTrayIcon);
    // The chain is given plain pointers to the two services, so both are created before it and are
    // kept in fields. Without a tray the chain is passed over and the notification service is used
    // directly.
    FOwnBalloons = std::make_unique<TBalloonChain>(FOwnTrayBalloons.get(), FOwnNotifications.get());
    FDesktop.Balloons = FDesktop.TrayAvailable ? FOwnBalloons.get() : FOwnNotifications.get();
  }
  if (!FDesktop.PlaySound)
    FDesktop.PlaySound = [this](const std::string& FileName) { FDM.PlaySoundA(FileName); };
  // Without a tray host the tray menu is the window's context menu, so
  // "Select Project" stays reachable.
  FTrayIcon->setContextMenu(FDesktop.TrayAvailable ? FTrayMenu : nullptr);
  // Qt emits customContextMenuRequested under the custom policy; with a tray the window keeps its
  // default handling.
  setContextMenuPolicy(FDesktop.TrayAvailable ? Qt::DefaultContextMenu : Qt::CustomContextMenu);
  // Drops the connection of an earlier call. Two calls without a tray would otherwise leave two
  // connections, and one click would pop the menu up twice.
  disconnect(this, &QWidget::customContextMenuRequested, nullptr, nullptr);
  if (!FDesktop.TrayAvailable)
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& At) { FTrayMenu->popup(mapToGlobal(At)); });
}

// Registers the dialog for an entry, or takes it away with null, which also disables the menu
// entry and its toolbar button.
void TMain::SetForm(TMainForm Entry, QDialog* Form) {
  FForms[Slot(Entry)] = Form;
  // The check is needed for mfSelectProject, which gets no action in BuildFrame: it is opened from
  // the tray menu through SelectProject1Click.
  if (QAction* Act = FFormActions[Slot(Entry)]) Act->setEnabled(Form != nullptr);
}

QDialog* TMain::Form(TMainForm Entry) const {
  return FForms[Slot(Entry)];
}

QAction* TMain::FormAction(TMainForm Entry) const {
  return FFormActions[Slot(Entry)];
}

void TMain::ShowForm(TMainForm Entry) {
  // exec runs the dialog modally and returns once it is closed; an entry without a dialog does
  // nothing.
  if (QDialog* Shown = FForms[Slot(Entry)]) Shown->exec();
}

void TMain::HelpTopics1Click() {
  // The address is read from FDesktop at each click, so one set by a later SetDesktop takes
  // effect. WithReason appends the opener's reason as a paragraph of its own when there is one.
  OpenLink(TLinkKind::lkWeb, FDesktop.HelpAddress, this, [this](const std::string& Reason) {
    FDialogs.Error(this, WithReason(NoBrowserText, Reason));
  });
}

void TMain::CheckforUpdate1Click() {
  const char* Caption = "Check for HRL Updates";
  if (!FDialogs.Confirm(this, "Connect to the Hourloom web site to check for a newer version?"))
    return;
  // Reached after a Yes, so this handler starts no check unasked. The result comes back as the
  // return value, so the handler waits here, and each of the three states listed below ends in one
  // message.
  const TUpdateResult Result = CheckForUpdate({FDesktop.UpdateAddress, HOURLOOM_VERSION, 15000});
  switch (Result.State) {
    case TUpdateState::usNewer:
      FDialogs.Notice(Caption, "Hourloom " + Result.Latest +
                                   " is available (this is " HOURLOOM_VERSION
                                   ").\n\nGet it from the Hourloom web site.");
      break;
    case TUpdateState::usSame:
      FDialogs.Notice(Caption, "Hourloom " HOURLOOM_VERSION " is the latest version.");
      break;
    case TUpdateState::usFailed:
      FDialogs.Notice(Caption, "The update check failed: " + Result.Error);
      break;
  }
}

void TMain::Toolbar1Click() {
  // The action has inverted its check mark already.
  FToolbarShown = FToolbar1->isChecked();
  FHRLControlBar->setVisible(FToolbarShown);
}

void TMain::Statusbar1Click() {
  // No field keeps this choice: the bar's own hidden state holds it, and BuildFrame reads the
  // check mark back from there.
  statusBar()->setVisible(FStatusbar1->isChecked());
}

// Sets the entries for the current state. While timing, Stop alone of the three is enabled.
// Otherwise Stop is off, and Start and Select Project are on unless the selection dialog is
// showing.
void TMain::TrayMenuPopup() {
  const QDialog* Selection = FForms[Slot(TMainForm::mfSelectProject)];
  const bool Selecting = Selection != nullptr && Selection->isVisible();
  if (FTiming == 1) {
    FStart1->setEnabled(false);
    FStop1->setEnabled(true);
    FSelectProject1->setEnabled(false);
  } else {
    FStop1->setEnabled(false);
    // Selecting needs a registered dialog, while Start does not: with no dialog set, Start is
    // enabled and Select Project is not.
    FSelectProject1->setEnabled(!Selecting && Selection != nullptr);
    FStart1->setEnabled(!Selecting);
  }
}

void TMain::SelectProject1Click() {
  // Asked again here because the menu's states date from the moment it opened, and timing may have
  // begun since.
  if (FTiming == 1) {
    FDialogs.Warning(this, "You must STOP the current project before changing projects.");
    return;
  }
  ShowForm(TMainForm::mfSelectProject);
}

void TMain::Exit1Click() {
  // Set before close, which delivers the close event at once: closeEvent then skips the MinOption
  // choice. Without the flag, option 2 would send the window to the tray when the user chose Exit.
  FExitRequested = true;
  close();
}

void TMain::TrayIconDblClick() {
  const QDialog* Selection = FForms[Slot(TMainForm::mfSelectProject)];
  // While the selection dialog is up, a double click leaves the main window as it is.
  if (Selection != nullptr && Selection->isVisible()) return;
  // showNormal brings back a hidden window as well as a minimised one; raising and activating then
  // put it in front with the focus.
  showNormal();
  raise();
  activateWindow();
}

void TMain::TrayIconMinimize() {
  Notify("Please note", TrayNoteText, TBalloonIcon::biInformation,
         FDM.Options().DisplaySecs * 1000);
}

void TMain::Notify(const std::string& Title, const std::string& Text, TBalloonIcon Icon,
                   int DisplayMs) {
  // A true result means the message was taken. With false, or with no balloon service at all, the
  // text goes to the status bar.
  if (FDesktop.Balloons != nullptr && FDesktop.Balloons->ShowBalloon(Title, Text, Icon, DisplayMs))
    return;
  // Neither a tray nor a notification service took it: the window says it.
  QString Line = QString::fromStdString(Title + ": " + Text);
  Line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  // A status message stays at least ten seconds: 5000 becomes 10000, while 20000 is kept. Zero or
  // less is passed as 0, which for Qt means no time limit.
  statusBar()->showMessage(Line, DisplayMs > 0 ? std::max(DisplayMs, 10000) : 0);
}

bool TMain::TrayIconStartup() {
  const TIniFile File(FDM.SettingsFileName());
  // False when StartupMin is set and there is a tray, true in the other cases. Without a tray the
  // setting is overruled, as there would be no icon to bring the window back with.
  return !(File.ReadBool(OptionsSection, "StartupMin", false) && FDesktop.TrayAvailable);
}

void TMain::OptionTimerTimer() {
  const TOptionSettings& Options = FDM.Options();
  // Type 0 reminds while timing, type 1 while not timing, and other values in both states. For
  // example, type 1 with FTiming at 1 is not due, and type 2 is due either way.
  const bool Due = FTiming == 1 ? Options.ReminderType != 1 : Options.ReminderType != 0;
  if (!Due) return;
  if (Options.DisplayText)
    Notify("Reminder", Options.ReminderText, TBalloonIcon::biWarning, Options.DisplaySecs * 1000);
  // Text and sound are independent options, so one reminder may bring both, one or neither.
  if (Options.PlaySound) FDesktop.PlaySound(Options.SoundFile);
}

// Stops a running activity when the desktop session ends. When nothing is being timed there is
// nothing to do; when the stop question is already open, the event is just noted in
// FEndedDuringQuestion.
void TMain::SessionEnding() {
  if (FStopQuestionUp) {
    // The STOP that asks finishes once its dialog is closed.
    FEndedDuringQuestion = true;
    return;
  }
  if (FTiming != 1) return;
  // Lowered for this one StartStop call, so that the ending session is not held up by a question,
  // and raised again right after it.
  FAskStopQuestions = false;
  StartStop();
  FAskStopQuestions = true;
}

// Switches between the application's Fusion look and the platform's own. It does nothing when
// there is no QApplication.
void TMain::ApplySkin(bool Active) {
  auto* App = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (App == nullptr) return;
  // The platform's style as the application started with it.
  static const QString PlatformStyle = App->style()->name();
  // Both statics are set at the first call and never again. That call must come before other code
  // changes the style or palette, or the changed look would be taken for the platform's.
  static const QPalette PlatformPalette = App->palette();
  if (Active) {
    // The style is replaced when it differs, which saves restyling every widget for nothing. The
    // palette follows the style, so that the skin's colours are the last to be set.
    if (App->style()->name().compare("fusion", Qt::CaseInsensitive) != 0)
      App->setStyle(QStyleFactory::create("Fusion"));
    App->setPalette(SkinPalette());
  } else {
    if (App->style()->name() != PlatformStyle) App->setStyle(QStyleFactory::create(PlatformStyle));
    App->setPalette(PlatformPalette);
  }
}

void TMain::MinimiseToTray() {
  // Hiding needs a tray icon to return by; without one the window is minimised in the usual way
  // and no note is shown.
  if (FDesktop.TrayAvailable) {
    hide();
    TrayIconMinimize();
  } else {
    showMinimized();
  }
}

void TMain::changeEvent(QEvent* Event) {
  QMainWindow::changeEvent(Event);
  if (Event->type() == QEvent::WindowStateChange && isMinimized() && FDesktop.TrayAvailable) {
    // The window went to the tray: hidden once the state change is done.
    QTimer::singleShot(0, this, [this] {
      // Asked again because the window may have been restored between the state change and this
      // deferred call; hiding it then would take away a window in use.
      if (!isMinimized()) return;
      hide();
      TrayIconMinimize();
    });
  }
}

// Decides in three steps: timing refuses every close, a requested exit passes straight through,
// and other closes follow MinOption. An ignored event leaves the window open.
void TMain::closeEvent(QCloseEvent* Event) {
  // While timing the window cannot be closed: the activity would be lost.
  if (FTiming == 1) {
    Event->ignore();
    FDialogs.Warning(this, "You must STOP the current activity before closing.");
    // The refused exit is forgotten. Left set, it would make a later click on the window's close
    // button skip MinOption.
    FExitRequested = false;
    return;
  }
  if (!FExitRequested) {
    // Option 1 asks first, option 2 keeps the program running in the tray or minimised, and other
    // values close without a question.
    switch (FDM.Options().MinOption) {
      case 1:
        if (!FDialogs.Confirm(this, "Close Hourloom?")) {
          Event->ignore();
          return;
        }
        break;
      case 2:
        Event->ignore();
        MinimiseToTray();
        return;
      default:
        break;
    }
  }
  // Read before the close goes on, since closing hides the window too. An example is Exit from the
  // tray menu after MinimiseToTray has hidden the window: Hidden is true and EndProgram is called
  // if it is set.
  const bool Hidden = isHidden();
  QMainWindow::closeEvent(Event);
  // A hidden window's close is no last-window close: end the program here.
  if (Hidden && FDesktop.EndProgram) FDesktop.EndProgram();
}

}  // namespace vorlex
