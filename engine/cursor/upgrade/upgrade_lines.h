// The log lines and progress phases of an upgrade. Their wording is what
// callers and users read and search for: keep it as it stands.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

std::string AlreadyCurrentLine(const std::string& TableName);
std::string AlreadyNewerLine(const std::string& TableName);
std::string UpgradeStartLine(const std::string& TableName, const std::string& When);
std::string UpgradeCompletedLine(const std::string& TableName, const std::string& When);
std::string ReservedFieldNameLine(const std::string& OldName, const std::string& NewName);
std::string FieldDefinitionsUpgradedLine(const std::string& TableName);
std::string RecordsUpgradedLine(std::int64_t Count, const std::string& TableName);
std::string IndexDefinitionsUpgradedLine(const std::string& TableName);
std::string BlobHeaderUpgradedLine(const std::string& TableName);
std::string BlobBlocksUpgradedLine(std::int64_t Count, const std::string& TableName);

std::string FieldDefinitionsPhase(const std::string& TableName);
std::string RecordsPhase(const std::string& TableName);
std::string IndexDefinitionsPhase(const std::string& TableName);
std::string BlobBlocksPhase(const std::string& TableName);

}  // namespace vorlex
