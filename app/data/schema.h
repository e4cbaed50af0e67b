// The application's tables as one SQL script: activity, project, billing,
// client, projectstatus and settings with their columns in order, an index on
// activity.projectID, the four project states and the one settings row. A
// data folder holds all six tables or none: a folder without any gets them
// from the script (the build makes the shipped database the same way); a
// folder with only some of them, with tables that cannot be read (a table
// file or the lock file nobody may read is named), or in which nothing can
// be recorded (no folder, a folder that takes no new file, a table the
// engine opens read-only, named with the file that makes it so: a table
// file or the lock file) is refused and nothing is created in it.
#pragma once

#include <string>
#include <vector>

namespace vorlex {

class TVORLEXDatabase;

const std::string& HourloomSchemaScript();
// The six table names, in the order the script creates them.
const std::vector<std::string>& HourloomTableNames();

// What a data folder holds of the six tables (their data files), and which
// are missing; asks without opening the database, so nothing is created.
enum class TSchemaState { Empty, Complete, Partial };
TSchemaState InspectHourloomTables(const std::string& Folder, std::vector<std::string>& Missing);

// Runs the script through a query component on the connected database.
void CreateHourloomTables(TVORLEXDatabase& Database);

// Why no row can be written to the table Name of the data folder Folder,
// when one of its files tells: the folder's lock file or one of the table's
// own files that cannot be written, named ("its lock file /a/vorlex.lck is
// read-only", "its table file /a/activity.dat is read-only"); empty when
// none does.
std::string TableUnwritableReason(const std::string& Folder, const std::string& Name);

// Makes the database usable and connects it: an empty folder gets the
// tables; EHourloomDataError naming the folder and the cause when nothing
// can be recorded in it, only some tables exist (both raised before
// connecting), or one of them cannot be read or changed.
void PrepareHourloomTables(TVORLEXDatabase& Database);

}  // namespace vorlex
