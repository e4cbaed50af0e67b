/*
 * Raises engine errors and checks what reaches the catcher: the formatted text, the copied context
 * fields and the operating-system and socket errors that were pending on the raising thread. Each
 * test first creates a TScopedDataEngine, because the raise goes through the installed engine,
 * which also keeps the last context for GetErrorString and GetErrorInformation. Most single errors
 * go through Raised, which turns the throw into a value to inspect. Two tests run raises on
 * several threads to show that an exception carries its own thread's context and that a reader of
 * the shared context sees no half-written one.
 */
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/error_messages.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/os_errors.h"

namespace vorlex {
namespace {

// Raises the error and hands back a copy of the caught exception, so a test can check its fields
// outside a catch block. Each call consumes the pending operating-system and socket errors of the
// calling thread, so these have to be set just before it.
EVORLEXEngineError Raised(std::uint16_t Code, const TErrorContext& Context) {
  try {
    RaiseEngineError(Code, Context);
  } catch (const EVORLEXEngineError& E) {
    return E;
  }
  ADD_FAILURE() << "no exception for " << Code;
  // Reached only when the raise returned normally. The failure is already recorded; this value
  // just lets the caller go on.
  return EVORLEXEngineError(Code);
}

// Expected is the whole of what(), with the "VORLEX Engine Error # " prefix and the code. Context
// fields that a case leaves out keep their defaults.
struct TMessageCase {
  std::uint16_t Code;
  TErrorContext Context;
  std::string Expected;
};

TEST(EngineError, MessagesFormatTheirContexts) {
  TScopedDataEngine Scope;
  const std::vector<TMessageCase> Cases = {
      {VORLEX_KEYVIOL,
       {.TableName = "T", .IndexName = "I"},
       "VORLEX Engine Error # 9729 Duplicate key found in the index 'I' of the table 'T'"},
      {VORLEX_INVALIDIDXDESC,
       {.TableName = "orders", .FieldName = "3", .IndexName = "ByDate"},
       "VORLEX Engine Error # 10023 Invalid field number '3' specified in the index 'ByDate' "
       "for the table 'orders'"},
      {VORLEX_INVALIDFILTER,
       {.TableName = "T", .Message = "Expected expression", .Line = 3, .Column = 14},
       "VORLEX Engine Error # 10051 Filter error for the table 'T' - Expected expression at "
       "line 3, column 14"},
      {VORLEX_SQLPARSE,
       {.DatabaseName = "Db", .Message = "Expected FROM", .Line = 2, .Column = 7},
       "VORLEX Engine Error # 11949 SQL parsing error - Expected FROM at line 2, column 7"},
      // Line and column are written as unsigned numbers.
      {VORLEX_SQLPARSE,
       {.Message = "M", .Line = -1, .Column = 0},
       "VORLEX Engine Error # 11949 SQL parsing error - M at line 4294967295, column 0"},
      // The import error takes only the table and the message.
      {VORLEX_IMPORTERROR,
       {.TableName = "T", .Message = "Bad date", .Line = 5, .Column = 9},
       "VORLEX Engine Error # 11309 An error occurred during the import into the table 'T' - "
       "Bad date"},
      {VORLEX_OSENOMEM,
       {.TableName = "T", .Message = "ignored"},
       "VORLEX Engine Error # 11016 There is insufficient operating system memory available "
       "for the current operation"},
      {VORLEX_COMPRESS, {.TableName = "T"}, "VORLEX Engine Error # 15001 Error compressing data"},
      {VORLEX_UNCOMPRESS, {}, "VORLEX Engine Error # 15002 Error uncompressing data"},
      {VORLEX_REMOTEINVUSER,
       {.ServerAddress = "10.0.0.1"},
       "VORLEX Engine Error # 11290 The user name is either invalid or blank"},
      {VORLEX_REMOTENOTAUTH,
       {.ServerAddress = "srv", .UserName = "ann", .DatabaseName = "Sales"},
       "VORLEX Engine Error # 11288 The user 'ann' is not authorized to perform this operation "
       "with the database 'Sales' on the database server at 'srv'"},
      // The procedure name fills the second placeholder.
      {VORLEX_REMOTENOPROCUSER,
       {.ServerAddress = "srv", .UserName = "bob", .ProcedureName = "Nightly"},
       "VORLEX Engine Error # 11303 The procedure user 'bob' does not exist for the database "
       "'Nightly' on the database server at 'srv'"},
      {VORLEX_REMOTENOEVENT,
       {.ServerAddress = "srv", .EventName = "Purge"},
       "VORLEX Engine Error # 11306 The event 'Purge' does not exist on the database server at "
       "'srv'"},
      {1, {.TableName = "T"}, "VORLEX Engine Error # 1 An unknown error occurred"},
      {VORLEX_REMOTECALLBACK, {}, "VORLEX Engine Error # 11284 An unknown error occurred"},
  };
  for (const TMessageCase& Case : Cases) {
    // A context value that the message has no placeholder for leaves no mark in the text: the
    // VORLEX_SQLPARSE case with database "Db" does not show it. Codes without a message, 1 and
    // VORLEX_REMOTECALLBACK, still raise and keep their number, with the text "An unknown error
    // occurred".
    EVORLEXEngineError E = Raised(Case.Code, Case.Context);
    EXPECT_EQ(std::string(E.what()), Case.Expected);
    EXPECT_EQ(E.ErrorCode, Case.Code);
  }
}

TEST(EngineError, CopiesEveryContext) {
  TScopedDataEngine Scope;
  // Every field gets a different value, so two fields swapped on the way into the exception would
  // show up below.
  EVORLEXEngineError E = Raised(VORLEX_TRIGGERERROR, {.ServerAddress = "a",
                                                      .UserName = "b",
                                                      .DatabaseName = "c",
                                                      .TableName = "d",
                                                      .FieldName = "e",
                                                      .IndexName = "f",
                                                      .Message = "g",
                                                      .ProcedureName = "h",
                                                      .EventName = "i",
                                                      .Line = 10,
                                                      .Column = 20});
  EXPECT_EQ(E.ErrorServerAddress, "a");
  EXPECT_EQ(E.ErrorUserName, "b");
  EXPECT_EQ(E.ErrorDatabaseName, "c");
  EXPECT_EQ(E.ErrorTableName, "d");
  EXPECT_EQ(E.ErrorFieldName, "e");
  EXPECT_EQ(E.ErrorIndexName, "f");
  EXPECT_EQ(E.ErrorMessage, "g");
  EXPECT_EQ(E.ErrorProcedureName, "h");
  EXPECT_EQ(E.ErrorEventName, "i");
  EXPECT_EQ(E.ErrorLine, 10);
  EXPECT_EQ(E.ErrorColumn, 20);
  // The engine keeps the same context until the next error.
  EXPECT_EQ(Scope.Engine().GetErrorInformation().Code, VORLEX_TRIGGERERROR);
  EXPECT_EQ(Scope.Engine().GetErrorInformation().Contexts[ecTableName], "d");
}

TEST(EngineError, LongTextsAreCut) {
  TScopedDataEngine Scope;
  // 300 characters exceed both limits, so this one name shows the cut of the stored context and
  // the cut of the finished text.
  const std::string Long(300, 'x');
  EVORLEXEngineError E = Raised(VORLEX_KEYVIOL, {.TableName = Long, .IndexName = "I"});
  // Contexts are stored as short strings, the message text is cut to 254.
  EXPECT_EQ(E.ErrorTableName, std::string(255, 'x'));
  // Formats from the context that the raise above left in the engine, so it must follow that
  // raise. The text before the name takes 51 characters, so 203 of the x's fit into the 254 and
  // the closing words are lost.
  const std::string Text = Scope.Engine().GetErrorString(VORLEX_KEYVIOL);
  ASSERT_EQ(Text.size(), 254u);
  EXPECT_EQ(Text.substr(0, 38), "Duplicate key found in the index 'I' o");
  // The 254 limit applies to the message alone. The 27 characters of prefix and code come on top,
  // which makes what() 281 characters long here.
  EXPECT_EQ(std::string(E.what()), "VORLEX Engine Error # 9729 " + Text);

  char Buffer[256];
  // The fill shows how far the call writes: the terminator lands at index 254 and index 255 keeps
  // its '#'. A text of full length therefore needs a buffer of 255 bytes.
  std::memset(Buffer, '#', sizeof(Buffer));
  Scope.Engine().GetErrorString(VORLEX_KEYVIOL, Buffer);
  EXPECT_EQ(Buffer[254], '\0');
  EXPECT_EQ(Buffer[255], '#');
  EXPECT_EQ(std::string(Buffer), Text);
}

TEST(EngineError, ConsumesTheThreadsLastOSAndSocketErrors) {
  TScopedDataEngine Scope;
  errno = ENOENT;
  // OSError translates the thread's errno into an engine code and leaves that code pending. The
  // raise below picks it up, which is why its text shows 11010, the value of VORLEX_OSENOENT.
  EXPECT_EQ(Scope.Engine().OSError(), VORLEX_OSENOENT);
  PendingSocketError() = 104;
  EVORLEXEngineError E = Raised(VORLEX_OSUNKNOWN, {.TableName = "x.dat"});
  EXPECT_EQ(E.OSErrorCode, VORLEX_OSENOENT);
  EXPECT_EQ(E.SocketErrorCode, 104);
  EXPECT_EQ(std::string(E.what()),
            "VORLEX Engine Error # 11047 An unknown operating system error 11010 occurred with "
            "the table or backup file 'x.dat'");
  // The raise moved both pending values into the exception and set them back to 0.
  EXPECT_EQ(PendingOSError(), 0);
  EXPECT_EQ(PendingSocketError(), 0);
  // Nothing is left for the next error.
  EXPECT_EQ(Raised(VORLEX_READERR, {}).OSErrorCode, 0);
}

TEST(EngineError, LastOSErrorBelongsToItsThread) {
  TScopedDataEngine Scope;
  PendingOSError() = VORLEX_OSEACCES;
  // Starts at a value the raise would not give, so a thread that stored nothing cannot pass for
  // one that saw 0.
  std::int32_t SeenByOther = -1;
  std::thread Other([&] { SeenByOther = Raised(VORLEX_READERR, {}).OSErrorCode; });
  // The join has to come before the read of SeenByOther, which is a plain variable written by the
  // other thread.
  Other.join();
  EXPECT_EQ(SeenByOther, 0);
  // The raise on the other thread took nothing from this one: the code set before it started is
  // still pending here.
  EXPECT_EQ(Raised(VORLEX_READERR, {}).OSErrorCode, VORLEX_OSEACCES);
}

TEST(EngineError, ThreadsRaisingAtOnceKeepTheirOwnContexts) {
  TScopedDataEngine Scope;
  constexpr int ThreadCount = 8;
  constexpr int Rounds = 300;
  const std::uint16_t Codes[] = {VORLEX_KEYVIOL, VORLEX_INVALIDFILTER, VORLEX_TABLEOPEN,
                                 VORLEX_SQLPARSE};
  std::atomic<int> Mismatches{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < ThreadCount; ++T) {
    Threads.emplace_back([&, T] {
      // Eight threads share four codes, so each code is raised by two threads with different
      // tables. For example, threads 1 and 5 both raise VORLEX_INVALIDFILTER.
      const std::uint16_t Code = Codes[T % 4];
      const std::string Table = "table" + std::to_string(T);
      for (int Round = 0; Round < Rounds; ++Round) {
        // Set again in each round because the raise consumes it. The thread number doubles as the
        // expected OSErrorCode, and also as the line.
        PendingOSError() = T;
        try {
          RaiseEngineError(Code, {.TableName = Table, .Message = "m", .Line = T, .Column = Round});
        } catch (const EVORLEXEngineError& E) {
          const std::string Text = E.what();
          // The fields and the text are checked apart, since a text formatted from another
          // thread's context could come with correct fields. The SQL parsing message has no table
          // placeholder, so its text is left out of the table check.
          if (E.ErrorCode != Code || E.ErrorTableName != Table || E.ErrorLine != T ||
              E.ErrorColumn != Round || E.OSErrorCode != T ||
              (Code != VORLEX_SQLPARSE && Text.find("'" + Table + "'") == std::string::npos)) {
            // Counted in an atomic and asserted once after the joins, so the workers make no test
            // assertions of their own.
            ++Mismatches;
          }
        }
      }
    });
  }
  for (std::thread& Thread : Threads) Thread.join();
  EXPECT_EQ(Mismatches.load(), 0);
}

TEST(EngineError, ReadersOfTheContextWaitForARaiseInProgress) {
  TScopedDataEngine Scope;
  TDataEngine& Engine = Scope.Engine();
  // Names on both sides of the short-string buffer size, so that a torn read
  // meets a buffer being replaced.
  const std::string Short = "t";
  const std::string Long(200, 'L');
  std::atomic<bool> Done{false};
  std::thread Raiser([&] {
    for (int Round = 0; Round < 3000; ++Round) {
      try {
        // Alternating a 1 and a 200 character name makes the stored string change between its
        // inline and its allocated form on every round.
        RaiseEngineError(VORLEX_TABLEOPEN, {.TableName = Round % 2 == 0 ? Short : Long});
      } catch (const EVORLEXEngineError&) {
      }
    }
    Done = true;
  });
  // The first text is what the reader gets before the first raise, while the stored table name is
  // still empty.
  const std::string Valid[] = {"The table '' is already in use",
                               "The table '" + Short + "' is already in use",
                               "The table '" + Long + "' is already in use"};
  int Torn = 0;
  while (!Done) {
    const std::string Text = Engine.GetErrorString(VORLEX_TABLEOPEN);
    // Reads the stored context a second time, so it may belong to a later raise than Text. For
    // that reason each is compared with the full set of valid values and not with the other.
    const EVORLEXEngineError Built(Engine.GetErrorInformation(), VORLEX_TABLEOPEN);
    const std::string Table = Built.ErrorTableName;
    if (Text != Valid[0] && Text != Valid[1] && Text != Valid[2]) ++Torn;
    if (!Table.empty() && Table != Short && Table != Long) ++Torn;
  }
  Raiser.join();
  EXPECT_EQ(Torn, 0);
}

TEST(EngineError, ConvertExceptionToCode) {
  TScopedDataEngine Scope;
  EXPECT_EQ(TDataEngine::ConvertExceptionToCode(Raised(VORLEX_TABLEEXISTS, {})),
            VORLEX_TABLEEXISTS);
  // Only an engine error carries a code of its own. Any other exception, a plain EDatabaseError
  // included, is reported as VORLEX_OSUNKNOWN.
  EXPECT_EQ(TDataEngine::ConvertExceptionToCode(std::runtime_error("x")), VORLEX_OSUNKNOWN);
  EXPECT_EQ(TDataEngine::ConvertExceptionToCode(EDatabaseError("y")), VORLEX_OSUNKNOWN);
}

TEST(EngineError, RaisesThroughTheInstalledEngine) {
  TScopedDataEngine Scope;
  try {
    // The context is passed by position: nine strings, then line and column. The fourth string is
    // the table name, as the expected text shows.
    Scope.Engine().RaiseError(VORLEX_NOCURRREC, "", "", "", "people", "", "", "", "", "", 0, 0);
  } catch (const EDatabaseError& E) {
    EXPECT_STREQ(E.what(), "VORLEX Engine Error # 8709 No current record in the table 'people'");
    // Without this return the test would run on to the FAIL below after a correct raise.
    return;
  }
  FAIL() << "no database error raised";
}

}  // namespace
}  // namespace vorlex
