// The engine component's trigger and write-error events over a table
// component's writes: handlers see the application's own session and
// database components and a record object over the record being written; a
// before trigger's change is what the table stores, a handler's failure
// fails the write, BLOB values are readable before an update or delete, and
// error handlers retry or abort the write.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/components/dataset/vorlex_record.h"
#include "engine/components/engine/vorlex_engine.h"
#include "engine/foundation/errors/abort.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "tests/engine/components/table/table_fixture.h"

namespace vorlex::testing {
namespace {

// Each test starts with two jobs rows, ids 1 and 2, assigns handlers to the engine's events and
// then writes. Handlers append what they observe to Seen, and the test compares that list with the
// expected calls, so both the content and the order of the calls count.
class TriggerEvents : public TableTest {
 public:
  void SetUp() override {
    TableTest::SetUp();
    Exec("CREATE TABLE jobs (id INTEGER, name VARCHAR(20), notes MEMO, PRIMARY KEY (id))");
    // This unique index is what makes renaming row 1 to "two" a key violation in the update error
    // test.
    Exec("CREATE UNIQUE INDEX ByName ON jobs (name)");
    Exec("INSERT INTO jobs VALUES (1, 'one', 'first note')");
    Exec("INSERT INTO jobs VALUES (2, 'two', 'second note')");
  }
  void TearDown() override {
    // The handlers capture locals of the test body by reference, and those are gone once TearDown
    // runs, so every event is cleared before the table and the base fixture are taken down.
    TVORLEXEngine& E = *Engine();
    for (TTriggerEvent* Event :
         {&E.BeforeInsertTrigger, &E.AfterInsertTrigger, &E.BeforeUpdateTrigger,
          &E.AfterUpdateTrigger, &E.BeforeDeleteTrigger, &E.AfterDeleteTrigger})
      *Event = nullptr;
    for (TErrorEvent* Event : {&E.OnInsertError, &E.OnUpdateError, &E.OnDeleteError})
      *Event = nullptr;
    Table.reset();
    TableTest::TearDown();
  }

  // The table open on the row with that id.
  TVORLEXTable& OpenOn(int Id) {
    // The new table replaces the one held before, so a reference returned earlier dangles after
    // the next call or after Table.reset(). If no row has the id, the loop ends at Eof and nothing
    // reports it.
    Table = MakeTable("jobs");
    Table->Open();
    while (!Table->Eof() && Table->FieldByName("id")->AsInteger() != Id) Table->Next();
    return *Table;
  }
  // Renames the row with that id through the table component.
  void Rename(int Id, const std::string& Name) {
    TVORLEXTable& T = OpenOn(Id);
    T.Edit();
    T.FieldByName("name")->SetAsString(Name);
    // When Post throws, the edit is cancelled first and the same exception then goes on with its
    // type intact, because callers tell EVORLEXEngineError from EAbort.
    try {
      T.Post();
    } catch (...) {
      T.Cancel();
      throw;
    }
  }
  // The names as a new query reads them from the table, in id order.
  static std::vector<std::string> StoredNames() {
    std::vector<std::string> Names;
    for (const std::string& Row : RowsOf("SELECT id, name FROM jobs ORDER BY id"))
      Names.push_back(Row.substr(Row.find('|') + 1));
    return Names;
  }
  static std::string Text(TVORLEXRecord& Record, const char* Field) {
    return Record.FieldValues(Field).AsString();
  }
  // Text gives the value about to be written and OldText the one before the edit: for a rename of
  // row 1 to "edited" they give "edited" and "one".
  static std::string OldText(TVORLEXRecord& Record, const char* Field) {
    return Record.FieldByName(Field)->OldValue().AsString();
  }

  std::unique_ptr<TVORLEXTable> Table;
  std::vector<std::string> Seen;
};

TEST_F(TriggerEvents, ABeforeTriggersChangeIsWhatTheTableStores) {
  TVORLEXEngine& E = *Engine();
  E.BeforeUpdateTrigger = [&](TVORLEXEngine* Sender, TVORLEXSession* S, TVORLEXDatabase* D,
                              const std::string& TableName, TVORLEXRecord* Record) {
    // The application's own components for the engine objects.
    EXPECT_EQ(Sender, Engine());
    EXPECT_EQ(S, Session());
    EXPECT_EQ(D, Database.get());
    // Updating() is true in the before trigger, where the record may be changed, and false in the
    // after trigger.
    EXPECT_TRUE(Record->Updating());
    // The entry is made before the handler changes the field, so it shows the caller's "edited"
    // and not "changed".
    Seen.push_back("before " + TableName + " " + Text(*Record, "name") + " was " +
                   OldText(*Record, "name"));
    Record->SetFieldValues("name", Variant("changed"));
  };
  E.AfterUpdateTrigger = [&](TVORLEXEngine*, TVORLEXSession*, TVORLEXDatabase*, const std::string&,
                             TVORLEXRecord* Record) {
    EXPECT_FALSE(Record->Updating());
    Seen.push_back("after " + Text(*Record, "name"));
  };
  // This one is met by the SQL INSERT further down, not by the rename, which shows that a
  // statement's writes reach the triggers too.
  E.BeforeInsertTrigger = [&](TVORLEXEngine*, TVORLEXSession*, TVORLEXDatabase*, const std::string&,
                              TVORLEXRecord* Record) {
    Record->SetFieldValues("name", Variant(Text(*Record, "name") + "!"));
  };

  Rename(1, "edited");
  EXPECT_EQ(Seen, (std::vector<std::string>{"before jobs edited was one", "after changed"}));
  Table.reset();
  Exec("INSERT INTO jobs VALUES (3, 'three', NULL)");
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"changed", "two", "three!"}));
}

TEST_F(TriggerEvents, AFailingHandlerFailsTheWriteAndStoresNothing) {
  struct TCase {
    const char* Name;
    std::function<void()> Fail;
    int Code;
  };
  // An exception foreign to the engine comes out as VORLEX_TRIGGERERROR, while an engine error
  // raised in the handler keeps its own code.
  const std::vector<TCase> Cases = {
      {"library exception", [] { throw std::runtime_error("not on my watch"); },
       VORLEX_TRIGGERERROR},
      {"engine error", [] { RaiseEngineError(VORLEX_KEYVIOL, {.TableName = "jobs"}); },
       VORLEX_KEYVIOL},
  };
  for (const TCase& Case : Cases) {
    Engine()->BeforeUpdateTrigger = [&](TVORLEXEngine*, TVORLEXSession*, TVORLEXDatabase*,
                                        const std::string&, TVORLEXRecord* Record) {
      // The record is changed before the handler fails, so a write that slipped through would show
      // up as "changed" among the stored names.
      Record->SetFieldValues("name", Variant("changed"));
      Case.Fail();
    };
    try {
      Rename(2, "edited");
      ADD_FAILURE() << Case.Name << ": the update went through";
    } catch (const EVORLEXEngineError& Failure) {
      EXPECT_EQ(Failure.ErrorCode, Case.Code) << Case.Name;
      // Only the wrapped error is checked for its text: it must name the table and carry the
      // handler's own message.
      if (Case.Code == VORLEX_TRIGGERERROR) {
        const std::string Message = Failure.what();
        EXPECT_NE(Message.find("'jobs'"), std::string::npos) << Message;
        EXPECT_NE(Message.find("not on my watch"), std::string::npos) << Message;
      }
    }
    Table.reset();
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"one", "two"})) << Case.Name;
  }
  // The record object left its updateable state: the next write shows its
  // own record.
  Engine()->BeforeUpdateTrigger = [&](TVORLEXEngine*, TVORLEXSession*, TVORLEXDatabase*,
                                      const std::string&, TVORLEXRecord* Record) {
    Seen.push_back(Text(*Record, "name"));
  };
  // The failing handlers never add to Seen, so the single entry "fine" proves that this write got
  // its own record and not the "changed" left from row 2.
  Rename(1, "fine");
  EXPECT_EQ(Seen, std::vector<std::string>{"fine"});
}

TEST_F(TriggerEvents, HandlersBeforeAnUpdateOrDeleteReadTheBlobValues) {
  TVORLEXEngine& E = *Engine();
  E.BeforeUpdateTrigger = [&](TVORLEXEngine*, TVORLEXSession*, TVORLEXDatabase*, const std::string&,
                              TVORLEXRecord* Record) {
    Seen.push_back("update " + Text(*Record, "notes") + " was " + OldText(*Record, "notes"));
  };
  E.BeforeDeleteTrigger = [&](TVORLEXEngine*, TVORLEXSession*, TVORLEXDatabase*, const std::string&,
                              TVORLEXRecord* Record) {
    Seen.push_back("delete " + Text(*Record, "name") + " " + Text(*Record, "notes"));
  };
  TVORLEXTable& T = OpenOn(1);
  T.Edit();
  T.FieldByName("notes")->SetAsString("rewritten");
  T.Post();
  // The table still stands on row 1 after Post, so Next moves to row 2 and Delete removes that
  // one. Its handler must read the note of a row that was never edited.
  T.Next();
  T.Delete();
  EXPECT_EQ(Seen, (std::vector<std::string>{"update rewritten was first note",
                                            "delete two second note"}));
  Table.reset();
  EXPECT_EQ(RowsOf("SELECT notes FROM jobs"), std::vector<std::string>{"rewritten"});
}

TEST_F(TriggerEvents, AnUpdateErrorHandlerRetriesAbortsOrLetsTheErrorRaise) {
  struct TCase {
    const char* Name;
    TDataAction Answer;
    std::vector<std::string> Stored;
  };
  // The handler sets the name to "three" in all three cases, but only a retry stores it; abort and
  // fail leave "one" in place.
  const std::vector<TCase> Cases = {
      {"retry", daRetry, {"three", "two"}},
      {"abort", daAbort, {"one", "two"}},
      {"fail", daFail, {"one", "two"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The retry case leaves row 1 named "three", so each round first puts "one" back.
    Exec("UPDATE jobs SET name = 'one' WHERE id = 1");
    int Calls = 0;
    Engine()->OnUpdateError = [&](TVORLEXEngine*, TVORLEXSession* S, TVORLEXDatabase* D,
                                  const std::string& TableName, TVORLEXRecord* Record,
                                  const std::exception& Failure, TDataAction& Action) {
      ++Calls;
      EXPECT_EQ(S, Session());
      EXPECT_EQ(D, Database.get());
      EXPECT_EQ(TableName, "jobs");
      // The action arrives as daFail, so a handler that leaves it alone lets the error raise.
      EXPECT_EQ(Action, daFail);
      EXPECT_NE(dynamic_cast<const EVORLEXEngineError*>(&Failure), nullptr);
      // The failed record, changeable before a retry.
      EXPECT_TRUE(Record->Updating());
      EXPECT_EQ(Text(*Record, "name"), "two");
      Record->SetFieldValues("name", Variant("three"));
      Action = Case.Answer;
    };
    int Code = 0;
    bool Aborted = false;
    try {
      Rename(1, "two");  // "two" is taken: a key violation
    } catch (const EVORLEXEngineError& Failure) {
      Code = Failure.ErrorCode;
    } catch (const EAbort&) {
      Aborted = true;
    }
    // One call is enough even for a retry: "three" is free, so the repeated write succeeds and
    // raises no second error.
    EXPECT_EQ(Calls, 1);
    // An abort surfaces as EAbort and leaves Code at 0, a fail surfaces as the original key
    // violation, and a retry raises nothing.
    EXPECT_EQ(Aborted, Case.Answer == daAbort);
    EXPECT_EQ(Code, Case.Answer == daFail ? VORLEX_KEYVIOL : 0);
    Table.reset();
    EXPECT_EQ(StoredNames(), Case.Stored);
  }
}

}  // namespace
}  // namespace vorlex::testing
