// TDM: what every form of the application shares. The database component
// "Tallybook" on the program folder's "data" directory, the design-time
// queries over the six tables with their data sources, the options read from
// the settings file, the reminder sound, the time-sheet counter and the relay
// of backup log lines. Created before the main window; lives until the end.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/settings/option_settings.h"
#include "engine/components/query/vorlex_query.h"
#include "engine/components/session/vorlex_database.h"
#include "platform/data/component.h"
#include "platform/data/dataset.h"
#include "platform/data/datasource.h"

class QSoundEffect;

namespace vorlex {

class TDM : public TComponent {
 public:
  // ProgramFolder ends with a separator; the database's directory is its
  // "data" folder. The database is connected later, by the main window.
  explicit TDM(std::string ProgramFolder);
  ~TDM() override;
  TDM(const TDM&) = delete;
  TDM& operator=(const TDM&) = delete;

  const std::string& ProgramFolder() const { return FProgramFolder; }
  std::string SettingsFileName() const { return FProgramFolder + "HRL.ini"; }

  TVORLEXDatabase& TallybookDatabase() { return *FTallybookDatabase; }
  TVORLEXQuery& ProjectQuery() { return *FProjectQuery; }
  TVORLEXQuery& ActivityQuery() { return *FActivityQuery; }
  TVORLEXQuery& BillingQuery() { return *FBillingQuery; }
  TVORLEXQuery& ClientQuery() { return *FClientQuery; }
  TVORLEXQuery& ProjectStatusQuery() { return *FProjectStatusQuery; }
  TVORLEXQuery& SettingsQuery() { return *FSettingsQuery; }
  TVORLEXQuery& ReportQuery() { return *FReportQuery; }
  TDataSource& ProjectSource() { return *FProjectSource; }
  TDataSource& ActivitySource() { return *FActivitySource; }
  TDataSource& BillingSource() { return *FBillingSource; }
  TDataSource& ClientSource() { return *FClientSource; }
  TDataSource& ProjectStatusSource() { return *FProjectStatusSource; }
  TDataSource& SettingsSource() { return *FSettingsSource; }

  // The "Options" keys as last read.
  const TOptionSettings& Options() const { return FOptions; }
  // Reads the "Options" keys of the settings file into Options(); the main
  // window applies them (TMain::GetOptions).
  void GetOptions();
  // Writes the eleven "Options" keys from Options() into the settings file.
  bool SetOptions();

  // Starts playing a wave file and returns at once; a file that cannot be
  // played stays silent.
  void PlaySoundA(const std::string& FileName);

  // The next time-sheet number: "SELECT nextinvoice FROM settings"; 0 when
  // null or when there is no row. Engine errors propagate.
  std::int32_t GetNextInvoice();
  // Sets nextinvoice of every settings row.
  void SetNextInvoice(std::int32_t Value);

  // Where backup log lines go while the backup form shows them; without a
  // sink they are dropped.
  void SetBackupLogSink(std::function<void(const std::string&)> Sink) {
    FBackupLogSink = std::move(Sink);
  }
  void TallybookDatabaseBackupLog(const std::string& Message);

  // The search handlers' bookmark slot.
  TBookmark& SearchBookmark() { return FSearchBookmark; }

 private:
  TVORLEXQuery* MakeQuery(const char* Name, const char* SQL, bool Live, bool CaseInsensitive);
  TDataSource* MakeSource(const char* Name, TVORLEXQuery* Query, bool AutoEdit);

  std::string FProgramFolder;
  TOptionSettings FOptions;
  // Owned by this component (freed by the component base).
  TVORLEXDatabase* FTallybookDatabase = nullptr;
  TVORLEXQuery* FProjectQuery = nullptr;
  TVORLEXQuery* FActivityQuery = nullptr;
  TVORLEXQuery* FBillingQuery = nullptr;
  TVORLEXQuery* FClientQuery = nullptr;
  TVORLEXQuery* FProjectStatusQuery = nullptr;
  TVORLEXQuery* FSettingsQuery = nullptr;
  TVORLEXQuery* FReportQuery = nullptr;
  TDataSource* FProjectSource = nullptr;
  TDataSource* FActivitySource = nullptr;
  TDataSource* FBillingSource = nullptr;
  TDataSource* FClientSource = nullptr;
  TDataSource* FProjectStatusSource = nullptr;
  TDataSource* FSettingsSource = nullptr;
  std::unique_ptr<QSoundEffect> FSound;
  std::function<void(const std::string&)> FBackupLogSink;
  TBookmark FSearchBookmark;
};

}  // namespace vorlex
