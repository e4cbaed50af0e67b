/*
 * Builds the upgrade's texts by plain concatenation, with no state and no logging of its own: the
 * caller passes each result on. The version in them comes from TableFileVersion through
 * CurrentVersionText, so raising that constant changes every line that names a version.
 */
#include "engine/cursor/upgrade/upgrade_lines.h"

#include "engine/foundation/engine/data_engine.h"
#include "engine/storage/datafile/table_file_header.h"

namespace vorlex {

namespace {

std::string CurrentVersionText() {
  return TDataEngine::VersionToStr(TableFileVersion);
}

// Starts with a space because it is joined straight onto a table name: for "orders", "Records of
// orders" style lines run on as "orders upgraded to latest table version" and the number.
std::string UpgradedTo() {
  return " upgraded to latest table version " + CurrentVersionText();
}

}  // namespace

std::string AlreadyCurrentLine(const std::string& TableName) {
  return TableName + " is already at the highest table version of " + CurrentVersionText() +
         ", upgrade aborted";
}

// Names no version number, since the caller passes only the table's name.
std::string AlreadyNewerLine(const std::string& TableName) {
  return TableName +
         " is already at a higher table version then the current engine version, upgrade "
         "aborted";
}

// When is put in as given: if the caller could not format the time and passes an empty text, the
// line ends after "started at ".
std::string UpgradeStartLine(const std::string& TableName, const std::string& When) {
  return "Upgrade of table " + TableName + " to version " + CurrentVersionText() + " started at " +
         When;
}

std::string UpgradeCompletedLine(const std::string& TableName, const std::string& When) {
  return "Upgrade of table " + TableName + " to version " + CurrentVersionText() +
         " completed at " + When;
}

std::string ReservedFieldNameLine(const std::string& OldName, const std::string& NewName) {
  return "Field name '" + OldName + "' is a reserved field name and has been changed to '" +
         NewName + "'";
}

std::string FieldDefinitionsUpgradedLine(const std::string& TableName) {
  return "Field definitions of " + TableName + UpgradedTo();
}

// Count is not matched to the noun, so 1 gives "1 records of".
std::string RecordsUpgradedLine(std::int64_t Count, const std::string& TableName) {
  return std::to_string(Count) + " records of " + TableName + UpgradedTo();
}

std::string IndexDefinitionsUpgradedLine(const std::string& TableName) {
  return "Index definitions of " + TableName + UpgradedTo();
}

std::string BlobHeaderUpgradedLine(const std::string& TableName) {
  return "BLOB header of " + TableName + UpgradedTo();
}

std::string BlobBlocksUpgradedLine(std::int64_t Count, const std::string& TableName) {
  return std::to_string(Count) + " BLOB blocks of " + TableName + UpgradedTo();
}

// The phases name work still under way, so unlike the log lines they carry neither a version nor a
// count.
std::string FieldDefinitionsPhase(const std::string& TableName) {
  return "Upgrading field definitions for " + TableName;
}

std::string RecordsPhase(const std::string& TableName) {
  return "Upgrading records for " + TableName;
}

std::string IndexDefinitionsPhase(const std::string& TableName) {
  return "Upgrading index definitions for " + TableName;
}

std::string BlobBlocksPhase(const std::string& TableName) {
  return "Upgrading BLOB blocks for " + TableName;
}

}  // namespace vorlex
