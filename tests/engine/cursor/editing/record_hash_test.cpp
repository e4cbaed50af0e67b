// The record hash over records of every field type, held against a plain
// rendering of its rule: the hashed part of the record copied field by field
// into a cleared image (only the fields that are neither BLOBs nor NoHash,
// on a result set or a table with BLOBs) and digested whole. The hash is
// stored with every record, so the two must agree byte for byte.
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/crypto/md5_gather.h"
#include "tests/engine/cursor/editing/editing_fixture.h"

namespace vorlex::testing {
namespace {

constexpr int HeaderBytes = 25;

class RecordHashTest : public EditingTest {
 protected:
  // The rule written out plainly: Buffer may be longer than the stored
  // record (a cursor with calculated fields); only the stored record counts.
  static TMD5Digest PlainHash(TDataCursor& Cursor, const std::vector<std::uint8_t>& Record) {
    TCursorRecords& Records = Cursor.Records();
    const int Size = Records.GetPhysicalRecordSize();
    if (Records.GetBlobFieldCount() == 0 && !Cursor.Flags().IsResultSet)
      return MD5Buffer(Record.data() + HeaderBytes, Size - HeaderBytes);
    std::vector<std::uint8_t> Image(Record.size(), 0);
    for (std::uint16_t Pos = 1; Pos <= Records.GetPhysicalFieldCount(); ++Pos) {
      const TFieldDefinition& Field = *Records.GetPhysicalFieldDefinitionByPos(Pos);
      if (Field.DataType == VORLEX_TYPE_BLOB || Field.NoHash != 0) continue;
      std::memcpy(&Image[Field.Offset], &Record[Field.Offset], 1u + Field.PhysicalSize);
    }
    return MD5Buffer(Image.data() + HeaderBytes, Size - HeaderBytes);
  }

  static TMD5Digest Hash(TDataCursor& Cursor, const std::vector<std::uint8_t>& Record) {
    TMD5Digest Digest{};
    Cursor.CalcRecordHash(Record.data(), Digest);
    return Digest;
  }

  // Checks the record both as a table's and as a result set's, digested
  // field by field and by the plan settled from the same definitions.
  static void ExpectBothWays(TDataCursor& Cursor, const std::vector<std::uint8_t>& Record,
                             const std::string& What) {
    for (const bool ResultSet : {false, true}) {
      Cursor.Flags().IsResultSet = ResultSet;
      const std::string Plain = MD5DigestToString(PlainHash(Cursor, Record));
      EXPECT_EQ(MD5DigestToString(Hash(Cursor, Record)), Plain)
          << What << (ResultSet ? " (result set)" : " (table)");
      const TRecordHashPlan Plan = Cursor.Editing().PlanRecordHash();
      EXPECT_EQ(MD5DigestToString(Plan.Digest(Record.data())), Plain)
          << What << (ResultSet ? " (result set, planned)" : " (table, planned)");
    }
    Cursor.Flags().IsResultSet = false;
  }
};

// Every type the tables store, two BLOBs between other fields, a NoHash
// field inside the record and one at its end.
std::vector<TFieldDefinition> EveryType() {
  TFieldDefinition Hidden = MakeColumn("Hidden", VORLEX_TYPE_INT32);
  Hidden.NoHash = 1;
  TFieldDefinition HiddenLast = MakeColumn("HiddenLast", VORLEX_TYPE_ZSTRING, 3);
  HiddenLast.NoHash = 1;
  return {MakeColumn("Name", VORLEX_TYPE_ZSTRING, 10),
          MakeColumn("Born", VORLEX_TYPE_DATE),
          MakeColumn("Memo", VORLEX_TYPE_BLOB, 0, VORLEX_SUBTYPE_MEMO),
          MakeColumn("Flag", VORLEX_TYPE_BOOL),
          MakeColumn("Small", VORLEX_TYPE_INT16),
          Hidden,
          MakeColumn("Count", VORLEX_TYPE_INT32),
          MakeColumn("Price", VORLEX_TYPE_FLOAT),
          MakeColumn("Amount", VORLEX_TYPE_BCD, 12),
          MakeColumn("Raw", VORLEX_TYPE_BYTES, 6),
          MakeColumn("Picture", VORLEX_TYPE_BLOB),
          MakeColumn("At", VORLEX_TYPE_TIME),
          MakeColumn("Stamp", VORLEX_TYPE_TIMESTAMP),
          MakeColumn("Word", VORLEX_TYPE_UINT16),
          MakeColumn("Var", VORLEX_TYPE_VARBYTES, 8),
          MakeColumn("Big", VORLEX_TYPE_INT64),
          MakeColumn("LongText", VORLEX_TYPE_ZSTRING, 90),
          HiddenLast};
}

// Records of the table: all NULL, values put through the cursor, short
// strings over longer ones (the bytes behind the terminator stay), BLOB
// handles, and bytes that no field covers or whose content is not a value
// (the padding up to the record size, the tail of a cursor's longer buffer)
// set to noise.
TEST_F(RecordHashTest, EveryFieldTypeHashesAsTheFieldByFieldImage) {
  TDataCursor& Cursor = OpenTable("Every", EveryType());
  const std::size_t Stored = Cursor.Records().GetPhysicalRecordSize();
  ASSERT_GT(Cursor.Records().GetBlobFieldCount(), 0);
  ExpectBothWays(Cursor, Buffer, "all NULL");

  PutText(Cursor, 1, "Widgetries");
  PutText(Cursor, 1, "Wid");
  Put(Cursor, 2, std::int32_t{738000});
  Put(Cursor, 4, std::int16_t{1});
  Put(Cursor, 5, std::int16_t{-3});
  Put(Cursor, 6, std::int32_t{77});
  Put(Cursor, 7, std::int32_t{42});
  Put(Cursor, 8, 2.5);
  const std::uint8_t Raw[6] = {1, 2, 3, 0, 5, 6};
  Cursor.PutField(10, Buffer.data(), Raw, false, false);
  Put(Cursor, 12, std::int32_t{3600000});
  Put(Cursor, 13, 738000.25);
  Put(Cursor, 14, std::uint16_t{65535});
  Put(Cursor, 16, std::int64_t{-1});
  PutText(Cursor, 17, std::string(90, 'x'));
  PutText(Cursor, 17, "short");
  PutText(Cursor, 18, "hid");
  ExpectBothWays(Cursor, Buffer, "values");

  const std::int32_t Handle = 12;
  Cursor.PutField(3, Buffer.data(), &Handle, false, false);
  Cursor.PutField(11, Buffer.data(), &Handle, false, false);
  ExpectBothWays(Cursor, Buffer, "BLOB handles");

  PutNull(Cursor, 7);
  PutNull(Cursor, 1);
  ExpectBothWays(Cursor, Buffer, "some NULL");

  // Noise where no value is: the padding, and a longer buffer's tail.
  std::mt19937 Random(1215);
  const TFieldDefinition& Last =
      *Cursor.GetPhysicalFieldDefinitionByPos(Cursor.Records().GetPhysicalFieldCount());
  std::vector<std::uint8_t> Longer(Buffer);
  Longer.resize(Stored + 40);
  for (std::size_t At = Last.Offset + 1u + Last.PhysicalSize; At < Longer.size(); ++At)
    Longer[At] = static_cast<std::uint8_t>(Random() | 1);
  ExpectBothWays(Cursor, Longer, "noise past the fields");
  // Noise in every byte: each is either a field's or counts as zero.
  for (std::size_t At = HeaderBytes; At < Longer.size(); ++At)
    Longer[At] = static_cast<std::uint8_t>(Random());
  ExpectBothWays(Cursor, Longer, "noise everywhere");
}

// A table of only hashed fields, side by side, whose hashed part spans
// several blocks: on a result set the fields are one run and the padding
// counts as zero; on the table the record is taken as it is.
TEST_F(RecordHashTest, LongRecordsWithoutBlobsHashAlike) {
  TDataCursor& Cursor = OpenTable(
      "Long", {MakeColumn("A", VORLEX_TYPE_ZSTRING, 150), MakeColumn("B", VORLEX_TYPE_INT32),
               MakeColumn("C", VORLEX_TYPE_BYTES, 40), MakeColumn("D", VORLEX_TYPE_INT16)});
  std::mt19937 Random(20261215);
  for (int Round = 0; Round < 8; ++Round) {
    for (std::size_t At = HeaderBytes; At < Buffer.size(); ++At)
      Buffer[At] = static_cast<std::uint8_t>(Random());
    ExpectBothWays(Cursor, Buffer, "round " + std::to_string(Round));
  }
}

// Hashed fields between left-out ones, far more runs than a record usually
// has: the list of runs grows past its first room.
TEST_F(RecordHashTest, ManyRunsBetweenLeftOutFields) {
  std::vector<TFieldDefinition> Fields;
  for (int i = 0; i < 90; ++i) {
    const std::string Name = "F" + std::to_string(i);
    TFieldDefinition Field = MakeColumn("", i % 3 == 0 ? VORLEX_TYPE_INT16 : VORLEX_TYPE_INT32);
    Field.Name = Name;
    Field.NoHash = i % 2;
    Fields.push_back(Field);
  }
  TDataCursor& Cursor = OpenTable("Striped", Fields);
  std::mt19937 Random(90);
  for (std::size_t At = HeaderBytes; At < Buffer.size(); ++At)
    Buffer[At] = static_cast<std::uint8_t>(Random());
  ExpectBothWays(Cursor, Buffer, "45 runs");
}

// The table's definitions rewritten in place while the cursor stays open (as
// a repair does): the hash follows them at once, fields out of offset order
// included.
TEST_F(RecordHashTest, DefinitionsChangedInPlaceAreFollowed) {
  TDataCursor& Cursor = OpenTable(
      "Changing", {MakeColumn("A", VORLEX_TYPE_INT32), MakeColumn("Memo", VORLEX_TYPE_BLOB),
                   MakeColumn("B", VORLEX_TYPE_INT32), MakeColumn("C", VORLEX_TYPE_INT32)});
  std::mt19937 Random(7);
  for (std::size_t At = HeaderBytes; At < Buffer.size(); ++At)
    Buffer[At] = static_cast<std::uint8_t>(Random());
  const TMD5Digest Before = Hash(Cursor, Buffer);
  ExpectBothWays(Cursor, Buffer, "as created");

  TFieldDefinition& B = *Cursor.GetPhysicalFieldDefinitionByPos(3);
  TFieldDefinition& C = *Cursor.GetPhysicalFieldDefinitionByPos(4);
  B.NoHash = 1;
  EXPECT_NE(Hash(Cursor, Buffer), Before) << "B no longer counts";
  ExpectBothWays(Cursor, Buffer, "B left out");
  B.NoHash = 0;
  std::swap(B.Offset, C.Offset);
  ExpectBothWays(Cursor, Buffer, "B and C in swapped places");
  C.NoHash = 1;
  ExpectBothWays(Cursor, Buffer, "C left out, out of order");
  C.NoHash = 0;
  std::swap(B.Offset, C.Offset);
  EXPECT_EQ(Hash(Cursor, Buffer), Before) << "back as created";
}

}  // namespace
}  // namespace vorlex::testing
