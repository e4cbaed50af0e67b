#include "app/startup/startup.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QWindow>
#include <cstdio>

#include "app/data/data_errors.h"
#include "app/data/data_module.h"
#include "app/data/schema.h"
#include "app/datadialogs/data_dialogs.h"
#include "app/filefolders/path_kinds.h"
#include "app/forms/about/about_box.h"
#include "app/forms/backup/backup_data.h"
#include "app/forms/backup/restore_backup.h"
#include "app/forms/clients/client_form.h"
#include "app/forms/details/activity_details.h"
#include "app/forms/invoice/invoice_wizard.h"
#include "app/forms/options/options_form.h"
#include "app/forms/projects/project_form.h"
#include "app/forms/rates/billing_form.h"
#include "app/forms/report/date_range.h"
#include "app/forms/report/report_form.h"
#include "app/forms/selection/select_project.h"
#include "app/main/main_window.h"
#include "app/main/storable_text_prompt.h"
#include "app/settings/ini_file.h"
#include "app/startup/single_instance.h"
#include "app/startup/termination_watch.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/foundation/locale/locale_settings.h"
#include "engine/foundation/os/os_termination.h"
#include "engine/foundation/os/os_text.h"

namespace vorlex {

namespace {

// The shipped folders a program folder elsewhere is seeded with.
const char* const ShippedFolders[] = {"sounds", "report"};

std::string WithSlash(const QString& Folder) {
  QString Path = QDir::cleanPath(QDir(Folder).absolutePath());
  if (!Path.endsWith('/')) Path += '/';
  return Path.toStdString();
}

// Copies the shipped files From has and To lacks; existing files stay.
void Seed(const QString& From, const QString& To) {
  for (const char* Name : ShippedFolders) {
    const QString Source = QDir(From).filePath(QString::fromLatin1(Name));
    QDirIterator Files(Source, QDir::Files, QDirIterator::Subdirectories);
    while (Files.hasNext()) {
      const QString File = Files.next();
      const QString Target =
          QDir(To).filePath(QString::fromLatin1(Name) + "/" + QDir(Source).relativeFilePath(File));
      if (QFileInfo::exists(Target)) continue;
      QDir().mkpath(QFileInfo(Target).absolutePath());
      QFile::copy(File, Target);
    }
  }
}

std::string PrepareFolder(const QString& Folder, const QString& ProgramDir) {
  const std::string Home = WithSlash(Folder);
  // The data folder is made with the folders above it that are missing; one
  // that cannot be made is refused naming the folder that stopped it.
  const std::string Data = Home + "data";
  if (const std::string Reason = MakeMissingFolder(Data); !Reason.empty())
    throw EHourloomDataError(Data, Reason);
  if (QDir(Folder).absolutePath() != QDir(ProgramDir).absolutePath()) Seed(ProgramDir, Folder);
  return Home;
}

// Qt's date and time pattern letters to the engine's.
std::string EngineFormat(const QString& Pattern) {
  std::string Out;
  for (qsizetype I = 0; I < Pattern.size();) {
    const QChar C = Pattern[I];
    qsizetype Run = 1;
    while (I + Run < Pattern.size() && Pattern[I + Run] == C) ++Run;
    auto Repeat = [&](char Letter, qsizetype Times) {
      Out.append(static_cast<std::size_t>(Times), Letter);
    };
    switch (C.unicode()) {
      case 'd':
        Repeat('d', std::min<qsizetype>(Run, 4));
        break;
      case 'M':
        Repeat('m', std::min<qsizetype>(Run, 4));
        break;
      case 'y':
        Repeat('y', Run >= 3 ? 4 : 2);
        break;
      case 'h':
      case 'H':
        Repeat('h', std::min<qsizetype>(Run, 2));
        break;
      case 'm':
        Repeat('n', std::min<qsizetype>(Run, 2));
        break;
      case 's':
        Repeat('s', std::min<qsizetype>(Run, 2));
        break;
      case 'a':
      case 'A':
        if (I + 1 < Pattern.size() && (Pattern[I + 1] == 'p' || Pattern[I + 1] == 'P')) {
          Out += "ampm";
          Run = 2;
        } else {
          Out += OSFromNativeText(QString(C).toStdString());
        }
        break;
      case 't':
        break;  // time zones are not shown
      case '\'': {
        const qsizetype End = Pattern.indexOf('\'', I + 1);
        const QString Text = Pattern.mid(I + 1, (End < 0 ? Pattern.size() : End) - I - 1);
        Out += '"' + OSFromNativeText(Text.toStdString()) + '"';
        Run = (End < 0 ? Pattern.size() : End + 1) - I;
        break;
      }
      default:
        Out += OSFromNativeText(QString(Pattern.mid(I, Run)).toStdString());
        break;
    }
    I += Run;
  }
  // Trailing blanks left by a dropped time zone.
  while (!Out.empty() && Out.back() == ' ') Out.pop_back();
  return Out;
}

// A message of the program on standard error too: a start without a
// desktop (a session script) and an end that closes every open message
// leave it there to be read.
void SayOnStandardError(const std::string& Text) {
  std::fprintf(stderr, "hourloom: %s\n", Text.c_str());
  std::fflush(stderr);
}

// A settings file the program cannot write is said once at start: the
// program runs, and the user knows why changed settings do not stay.
void WarnOfReadOnlySettings(const std::string& FileName, TDialogs& Messages) {
  const std::string Reason = PathUnusableReason(FileName, TPathUse::puWriteFile);
  if (Reason.empty()) return;
  const std::string Text = SettingsReadOnlyText(FileName, Reason);
  SayOnStandardError(Text);
  Messages.Warning(nullptr, Text);
}

char SingleByte(const QString& Text, char Default) {
  const std::string Engine = OSFromNativeText(Text.toStdString());
  return Engine.size() == 1 && Engine[0] != '?' ? Engine[0] : Default;
}

}  // namespace

TStartupOptions ParseStartupArguments(const QStringList& Arguments) {
  TStartupOptions Options;
  Options.ProgramDir = Arguments.isEmpty() ? QDir::currentPath().toStdString()
                                           : QFileInfo(Arguments[0]).absolutePath().toStdString();
  for (qsizetype I = 1; I + 1 < Arguments.size(); ++I) {
    if (Arguments[I] == QStringLiteral("--home")) Options.Home = Arguments[I + 1].toStdString();
  }
  return Options;
}

std::string ResolveProgramFolder(const TStartupOptions& Options) {
  const QString ProgramDir = QString::fromStdString(Options.ProgramDir);
  if (!Options.Home.empty()) return PrepareFolder(QString::fromStdString(Options.Home), ProgramDir);
  if (PathUnusableReason(Options.ProgramDir, TPathUse::puWriteFolder).empty())
    return PrepareFolder(ProgramDir, ProgramDir);
  const QString Data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return PrepareFolder(QDir(Data).filePath(QStringLiteral("hourloom")), ProgramDir);
}

void UseLocaleFormats(const QLocale& Locale) {
  TLocaleSettings Settings;
  GetLocaleSettings(Settings);
  Settings.DecimalSeparator = SingleByte(Locale.decimalPoint(), '.');
  Settings.ThousandSeparator = SingleByte(Locale.groupSeparator(), ',');
  Settings.ShortDateFormat = EngineFormat(Locale.dateFormat(QLocale::ShortFormat));
  Settings.LongDateFormat = EngineFormat(Locale.dateFormat(QLocale::LongFormat));
  Settings.ShortTimeFormat = EngineFormat(Locale.timeFormat(QLocale::ShortFormat));
  Settings.LongTimeFormat = EngineFormat(Locale.timeFormat(QLocale::LongFormat));
  Settings.TimeAMString = OSFromNativeText(Locale.amText().toStdString());
  Settings.TimePMString = OSFromNativeText(Locale.pmText().toStdString());
  for (int Month = 1; Month <= 12; ++Month) {
    Settings.ShortMonthNames[Month - 1] =
        OSFromNativeText(Locale.monthName(Month, QLocale::ShortFormat).toStdString());
    Settings.LongMonthNames[Month - 1] =
        OSFromNativeText(Locale.monthName(Month, QLocale::LongFormat).toStdString());
  }
  for (int Day = 0; Day < 7; ++Day) {
    const int QtDay = Day == 0 ? 7 : Day;  // Sunday first
    Settings.ShortDayNames[Day] =
        OSFromNativeText(Locale.dayName(QtDay, QLocale::ShortFormat).toStdString());
    Settings.LongDayNames[Day] =
        OSFromNativeText(Locale.dayName(QtDay, QLocale::LongFormat).toStdString());
  }
  SetLocaleSettings(Settings);
}

THourloom::THourloom(const std::string& ProgramFolder, TDialogs& Dialogs)
    : FTextQuestion(std::make_unique<TUnstorableTextQuestion>(Dialogs)) {
  StartEngineComponents();
  try {
    FDM = std::make_unique<TDM>(ProgramFolder);
    PrepareHourloomTables(FDM->TallybookDatabase());
    FMain = std::make_unique<TMain>(*FDM, Dialogs);
    MakeForms(Dialogs);
  } catch (...) {
    FreeForms();
    FMain.reset();
    FDM.reset();
    StopEngineComponents();
    throw;
  }
}

THourloom::~THourloom() {
  FreeForms();
  FMain.reset();
  FDM.reset();
  StopEngineComponents();
}

void THourloom::MakeForms(TDialogs& Dialogs) {
  FProject = std::make_unique<TProject>(*FDM, *FMain, Dialogs, FMain.get());
  FBillingCodes = std::make_unique<TBillingCodes>(*FDM, Dialogs, FMain.get());
  FClient = std::make_unique<TClient>(*FDM, Dialogs, FMain.get());
  FMain->SetForm(TMainForm::mfProjects, FProject.get());
  FMain->SetForm(TMainForm::mfBillingRates, FBillingCodes.get());
  FMain->SetForm(TMainForm::mfClients, FClient.get());
  FActivityDetails = std::make_unique<TActivityDetails>(*FMain, Dialogs, FMain.get());
  FSelectProject = std::make_unique<TSelectProject>(*FMain, FMain.get());
  FOptions = std::make_unique<TOptions>(*FDM, *FMain, FMain.get());
  FAboutBox = std::make_unique<TAboutBox>(FMain.get());
  FMain->SetActivityDetailsEditor([this](const std::string& ActivityID) {
    FActivityDetails->SetActivityIDText(ActivityID);
    FActivityDetails->exec();
  });
  FMain->SetForm(TMainForm::mfSelectProject, FSelectProject.get());
  FMain->SetForm(TMainForm::mfOptions, FOptions.get());
  FMain->SetForm(TMainForm::mfAbout, FAboutBox.get());
  FBackupData = std::make_unique<TBackupData>(*FDM, Dialogs, FMain.get());
  FRestoreBackup = std::make_unique<TRestoreBackup>(*FDM, *FMain, Dialogs, FMain.get());
  FMain->SetForm(TMainForm::mfBackupData, FBackupData.get());
  FMain->SetForm(TMainForm::mfRestoreBackup, FRestoreBackup.get());
  FDateRange = std::make_unique<TDateRange>(Dialogs, FMain.get());
  FReport = std::make_unique<TReport>(*FDM, *FDateRange, Dialogs, FMain.get());
  FInvoice = std::make_unique<TInvoice>(*FDM, *FMain, *FReport, Dialogs, FMain.get());
  FMain->SetForm(TMainForm::mfReporting, FReport.get());
  FMain->SetForm(TMainForm::mfTimeSheetWizard, FInvoice.get());
}

void THourloom::FreeForms() {
  if (FMain) {
    for (TMainForm Entry : {TMainForm::mfProjects, TMainForm::mfBillingRates, TMainForm::mfClients,
                            TMainForm::mfSelectProject, TMainForm::mfOptions, TMainForm::mfAbout,
                            TMainForm::mfReporting, TMainForm::mfTimeSheetWizard,
                            TMainForm::mfBackupData, TMainForm::mfRestoreBackup})
      FMain->SetForm(Entry, nullptr);
    FMain->SetActivityDetailsEditor(nullptr);
  }
  FRestoreBackup.reset();
  FBackupData.reset();
  FInvoice.reset();
  FReport.reset();
  FDateRange.reset();
  FAboutBox.reset();
  FOptions.reset();
  FSelectProject.reset();
  FActivityDetails.reset();
  FClient.reset();
  FBillingCodes.reset();
  FProject.reset();
}

THourloomPrompts::THourloomPrompts()
    : FPassword(SetPasswordPrompt({})), FLogin(SetLoginPrompt({})) {
  InstallDataDialogs();
}

THourloomPrompts::~THourloomPrompts() {
  SetPasswordPrompt(std::move(FPassword));
  SetLoginPrompt(std::move(FLogin));
}

THourloomApplication::THourloomApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

bool THourloomApplication::notify(QObject* Receiver, QEvent* Event) {
  std::string Message;
  try {
    return QApplication::notify(Receiver, Event);
  } catch (const std::exception& E) {
    Message = OSToNativeText(E.what());
  } catch (...) {
    Message = "Unknown error";
  }
  TMessageBoxDialogs Boxes;
  (FDialogs != nullptr ? *FDialogs : Boxes).Error(activeWindow(), Message);
  return false;
}

void RaiseProgramWindow(QWidget* Window, const QByteArray& ActivationToken) {
  // Under Wayland the compositor grants focus for the asking copy's token;
  // when it refuses, the window is at least shown.
  if (!ActivationToken.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", ActivationToken);
  if (Window->isMinimized()) {
    Window->showNormal();
  } else {
    Window->show();
  }
  Window->raise();
  Window->activateWindow();
  if (QWidget* Modal = QApplication::activeModalWidget(); Modal != nullptr && Modal != Window) {
    Modal->raise();
    Modal->activateWindow();
  }
}

int RunHourloom(int Argc, char** Argv, TDialogs* Dialogs) {
  // Termination requests (the session's end, a logout, an interrupt) are
  // blocked here, before the application object starts threads, and taken
  // by the watch below at every point of the run: the timed activity is
  // stored, every open message is closed and the program ends as on a
  // normal exit (the window writes its settings, the database closes).
  const int Termination = OSTerminationRequestDescriptor();
  std::unique_ptr<QApplication> OwnApp;
  if (QApplication::instance() == nullptr)
    OwnApp = std::make_unique<THourloomApplication>(Argc, Argv);
  QApplication::setApplicationName(QStringLiteral("hourloom"));
  // No display name: the platform would append it to every window caption,
  // which already names the program.
  TMessageBoxDialogs Boxes;
  TDialogs& Messages = Dialogs != nullptr ? *Dialogs : Boxes;
  if (auto* Own = dynamic_cast<THourloomApplication*>(OwnApp.get())) Own->SetDialogs(&Messages);
  // Outlives the program, so that a message at its end is closed too.
  TTerminationWatch Watch(Termination);

  TStartupOptions Options = ParseStartupArguments(QApplication::arguments());
  if (Options.InstanceFolder.isEmpty()) Options.InstanceFolder = TSingleInstance::SessionFolder();
  TSingleInstance Guard(Options.InstanceFolder);
  if (!Guard.TryBecomeFirst()) {
    Messages.Notice(AlreadyRunningCaption, AlreadyRunningText);
    Guard.AskFirstToRaise(qgetenv("XDG_ACTIVATION_TOKEN"));
    return 0;
  }

  // A missing table password or a remote login asks the user from here on.
  const THourloomPrompts Prompts;
  std::unique_ptr<THourloom> Program;
  try {
    UseLocaleFormats(QLocale::system());
    Program = std::make_unique<THourloom>(ResolveProgramFolder(Options), Messages);
  } catch (const std::exception& E) {
    SayOnStandardError(E.what());
    Messages.Error(nullptr, OSToNativeText(E.what()));
    return 1;
  }
  TMain& Main = Program->Main();
  Watch.SetOnRequest([&Main, &Program] {
    if (Program) Main.SessionEnding();
  });
  WarnOfReadOnlySettings(Program->DM().SettingsFileName(), Messages);
  Guard.SetOnRaise([&Main](const QByteArray& Token) { RaiseProgramWindow(&Main, Token); });
  TMainDesktop Desktop = Main.Desktop();
  Desktop.EndProgram = [] { QCoreApplication::exit(0); };
  Main.SetDesktop(std::move(Desktop));
  int Code = 0;
  if (!Watch.Requested()) {
    // Starting minimised needs a tray to come back from.
    if (Main.TrayIconStartup()) Main.show();
    Code = QApplication::exec();
  }
  // The loop ends while an activity is timed only when the session's end
  // could not store it: it is not lost without a word.
  // Notes stored with "?" in place of what the tables cannot hold, which
  // nobody agreed to, are written out as typed; the activity is stored.
  if (!Main.ReplacedNotesText().empty()) SayOnStandardError(Main.ReplacedNotesText());
  if (const std::string Unstored = Main.UnstoredActivityText(); !Unstored.empty()) {
    SayOnStandardError(Unstored);
    Code = 1;
  }
  Program.reset();
  return Code;
}

}  // namespace vorlex
