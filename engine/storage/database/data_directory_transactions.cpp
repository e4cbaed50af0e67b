// Transactions of a database: over every table (the database's transaction
// lock holds every slot's transaction byte) or over a list of tables, each
// taking its own byte in ascending table-id order and committing in reverse.
#include <algorithm>
#include <exception>

#include "engine/foundation/locale/string_compare.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/database/directory_names.h"
#include "engine/storage/database/remote_database.h"
#include "engine/storage/journal/journal_recovery.h"
#include "engine/storage/journal/rollback_journal.h"
#include "engine/storage/lockfile/data_table_locks.h"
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

// The write locks a restricted commit holds from its journals' first write
// to their deletion, released when it ends.
class TCommitWriteLocks {
 public:
  TCommitWriteLocks() = default;
  ~TCommitWriteLocks() {
    for (TDataTableLocks* Entry : FTaken) {
      try {
        Entry->WriteUnlock(false);
      } catch (...) {
      }
    }
  }
  TCommitWriteLocks(const TCommitWriteLocks&) = delete;
  TCommitWriteLocks& operator=(const TCommitWriteLocks&) = delete;

  void Take(TDataTable& Table) {
    TDataTableLocks* Entry = Table.GetLocks();
    if (Entry == nullptr || (Entry->HeldLocks & HeldWriteLock) != 0) return;
    Entry->WriteLock(false);
    FTaken.push_back(Entry);
  }

 private:
  std::vector<TDataTableLocks*> FTaken;
};

// How CommitAsUnit commits: the flushes to disk the commit and the session
// force, whether the transaction ends with it, and whether the commit takes
// the members' write locks itself (a restricted transaction's tables).
struct TUnitCommitOptions {
  bool ForceFlush = false;
  bool SessionForceFlush = false;
  bool End = false;
  bool TakeWriteLocks = false;
};

// Commits the tables of List, last first, as one unit: the before-images of
// every table with changes go into one journal per table (the first table's
// written first), then the tables are written, then the first journal is
// deleted (the commit point) and the others after it. A failure undoes every
// table on disk, and the tables reread what their files hold.
void CommitAsUnit(const std::vector<TDataTable*>& List, const std::string& Path,
                  const TUnitCommitOptions& Options) {
  const bool ForceFlush = Options.ForceFlush;
  const bool End = Options.End;
  std::vector<TDataTable*> Members;
  for (TDataTable* Table : List)
    if (Table->InTransaction() && Table->Journaled() && Table->HasPendingWrites())
      Members.push_back(Table);
  TCommitWriteLocks Held;
  if (Options.TakeWriteLocks)
    for (TDataTable* Table : Members) Held.Take(*Table);

  TJournalUnitInfo Unit;
  Unit.UnitID = NewJournalUnitID();
  for (TDataTable* Table : Members) Unit.Members.push_back(Table->GetTableName());
  std::vector<std::unique_ptr<TRollbackJournal>> Journals;
  const auto Detach = [&] {
    for (TDataTable* Table : Members) Table->DetachJournal();
  };
  // Rolls every journal of the unit back, the first one last (a crash on the
  // way leaves it, and the next opener takes the undoing up again from it),
  // and makes the tables reread what their files hold.
  const auto UndoUnit = [&] {
    for (std::size_t Index = Journals.size(); Index-- > 0;) {
      try {
        Journals[Index]->RollBack();
      } catch (...) {
      }
    }
    for (TDataTable* Table : Members) {
      try {
        Table->FreeBuffers({.RereadHeaders = true, .RereadIndexDefinitions = true});
      } catch (...) {
      }
    }
  };
  try {
    for (std::size_t Index = 0; Index < Members.size(); ++Index) {
      Unit.MemberIndex = static_cast<std::uint16_t>(Index);
      Journals.push_back(
          std::make_unique<TRollbackJournal>(JournalFileName(Path, Members[Index]->GetTableName()),
                                             Unit, ForceFlush || Options.SessionForceFlush));
      Members[Index]->AttachJournal(*Journals.back());
    }
    for (auto Table = List.rbegin(); Table != List.rend(); ++Table)
      (*Table)->CommitTransaction({.ForceFlush = ForceFlush, .End = End});
  } catch (...) {
    Detach();
    UndoUnit();
    throw;
  }
  Detach();
  if (Journals.empty()) return;
  // The commit point. Should it fail, the unit is undone like a failed write.
  try {
    Journals.front()->Commit();
  } catch (...) {
    UndoUnit();
    throw;
  }
  // Left behind, a later journal of the unit is recognised as committed.
  for (std::size_t Index = 1; Index < Journals.size(); ++Index) {
    try {
      Journals[Index]->Commit();
    } catch (...) {
    }
  }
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
        if (IsListed(Names, Table->GetTableName())) TransactionTables.push_back(Table);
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

void TDataDirectory::CommitTransaction(const TCommitOptions& Options) {
  if (ReadOnly || !InTransaction) return;
  if (GetIsRemote() && !Options.NoServerRequest) {
    RemoteDatabaseRequests(*this).CommitTransaction(*this, Options);
  }
  CommitLocalTransaction(Options);
}

void TDataDirectory::CommitLocalTransaction(const TCommitOptions& Options) {
  const bool ForceFlush = Options.ForceFlush;
  const bool End = Options.End;
  if (RestrictedTransaction) {
    CommitAsUnit(TransactionTables, GetDataDirectoryPath(),
                 {.ForceFlush = ForceFlush,
                  .SessionForceFlush = GetForceBufferFlush(),
                  .End = End,
                  .TakeWriteLocks = true});
    if (!End) ContinueTransaction(TransactionTables);
  } else {
    // Other processes must not read half-written files: every table region
    // stays locked for the whole commit.
    if (Locks != nullptr) Locks->TransWriteLockDataDirectory();
    try {
      CommitAsUnit(
          Tables, GetDataDirectoryPath(),
          {.ForceFlush = ForceFlush, .SessionForceFlush = GetForceBufferFlush(), .End = End});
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
  if (InTransaction) CommitTransaction({.ForceFlush = true});
}

}  // namespace vorlex
