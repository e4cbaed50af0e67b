/*
 * Runs a piece of work on the test database in a child process with its own engine, and gives back
 * a single yes or no. Both public functions wrap their SQL in a body for InOtherEngine, which
 * builds engine, session and database before calling it. The comparison or row count is therefore
 * made in the child, and only the verdict reaches the test.
 */
#include "tests/engine/components/updatesql/other_process.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"
#include "tests/support/fresh_engine.h"
#include "tests/support/second_process.h"

namespace vorlex::testing {

namespace {

// Runs Body on the database in Directory with an engine of the child's own.
bool InOtherEngine(const std::string& Directory, const std::function<bool(TDataDirectory&)>& Body) {
  return InOtherProcess([&] {
    TScopedDataEngine Other;
    PrepareTestEngine(Other.Engine());
    // Each object is built on the one before it, and they are destroyed in reverse, so the
    // database goes before its session and the session before the engine.
    TDataSession Session(&Other.Engine());
    TDataDirectory Database(&Session, "Other", Directory + "/");
    return Body(Database);
  });
}

}  // namespace

bool OtherProcessReadsItems(const std::string& Directory,
                            const std::vector<std::string>& Expected) {
  return InOtherEngine(Directory, [&](TDataDirectory& Database) {
    TQueryStatement Statement(&Database);
    Statement.PrepareStatement("SELECT id, name, qty FROM items ORDER BY id", 1, 1);
    std::string Plan;
    TDataCursor* Cursor = Statement.ExecuteStatement({}, {}, Plan);
    std::vector<std::string> Rows;
    std::vector<std::uint8_t> Image(Cursor->GetRecordSize());
    Cursor->SetToBegin();
    // Any result other than 0 ends the loop, and the rows gathered so far are compared.
    while (Cursor->GetNextRecord(Image.data()) == 0) {
      std::int32_t ID = 0, Qty = 0;
      char Name[64] = {};
      bool NameNull = false, QtyNull = false, Null = false;
      Cursor->GetField(1, Image.data(), &ID, Null);
      Cursor->GetField(2, Image.data(), Name, NameNull);
      Cursor->GetField(3, Image.data(), &Qty, QtyNull);
      Rows.push_back(std::to_string(ID) + "|" + (NameNull ? "<null>" : Name) + "|" +
                     (QtyNull ? "<null>" : std::to_string(Qty)));
    }
    // The vectors must match in count, order and text, so a missing or extra row also gives false.
    return Rows == Expected;
  });
}

bool OtherProcessChangesOneRow(const std::string& Directory, const std::string& Statement) {
  return InOtherEngine(Directory, [&](TDataDirectory& Database) {
    TQueryStatement Query(&Database);
    Query.PrepareStatement(Statement, 1, 1);
    std::string Plan;
    Query.ExecuteStatement({}, {}, Plan);
    return Query.GetRowsAffected() == 1;
  });
}

}  // namespace vorlex::testing
