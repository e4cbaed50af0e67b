// Name handling of a database: the table names of a transaction's
// list and the progress status that names a table file.
#pragma once

#include <string>

#include "engine/storage/datafile/ansi_text.h"

namespace vorlex {

// A listed table name as the registry holds it: without path and data
// extension, cut to the longest table name of a transaction list.
std::string TransactionTableName(const std::string& Name);

// The progress status of a table file: its root followed by " (data)",
// " (indexes)" or " (BLOBs)" for the data, index and BLOB extensions. False
// for a file with another extension.
bool TableFileStatus(const std::string& FileName, std::string& Status);

}  // namespace vorlex
