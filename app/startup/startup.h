// Start-up of the program, one function for main() and for tests: the
// single-copy guard, the data dialogs, the engine components, the program
// folder, the data module (whose database gets its tables when the data
// folder has none) and the main window. Every exception that reaches the
// event loop meets one display (THourloomApplication::notify).
#pragma once

#include <QApplication>
#include <QString>
#include <memory>
#include <string>

#include "app/main/dialogs.h"
#include "platform/data/prompts.h"

namespace vorlex {

class TAboutBox;
class TActivityDetails;
class TBackupData;
class TBillingCodes;
class TClient;
class TDateRange;
class TDM;
class TInvoice;
class TMain;
class TOptions;
class TProject;
class TReport;
class TRestoreBackup;
class TSelectProject;
class TSingleInstance;
class TUnstorableTextQuestion;

// What the command line and the surroundings decide.
struct TStartupOptions {
  // The program's own folder (of argument 0).
  std::string ProgramDir;
  // "--home <folder>": the folder that takes the program folder's place; it
  // is created and given the shipped files it lacks.
  std::string Home;
  // Where the single-copy lock and socket live; empty: the session's
  // runtime folder.
  QString InstanceFolder;
};

// Reads "--home <folder>" from the arguments (argument 0 is the program).
TStartupOptions ParseStartupArguments(const QStringList& Arguments);

// The folder the program works in, ending with "/": Home when given, else
// the program's folder, or, when that cannot be written, "hourloom" in the
// user's data folder. A folder other than the program's gets the shipped
// files it lacks ("sounds", "report"). Raises EHourloomDataError when the
// folder cannot be made.
std::string ResolveProgramFolder(const TStartupOptions& Options);

// The engine's format settings (separators, date and time formats, names)
// from a Qt locale.
void UseLocaleFormats(const QLocale& Locale);

// The running program. Destroying it destroys the main window (which writes
// its settings and disconnects the database), then the data module, then the
// engine components.
class THourloom {
 public:
  // Starts the engine components, makes the data module on ProgramFolder,
  // prepares its tables and makes the main window (not shown). Raises
  // EHourloomDataError for an unusable data folder (one in which nothing
  // can be recorded among them), having created nothing.
  THourloom(const std::string& ProgramFolder, TDialogs& Dialogs);
  ~THourloom();
  THourloom(const THourloom&) = delete;
  THourloom& operator=(const THourloom&) = delete;

  TDM& DM() { return *FDM; }
  TMain& Main() { return *FMain; }
  TProject& Project() { return *FProject; }
  TBillingCodes& BillingCodes() { return *FBillingCodes; }
  TClient& Client() { return *FClient; }
  TActivityDetails& ActivityDetails() { return *FActivityDetails; }
  TSelectProject& SelectProject() { return *FSelectProject; }
  TOptions& Options() { return *FOptions; }
  TAboutBox& AboutBox() { return *FAboutBox; }
  TBackupData& BackupData() { return *FBackupData; }
  TRestoreBackup& RestoreBackup() { return *FRestoreBackup; }
  TDateRange& DateRange() { return *FDateRange; }
  TReport& Report() { return *FReport; }
  TInvoice& Invoice() { return *FInvoice; }

 private:
  void MakeForms(TDialogs& Dialogs);
  void FreeForms();

  // The question the data-aware editors ask before a text loses characters.
  std::unique_ptr<TUnstorableTextQuestion> FTextQuestion;
  std::unique_ptr<TDM> FDM;
  std::unique_ptr<TMain> FMain;
  // The forms the main window's menus show; they go before the window.
  std::unique_ptr<TProject> FProject;
  std::unique_ptr<TBillingCodes> FBillingCodes;
  std::unique_ptr<TClient> FClient;
  std::unique_ptr<TActivityDetails> FActivityDetails;
  std::unique_ptr<TSelectProject> FSelectProject;
  std::unique_ptr<TOptions> FOptions;
  std::unique_ptr<TAboutBox> FAboutBox;
  std::unique_ptr<TBackupData> FBackupData;
  std::unique_ptr<TRestoreBackup> FRestoreBackup;
  std::unique_ptr<TDateRange> FDateRange;
  std::unique_ptr<TReport> FReport;
  std::unique_ptr<TInvoice> FInvoice;
};

// The application object: its notify shows any exception that escapes an
// event handler in one error box and carries on.
class THourloomApplication : public QApplication {
 public:
  THourloomApplication(int& Argc, char** Argv);
  bool notify(QObject* Receiver, QEvent* Event) override;
  // Where the errors are shown (null: message boxes); not owned.
  void SetDialogs(TDialogs* Dialogs) { FDialogs = Dialogs; }

 private:
  TDialogs* FDialogs = nullptr;
};

// While it lives, the data-access library asks the user through the data
// dialogs: a table password the session lacks through the table password
// dialog, a remote login without a handler through the login dialog. The
// prompts it replaced are put back when it ends.
class THourloomPrompts {
 public:
  THourloomPrompts();
  ~THourloomPrompts();
  THourloomPrompts(const THourloomPrompts&) = delete;
  THourloomPrompts& operator=(const THourloomPrompts&) = delete;

 private:
  TPasswordPrompt FPassword;
  TLoginPrompt FLogin;
};

// Brings a window forward: restores it when minimised, raises and activates
// it, and its modal dialog when one is open.
void RaiseProgramWindow(QWidget* Window, const QByteArray& ActivationToken);

// The whole program: returns the exit code. Dialogs answers the messages
// (null: message boxes). Makes the application object when there is none.
// A data folder that cannot be used is said (also on standard error) and
// ends it with 1; a settings file that cannot be written is said at start
// (also on standard error). SIGTERM, SIGINT and SIGHUP end it with 0 at any
// point, a timed activity stored first (see termination_watch.h); one that
// cannot be stored then is written to standard error (what it is and why)
// and ends it with 1. One stored with "?" in place of characters its notes
// cannot hold (nobody was asked) is written there too, its notes as typed;
// it is stored, and the status stays 0.
int RunHourloom(int Argc, char** Argv, TDialogs* Dialogs = nullptr);

inline constexpr const char* AlreadyRunningText =
    "You are already running Hourloom!\n\nOnly 1 copy can run on a PC!";
inline constexpr const char* AlreadyRunningCaption = "WARNING - HRL is already running.";

}  // namespace vorlex
