// Preparing a record for a post: the defaults of a new record with the
// CURRENT_ keywords, the required, minimum and maximum rules with their
// codes, the autoincrement and record-ID counters, and the record hash
// (checked against Python's hashlib).
#include <chrono>
#include <functional>
#include <optional>

#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/literals/date_time_value.h"
#include "engine/foundation/os/convert_error.h"
#include "engine/foundation/os/os_clock.h"
#include "tests/engine/cursor/editing/editing_fixture.h"

namespace vorlex::testing {
namespace {

// Takes a record buffer through the steps that come before a post: filling in defaults, checking
// the field rules, numbering autoincrement fields and record IDs, and hashing the result. Each
// test first calls OpenTable, which creates the table and sizes the shared Buffer. The tests then
// change Buffer through the Put helpers or directly and call the cursor's methods on it. Expected
// values are worked out by hand or read from a fixed clock, so the results do not depend on when
// the tests run.
class RecordPreparationTest : public EditingTest {};

// --- Defaults ---------------------------------------------------------------------

enum DefaultsField : std::uint16_t {
  // Counts from 1 as OpenTable numbers the fields, so the enumerators must keep the order of the
  // field list below. Entry d of the list is Fields[d - 1].
  dName = 1,
  dGuid,
  dBorn,
  dAt,
  dStamp,
  dToday,
  dClock,
  dFlag,
  dSmall,
  dWord,
  dCount,
  dBig,
  dPrice,
  dAmount,
  dRaw,
  dVar,
  dMemo,
  dLiteralStamp,
  dEmpty,
};

TEST_F(RecordPreparationTest, InitRecordStoresEveryDefaultByTypeAndReadsTheClockForKeywords) {
  std::vector<TFieldDefinition> Fields = {
      MakeColumn("Name", VORLEX_TYPE_ZSTRING, 10),
      MakeColumn("Guid", VORLEX_TYPE_ZSTRING, 38),
      MakeColumn("Born", VORLEX_TYPE_DATE),
      MakeColumn("At", VORLEX_TYPE_TIME),
      MakeColumn("Stamp", VORLEX_TYPE_TIMESTAMP),
      MakeColumn("Today", VORLEX_TYPE_TIMESTAMP),
      MakeColumn("Clock", VORLEX_TYPE_TIMESTAMP),
      MakeColumn("Flag", VORLEX_TYPE_BOOL),
      MakeColumn("Small", VORLEX_TYPE_INT16),
      MakeColumn("Word", VORLEX_TYPE_UINT16),
      MakeColumn("Count", VORLEX_TYPE_INT32),
      MakeColumn("Big", VORLEX_TYPE_INT64),
      MakeColumn("Price", VORLEX_TYPE_FLOAT),
      MakeColumn("Amount", VORLEX_TYPE_BCD),
      MakeColumn("Raw", VORLEX_TYPE_BYTES, 4),
      MakeColumn("Var", VORLEX_TYPE_VARBYTES, 4),
      MakeColumn("Memo", VORLEX_TYPE_BLOB, 0, VORLEX_SUBTYPE_MEMO),
      MakeColumn("LiteralStamp", VORLEX_TYPE_TIMESTAMP),
      MakeColumn("Empty", VORLEX_TYPE_INT32),
  };
  // Paired with Fields by index, so both lists need the same length and order. The keywords are
  // spelled in mixed case because they are recognised in either case.
  const char* Defaults[] = {"Bolt",
                            "current_guid",
                            "Current_Date",
                            "CURRENT_TIME",
                            "CURRENT_TIMESTAMP",
                            "CURRENT_DATE",
                            "current_time",
                            "true",
                            "-12",
                            "65535",
                            "16",
                            "9000000000",
                            "2.5",
                            "12.345",
                            "ab",
                            "cd",
                            "",
                            "2007-01-05",
                            ""};
  for (std::size_t i = 0; i < Fields.size(); ++i) Fields[i].DefaultValue = Defaults[i];
  // Two decimal places make the default 12.345 a value that has to be rounded when it is stored.
  Fields[dAmount - 1].Decimals = 2;
  TDataCursor& Cursor = OpenTable("Defaults", Fields);

  // 2026-03-04 05:06:07.890 UTC.
  const TFixedClockScope Clock(std::chrono::sys_days{std::chrono::year{2026} / 3 / 4} +
                               std::chrono::hours{5} + std::chrono::minutes{6} +
                               std::chrono::seconds{7} + std::chrono::milliseconds{890});
  // Read after the clock is fixed and through the same local-time call, so the expected values
  // hold in any time zone. In UTC, Now.Time would be 18367890 milliseconds.
  const TTimeStamp Now = DateTimeToTimeStamp(OSLocalDateTime());
  // Fills the buffer with a byte that is not zero, so anything InitRecord fails to clear or write
  // shows up in the checks.
  std::fill(Buffer.begin(), Buffer.end(), 0xEE);
  Cursor.InitRecord(Buffer.data());

  EXPECT_EQ(GetText(Cursor, dName), "Bolt");
  const std::string Guid = GetText(Cursor, dGuid);
  // A GUID in braces has 32 hex digits, 4 hyphens and 2 braces, which makes 38 characters and
  // fills the field exactly.
  EXPECT_EQ(Guid.size(), 38u) << Guid;
  EXPECT_EQ(Guid.front(), '{');
  EXPECT_EQ(Get<std::int32_t>(Cursor, dBorn), Now.Date);
  EXPECT_EQ(Get<std::int32_t>(Cursor, dAt), Now.Time);
  EXPECT_EQ(Get<double>(Cursor, dStamp), TimeStampToMSecs(Now));
  // CURRENT_DATE in a timestamp field gives today at midnight, with the time part zero.
  EXPECT_EQ(Get<double>(Cursor, dToday), TimeStampToMSecs({Now.Date, 0}));
  // CURRENT_TIME carries no date, so the timestamp takes DateDelta as its day and keeps the time
  // of the clock.
  EXPECT_EQ(Get<double>(Cursor, dClock), TimeStampToMSecs({DateDelta, Now.Time}));
  EXPECT_EQ(Get<std::int16_t>(Cursor, dFlag), 1);
  EXPECT_EQ(Get<std::int16_t>(Cursor, dSmall), -12);
  // 65535 is the largest unsigned 16-bit value and would not fit a signed one; 9000000000 below
  // does the same for 32 bits.
  EXPECT_EQ(Get<std::uint16_t>(Cursor, dWord), 65535);
  EXPECT_EQ(Get<std::int32_t>(Cursor, dCount), 16);
  EXPECT_EQ(Get<std::int64_t>(Cursor, dBig), 9000000000);
  EXPECT_EQ(Get<double>(Cursor, dPrice), 2.5);
  // Two places, rounded half to even: 12.34.
  TBCD Amount;
  bool AmountNull = true;
  Cursor.GetField(dAmount, Buffer.data(), &Amount, AmountNull);
  // The currency form counts ten-thousandths, so 12.34 reads as 123400.
  EXPECT_EQ(TBCDToCurr(Amount), 123400);
  // The low six bits hold the number of decimal places; the two bits above them are masked off
  // because they carry the sign and the special flag.
  EXPECT_EQ(Amount.SignSpecialPlaces & 0x3F, 2);
  // 2007-01-05 is day 732681 of the stored calendar (0001-01-01 is day 1).
  EXPECT_EQ(Get<double>(Cursor, dLiteralStamp), 732681.0 * 86400000.0);
  // Bytes, variable bytes, BLOBs and fields without a default stay NULL and
  // zero, as does the record header.
  for (const std::uint16_t Field : {dRaw, dVar, dMemo, dEmpty}) {
    // Starts as false so that the check below passes only if GetField reports the NULL. Raw and
    // Var stay NULL although they were given the defaults "ab" and "cd".
    bool IsNull = false;
    EXPECT_EQ(Get<std::int32_t>(Cursor, Field, &IsNull), 0) << Field;
    EXPECT_TRUE(IsNull) << Field;
  }
  // The 25 header bytes were 0xEE before the call, so zeros here mean that InitRecord cleared them
  // too.
  EXPECT_TRUE(std::all_of(Buffer.begin(), Buffer.begin() + 25, [](auto B) { return B == 0; }));
}

TEST_F(RecordPreparationTest, InitRecordWithoutDefaultsOnlyClearsAndBadDefaultsRaise) {
  TDataCursor& Plain = OpenTable("Plain", {MakeColumn("Name", VORLEX_TYPE_ZSTRING, 10)});
  std::fill(Buffer.begin(), Buffer.end(), 0xEE);
  Plain.InitRecord(Buffer.data());
  EXPECT_TRUE(std::all_of(Buffer.begin(), Buffer.end(), [](auto B) { return B == 0; }));

  // A default its field's type cannot read raises the conversion error.
  TFieldDefinition Small = MakeColumn("Small", VORLEX_TYPE_INT16);
  Small.DefaultValue = "7";
  TDataCursor& Cursor = OpenTable("Narrow", {Small});
  // Changed on the open cursor's definition, after OpenTable has run the field rules and created
  // the table with the default 7. InitRecord is then the first to read 70000, which is above the
  // 16-bit maximum of 32767.
  Cursor.GetPhysicalFieldDefinitionByPos(1)->DefaultValue = "70000";
  EXPECT_THROW(Cursor.InitRecord(Buffer.data()), EConvertError);
}

// --- Validity ---------------------------------------------------------------------

enum RulesField : std::uint16_t { rName = 1, rCode, rBorn, rQty, rPrice, rAmount, rFlag, rOn, rAt };

TEST_F(RecordPreparationTest, ValidityRaisesTheFirstBrokenRuleInPositionOrder) {
  std::vector<TFieldDefinition> Fields = {
      MakeColumn("Name", VORLEX_TYPE_ZSTRING, 10), MakeColumn("Code", VORLEX_TYPE_ZSTRING, 5),
      MakeColumn("Born", VORLEX_TYPE_DATE),        MakeColumn("Qty", VORLEX_TYPE_INT16),
      MakeColumn("Price", VORLEX_TYPE_FLOAT),      MakeColumn("Amount", VORLEX_TYPE_BCD),
      MakeColumn("Flag", VORLEX_TYPE_BOOL),        MakeColumn("On", VORLEX_TYPE_BOOL),
      MakeColumn("At", VORLEX_TYPE_TIME),
  };
  Fields[rName - 1].Required = 1;
  Fields[rCode - 1].MinValue = "B";
  Fields[rBorn - 1].MinValue = "2000-01-01";
  Fields[rBorn - 1].MaxValue = "2020-12-31";
  Fields[rQty - 1].MinValue = "1";
  Fields[rQty - 1].MaxValue = "10";
  Fields[rPrice - 1].MaxValue = "99.5";
  Fields[rAmount - 1].MinValue = "-1.25";
  Fields[rAmount - 1].Decimals = 2;
  // Booleans are ordered with True below False. Under a minimum of False a stored 1 breaks the
  // minimum, and under a maximum of True a stored 0 breaks the maximum.
  Fields[rFlag - 1].MinValue = "False";
  Fields[rOn - 1].MaxValue = "True";
  Fields[rAt - 1].MaxValue = "12:00";
  TDataCursor& Cursor = OpenTable("Rules", Fields);

  // Rebuilds a record that passes before each case, so that a case's own change is what breaks a
  // rule. Apart from Name and Code the values sit exactly on a limit, which shows that limits are
  // inclusive.
  const auto Valid = [&] {
    Cursor.ClearRecord(Buffer.data());
    PutText(Cursor, rName, "Bolt");
    PutText(Cursor, rCode, "C");
    Put(Cursor, rBorn, std::int32_t{730120});  // 2000-01-01
    Put(Cursor, rQty, std::int16_t{10});
    Put(Cursor, rPrice, 99.5);
    TBCD Amount;
    // The amount is passed in ten-thousandths, so -12500 with two places is -1.25.
    ASSERT_TRUE(CurrToTBCD(-12500, 2, Amount));  // -1.25
    Put(Cursor, rAmount, Amount);
    Put(Cursor, rFlag, std::int16_t{0});
    Put(Cursor, rOn, std::int16_t{1});
    Put(Cursor, rAt, std::int32_t{12 * 3600000});
  };
  // Code 0 means that the record must pass; FieldName is compared only when an error was raised.
  struct TCase {
    const char* What;
    std::function<void()> Change;
    std::uint16_t Code;
    const char* FieldName;
  };
  TBCD Below;
  // -1.26, one hundredth below the minimum. The case captures Below by reference, so it has to be
  // set before the cases run.
  ASSERT_TRUE(CurrToTBCD(-12600, 2, Below));
  // NULL is treated by type: a NULL string counts as empty and falls below the minimum "B", while
  // a NULL date skips the comparison. Strings compare by order and not by length, so "Ba" passes
  // that minimum. Day 730119 is one day before 2000-01-01, and day 738521 is past the end of 2020.
  const TCase Cases[] = {
      {"every field on its limit", [] {}, 0, ""},
      {"required field NULL", [&] { PutNull(Cursor, rName); }, VORLEX_REQDERR, "Name"},
      {"required string of blanks", [&] { PutText(Cursor, rName, "   "); }, VORLEX_REQDERR, "Name"},
      {"empty string below a one-letter minimum", [&] { PutNull(Cursor, rCode); }, VORLEX_MINVALERR,
       "Code"},
      {"string below its minimum", [&] { PutText(Cursor, rCode, "A"); }, VORLEX_MINVALERR, "Code"},
      {"longer string after its minimum", [&] { PutText(Cursor, rCode, "Ba"); }, 0, ""},
      {"date before its minimum", [&] { Put(Cursor, rBorn, std::int32_t{730119}); },
       VORLEX_MINVALERR, "Born"},
      {"date after its maximum", [&] { Put(Cursor, rBorn, std::int32_t{738521}); },
       VORLEX_MAXVALERR, "Born"},
      {"NULL date is not compared", [&] { PutNull(Cursor, rBorn); }, 0, ""},
      {"integer below", [&] { Put(Cursor, rQty, std::int16_t{0}); }, VORLEX_MINVALERR, "Qty"},
      {"integer above", [&] { Put(Cursor, rQty, std::int16_t{11}); }, VORLEX_MAXVALERR, "Qty"},
      {"float above", [&] { Put(Cursor, rPrice, 99.51); }, VORLEX_MAXVALERR, "Price"},
      {"BCD below", [&] { Put(Cursor, rAmount, Below); }, VORLEX_MINVALERR, "Amount"},
      {"True under a minimum of False", [&] { Put(Cursor, rFlag, std::int16_t{1}); },
       VORLEX_MINVALERR, "Flag"},
      {"False under a maximum of True", [&] { Put(Cursor, rOn, std::int16_t{0}); },
       VORLEX_MAXVALERR, "On"},
      {"time after its maximum", [&] { Put(Cursor, rAt, std::int32_t{12 * 3600000 + 1}); },
       VORLEX_MAXVALERR, "At"},
      {"first broken rule wins",
       [&] {
         // Qty is broken first but stands fourth, while Name stands first. The error must name
         // Name, so the position of the field decides and not the order of the changes.
         Put(Cursor, rQty, std::int16_t{0});
         PutNull(Cursor, rName);
       },
       VORLEX_REQDERR, "Name"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    Valid();
    Case.Change();
    const auto Error = ErrorOf([&] { Cursor.CheckRecordValidity(Buffer.data()); });
    // A missing error is turned into 0 so that passing and failing cases share one comparison.
    EXPECT_EQ(Error ? Error->ErrorCode : 0, Case.Code);
    if (!Error) continue;
    EXPECT_EQ(Error->ErrorFieldName, Case.FieldName);
    EXPECT_EQ(Error->ErrorTableName, "Rules");
    EXPECT_FALSE(Error->ErrorDatabaseName.empty());
  }
}

TEST_F(RecordPreparationTest, CheckFieldComparesTimestampsWithLiteralsAndKeywords) {
  // The table only supplies a cursor. CheckField takes the limit, the value and its type as
  // arguments, so none of the compared types needs a column here.
  TDataCursor& Cursor = OpenTable("Limits", {MakeColumn("Name", VORLEX_TYPE_ZSTRING, 10)});
  const TFixedClockScope Clock(std::chrono::sys_days{std::chrono::year{2026} / 3 / 4});
  const double Now = TimeStampToMSecs(DateTimeToTimeStamp(OSLocalDateTime()));
  // Timestamps are stored as milliseconds: the day number times 86400000, plus 1000 for the one
  // second past midnight.
  const double Stamp = 732681.0 * 86400000.0 + 1000;  // 2007-01-05 00:00:01
  using enum TFieldExpressionType;
  // A value equal to its minimum passes; the next check puts the limit one second later and fails.
  EXPECT_TRUE(Cursor.CheckField("2007-01-05 00:00:01", feMinimum, &Stamp, VORLEX_TYPE_TIMESTAMP));
  EXPECT_FALSE(Cursor.CheckField("2007-01-05 00:00:02", feMinimum, &Stamp, VORLEX_TYPE_TIMESTAMP));
  // A date without a time means midnight, so a value one second into that day is already above the
  // maximum.
  EXPECT_FALSE(Cursor.CheckField("2007-01-05", feMaximum, &Stamp, VORLEX_TYPE_TIMESTAMP));
  // Passes on equality, which needs the clock to stand still between reading Now and reading the
  // keyword.
  EXPECT_TRUE(Cursor.CheckField("CURRENT_TIMESTAMP", feMaximum, &Now, VORLEX_TYPE_TIMESTAMP));
  EXPECT_FALSE(Cursor.CheckField("current_date", feMinimum, &Stamp, VORLEX_TYPE_TIMESTAMP));
  const std::int64_t Big = 5000000000;
  // Both numbers are beyond 32 bits and differ by one, so the comparison has to be made in full
  // 64-bit integers.
  EXPECT_FALSE(Cursor.CheckField("4999999999", feMaximum, &Big, VORLEX_TYPE_INT64));
  const std::uint8_t Raw[4] = {9, 9, 9, 9};
  // Bytes fields are not compared, so the check passes whatever the limit says.
  EXPECT_TRUE(Cursor.CheckField("0", feMaximum, Raw, VORLEX_TYPE_BYTES));
  // A limit that cannot be read as a number raises the conversion error and does not count as a
  // broken rule.
  EXPECT_THROW(Cursor.CheckField("many", feMaximum, &Big, VORLEX_TYPE_INT64), EConvertError);
}

// --- Autoincrement values and record IDs -------------------------------------------

TEST_F(RecordPreparationTest, AutoIncrementValuesAndRecordIDsFollowTheTableCounters) {
  TDataCursor& Cursor =
      OpenTable("Counted", {MakeColumn("Serial", VORLEX_TYPE_INT32, 0, VORLEX_SUBTYPE_AUTOINC),
                            MakeColumn("Name", VORLEX_TYPE_ZSTRING, 10)});
  TDataSession& CursorSession = *Cursor.GetDataSession();
  // Start values for the cases below, which run in order and share the counter: 4 becomes 5, the
  // given 9 raises it to 9, the given 3 leaves it at 9, and the next NULL takes 10.
  Cursor.Records().SetLastAutoIncID(4);
  Cursor.Records().SetLastRecordID(20);
  struct TCase {
    const char* What;
    std::optional<std::int32_t> Given;  // nullopt: NULL
    std::int32_t Prepared;              // the field after the prepared stage
    std::int32_t LastAfterStore;
  };
  const TCase Cases[] = {
      {"NULL takes last + 1", std::nullopt, 5, 5},
      {"a larger value raises the last", 9, 9, 9},
      {"a smaller value keeps the last", 3, 3, 9},
      {"NULL after that takes last + 1", std::nullopt, 10, 10},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    // Clearing makes the field NULL again; without it the number from the previous case would
    // count as a given value.
    Cursor.ClearRecord(Buffer.data());
    if (Case.Given) Put(Cursor, 1, *Case.Given);
    // The prepared stage fills in the field, and the stored stage below moves the table's counter
    // up to it.
    Cursor.SetAutoIncFields(Buffer.data(), TNumberingStage::Prepared);
    EXPECT_EQ(Get<std::int32_t>(Cursor, 1), Case.Prepared);
    Cursor.SetAutoIncFields(Buffer.data(), TNumberingStage::Stored);
    EXPECT_EQ(Cursor.Records().GetLastAutoIncID(), Case.LastAfterStore);
    // The session follows the table's counter and not the value just stored: after the given 3 it
    // still holds 9.
    EXPECT_EQ(CursorSession.LastAutoIncValue, Case.LastAfterStore);
  }

  // A record prepared but never stored (a key violation) leaves the counter.
  Cursor.SetRecordID(Buffer.data(), TNumberingStage::Prepared);
  EXPECT_EQ(TCursorRecords::GetRecordID(Buffer.data()), 21);
  EXPECT_EQ(Cursor.Records().GetLastRecordID(), 20);
  Cursor.SetRecordID(Buffer.data(), TNumberingStage::Stored);
  EXPECT_EQ(Cursor.Records().GetLastRecordID(), 21);
  // An ID below the counter, as when an older number is stored again, must not move the counter
  // back from 21 to 7.
  TCursorRecords::PutRecordID(7, Buffer.data());
  Cursor.SetRecordID(Buffer.data(), TNumberingStage::Stored);
  EXPECT_EQ(Cursor.Records().GetLastRecordID(), 21);
  // The largest counter wraps to 1; a cursor keeping record IDs keeps its own.
  Cursor.Records().SetLastRecordID(INT32_MAX);
  Cursor.SetRecordID(Buffer.data(), TNumberingStage::Prepared);
  EXPECT_EQ(TCursorRecords::GetRecordID(Buffer.data()), 1);
  // With this flag the prepared stage leaves the ID already in the record alone, so 77 stays and
  // no new number is taken.
  Cursor.Flags().KeepRecordIDs = true;
  TCursorRecords::PutRecordID(77, Buffer.data());
  Cursor.SetRecordID(Buffer.data(), TNumberingStage::Prepared);
  EXPECT_EQ(TCursorRecords::GetRecordID(Buffer.data()), 77);
}

// --- Record hash ------------------------------------------------------------------

TEST_F(RecordPreparationTest, HashIsTheMD5OfTheRecordAfterItsHeader) {
  TDataCursor& Cursor = OpenTable("Plain", {MakeColumn("Name", VORLEX_TYPE_ZSTRING, 10),
                                            MakeColumn("Count", VORLEX_TYPE_INT32)});
  PutText(Cursor, 1, "Widget");
  Put(Cursor, 2, std::int32_t{42});
  // The header takes no part: a record number and ID change nothing.
  TCursorRecords::PutRecordNo(5, Buffer.data());
  TCursorRecords::PutRecordID(6, Buffer.data());
  // The two slots, then the zeros up to the record size (42 rounded up to
  // a multiple of 8).
  const std::vector<std::uint8_t> Image = {1, 'W', 'i', 'd', 'g', 'e', 't', 0, 0, 0, 0, 0,
                                           1, 42,  0,   0,   0,   0,   0,   0, 0, 0, 0};
  // 25 header bytes and 23 others make 48. Name takes 12 bytes (flag, ten characters, terminator),
  // Count takes 5 (flag and a little-endian integer), and 6 bytes are padding.
  ASSERT_EQ(Cursor.Records().GetPhysicalRecordSize(), 25 + Image.size());
  // The layout is checked before the hash, so a changed record layout is reported as such and not
  // as a wrong digest.
  ASSERT_EQ(std::vector<std::uint8_t>(Buffer.begin() + 25, Buffer.begin() + 48), Image);
  TMD5Digest Digest{};
  Cursor.CalcRecordHash(Buffer.data(), Digest);
  // python3 -c "import hashlib; print(hashlib.md5(bytes([1]) + b'Widget' +
  //   bytes(5) + bytes([1, 42, 0, 0, 0]) + bytes(6)).hexdigest().upper())"
  EXPECT_EQ(MD5DigestToString(Digest), "5C82375505F7B469814DF0A815E5D042");
}

TEST_F(RecordPreparationTest, HashLeavesOutBlobsAndNoHashFields) {
  TFieldDefinition Skipped = MakeColumn("Skipped", VORLEX_TYPE_INT32);
  Skipped.NoHash = 1;
  TDataCursor& Cursor =
      OpenTable("Hashed", {MakeColumn("Name", VORLEX_TYPE_ZSTRING, 10),
                           MakeColumn("Memo", VORLEX_TYPE_BLOB, 0, VORLEX_SUBTYPE_MEMO), Skipped});
  ASSERT_EQ(Cursor.GetPhysicalFieldDefinitionByPos(3)->NoHash, 1) << "kept by the table";
  PutText(Cursor, 1, "Widget");
  const auto Hash = [&] {
    TMD5Digest Digest{};
    Cursor.CalcRecordHash(Buffer.data(), Digest);
    return Digest;
  };
  const TMD5Digest Before = Hash();
  // The image with the BLOB's and the skipped field's slots zeroed.
  std::vector<std::uint8_t> Expected(Buffer.begin(), Buffer.end());
  // Memo and Skipped are still NULL here and their slots are zero, so the plain buffer already
  // equals the image with those slots cleared.
  EXPECT_EQ(Before, MD5Buffer(Expected.data() + 25, Cursor.Records().GetPhysicalRecordSize() - 25));

  const std::int32_t Handle = 12;
  // Writes a handle into the BLOB's slot, and the next line a value into the NoHash field. The
  // digest must stay the same although both slots have changed.
  Cursor.PutField(2, Buffer.data(), &Handle, false, false);
  Put(Cursor, 3, std::int32_t{99});
  // The stored hash lies in the header, which is not digested, so writing it into the record does
  // not change the hash of that record.
  TCursorRecords::PutRecordHash(MD5String("old"), Buffer.data());
  EXPECT_EQ(Hash(), Before);
  // A change in a hashed field must change the digest; otherwise the equal digests above would
  // prove nothing.
  PutText(Cursor, 1, "Widgets");
  EXPECT_NE(Hash(), Before);
}

}  // namespace
}  // namespace vorlex::testing
