// The query's text import and export and its table streams, run on its
// result, and a parameter that carries a query's records: a 1,000-row
// result travels out and back unchanged; a stream of another structure
// loads nothing.

#include <gtest/gtest.h>

#include "engine/components/params/vorlex_params.h"
#include "engine/foundation/errors/error_codes.h"
#include "platform/data/stream.h"
#include "tests/engine/components/query/query_fixture.h"

namespace vorlex::testing {
namespace {

// Fills a table with rows through a live query before each test, then moves a query's result into
// an empty table by stream, by delimited text or through a parameter. The successful transfers end
// in one check that reads both tables back in id order and compares them. The target has to be
// open before it takes records, and the remaining tests pin down what a refused transfer leaves
// behind.
constexpr int RowCount = 1000;
// Both tables are created from this one list, so their structures cannot drift apart.
constexpr const char* Columns = "(id INTEGER, name VARCHAR(20), amount FLOAT, day DATE)";

class QueryServicesTest : public QueryTest {
 public:
  void SetUp() override {
    QueryTest::SetUp();
    Exec(std::string("CREATE TABLE src ") + Columns + ";\nCREATE TABLE dst " + Columns);
    auto Source = MakeQuery("SELECT * FROM src", true);
    Source->Open();
    for (int I = 1; I <= RowCount; ++I) {
      Source->Append();
      Source->FieldByName("id")->SetAsInteger(I);
      Source->FieldByName("name")->SetAsString("row " + std::to_string(I));
      // Multiples of 1.25 are exact in binary and need at most two decimals, so the trip through
      // text can lose nothing: row 3 holds 3.75.
      Source->FieldByName("amount")->SetAsFloat(I * 1.25);
      // Every seventh row keeps a null day, so nulls make the trip too. The others get whole day
      // numbers with no time part: row 366 gets 45001, as row 1 does.
      if (I % 7 != 0) Source->FieldByName("day")->SetAsDateTime(45000 + I % 365);
      Source->Post();
    }
  }

  // A canned result of every source row and a live query on the empty copy.
  static std::unique_ptr<TVORLEXQuery> OpenResult() {
    auto Query = MakeQuery("SELECT * FROM src WHERE id > 0 ORDER BY id");
    Query->Open();
    EXPECT_EQ(Query->RecordCount(), RowCount);
    return Query;
  }
  static std::unique_ptr<TVORLEXQuery> OpenTarget(const std::string& Table = "dst") {
    auto Query = MakeQuery("SELECT * FROM " + Table, true);
    Query->Open();
    return Query;
  }
  static void ExpectCopied() {
    const std::vector<std::string> Copied = RowsOf("SELECT * FROM dst ORDER BY id");
    // Without the count, two empty tables would compare as equal.
    EXPECT_EQ(Copied.size(), static_cast<std::size_t>(RowCount));
    EXPECT_EQ(Copied, RowsOf("SELECT * FROM src ORDER BY id"));
  }
};

TEST_F(QueryServicesTest, AResultSavedToAStreamLoadsIntoAnotherQuery) {
  TMemoryStream Stream;
  // Whatever the stream held before is replaced.
  Stream.WriteBuffer("stale", 5);
  // The source query is destroyed when this statement ends, so the load has only the stream to
  // draw on.
  OpenResult()->SaveToStream(Stream);
  auto Target = OpenTarget();
  Target->LoadFromStream(Stream);
  EXPECT_EQ(Target->RecordCount(), RowCount);
  ExpectCopied();
}

TEST_F(QueryServicesTest, AResultExportedAsTextImportsIntoAnotherQuery) {
  const std::string File = Directory / "rows.txt";
  OpenResult()->ExportTable(File, ',', true, nullptr, "yyyy-mm-dd", "hh:mm:ss", '.');
  auto Target = OpenTarget();
  // Separator, header flag, formats and decimal sign repeat those of the export, since the file
  // has to be read the way it was written.
  Target->ImportTable(File, ',', true, nullptr, "yyyy-mm-dd", "hh:mm:ss", '.');
  EXPECT_EQ(Target->RecordCount(), RowCount);
  ExpectCopied();
}

TEST_F(QueryServicesTest, AParameterCarriesAResultsRecordsToAnotherQuery) {
  TVORLEXParams Params;
  TVORLEXParam* Param = Params.CreateParam(ftUnknown, "rows");
  // The parameter starts untyped and takes its blob type from the assignment. It outlives the
  // temporary query, so it must hold the records itself.
  Param->Assign(OpenResult().get());
  EXPECT_EQ(Param->DataType(), ftBlob);
  EXPECT_TRUE(Param->Bound());
  auto Target = OpenTarget();
  Target->Assign(Param);
  ExpectCopied();
}

TEST_F(QueryServicesTest, AStreamOfAnotherStructureLoadsNothingAndNamesTheField) {
  Exec("CREATE TABLE other (code INTEGER, label VARCHAR(5))");
  auto Narrow = MakeQuery("SELECT id, name FROM src WHERE id <= 10");
  Narrow->Open();
  TMemoryStream Stream;
  Narrow->SaveToStream(Stream);
  auto Target = OpenTarget("other");
  try {
    Target->LoadFromStream(Stream);
    // This records a failure without throwing, so the checks after the handler still run.
    ADD_FAILURE() << "the stream loaded";
  } catch (const EVORLEXEngineError& E) {
    EXPECT_EQ(E.ErrorCode, VORLEX_OUTOFRANGE);
    EXPECT_NE(std::string(E.what()).find("id"), std::string::npos) << E.what();
  }
  EXPECT_TRUE(Target->Active());
  EXPECT_EQ(Target->RecordCount(), 0);
  EXPECT_TRUE(RowsOf("SELECT * FROM other").empty());
}

TEST_F(QueryServicesTest, EveryServiceNeedsAnOpenResult) {
  auto Closed = MakeQuery("SELECT * FROM src");
  TMemoryStream Stream;
  const std::string File = Directory / "none.txt";
  const std::string Closedness = "Cannot perform this operation on a closed dataset";
  EXPECT_EQ(DatabaseErrorOf([&] { Closed->SaveToStream(Stream); }), Closedness);
  EXPECT_EQ(DatabaseErrorOf([&] { Closed->LoadFromStream(Stream); }), Closedness);
  EXPECT_EQ(DatabaseErrorOf([&] { Closed->ExportTable(File, ',', true, nullptr, "", "", '.'); }),
            Closedness);
  EXPECT_EQ(DatabaseErrorOf([&] { Closed->ImportTable(File, ',', true, nullptr, "", "", '.'); }),
            Closedness);
  // The refused save must not have written even a header.
  EXPECT_EQ(Stream.Size(), 0);
}

}  // namespace
}  // namespace vorlex::testing
