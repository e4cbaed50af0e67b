// Parameters travelling into statements: a value of every native type
// written by a parameterised INSERT and read back by another query, by a
// second process and by SQLite given the same statements; the strings that
// arrive as NULL; long strings as memos; the limits of a parameter block.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/components/params/native_params.h"
#include "tests/engine/components/query/query_fixture.h"
#include "tests/support/second_process.h"

namespace vorlex::testing {
namespace {

// Writes four rows through a parameterised INSERT and compares what the engine returns with what
// SQLite returns for the same values. InsertAll feeds the engine and SqliteRows feeds SQLite from
// the shared list Inserted; both sides are then turned into the same text form, so whole tables
// compare as lists of strings. The remaining tests build parameter blocks directly, without a
// statement, to check their layout, their ownership of memos and their limits.
const char* const CreateText =
    "CREATE TABLE p (id INTEGER, s VARCHAR(20), c CHAR(5), sm SMALLINT, w WORD, b BOOLEAN, "
    "f FLOAT, m MONEY, d DATE, tm TIME, ts TIMESTAMP, memo MEMO, bl BLOB, PRIMARY KEY (id))";
const char* const InsertText =
    "INSERT INTO p (id, s, c, sm, w, b, f, m, d, tm, ts, memo, bl) "
    "VALUES (:id, :s, :c, :sm, :w, :b, :f, :m, :d, :tm, :ts, :memo, :bl)";
// The ten columns must keep the order of the SELECT in SqliteRows, since rows are compared by
// position. The three temporal columns are left out and checked on their own.
const char* const ReadText = "SELECT id, s, c, sm, w, b, f, m, memo, bl FROM p ORDER BY id";

// One row's values apart from the temporal ones, which InsertAll works out from ID.
struct TRowValues {
  int ID;
  std::string S;
  std::string C;
  int Small;
  int Word;
  bool Flag;
  double Float;
  double Money;
  std::string Memo;
  std::string Blob;
};

// The rows are picked for their edges. Row 1 has a zero byte inside the blob, hence the explicit
// length 3, and a w of 65000, too big for a signed 16-bit number. Row 2 pairs an empty s with five
// spaces in the fixed-length c; row 3 has a blank s, an empty c and an empty blob. Row 4 has a
// trailing space in s and a memo of 513 characters, one past the longest string that is not turned
// into a memo.
const std::vector<TRowValues> Inserted = {
    {1, "alpha", "ab", -12, 65000, true, 2.5, 12.3456, "note one", std::string("\x01\x00\x02", 3)},
    {2, "", "     ", 7, 1, false, -0.125, 0, "", "x"},
    {3, "   ", "", 0, 0, true, 1e10, -3.5, std::string(2000, 'm'), ""},
    {4, "four ", "z", 1, 2, false, 0, 1, std::string(513, 'L'), "b"},
};

// The text form both engines are compared in: NULL as "<null>", numbers
// printed alike.
std::string Number(double Value) {
  char Text[64];
  // Four decimals keep 12.3456 whole and give both engines one spelling, such as -0.1250 for
  // -0.125.
  std::snprintf(Text, sizeof Text, "%.4f", Value);
  return Text;
}

// Must spell values exactly as SqliteRows does. It starts from the first record wherever the
// dataset stands, and leaves it at the end.
std::vector<std::string> EngineRows(TDataSet& Query) {
  std::vector<std::string> Rows;
  for (Query.First(); !Query.Eof(); Query.Next()) {
    std::string Row;
    for (int I = 0; I < Query.FieldCount(); ++I) {
      TField* Field = Query.Fields()[I];
      std::string Value;
      // NULL is tested before the type, so that an absent number is not printed as zero or an
      // absent blob as length 0.
      if (Field->IsNull()) {
        Value = "<null>";
      } else if (Field->DataType() == ftFloat || Field->DataType() == ftCurrency) {
        Value = Number(Field->AsFloat());
      } else if (Field->DataType() == ftBoolean) {
        Value = Field->AsBoolean() ? "1" : "0";
      } else if (Field->IsBlob()) {
        // A long value is cut to its length and first three bytes: the 513-character memo becomes
        // 513:LLL.
        Value = std::to_string(Field->AsString().size()) + ":" + Field->AsString().substr(0, 3);
      } else {
        Value = Field->AsString();
      }
      Row += (I > 0 ? "|" : "") + Value;
    }
    Rows.push_back(Row);
  }
  return Rows;
}

// The same table in SQLite, written with bound parameters that follow the
// engine's rule for strings: empty or blank (but a fixed-length string)
// is NULL.
std::vector<std::string> SqliteRows() {
  sqlite3* Db = nullptr;
  sqlite3_open(":memory:", &Db);
  sqlite3_exec(Db,
               "CREATE TABLE p (id INTEGER PRIMARY KEY, s TEXT, c TEXT, sm INTEGER, w INTEGER, "
               "b INTEGER, f REAL, m REAL, memo BLOB, bl BLOB)",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* Insert = nullptr;
  sqlite3_prepare_v2(Db, "INSERT INTO p VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &Insert,
                     nullptr);
  const auto BindText = [&](int Index, const std::string& Text, bool Fixed) {
    // An empty text also counts as blank, since the search finds nothing in it. Fixed therefore
    // matters just for texts made of spaces: they are bound as they are when it is true and as
    // NULL when it is false.
    const bool Blank = Text.find_first_not_of(' ') == std::string::npos;
    if (Text.empty() || (Blank && !Fixed)) {
      sqlite3_bind_null(Insert, Index);
    } else {
      // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. The text passed for s is a
      // temporary that is gone before the statement is stepped.
      sqlite3_bind_text(Insert, Index, Text.c_str(), static_cast<int>(Text.size()),
                        SQLITE_TRANSIENT);
    }
  };
  for (const TRowValues& Row : Inserted) {
    sqlite3_bind_int(Insert, 1, Row.ID);
    // Trailing spaces are cut, so "four " is expected back from the engine as "four". For a text
    // of spaces the search gives npos, and adding 1 wraps it to 0; the result is empty and is
    // bound as NULL.
    BindText(2, Row.S.substr(0, Row.S.find_last_not_of(' ') + 1), false);
    BindText(3, Row.C, true);
    sqlite3_bind_int(Insert, 4, Row.Small);
    sqlite3_bind_int(Insert, 5, Row.Word);
    sqlite3_bind_int(Insert, 6, Row.Flag ? 1 : 0);
    sqlite3_bind_double(Insert, 7, Row.Float);
    sqlite3_bind_double(Insert, 8, Row.Money);
    sqlite3_bind_blob(Insert, 9, Row.Memo.data(), static_cast<int>(Row.Memo.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_blob(Insert, 10, Row.Blob.data(), static_cast<int>(Row.Blob.size()),
                      SQLITE_TRANSIENT);
    sqlite3_step(Insert);
    // The statement must be reset before it can be bound and stepped again. Old bindings survive a
    // reset, but the next row replaces all ten.
    sqlite3_reset(Insert);
  }
  sqlite3_finalize(Insert);
  sqlite3_stmt* Select = nullptr;
  sqlite3_prepare_v2(Db, "SELECT id, s, c, sm, w, b, f, m, memo, bl FROM p ORDER BY id", -1,
                     &Select, nullptr);
  std::vector<std::string> Rows;
  while (sqlite3_step(Select) == SQLITE_ROW) {
    std::string Row;
    for (int I = 0; I < 10; ++I) {
      std::string Value;
      // The type is taken before the value is read as bytes, because that read may convert the
      // column and leave its type undefined.
      const int Type = sqlite3_column_type(Select, I);
      const auto* Bytes = static_cast<const char*>(sqlite3_column_blob(Select, I));
      // SQLite returns a null pointer for NULL and for a zero-length blob; both become an empty
      // text here. The length is passed separately so that zero bytes inside a blob are kept.
      const std::string Text(Bytes == nullptr ? "" : Bytes,
                             static_cast<std::size_t>(sqlite3_column_bytes(Select, I)));
      // Columns 8 and 9 are memo and bl, written in the length and prefix form of EngineRows.
      if (I >= 8) {
        // An empty BLOB reads as NULL in the engine.
        Value = Text.empty() ? "<null>" : std::to_string(Text.size()) + ":" + Text.substr(0, 3);
      } else if (Type == SQLITE_NULL) {
        Value = "<null>";
      } else if (Type == SQLITE_FLOAT) {
        Value = Number(sqlite3_column_double(Select, I));
      } else {
        Value = Text;
      }
      Row += (I > 0 ? "|" : "") + Value;
    }
    Rows.push_back(Row);
  }
  sqlite3_finalize(Select);
  sqlite3_close(Db);
  return Rows;
}

class QueryParamsTest : public QueryTest {
 public:
  void SetUp() override {
    QueryTest::SetUp();
    Exec(CreateText);
  }
  void InsertAll() {
    auto Insert = MakeQuery(InsertText);
    // Prepared once ahead of the loop; from row to row only the parameter values change.
    Insert->Prepare();
    for (const TRowValues& Row : Inserted) {
      TVORLEXParams& P = Insert->Params();
      P.ParamByName("id")->SetAsInteger(Row.ID);
      P.ParamByName("s")->SetAsString(Row.S);
      P.ParamByName("c")->SetAsString(Row.C);
      // The value is assigned again after the type becomes ftFixedChar, so that it is held as a
      // fixed-length string. Row 2 depends on this type: its five spaces must arrive as a value,
      // whereas the same blanks in a plain string arrive as NULL.
      P.ParamByName("c")->SetDataType(ftFixedChar);
      P.ParamByName("c")->SetValue(Variant(Row.C));
      P.ParamByName("sm")->SetAsSmallInt(Row.Small);
      P.ParamByName("w")->SetAsWord(Row.Word);
      P.ParamByName("b")->SetAsBoolean(Row.Flag);
      P.ParamByName("f")->SetAsFloat(Row.Float);
      P.ParamByName("m")->SetAsCurrency(Row.Money);
      // Dates are day numbers and times are fractions of a day. Row 1 gets 45001 for d, 0.51 for
      // tm and 45001.25 for ts.
      P.ParamByName("d")->SetAsDate(45000 + Row.ID);
      P.ParamByName("tm")->SetAsTime(0.5 + Row.ID / 100.0);
      P.ParamByName("ts")->SetAsDateTime(45000.25 + Row.ID);
      // A string over 512 characters travels as a memo.
      if (Row.Memo.size() > 512) {
        // Rows 3 and 4, with 2000 and 513 characters, come this way and test the conversion; the
        // shorter ones are declared as memos outright.
        P.ParamByName("memo")->SetAsString(Row.Memo);
      } else {
        P.ParamByName("memo")->SetAsMemo(Row.Memo);
      }
      P.ParamByName("bl")->SetAsBlob(Row.Blob);
      Insert->ExecSQL();
      ASSERT_EQ(Insert->RowsAffected(), 1);
    }
  }
};

TEST_F(QueryParamsTest, EveryNativeTypeArrivesAsSQLiteStoresTheSameBoundValues) {
  InsertAll();
  auto Read = MakeQuery(ReadText);
  Read->Open();
  const std::vector<std::string> Rows = EngineRows(*Read);
  EXPECT_EQ(Rows, SqliteRows());
  // The fixed-length string of spaces is a value, the blank strings are NULL.
  EXPECT_EQ(Rows.at(1).substr(0, 15), "2|<null>|     |");
  EXPECT_EQ(Rows.at(2).substr(0, 9), "3|<null>|");
  // The temporal values, read back through the engine's own text forms.
  EXPECT_EQ(RowsOf("SELECT d, tm, ts FROM p WHERE id = 1"),
            (std::vector<std::string>{RowsOf("SELECT CAST('2023-03-16' AS DATE), "
                                             "CAST('12:14:24' AS TIME), "
                                             "CAST('2023-03-16 06:00:00' AS TIMESTAMP) "
                                             "FROM p WHERE id = 1")
                                          .at(0)}));
  // A second process with an engine of its own reads the same rows.
  const std::string Path = Directory.Path();
  EXPECT_TRUE(InOtherProcess([&] {
    // Stopping and starting the components inside the body gives it an engine started there. The
    // database component is then made again under the name "Main", which MakeQuery looks for.
    StopEngineComponents();
    StartEngineComponents();
    TVORLEXDatabase Other(nullptr);
    Other.SetDatabaseName("Main");
    Other.SetDirectory(Path);
    auto Again = MakeQuery(ReadText);
    Again->Open();
    return EngineRows(*Again) == Rows;
  }));
}

TEST_F(QueryParamsTest, LongStringTravelsAsAMemoAndLargeIntegersAreRefused) {
  TVORLEXParams Params;
  // The two lengths lie on either side of the limit: 513 characters become a memo, 512 stay a
  // string in the buffer.
  Params.CreateParam(ftString, "long")->SetAsString(std::string(513, 'x'));
  Params.CreateParam(ftString, "short")->SetAsString(std::string(512, 'y'));
  TNativeParamBlock Block;
  GetNativeBuffer(Params, Block);
  ASSERT_EQ(Block.Count(), 2);
  EXPECT_EQ(Block.Definitions()[0].DataType, 3);
  EXPECT_EQ(Block.Definitions()[0].SubType, 22);
  EXPECT_EQ(Block.Definitions()[0].PhysicalSize, 8);
  EXPECT_EQ(Block.Definitions()[1].DataType, 1);
  // The string takes 512 characters and a terminator. Its slot begins at 9, after the memo's flag
  // byte and 8-byte value.
  EXPECT_EQ(Block.Definitions()[1].PhysicalSize, 513);
  EXPECT_EQ(Block.Definitions()[1].Offset, 9);
  // The block names a registered copy, which it releases with itself.
  TVORLEXParams Back;
  PutNativeBuffer(Back, Block.Parameters());
  EXPECT_EQ(Back.ParamByName("long")->AsString(), std::string(513, 'x'));
  EXPECT_EQ(Back.ParamByName("long")->DataType(), ftMemo);
  EXPECT_EQ(Back.ParamByName("short")->AsString(), std::string(512, 'y'));
  const TStatementParameters Stale = Block.Parameters();
  // Definitions and bytes are copied before the release, and only the count is taken from Stale.
  // The later read thus works on live memory and fails because the memo they refer to is no longer
  // registered.
  const std::vector<TFieldDefinition> Definitions = Block.Definitions();
  const std::vector<char> Bytes = Block.Buffer();
  Block.Release();
  const TStatementParameters Released{Stale.Count, Definitions.data(), Bytes.data(), Bytes.size()};
  EXPECT_NE(DatabaseErrorOf([&] { PutNativeBuffer(Back, Released); }).find("Invalid BLOB value"),
            std::string::npos);

  const std::string Refusal = "Large integer parameter values cannot be assigned or retrieved";
  TVORLEXParam* Large = Params.CreateParam(ftInteger, "large");
  // The value 5 would fit any integer type, so it is the large integer type that is refused and
  // not the size. Setting, reading and assigning through a Variant meet the same refusal.
  EXPECT_EQ(DatabaseErrorOf([&] { Large->SetAsLargeInt(5); }), Refusal);
  EXPECT_EQ(DatabaseErrorOf([&] { (void)Large->AsLargeInt(); }), Refusal);
  EXPECT_EQ(DatabaseErrorOf([&] { Large->SetValue(Variant(std::int64_t{5})); }), Refusal);
  // Giving the type alone is accepted; the refusal comes when the block is built. The block is
  // then empty, even though two acceptable parameters precede this one.
  Large->SetDataType(ftLargeint);
  EXPECT_EQ(DatabaseErrorOf([&] { GetNativeBuffer(Params, Block); }), Refusal);
  EXPECT_EQ(Block.Count(), 0);
  // Through a query the refusal surfaces as the statement's error.
  Exec("CREATE TABLE big (g LARGEINT)");
  auto Insert = MakeQuery("INSERT INTO big VALUES (:g)");
  // No value is set, as that would be refused at once; the type is enough to make the run fail.
  Insert->ParamByName("g")->SetDataType(ftLargeint);
  EXPECT_EQ(DatabaseErrorOf([&] { Insert->ExecSQL(); }), Refusal);
}

TEST_F(QueryParamsTest, ParameterBlocksOverTheLimitsAreRefused) {
  TVORLEXParams Many;
  // 1024 is one more than a block takes; deleting the last parameter leaves 1023, which pass.
  for (int I = 0; I < 1024; ++I)
    Many.CreateParam(ftInteger, "p" + std::to_string(I))->SetAsInteger(I);
  TNativeParamBlock Block;
  EXPECT_EQ(DatabaseErrorOf([&] { GetNativeBuffer(Many, Block); }), STooManyParams);
  Many.Delete(1023);
  GetNativeBuffer(Many, Block);
  EXPECT_EQ(Block.Count(), 1023);

  TVORLEXParams Wide;
  for (int I = 0; I < 130; ++I)
    Wide.CreateParam(ftString, "s" + std::to_string(I))->SetAsString(std::string(505, 'w'));
  // 130 values of 507 bytes (flag, 505 characters, terminator) pass 65,535.
  EXPECT_EQ(DatabaseErrorOf([&] { GetNativeBuffer(Wide, Block); }), SParamsTooLarge);
  Wide.Delete(129);
  GetNativeBuffer(Wide, Block);
  // 129 slots of 507 bytes make 65,403, the most of this size that fit under 65,535. At 505
  // characters the strings stay in the buffer instead of becoming memos. The block has been filled
  // before, so the exact size also shows that a build starts afresh.
  EXPECT_EQ(Block.Buffer().size(), 129u * 507u);

  TVORLEXParams Untyped;
  Untyped.CreateParam(ftUnknown, "u");
  EXPECT_EQ(DatabaseErrorOf([&] { GetNativeBuffer(Untyped, Block); }),
            "Field 'u' is of an unknown type");
  Untyped.Items(0)->SetDataType(ftADT);
  EXPECT_EQ(DatabaseErrorOf([&] { GetNativeBuffer(Untyped, Block); }),
            "Field 'u' is of an unsupported type");
}

}  // namespace
}  // namespace vorlex::testing
