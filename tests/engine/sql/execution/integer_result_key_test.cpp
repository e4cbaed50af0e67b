// A result key made straight from a row's integers must be the key the
// cursor makes of the same row, byte for byte: the primary index of a
// result is filled from these keys, and every later look-up builds its key
// the cursor's way.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/execution/integer_result_key.h"
#include "engine/sql/execution/later_result_keys.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/table/data_table.h"
#include "tests/engine/sql/execution/result_table_fixture.h"
#include "tests/engine/sql/sql_fixture.h"

namespace vorlex::testing {
namespace {

class IntegerResultKeyTest : public SqlTest {
 protected:
  // A result of two integers and a text, its primary index on Key.
  std::unique_ptr<TDataCursor> MakeResult(const std::string& Name,
                                          const std::vector<std::int16_t>& Key) {
    std::vector<TFieldDefinition> Fields(3);
    const char* Names[] = {"v", "w", "s"};
    for (std::size_t I = 0; I < Fields.size(); ++I) {
      Fields[I].FieldNo = static_cast<std::uint16_t>(I + 1);
      Fields[I].Name = Names[I];
      Fields[I].DataType = VORLEX_TYPE_INT32;
    }
    Fields[2].DataType = VORLEX_TYPE_ZSTRING;
    Fields[2].Size = 12;
    return MakeResultTable(*Database, Name, Fields, true, Key);
  }

  // Row I: v and w from the values below (NULL for every fifth row and
  // every third), a text, and a record ID.
  static std::vector<std::uint8_t> RowOf(TDataCursor& Result, std::int32_t I) {
    static const std::int32_t Values[] = {0,       1,       -1,      255,       256,
                                          INT_MAX, INT_MIN, 1 << 24, -(1 << 24)};
    constexpr std::int32_t Count = sizeof(Values) / sizeof(Values[0]);
    std::vector<std::uint8_t> Row(Result.GetRecordSize());
    Result.InitRecord(Row.data());
    const std::int32_t V = Values[I % Count];
    const std::int32_t W = Values[(I / Count) % Count];
    if (I % 5 != 0) Result.PutField(1, Row.data(), &V, false, false);
    if (I % 3 != 0) Result.PutField(2, Row.data(), &W, false, false);
    Result.PutField(3, Row.data(), std::to_string(I).c_str(), false, false);
    TCursorRecords::PutRecordID(Values[(I + 3) % Count], Row.data());
    return Row;
  }
};

TEST_F(IntegerResultKeyTest, IntegerKeysAreTheCursorsKeys) {
  struct TCase {
    const char* Name;
    std::vector<std::int16_t> Key;
  };
  const TCase Cases[] = {
      {"record ID", {-1}}, {"v, record ID", {1, -1}}, {"w, v, record ID", {2, 1, -1}}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Result = MakeResult(std::string("keys_") + std::to_string(Case.Key.size()), Case.Key);
    const TIntegerResultKey Key(Result->Tree());
    ASSERT_TRUE(Key.Fits());
    const std::size_t Length = Result->Tree().GetKeyLength();
    for (std::int32_t I = 0; I < 200; ++I) {
      const std::vector<std::uint8_t> Row = RowOf(*Result, I);
      // Noise in both keys first: each must write every byte.
      std::vector<char> Expected(Length, '\x5a');
      std::vector<char> Made(Length, '\xa5');
      Result->GetKeyValues(Row.data(), Expected.data());
      Key.Make(Row.data(), Made.data());
      ASSERT_EQ(Made, Expected) << "row " << I;
    }
    Result->CloseCursor(false);
  }
}

TEST_F(IntegerResultKeyTest, AKeyWithATextIsLeftToTheCursor) {
  auto Text = MakeResult("text_key", {1, 3, -1});
  EXPECT_FALSE(TIntegerResultKey(Text->Tree()).Fits());
  Text->CloseCursor(false);
}

// Rows stored privately with their keys kept as they come, the index filled
// from those keys: every row found again by the key the cursor makes of it,
// and read in key order. Integer keys are made from the images the rows are
// stored from, any other from the cursor's record of the row.
TEST_F(IntegerResultKeyTest, KeptKeysLeadToTheirRows) {
  struct TCase {
    const char* Name;
    std::vector<std::int16_t> Key;
  };
  const TCase Cases[] = {{"integers", {1, -1}}, {"with a text", {3, 1, -1}}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Result = MakeResult(std::string("kept_") + std::to_string(Case.Key.size()), Case.Key);
    constexpr std::int32_t Rows = 500;
    {
      TLaterResultKeys Later(*Result, true, Rows);
      ASSERT_TRUE(Later.Private());
      ASSERT_TRUE(Later.KeepsKeys());
      for (std::int32_t I = 1; I <= Rows; ++I) {
        std::vector<std::uint8_t> Row = RowOf(*Result, I);
        Later.AppendPrivately(Row.data());
      }
      ASSERT_TRUE(Later.KeepsKeys());
      Later.Finish();
    }
    EXPECT_EQ(Result->GetRecordCount(), Rows);
    std::vector<std::uint8_t> Row(Result->GetRecordSize());
    std::vector<char> Key(Result->Tree().GetKeyLength());
    std::vector<char> Prior;
    std::int32_t Read = 0;
    Result->SetToBegin();
    while (Result->GetNextRecord(Row.data()) == 0) {
      ++Read;
      Result->GetKeyValues(Row.data(), Key.data());
      EXPECT_TRUE(Result->VerifyIndexKey(Key.data(), TCursorRecords::GetRecordNo(Row.data())))
          << "record " << TCursorRecords::GetRecordNo(Row.data());
      if (!Prior.empty()) {
        EXPECT_LT(std::memcmp(Prior.data(), Key.data(), Key.size()), 0);
      }
      Prior = Key;
    }
    EXPECT_EQ(Read, Rows);
    Result->CloseCursor(false);
  }
}

// The fill lays the kept keys as they stand when each came above the one
// before, and otherwise sorts them and looks for a repeated unique key. Keys
// of one integer (compared as one number as they come) and of two (compared
// byte by byte), arriving in order, backwards, in order but for the last,
// with NULLs before or after values, and repeated: the index reads back in
// key order, leads to every row, and a repeated unique key fails the fill.
TEST_F(IntegerResultKeyTest, KeysInOrderOrNotFillTheIndexRight) {
  constexpr std::int32_t Null = INT_MIN;
  constexpr std::int32_t Rows = 300;
  // v of row I (from 0) of Rows; Null leaves v NULL.
  using TShape = std::int32_t (*)(std::int32_t);
  struct TCase {
    const char* Name;
    std::vector<std::int16_t> Key;
    TShape V;
    bool Repeats;  // a unique key comes twice
  };
  const TCase Cases[] = {
      {"record ID", {-1}, [](std::int32_t I) { return 7 - I; }, false},
      {"v rising", {1}, [](std::int32_t I) { return I * 3 - 400; }, false},
      {"v falling", {1}, [](std::int32_t I) { return 1000 - I; }, false},
      {"v rising, the last below",
       {1},
       [](std::int32_t I) { return I == Rows - 1 ? -5 : I; },
       false},
      {"v rising across the sign", {1}, [](std::int32_t I) { return (I - 150) << 20; }, false},
      {"v NULL first", {1}, [](std::int32_t I) { return I == 0 ? Null : I; }, false},
      {"v NULL last", {1}, [](std::int32_t I) { return I == Rows - 1 ? Null : I; }, false},
      {"v repeated", {1}, [](std::int32_t I) { return I == 200 ? 199 : I; }, true},
      {"v, record ID rising", {1, -1}, [](std::int32_t I) { return I / 2; }, false},
      {"v, record ID falling", {1, -1}, [](std::int32_t I) { return -(I / 2); }, false},
      {"w, v repeated", {2, 1}, [](std::int32_t I) { return I == Rows - 1 ? 0 : I; }, true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Result = MakeResult("order_" + std::to_string(&Case - Cases), Case.Key);
    std::vector<std::int32_t> Values;
    for (std::int32_t I = 0; I < Rows; ++I) Values.push_back(Case.V(I));
    TLaterResultKeys Later(*Result, true, Rows);
    ASSERT_TRUE(Later.Private());
    ASSERT_TRUE(Later.KeepsKeys());
    for (const std::int32_t V : Values) {
      std::vector<std::uint8_t> Row(Result->GetRecordSize());
      Result->InitRecord(Row.data());
      if (V != Null) Result->PutField(1, Row.data(), &V, false, false);
      const std::int32_t W = 1;
      Result->PutField(2, Row.data(), &W, false, false);
      Later.AppendPrivately(Row.data());
    }
    if (Case.Repeats) {
      EXPECT_EQ(ErrorOf([&] { Later.Finish(); }).Code, VORLEX_KEYVIOL);
      EXPECT_EQ(Result->GetRecordCount(), 0);
      Result->CloseCursor(false);
      continue;
    }
    Later.Finish();
    // The v values in key order: NULL first, ties in record order.
    std::vector<std::int32_t> Expected = Values;
    if (Case.Key.front() != -1) std::stable_sort(Expected.begin(), Expected.end());
    std::vector<std::int32_t> Read;
    std::vector<std::uint8_t> Row(Result->GetRecordSize());
    std::vector<char> Key(Result->Tree().GetKeyLength());
    Result->SetToBegin();
    while (Result->GetNextRecord(Row.data()) == 0) {
      std::int32_t V = 0;
      bool IsNull = true;
      Result->GetField(1, Row.data(), &V, IsNull);
      Read.push_back(IsNull ? Null : V);
      Result->GetKeyValues(Row.data(), Key.data());
      EXPECT_TRUE(Result->VerifyIndexKey(Key.data(), TCursorRecords::GetRecordNo(Row.data())));
    }
    EXPECT_EQ(Read, Expected);
    Result->CloseCursor(false);
  }
}

}  // namespace
}  // namespace vorlex::testing
