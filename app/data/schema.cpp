#include "app/data/schema.h"

#include "app/data/data_errors.h"
#include "app/data/short_query.h"
#include "app/filefolders/path_kinds.h"
#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/os/files/os_file_info.h"

namespace vorlex {

const std::string& HourloomSchemaScript() {
  static const std::string Script =
      "CREATE TABLE activity (\n"
      "  activityID AUTOINC,\n"
      "  projectID INTEGER,\n"
      "  activefrom TIMESTAMP,\n"
      "  activeto TIMESTAMP,\n"
      "  notes MEMO,\n"
      "  perhour MONEY,\n"
      "  totalhoursasdec FLOAT,\n"
      "  username VARCHAR(60),\n"
      "  PRIMARY KEY (activityID));\n"
      "CREATE INDEX projectID ON activity (projectID);\n"
      "CREATE TABLE project (\n"
      "  projectID AUTOINC,\n"
      "  title VARCHAR(100),\n"
      "  details MEMO,\n"
      "  clientID INTEGER,\n"
      "  billingID INTEGER,\n"
      "  status INTEGER,\n"
      "  created DATE,\n"
      "  PRIMARY KEY (projectID));\n"
      "CREATE TABLE billing (\n"
      "  billingID AUTOINC,\n"
      "  billingcode VARCHAR(20),\n"
      "  billingdesc VARCHAR(100),\n"
      "  perhour MONEY,\n"
      "  PRIMARY KEY (billingID));\n"
      "CREATE TABLE client (\n"
      "  clientID AUTOINC,\n"
      "  clientname VARCHAR(100),\n"
      "  contactname VARCHAR(100),\n"
      "  phone VARCHAR(40),\n"
      "  fax VARCHAR(40),\n"
      "  mobile VARCHAR(40),\n"
      "  email VARCHAR(100),\n"
      "  website VARCHAR(100),\n"
      "  address MEMO,\n"
      "  comments MEMO,\n"
      "  PRIMARY KEY (clientID));\n"
      "CREATE TABLE projectstatus (\n"
      "  statusID INTEGER,\n"
      "  statusdesc VARCHAR(40),\n"
      "  PRIMARY KEY (statusID));\n"
      "INSERT INTO projectstatus (statusID, statusdesc) VALUES (1, 'Current');\n"
      "INSERT INTO projectstatus (statusID, statusdesc) VALUES (2, 'Complete');\n"
      "INSERT INTO projectstatus (statusID, statusdesc) VALUES (3, 'Invoiced');\n"
      "INSERT INTO projectstatus (statusID, statusdesc) VALUES (4, 'Paid');\n"
      "CREATE TABLE settings (\n"
      "  nextinvoice INTEGER,\n"
      "  logo GRAPHIC);\n"
      "INSERT INTO settings (nextinvoice) VALUES (1)\n";
  return Script;
}

const std::vector<std::string>& HourloomTableNames() {
  static const std::vector<std::string> Names = {"activity", "project",       "billing",
                                                 "client",   "projectstatus", "settings"};
  return Names;
}

TSchemaState InspectHourloomTables(const std::string& Folder, std::vector<std::string>& Missing) {
  Missing.clear();
  const std::string DataFileExtension = Engine()->DataEngine().FileSettings().TableDataExtension;
  for (const std::string& Name : HourloomTableNames()) {
    if (!OSFileExists(Folder + "/" + Name + DataFileExtension)) Missing.push_back(Name);
  }
  if (Missing.empty()) return TSchemaState::Complete;
  return Missing.size() == HourloomTableNames().size() ? TSchemaState::Empty
                                                       : TSchemaState::Partial;
}

namespace {

// Reason of PathUnusableReason, said of What in place of "it" when it
// speaks of the file itself.
std::string SaidOf(const std::string& What, const std::string& Reason) {
  return Reason.starts_with("it ") ? What + Reason.substr(2) : What + ": " + Reason;
}

// Why a file of the tables in Folder (or its lock file) that exists cannot
// be read, named ("its table file /a/activity.dat cannot be read:
// Permission denied"); empty when every one can. Judged by the permission
// bits first, so that every user, root too, is told the same.
std::string TablesUnreadableReason(const std::string& Folder) {
  const TEngineFileSettings& Files = Engine()->DataEngine().FileSettings();
  const std::string Lock = Folder + "/" + Files.LockFileName;
  if (OSFileExistsExact(Lock)) {
    if (const std::string Reason = PathUnusableReason(Lock, TPathUse::puReadFile); !Reason.empty())
      return SaidOf("its lock file " + Lock, Reason);
  }
  for (const std::string& Name : HourloomTableNames()) {
    for (const std::string& Extension :
         {Files.TableDataExtension, Files.TableIndexExtension, Files.TableBlobExtension}) {
      const std::string File = Folder + "/" + Name + Extension;
      if (!OSFileExistsExact(File)) continue;
      if (const std::string Reason = PathUnusableReason(File, TPathUse::puReadFile);
          !Reason.empty())
        return SaidOf("its table file " + File, Reason);
    }
  }
  return {};
}

}  // namespace

std::string TableUnwritableReason(const std::string& Folder, const std::string& Name) {
  const TEngineFileSettings& Files = Engine()->DataEngine().FileSettings();
  // The lock file first: while it cannot be written, every table is read-only.
  const std::string Lock = Folder + "/" + Files.LockFileName;
  if (const std::string Reason = PathUnusableReason(Lock, TPathUse::puWriteFile); !Reason.empty())
    return SaidOf("its lock file " + Lock, Reason);
  for (const std::string& Extension :
       {Files.TableDataExtension, Files.TableIndexExtension, Files.TableBlobExtension}) {
    const std::string File = Folder + "/" + Name + Extension;
    if (const std::string Reason = PathUnusableReason(File, TPathUse::puWriteFile); !Reason.empty())
      return SaidOf("its table file " + File, Reason);
  }
  return {};
}

void CreateHourloomTables(TVORLEXDatabase& Database) {
  auto Query = ShortQuery(false, {HourloomSchemaScript()});
  Query->SetDatabaseName(Database.GetDatabaseName());
  Query->ExecSQL();
}

void PrepareHourloomTables(TVORLEXDatabase& Database) {
  const std::string Folder = Database.GetDirectory();
  // A folder that takes no new file (read-only, or not a folder at all)
  // could at best be read: the program would run, and lose what it timed
  // at STOP. It is refused before anything is opened.
  if (const std::string Reason = PathUnusableReason(Folder, TPathUse::puWriteFolder);
      !Reason.empty())
    throw EHourloomDataError(Folder, NothingRecordedText(Reason));
  std::vector<std::string> Missing;
  const TSchemaState State = InspectHourloomTables(Folder, Missing);
  switch (State) {
    case TSchemaState::Empty:
      break;
    case TSchemaState::Partial: {
      std::string List;
      for (const std::string& Name : Missing) List += (List.empty() ? "" : ", ") + Name;
      throw EHourloomDataError(Folder, "tables missing: " + List);
    }
    case TSchemaState::Complete:
      // A file nobody may read is said as such, with its path, before the
      // engine meets it (as a denied open, or as read-only for root).
      if (const std::string Reason = TablesUnreadableReason(Folder); !Reason.empty())
        throw EHourloomDataError(Folder, Reason);
      break;
  }
  try {
    Database.Open();
  } catch (const std::exception& E) {
    throw EHourloomDataError(Folder, E.what());
  }
  if (State == TSchemaState::Empty) {
    CreateHourloomTables(Database);
    return;
  }
  // Each table is opened once to find a folder the program cannot use. The
  // query is live: it opens the table itself, where a result would copy
  // every row (of the activities, the program's largest table) first. A
  // table the engine opens read-only (its files without write permission)
  // would refuse every change: the folder is refused as a read-only one.
  for (const std::string& Name : HourloomTableNames()) {
    bool Writable = false;
    try {
      auto Query = ShortQuery(true, {"SELECT * FROM " + Name});
      Query->SetDatabaseName(Database.GetDatabaseName());
      Query->Open();
      Writable = Query->CanModify();
      Query->Close();
    } catch (const std::exception& E) {
      throw EHourloomDataError(Folder, E.what());
    }
    if (!Writable) {
      const std::string Reason = TableUnwritableReason(Folder, Name);
      throw EHourloomDataError(
          Folder,
          NothingRecordedText(Reason.empty() ? "its table " + Name + " is read-only" : Reason));
    }
  }
}

}  // namespace vorlex
