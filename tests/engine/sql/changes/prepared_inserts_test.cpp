// One prepared INSERT executed for many rows of a table with a primary key,
// a unique index and an index with duplicates: the stored rows match the
// peer's, every index reads them in its own order, whatever the declared
// sizes and lengths of the bound texts, inside a transaction or not, and a
// duplicate in any unique index is refused with that index named while the
// rows around it go in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/sql/changes/change_fixture.h"

namespace vorlex::testing {
namespace {

constexpr int RowCount = 1500;

class PreparedInsertsTest : public ChangeTest {
 protected:
  void SetUp() override {
    ChangeTest::SetUp();
    Run("CREATE TABLE p (a INTEGER, b VARCHAR(8), c INTEGER, PRIMARY KEY (a))");
    Run("CREATE UNIQUE INDEX byb ON p (b)");
    Run("CREATE INDEX byc ON p (c)");
    Peer.Execute("CREATE TABLE p (a INTEGER, b VARCHAR(8), c INTEGER)");
    Prepare("INSERT INTO p VALUES (?, ?, ?)");
  }

  // Binds a, b and c (a null c when Null) and executes the prepared INSERT.
  // The text is bound alternately in a slot shorter and one longer than
  // the column, and its length varies from row to row.
  void Insert(std::int32_t A, const std::string& B, std::int32_t C, bool Null,
              std::uint16_t TextSize) {
    TParameterBlock Row;
    Row.AddInteger(A);
    Row.AddString(B, TextSize);
    if (Null) {
      Row.AddNull(VORLEX_TYPE_INT32, 4);
    } else {
      Row.AddInteger(C);
    }
    EXPECT_EQ(Execute(Row.Parameters()), 1);
    Peer.Execute("INSERT INTO p VALUES (" + std::to_string(A) + ", '" + B + "', " +
                 (Null ? std::string("NULL") : std::to_string(C)) + ")");
  }
  void InsertRow(int N) {
    // Keys in a scrambled order, texts of two to five characters.
    const std::int32_t A = (N * 7919) % RowCount;
    const std::string B = std::string(1, static_cast<char>('a' + N % 26)) + std::to_string(N);
    Insert(A, B, N % 13, N % 11 == 0, N % 2 == 0 ? std::uint16_t{5} : std::uint16_t{30});
  }

  // Column Column of every row of p, read through index slot Slot.
  std::vector<std::string> InIndexOrder(std::uint8_t Slot, std::uint16_t Column) {
    TDataCursor Reader(Shared, false);
    Reader.SetTableName("p");
    Reader.OpenCursor();
    Reader.SetIndexPos(Slot);
    std::vector<std::uint8_t> Record(Reader.GetRecordSize());
    std::vector<std::string> Keys;
    Reader.SetToBegin();
    while (Reader.GetNextRecord(Record.data()) == 0)
      Keys.push_back(FieldText(Reader, Column, Record.data()));
    Reader.CloseCursor(false);
    return Keys;
  }
  std::vector<std::string> PeerOrder(const std::string& Column) {
    std::vector<std::string> Keys;
    for (const auto& Row : Peer.OrderedQuery("SELECT " + Column + " FROM p ORDER BY " + Column))
      Keys.push_back(Row.front());
    return Keys;
  }
  void ExpectPeerRowsAndOrders() {
    EXPECT_EQ(Rows("p"), Peer.Query("SELECT * FROM p"));
    EXPECT_EQ(InIndexOrder(0, 1), PeerOrder("a"));
    EXPECT_EQ(InIndexOrder(1, 2), PeerOrder("b"));
    EXPECT_EQ(InIndexOrder(2, 3), PeerOrder("c"));
  }
};

TEST_F(PreparedInsertsTest, RowsAndIndexOrdersMatchThePeer) {
  int N = 0;
  for (; N < RowCount / 3; ++N) InsertRow(N);
  Shared->StartTransaction(false);
  for (; N < RowCount; ++N) InsertRow(N);
  Shared->CommitTransaction();
  ASSERT_EQ(Count("p"), RowCount);
  ExpectPeerRowsAndOrders();
}

TEST_F(PreparedInsertsTest, DuplicateInAnyUniqueIndexIsRefusedByName) {
  for (int N = 0; N < 200; ++N) InsertRow(N);
  struct TDuplicate {
    const char* Name;
    std::int32_t A;
    const char* B;
    const char* Index;
  };
  // Row 0 holds a = 0 and b = "a0".
  const TDuplicate Duplicates[] = {{"primary key", 0, "zz", "Primary"},
                                   {"unique text", 9999, "a0", "byb"}};
  for (const bool InTransaction : {false, true}) {
    if (InTransaction) Shared->StartTransaction(false);
    for (const TDuplicate& Duplicate : Duplicates) {
      TParameterBlock Row;
      Row.AddInteger(Duplicate.A);
      Row.AddString(Duplicate.B, 8);
      Row.AddInteger(1);
      const TReportedError Error = ErrorOf([&] { Execute(Row.Parameters()); });
      EXPECT_EQ(Error.Code, VORLEX_KEYVIOL) << Duplicate.Name;
      EXPECT_NE(Error.What.find(Duplicate.Index), std::string::npos)
          << Duplicate.Name << ": " << Error.What;
    }
    // The statement goes on inserting after a refusal.
    const int First = InTransaction ? 300 : 200;
    for (int N = First; N < First + 100; ++N) InsertRow(N);
    if (InTransaction) Shared->CommitTransaction();
  }
  EXPECT_EQ(Count("p"), 400);
  ExpectPeerRowsAndOrders();
}

}  // namespace
}  // namespace vorlex::testing
