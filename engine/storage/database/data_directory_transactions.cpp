// Transactions of a database: over every table (the database's transaction
// lock holds every slot's transaction byte) or over a list of tables, each
// taking its own byte in ascending table-id order and committing in reverse.
#include <algorithm>
#include <exception>

#include "engine/foundation/locale/string_compare.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/database/directory_names.h"
#include "engine/storage/database/remote_database.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// Rolls back every table of List, last first; errors are ignored (the
// caller is already on a failure road).
void RollbackQuietly(const std::vector<TDataTable*>& List) {
  for (auto Table = List.rbegin(); Table != List.rend(); ++Table) {
    try {
      (*Table)->RollbackTransaction();
    } catch (...) {
    }
  }
}

// After an intermediate commit (End false) the tables go on in the
// transaction: their later changes must stay in the cache until the end, so
// that a rollback still drops them. Restarted in ascending table-id order,
// the order in which transaction bytes are taken.
void ContinueTransaction(const std::vector<TDataTable*>& List) {
  for (TDataTable* Table : List) Table->StartTransaction();
}

bool IsListed(const std::vector<std::string>& Names, const std::string& TableName) {
  const std::string Name = TrimBlanks(TableName);
  return std::any_of(Names.begin(), Names.end(), [&](const std::string& Listed) {
    return OSCompareFileNames(Listed, Name) == 0;
  });
}

}  // namespace

void TDataDirectory::StartTransaction(bool NoServerRequest,
                                      const std::vector<std::string>* TableList) {
  if (ReadOnly || InTransaction) return;
  const bool Restricted = TableList != nullptr && !TableList->empty();
  if (GetIsRemote() && !NoServerRequest) {
    RemoteDatabaseRequests(*this).StartTransaction(*this, Restricted ? TableList : nullptr);
  }
  StartLocalTransaction(Restricted ? TableList : nullptr);
}

void TDataDirectory::StartLocalTransaction(const std::vector<std::string>* TableList) {
  if (TableList != nullptr) {
    RestrictedTransaction = true;
    try {
      std::vector<std::string> Names;
      for (const std::string& Listed : *TableList) Names.push_back(TransactionTableName(Listed));
      for (const std::string& Name : Names) {
        int Index = 0;
        if (!FindDataTable(Name, Index)) {
          OpenDataTable(Name, Name, {.Uncounted = true});
        }
      }
      TransactionTables.clear();
      for (TDataTable* Table : Tables) {
        if (IsListed(Names, Table->TableName)) TransactionTables.push_back(Table);
      }
      std::stable_sort(
          TransactionTables.begin(), TransactionTables.end(),
          [](const TDataTable* A, const TDataTable* B) { return CompareDataTableIDs(A, B) < 0; });
      for (TDataTable* Table : TransactionTables) Table->StartTransaction();
    } catch (...) {
      // Nothing stays started, and the tables opened for the list go again.
      RollbackQuietly(TransactionTables);
      TransactionTables.clear();
      RestrictedTransaction = false;
      InTransaction = false;
      try {
        CloseUnusedDataTables();
      } catch (...) {
      }
      throw;
    }
  } else {
    RestrictedTransaction = false;
    if (Locks != nullptr) Locks->TransLockDataDirectory();
    try {
      for (TDataTable* Table : Tables) Table->StartTransaction();
    } catch (...) {
      RollbackQuietly(Tables);
      if (Locks != nullptr) {
        try {
          Locks->TransUnlockDataDirectory();
        } catch (...) {
        }
      }
      InTransaction = false;
      throw;
    }
  }
  InTransaction = true;
}

void TDataDirectory::CommitTransaction(bool ForceFlush, bool End, bool NoServerRequest) {
  if (ReadOnly || !InTransaction) return;
  if (GetIsRemote() && !NoServerRequest) {
    RemoteDatabaseRequests(*this).CommitTransaction(*this, End, ForceFlush);
  }
  CommitLocalTransaction(ForceFlush, End);
}

void TDataDirectory::CommitLocalTransaction(bool ForceFlush, bool End) {
  if (RestrictedTransaction) {
    for (auto Table = TransactionTables.rbegin(); Table != TransactionTables.rend(); ++Table) {
      (*Table)->CommitTransaction(ForceFlush, End);
    }
    if (!End) ContinueTransaction(TransactionTables);
  } else {
    // Other processes must not read half-written files: every table region
    // stays locked for the whole commit.
    if (Locks != nullptr) Locks->TransWriteLockDataDirectory();
    try {
      for (auto Table = Tables.rbegin(); Table != Tables.rend(); ++Table) {
        (*Table)->CommitTransaction(ForceFlush, End);
      }
      if (!End) ContinueTransaction(Tables);
    } catch (...) {
      // The transaction stays open with its lock; the caller rolls back.
      if (Locks != nullptr) {
        try {
          Locks->TransWriteUnlockDataDirectory();
        } catch (...) {
        }
      }
      throw;
    }
    if (Locks != nullptr) Locks->TransWriteUnlockDataDirectory();
    if (End && Locks != nullptr) Locks->TransUnlockDataDirectory();
  }
  if (End) {
    InTransaction = false;
    RestrictedTransaction = false;
    TransactionTables.clear();
    CloseUnusedDataTables();
  }
}

void TDataDirectory::RollbackTransaction(bool NoServerRequest) {
  if (ReadOnly || !InTransaction) return;
  if (GetIsRemote() && !NoServerRequest) RemoteDatabaseRequests(*this).RollbackTransaction(*this);
  RollbackLocalTransaction();
}

void TDataDirectory::RollbackLocalTransaction() {
  // Every table is rolled back and the transaction ends even when one of
  // them fails; the first failure is raised afterwards.
  std::exception_ptr Failure;
  const std::vector<TDataTable*>& List = RestrictedTransaction ? TransactionTables : Tables;
  for (auto Table = List.rbegin(); Table != List.rend(); ++Table) {
    try {
      (*Table)->RollbackTransaction();
    } catch (...) {
      if (!Failure) Failure = std::current_exception();
    }
  }
  if (!RestrictedTransaction && Locks != nullptr) {
    try {
      Locks->TransUnlockDataDirectory();
    } catch (...) {
      if (!Failure) Failure = std::current_exception();
    }
  }
  InTransaction = false;
  RestrictedTransaction = false;
  TransactionTables.clear();
  try {
    CloseUnusedDataTables();
  } catch (...) {
    if (!Failure) Failure = std::current_exception();
  }
  if (Failure) std::rethrow_exception(Failure);
}

void TDataDirectory::CheckTransaction() {
  if (InTransaction) CommitTransaction(true, true, false);
}

}  // namespace vorlex
