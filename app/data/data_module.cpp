/*
 * Sets up the shared database, its queries and their data sources as components owned by the
 * module, then serves options, sound and the time-sheet number. Queries refer to the database by
 * name, while each data source is tied to its query directly. Options travel from the settings
 * file into FOptions and back, whereas the time-sheet number goes through a fresh short query on
 * each call, not through the settings query.
 */
#include "app/data/data_module.h"

#include <QSoundEffect>
#include <QUrl>

#include "app/data/short_query.h"
#include "app/settings/ini_file.h"

namespace vorlex {

TDM::TDM(std::string ProgramFolder)
    : TComponent(nullptr), FProgramFolder(std::move(ProgramFolder)) {
  FTallybookDatabase = new TVORLEXDatabase(this);
  FTallybookDatabase->SetDatabaseName(TallybookName);
  FTallybookDatabase->SetSessionName("Default");
  FTallybookDatabase->SetKeepTablesOpen(false);
  // Plain joining: a program folder of /opt/app/ gives /opt/app/data, but without the final
  // separator it would give /opt/appdata.
  FTallybookDatabase->SetDirectory(FProgramFolder + "data");
  // The handler captures this; the destructor frees the database before the members go, so the
  // sink it reaches still exists.
  FTallybookDatabase->OnBackupLog = [this](TObject*, const std::string& Message) {
    TallybookDatabaseBackupLog(Message);
  };

  FProjectQuery = MakeQuery("ProjectQuery", "SELECT * FROM project", true, true);
  FActivityQuery = MakeQuery("ActivityQuery", "SELECT * FROM activity", true, false);
  FBillingQuery = MakeQuery("BillingQuery", "SELECT * FROM billing", true, true);
  FClientQuery = MakeQuery("ClientQuery", "SELECT * FROM client", true, true);
  FProjectStatusQuery = MakeQuery("ProjectStatusQuery", "SELECT * FROM projectstatus", true, false);
  FSettingsQuery = MakeQuery("SettingsQuery", "SELECT * FROM settings", true, false);
  FSettingsQuery->SetSessionName("");  // the default session
  // No SQL and no data source: its user has to supply the statement before opening it.
  FReportQuery = MakeQuery("ReportQuery", "", false, false);

  FProjectSource = MakeSource("ProjectSource", FProjectQuery, false);
  FActivitySource = MakeSource("ActivitySource", FActivityQuery, false);
  FBillingSource = MakeSource("BillingSource", FBillingQuery, false);
  FClientSource = MakeSource("ClientSource", FClientQuery, false);
  FProjectStatusSource = MakeSource("ProjectStatusSource", FProjectStatusQuery, false);
  FSettingsSource = MakeSource("SettingsSource", FSettingsQuery, true);
}

TDM::~TDM() {
  // The queries close before the database they name goes.
  DestroyComponents();
}

TVORLEXQuery* TDM::MakeQuery(const char* Name, const char* SQL, bool Live, bool CaseInsensitive) {
  auto* Query = new TVORLEXQuery(this);
  Query->SetName(Name);
  Query->SetDatabaseName(TallybookName);
  Query->SetSessionName("Default");
  Query->SetRequestLive(Live);
  // A query marks itself read-only for good once it opened a read-only
  // result. Each open of a live query asks the table anew, so that a table
  // file or folder made writable again is written at the next try (a STOP,
  // a form's Save) without a restart.
  if (Live) Query->BeforeOpen = [Query](TDataSet*) { Query->SetReadOnly(false); };
  if (CaseInsensitive) Query->SetFilterOptionsValue(TFilterOptions{foCaseInsensitive});
  if (*SQL != 0) Query->SQL().Add(SQL);
  return Query;
}

TDataSource* TDM::MakeSource(const char* Name, TVORLEXQuery* Query, bool AutoEdit) {
  auto* Source = new TDataSource(this);
  Source->SetName(Name);
  Source->SetDataSet(Query);
  Source->SetAutoEdit(AutoEdit);
  return Source;
}

void TDM::GetOptions() {
  // FOptions is replaced as a whole, so changes not yet written by SetOptions are lost.
  FOptions = ReadOptionSettings(TIniFile(SettingsFileName()), FProgramFolder);
}

bool TDM::SetOptions() {
  TIniFile File(SettingsFileName());
  WriteOptionSettings(File, FOptions);
  return File.UpdateFile();
}

void TDM::PlaySoundA(const std::string& FileName) {
  // The effect is a member because play returns before the sound ends; a local one would be
  // destroyed while still playing.
  if (!FSound) FSound = std::make_unique<QSoundEffect>();
  FSound->stop();
  FSound->setSource(QUrl::fromLocalFile(QString::fromStdString(FileName)));
  FSound->play();
}

std::int32_t TDM::GetNextInvoice() {
  // Reading does not advance the number: a second call returns the same one until SetNextInvoice
  // changes it.
  auto Query = ShortQuery(false, {"SELECT nextinvoice FROM settings"});
  Query->ExecSQL();
  return IntegerOf(*Query, "nextinvoice");
}

void TDM::SetNextInvoice(std::int32_t Value) {
  // A 32-bit integer becomes digits with at most a minus sign, so it needs no quoting: 42 gives
  // SET nextinvoice = 42.
  auto Query = ShortQuery(true, {"UPDATE settings SET nextinvoice = " + std::to_string(Value)});
  Query->ExecSQL();
}

void TDM::TallybookDatabaseBackupLog(const std::string& Message) {
  if (FBackupLogSink) FBackupLogSink(Message);
}

}  // namespace vorlex
