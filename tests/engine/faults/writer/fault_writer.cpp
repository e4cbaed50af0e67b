// The fault suite's writer: a program of its own, started by the tests with
// fork and exec, that works on the fault tables through a session, a
// database and table cursors as an application does, and tells its parent
// on standard output what it changed, each change only after the call that
// made it returned. The parent may kill it at any moment, or arm it to end
// itself around a chosen write, so what it reported is what must survive.
//
//   vorlex_fault_writer <directory> <task> [name=value ...]
//
// Tasks:
//   make       creates the fault tables (counters=N: and Counter1..CounterN)
//   counter    adds one to the counter, `count` times (tx=, strict=, sessions=2)
//   posts      appends posts and updates every third one (tx=)
//   transfers  moves amounts between accounts (tx=database: from table A
//              to table B; tx=table: within A, then within B, each table a
//              transaction of its own)
//   backup     writes the four tables into file= (one operation)
//   restore    restores the four tables from file= (one operation)
//   audit      checks the account totals under both tables' read locks for
//              `millis` or until the stop file appears (tx= as for transfers)
//   empty      empties the posts table, opened exclusively (one operation;
//              what=index: its index file only, as a repair does first)
//   repair     repairs the posts table, every index rebuilt (one operation)
// Options:
//   count=N        operations (0: until killed)
//   millis=N       how long an audit runs at most
//   id=P           this writer's number (posts: codes P*100000+k)
//   tx=none|table|database
//   strict=1       strict change detection
//   sessions=2     the counter task on two sessions of this process at once
//   table=NAME     the counter task's table (default Counter)
//   retries=N      lock retries (each one pause of wait= milliseconds)
//   wait=N
//   at=K           arms the failure below just before operation K
//   end-before=N / end-after=N   ends the process around its Nth write
//   cut=N:BYTES    the Nth write puts only BYTES bytes, then the process ends
//   step=N         the process ends at its Nth step of journaled writing
//                  (a journal write, a table write or cut, the commit)
//   fail=OP:N:ERR[:TIMES]  the Nth call of OS operation OP fails with errno
//                  ERR, and so does every call after it (TIMES: that many)
//   force=1        transactions commit with a flush to disk
// Reports, one a line: "ready", "inc V WAIT" (WAIT: microseconds waited for
// the lock), "post CODE VERSION", "transfer",
// "error CODE" (an armed failure raised, the process goes on), "audit
// ROUNDS BAD", "emptied", "repaired", "done".
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/cursor/maintenance/table_maintenance.h"
#include "engine/cursor/repair/table_repair.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "engine/storage/journal/journal_kill_point.h"
#include "engine/storage/session/data_session.h"
#include "tests/engine/faults/fault_tables.h"

namespace vorlex::faults {
namespace {

using TOptions = std::map<std::string, std::string>;

int Option(const TOptions& Options, const std::string& Name, int Default) {
  const auto Found = Options.find(Name);
  return Found == Options.end() ? Default : std::atoi(Found->second.c_str());
}

std::string Text(const TOptions& Options, const std::string& Name, const std::string& Default) {
  const auto Found = Options.find(Name);
  return Found == Options.end() ? Default : Found->second;
}

// One line to the parent, written whole at once (a pipe keeps short writes
// whole), never buffered: a kill right after must not lose it. A parent
// that has gone (a test that crashed) reads nothing more: the writer ends
// rather than run on unseen, holding the test's output open.
void Report(const std::string& Line) {
  const std::string Whole = Line + "\n";
  if (::write(1, Whole.data(), Whole.size()) < 0 && errno == EPIPE) ::_exit(4);
}

std::vector<std::string> Split(const std::string& Text, char Separator) {
  std::vector<std::string> Parts;
  std::string Part;
  for (const char C : Text) {
    if (C == Separator) {
      Parts.push_back(Part);
      Part.clear();
    } else {
      Part += C;
    }
  }
  Parts.push_back(Part);
  return Parts;
}

// Arms the failure the options ask for; answers whether it is one that
// raises (the others end the process).
bool ArmFailure(const TOptions& Options) {
  if (Options.count("end-before"))
    OSFailureInjection::ArmProcessEnd(Option(Options, "end-before", 1),
                                      OSFailureInjection::TEndMoment::BeforeWrite);
  if (Options.count("end-after"))
    OSFailureInjection::ArmProcessEnd(Option(Options, "end-after", 1),
                                      OSFailureInjection::TEndMoment::AfterWrite);
  if (Options.count("cut")) {
    const auto Parts = Split(Text(Options, "cut", "1:0"), ':');
    OSFailureInjection::ArmCutWrite(std::atoi(Parts[0].c_str()),
                                    Parts.size() > 1 ? std::atoi(Parts[1].c_str()) : 0,
                                    OSFailureInjection::TAfterCut::EndProcess);
  }
  if (Options.count("step")) ArmJournalKillPoint(Option(Options, "step", 1));
  if (Options.count("fail")) {
    const auto Parts = Split(Text(Options, "fail", ""), ':');
    if (Parts.size() == 3 || Parts.size() == 4) {
      OSFailureInjection::Arm(
          Parts[0], std::atoi(Parts[1].c_str()), std::atoi(Parts[2].c_str()),
          Parts.size() == 4 ? std::atoi(Parts[3].c_str()) : OSFailureInjection::Always);
      return true;
    }
  }
  return false;
}

// An engine, a session and the database over the directory, as each
// process (or each session of one) has.
class TWorld {
 public:
  TWorld(TDataEngine& Engine, const std::string& Path, const TOptions& Options)
      : Session(&Engine), Database(&Session, "Faults", Path) {
    Session.SetStrictChangeDetection(Option(Options, "strict", 0) != 0);
    const std::string Tx = Text(Options, "tx", "none");
    Transactions = Tx == "database" ? TTransactions::Database
                   : Tx == "table"  ? TTransactions::Table
                                    : TTransactions::None;
    Force = Option(Options, "force", 0) != 0;
  }
  TDataCursor& Cursor(const std::string& Table) {
    auto& Slot = Cursors[Table];
    if (!Slot) Slot = OpenFaultCursor(Database, Table);
    return *Slot;
  }
  void Start(const std::vector<std::string>& Tables) {
    if (Transactions == TTransactions::Database) Database.StartTransaction(false, nullptr);
    if (Transactions == TTransactions::Table) Database.StartTransaction(false, &Tables);
  }
  void Commit() {
    if (Transactions != TTransactions::None) Database.CommitTransaction({.ForceFlush = Force});
  }
  void Abandon() {
    try {
      if (Transactions != TTransactions::None && Database.InTransaction)
        Database.RollbackTransaction(false);
    } catch (const EVORLEXEngineError&) {
    }
    for (auto& [Name, Cursor] : Cursors) {
      try {
        Cursor->CancelRecord();
        Cursor->FreeAllBlobs(TBlobsToFree::All);
      } catch (const EVORLEXEngineError&) {
      }
    }
  }

  enum class TTransactions { None, Table, Database };
  TDataSession Session;
  TDataDirectory Database;
  TTransactions Transactions = TTransactions::None;
  bool Force = false;
  std::map<std::string, std::unique_ptr<TDataCursor>> Cursors;
};

// Runs Operation(k) for k = 1..Count (0: for ever). A refused lock or a
// record another process changed first is tried again; an armed failure is
// reported and the writer goes on with the next operation.
int Repeat(TWorld& World, const TOptions& Options,
           const std::function<std::string(int)>& Operation) {
  const int Count = Option(Options, "count", 1);
  const int ArmAt = Option(Options, "at", 0);
  for (int k = 1; Count == 0 || k <= Count; ++k) {
    bool Raises = false;
    if (k == ArmAt) Raises = ArmFailure(Options);
    for (int Try = 0;; ++Try) {
      try {
        const std::string Done = Operation(k);
        if (!Done.empty()) Report(Done);
        break;
      } catch (const EVORLEXEngineError& E) {
        // The disk that refused is mended before the writer goes on.
        if (Raises) OSFailureInjection::DisarmAll();
        World.Abandon();
        if (Raises) {
          Report("error " + std::to_string(E.ErrorCode));
          break;
        }
        if (Try > 100000) {
          Report("gave-up " + std::to_string(E.ErrorCode));
          return 1;
        }
      }
    }
    if (k == ArmAt) {
      OSFailureInjection::DisarmAll();
      ArmJournalKillPoint(0);
    }
  }
  return 0;
}

// Adds one to the counter of table Table; reports the value written and
// the microseconds spent waiting for the lock (or the transaction).
std::string Increment(TWorld& World, const std::string& Table) {
  TDataCursor& Cursor = World.Cursor(Table);
  auto Buffer = BufferOf(Cursor);
  const auto Asked = std::chrono::steady_clock::now();
  World.Start({Table});
  const bool Locked = World.Transactions == TWorld::TTransactions::None;
  if (Locked) Cursor.WriteLockTable();
  const auto Waited = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - Asked)
                          .count();
  try {
    Cursor.SetToBegin();
    if (Cursor.GetNextRecord(Buffer.data()) != 0) throw EVORLEXEngineError(VORLEX_KEYORRECDELETED);
    Cursor.GetCurrentRecord(Buffer.data(), true);
    const std::int32_t Value = IntField(Cursor, Buffer, cValue) + 1;
    PutInt(Cursor, Buffer, cValue, Value);
    Cursor.ModifyRecord(Buffer.data());
    if (Locked) Cursor.WriteUnlockTable();
    World.Commit();
    return "inc " + std::to_string(Value) + " " + std::to_string(Waited);
  } catch (...) {
    if (Locked) {
      try {
        Cursor.WriteUnlockTable();
      } catch (...) {
      }
    }
    throw;
  }
}

int RunCounter(TDataEngine& Engine, const std::string& Path, const TOptions& Options) {
  const int Sessions = Option(Options, "sessions", 1);
  std::vector<std::unique_ptr<TWorld>> Worlds;
  for (int s = 0; s < Sessions; ++s)
    Worlds.push_back(std::make_unique<TWorld>(Engine, Path, Options));
  const std::string Table = Text(Options, "table", CounterTable);
  for (auto& World : Worlds) World->Cursor(Table);
  Report("ready");
  if (Sessions == 1)
    return Repeat(*Worlds[0], Options, [&](int) { return Increment(*Worlds[0], Table); });
  std::vector<std::thread> Threads;
  std::vector<int> Results(Worlds.size(), 0);
  for (std::size_t s = 0; s < Worlds.size(); ++s)
    Threads.emplace_back([&, s] {
      Results[s] = Repeat(*Worlds[s], Options, [&](int) { return Increment(*Worlds[s], Table); });
    });
  for (auto& Thread : Threads) Thread.join();
  for (const int Result : Results)
    if (Result != 0) return Result;
  return 0;
}

int RunPosts(TDataEngine& Engine, const std::string& Path, const TOptions& Options) {
  TWorld World(Engine, Path, Options);
  TDataCursor& Cursor = World.Cursor(PostsTable);
  const int Id = Option(Options, "id", 1);
  Report("ready");
  std::int32_t LastAppended = 0;
  return Repeat(World, Options, [&](int k) -> std::string {
    auto Buffer = BufferOf(Cursor);
    if (k % 3 == 0 && LastAppended != 0) {
      // An update of the post appended just before: new name, new notes.
      const TPost Post = PostOf(LastAppended, 1);
      World.Start({PostsTable});
      Cursor.SetIndexName("ByCode");
      Cursor.SetToBegin();
      bool Found = false;
      while (!Found && Cursor.GetNextRecord(Buffer.data()) == 0)
        Found = IntField(Cursor, Buffer, pCode) == LastAppended;
      if (!Found) {
        World.Commit();
        return "";
      }
      Cursor.GetCurrentRecord(Buffer.data(), true);
      PutPost(Cursor, Buffer, Post);
      Cursor.ModifyRecord(Buffer.data());
      Cursor.FreeAllBlobs(TBlobsToFree::All);
      World.Commit();
      LastAppended = 0;
      return "post " + std::to_string(Post.Code) + " 1";
    }
    const TPost Post = PostOf(Id * 100000 + k, 0);
    World.Start({PostsTable});
    Cursor.InitRecord(Buffer.data());
    PutPost(Cursor, Buffer, Post);
    Cursor.AppendRecord(Buffer.data());
    Cursor.FreeAllBlobs(TBlobsToFree::All);
    World.Commit();
    LastAppended = Post.Code;
    return "post " + std::to_string(Post.Code) + " 0";
  });
}

// Moves Amount from record From of Source to record To of Target (the same
// table or not), reading both under the transaction.
void Move(TDataCursor& Source, std::int32_t From, TDataCursor& Target, std::int32_t To,
          std::int32_t Amount) {
  const auto Change = [](TDataCursor& Cursor, std::int32_t ID, std::int32_t By) {
    auto Buffer = BufferOf(Cursor);
    Cursor.SetIndexName("ByID");
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Buffer.data()) == 0)
      if (IntField(Cursor, Buffer, aID) == ID) {
        Cursor.GetCurrentRecord(Buffer.data(), true);
        PutInt(Cursor, Buffer, aAmount, IntField(Cursor, Buffer, aAmount) + By);
        Cursor.ModifyRecord(Buffer.data());
        return;
      }
    throw EVORLEXEngineError(VORLEX_KEYORRECDELETED);
  };
  Change(Source, From, -Amount);
  Change(Target, To, Amount);
}

int RunTransfers(TDataEngine& Engine, const std::string& Path, const TOptions& Options) {
  TWorld World(Engine, Path, Options);
  TDataCursor& A = World.Cursor(AccountsA);
  TDataCursor& B = World.Cursor(AccountsB);
  std::mt19937 Random(static_cast<std::uint32_t>(Option(Options, "id", 1)));
  Report("ready");
  return Repeat(World, Options, [&](int) -> std::string {
    const auto Pick = [&] { return std::uniform_int_distribution<int>(1, AccountCount)(Random); };
    const std::int32_t Amount = std::uniform_int_distribution<int>(1, 50)(Random);
    const std::int32_t From = Pick(), To = Pick();
    if (World.Transactions == TWorld::TTransactions::Table) {
      for (TDataCursor* Table : {&A, &B}) {
        World.Start({Table->GetTableName()});
        Move(*Table, From, *Table, To == From ? From % AccountCount + 1 : To, Amount);
        World.Commit();
      }
    } else {
      World.Start({AccountsA, AccountsB});
      Move(A, From, B, To, Amount);
      World.Commit();
    }
    return "transfer";
  });
}

// Sums the amounts of one account table (its read lock held by the caller).
std::int64_t Total(TDataCursor& Cursor) {
  std::int64_t Sum = 0;
  auto Buffer = BufferOf(Cursor);
  Cursor.SetIndexName("ByID");
  Cursor.SetToBegin();
  int Seen = 0;
  while (Cursor.GetNextRecord(Buffer.data()) == 0) {
    Sum += IntField(Cursor, Buffer, aAmount);
    ++Seen;
  }
  return Seen == AccountCount ? Sum : -1;
}

int RunAudit(TDataEngine& Engine, const std::string& Path, const TOptions& Options) {
  TWorld World(Engine, Path, Options);
  TDataCursor& A = World.Cursor(AccountsA);
  TDataCursor& B = World.Cursor(AccountsB);
  const bool Whole = World.Transactions == TWorld::TTransactions::Database;
  const auto Until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(Option(Options, "millis", 2000));
  Report("ready");
  int Rounds = 0, Bad = 0;
  const std::string Stop = Path + StopAuditFile;
  while (std::chrono::steady_clock::now() < Until && !std::filesystem::exists(Stop)) {
    try {
      A.ReadLockTable();
      B.ReadLockTable();
      const std::int64_t InA = Total(A), InB = Total(B);
      B.ReadUnlockTable();
      A.ReadUnlockTable();
      const bool Sound =
          Whole ? InA + InB == 2 * AccountCount * StartAmount
                : InA == AccountCount * StartAmount && InB == AccountCount * StartAmount;
      if (!Sound) {
        ++Bad;
        Report("bad " + std::to_string(InA) + " " + std::to_string(InB));
      }
      ++Rounds;
    } catch (const EVORLEXEngineError&) {
      try {
        B.ReadUnlockTable();
        A.ReadUnlockTable();
      } catch (const EVORLEXEngineError&) {
      }
    }
  }
  Report("audit " + std::to_string(Rounds) + " " + std::to_string(Bad));
  return Bad == 0 ? 0 : 2;
}

// Writes a backup of the four tables to file=, or restores them from it,
// as one operation (which at=1 may arm).
int RunBackup(TDataEngine& Engine, const std::string& Path, const TOptions& Options, bool Restore) {
  TWorld World(Engine, Path, Options);
  const std::string File = Text(Options, "file", Path + "faults.bak");
  const std::vector<std::string> Tables = {CounterTable, PostsTable, AccountsA, AccountsB};
  Report("ready");
  if (Option(Options, "at", 0) == 1) ArmFailure(Options);
  const bool Done = Restore ? World.Database.Restore(File, Tables, false, false)
                            : World.Database.Backup(File, "faults", 6, Tables, false, false);
  OSFailureInjection::DisarmAll();
  Report(Restore ? "restored " + std::to_string(Done) : "backed-up " + std::to_string(Done));
  return Done ? 0 : 1;
}

// Empties the posts table (or its index file) as one operation, which at=1
// may arm.
int RunEmpty(TDataEngine& Engine, const std::string& Path, const TOptions& Options) {
  TWorld World(Engine, Path, Options);
  const auto Cursor = OpenFaultCursor(World.Database, PostsTable, true);
  const bool IndexOnly = Text(Options, "what", "table") == "index";
  Report("ready");
  return Repeat(World, Options, [&](int) -> std::string {
    if (IndexOnly)
      TTableMaintenance(*Cursor).EmptyIndex();
    else
      TTableMaintenance(*Cursor).EmptyTable();
    return "emptied";
  });
}

// Repairs the posts table, rebuilding every index, as one operation, which
// at=1 may arm.
int RunRepair(TDataEngine& Engine, const std::string& Path, const TOptions& Options) {
  TWorld World(Engine, Path, Options);
  TDataCursor Cursor(&World.Database, false);
  Cursor.SetTableName(PostsTable);
  Cursor.Flags().Exclusive = true;
  Report("ready");
  return Repeat(World, Options, [&](int) -> std::string {
    TTableRepair(Cursor).RepairTable({.Mode = TRepairMode::Repair, .ForceIndexRebuild = true});
    return "repaired";
  });
}

int Run(int Count, char** Arguments) {
  if (Count < 3) {
    std::fprintf(stderr, "usage: vorlex_fault_writer <directory> <task> [name=value ...]\n");
    return 64;
  }
  const std::string Path = Arguments[1];
  const std::string Task = Arguments[2];
  TOptions Options;
  for (int i = 3; i < Count; ++i) {
    const std::string Argument = Arguments[i];
    const auto Equals = Argument.find('=');
    Options[Argument.substr(0, Equals)] =
        Equals == std::string::npos ? "1" : Argument.substr(Equals + 1);
  }
  TScopedDataEngine Scope;
  TDataEngine& Engine = Scope.Engine();
  Engine.Initialize("vorlex.lck");
  const auto Retries = static_cast<std::uint16_t>(Option(Options, "retries", 5000));
  const auto Wait = static_cast<std::uint16_t>(Option(Options, "wait", 1));
  Engine.MutableTableSettings().TableReadLockRetryCount =
      Engine.MutableTableSettings().TableWriteLockRetryCount =
          Engine.MutableTableSettings().TableTransLockRetryCount = Retries;
  Engine.MutableTableSettings().TableReadLockWaitTime =
      Engine.MutableTableSettings().TableWriteLockWaitTime =
          Engine.MutableTableSettings().TableTransLockWaitTime = Wait;
  int Result = 0;
  if (Task == "make") {
    TDataSession Session(&Engine);
    TDataDirectory Database(&Session, "Faults", Path);
    MakeFaultTables(Database);
    for (int i = 1; i <= Option(Options, "counters", 0); ++i)
      MakeCounterTable(Database, CounterTable + std::to_string(i));
  } else if (Task == "counter") {
    Result = RunCounter(Engine, Path, Options);
  } else if (Task == "posts") {
    Result = RunPosts(Engine, Path, Options);
  } else if (Task == "transfers") {
    Result = RunTransfers(Engine, Path, Options);
  } else if (Task == "backup" || Task == "restore") {
    Result = RunBackup(Engine, Path, Options, Task == "restore");
  } else if (Task == "audit") {
    Result = RunAudit(Engine, Path, Options);
  } else if (Task == "empty") {
    Result = RunEmpty(Engine, Path, Options);
  } else if (Task == "repair") {
    Result = RunRepair(Engine, Path, Options);
  } else {
    std::fprintf(stderr, "unknown task %s\n", Task.c_str());
    return 64;
  }
  if (Result == 0) Report("done");
  return Result;
}

}  // namespace
}  // namespace vorlex::faults

int main(int Count, char** Arguments) {
  try {
    return vorlex::faults::Run(Count, Arguments);
  } catch (const vorlex::EVORLEXEngineError& E) {
    std::fprintf(stderr, "engine error %d: %s\n", int(E.ErrorCode), E.what());
    return 3;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "error: %s\n", E.what());
    return 3;
  }
}
