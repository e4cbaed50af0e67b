// Calculated fields of a field mapping: trees parsed from text, verified
// against the mapping's fields and evaluated after every field write, one of
// them reading a memo through the BLOB operations.
#include <cstring>
#include <memory>

#include "engine/expressions/parser/expression_grammar.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/blobs/blobs_fixture.h"

namespace vorlex::testing {
namespace {

// Maps three calculated fields onto the Docs table and checks their values after field puts, BLOB
// writes, record reads and posts. OpenMapped copies the table's definitions, adds the calculated
// ones and sends their texts through Parse, which resolves column names with Resolve and keeps
// each tree in the fixture. The mapping is handed pointers to those trees, so TearDown drops the
// cursors before it frees them. Buffers are sized by the mapped cursor, whose record is longer
// than the table's, and Int reads results back with NULL kept apart from 0.
constexpr TBlobFieldList Logical = TBlobFieldList::Logical;

// The mapping: the table's five fields, then three calculated ones.
enum MappedField : std::uint16_t { mDouble = 6, mMemoLength, mEcho };

class CalculatedFieldsTest : public BlobTest {
 protected:
  void SetUp() override {
    BlobTest::SetUp();
    MakeDocs();
  }
  void TearDown() override {
    // The cursors go first: their mappings were given these tree pointers, and no cursor may be
    // left to evaluate a freed tree.
    Cursors.clear();
    for (TExpToken*& Tree : Trees) FreeExpressionTokens(Tree);
    BlobTest::TearDown();
  }

  // Resolves a column against the mapping being built.
  static bool Resolve(void* UserValue, TExpToken* Column) {
    const auto& Fields = *static_cast<const std::vector<TFieldDefinition>*>(UserValue);
    for (std::size_t i = 0; i < Fields.size(); ++i) {
      if (Fields[i].Name != Column->FieldName) continue;
      // Field numbers count from one, the vector from zero: Count at index 4 becomes field 5
      // (dCount), Double at index 5 becomes field 6 (mDouble).
      Column->FieldNumber = static_cast<std::uint16_t>(i + 1);
      Column->DataType = Fields[i].DataType;
      Column->SubType = Fields[i].SubType;
      // A BLOB column gets size 0, since the physical size in its definition says nothing about
      // the length of the value.
      Column->SetDataSize(Fields[i].DataType == VORLEX_TYPE_BLOB ? 0 : Fields[i].PhysicalSize);
      Column->Scale = 0;
      return true;
    }
    return false;
  }

  TExpToken* Parse(const std::string& Text, std::vector<TFieldDefinition>& Fields) {
    TExpressionGrammar Parser(nullptr);
    Parser.ErrorCode = VORLEX_INVALIDFILTER;
    Parser.ContextName = "calculated field";
    Parser.SetExpression(Text, 1, 1);
    Parser.NextToken();
    // The tree goes into Trees before it is verified, so TearDown still frees it when the verifier
    // throws.
    Trees.push_back(Parser.ParseExpression1(0));
    TExpressionVerifier Verifier(nullptr);
    Verifier.ErrorCode = VORLEX_INVALIDFILTER;
    Verifier.ContextName = "calculated field";
    Verifier.SetFieldCallback(&Fields, Resolve);
    Verifier.VerifyExpression(Trees.back(), false, true);
    return Trees.back();
  }

  // Docs with the mapping installed.
  TDataCursor& OpenMapped() {
    TDataCursor& Cursor = OpenDocs();
    std::vector<TFieldDefinition> Fields;
    for (std::uint16_t No = 1; No <= 5; ++No) Fields.push_back(*Cursor.GetFieldDefinitionByPos(No));
    const std::pair<const char*, const char*> Calculated[] = {
        // COUNT names a function too, so the column is written as a quoted name.
        {"Double", "\"Count\" * 2"},
        {"MemoLength", "LENGTH(Memo)"},
        {"Echo", "Echo"}};
    // All three definitions must be in Fields before the first text is parsed, because Resolve
    // looks names up there: Echo names itself and would not be found if its definition were added
    // after its own parse.
    for (const auto& [Name, Text] : Calculated) {
      TFieldDefinition Field = MakeField(static_cast<std::uint16_t>(Fields.size() + 1), Name,
                                         VORLEX_TYPE_INT32, 0, 0, 4, 0);
      Field.Calculated = 1;
      Fields.push_back(Field);
    }
    // Indexes 5 to 7 are the calculated fields, behind the table's five.
    for (std::size_t i = 0; i < 3; ++i)
      Fields[5 + i].ExpressionTree = Parse(Calculated[i].second, Fields);
    // Pointers are taken once Fields has stopped growing; a later push_back could move the
    // elements and leave them dangling.
    std::vector<TFieldDefinition*> Pointers;
    for (TFieldDefinition& Field : Fields) Pointers.push_back(&Field);
    Cursor.SetFieldMapping(static_cast<std::uint16_t>(Pointers.size()), Pointers.data());
    return Cursor;
  }

  // Answers nullopt for NULL, so that a calculated 0 (Count 0 doubled) and a missing value cannot
  // be mistaken for each other.
  static std::optional<std::int32_t> Int(TDataCursor& Cursor,
                                         const std::vector<std::uint8_t>& Buffer,
                                         std::uint16_t Field) {
    std::int32_t Value = 0;
    bool IsNull = true;
    Cursor.GetField(Field, Buffer.data(), &Value, IsNull);
    if (IsNull) return std::nullopt;
    return Value;
  }

  std::vector<TExpToken*> Trees;
};

TEST_F(CalculatedFieldsTest, CalculatedFieldsFollowEveryPut) {
  TDataCursor& Cursor = OpenMapped();
  ASSERT_GT(Cursor.GetRecordSize(), Cursor.GetTable()->GetRecordSize());
  // Sized by the cursor, not the table: the calculated values need room past the stored bytes.
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());

  for (const std::int32_t Count : {21, -4, 0, 1000000}) {
    Cursor.PutField(dCount, Buffer.data(), &Count, false, false);
    EXPECT_EQ(Int(Cursor, Buffer, mDouble), Count * 2) << Count;
  }
  Cursor.PutField(dCount, Buffer.data(), nullptr, false, false);
  EXPECT_EQ(Int(Cursor, Buffer, mDouble), std::nullopt) << "NULL * 2 is NULL";

  // The memo is opened for reading by the calculation while the caller has
  // it open for writing: the same buffer, one use more and one less.
  Cursor.OpenBlob(dMemo, Buffer.data(), {.Mode = TBlobOpenMode::ReadWrite});
  std::int32_t Length = 0;
  for (const TBytes& Piece : {Text(5, "hello"), Text(300, "abc"), Text(7, "xyz")}) {
    Cursor.PutBlob(dMemo, Buffer.data(), Length, Piece.data(),
                   static_cast<std::int32_t>(Piece.size()), Logical);
    // Length is both the expected result and the offset of the next piece: the puts start at 0, 5
    // and 305 and give lengths 5, 305 and 312.
    Length += static_cast<std::int32_t>(Piece.size());
    EXPECT_EQ(Int(Cursor, Buffer, mMemoLength), Length);
  }
  // Truncating has to recalculate as a put does, or the length would stay at 312.
  Cursor.TruncateBlob(dMemo, Buffer.data(), 12, Logical);
  EXPECT_EQ(Int(Cursor, Buffer, mMemoLength), 12);
  EXPECT_EQ(Cursor.Blobs().GetOpenBlobCount(), 1);
  EXPECT_EQ(Cursor.Blobs().FindBlobBuffer(dMemo, Buffer.data(), Logical)->UseCount, 1)
      << "the calculation gave its use back";

  // A tree that reads its own field sees the value there and starts no
  // evaluation of its own.
  EXPECT_EQ(Int(Cursor, Buffer, mEcho), std::nullopt);
  const std::int32_t Count = 3;
  Cursor.PutField(dCount, Buffer.data(), &Count, false, false);
  EXPECT_EQ(Int(Cursor, Buffer, mEcho), std::nullopt);
  EXPECT_EQ(Int(Cursor, Buffer, mDouble), 6);
}

TEST_F(CalculatedFieldsTest, AStoredMemoIsReadAndFreedAgain) {
  {
    TDataCursor& Writer = OpenDocs();
    Insert(Writer, 1, Text(1234, "memo "), {}, 8);
  }
  TDataCursor& Cursor = OpenMapped();
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
  // The first record of the fresh table sits in slot 1. The image holds the table's bytes, with
  // nothing calculated yet.
  const std::vector<std::uint8_t> Stored = StoredImage(Cursor, 1);
  std::memcpy(Buffer.data(), Stored.data(), Cursor.GetTable()->GetRecordSize());
  // The bytes came in by memcpy and not through PutField, so nothing has triggered an evaluation;
  // this call computes all the calculated fields at once.
  Cursor.CalculateExpressionFields(Buffer.data());
  EXPECT_EQ(Int(Cursor, Buffer, mMemoLength), 1234);
  EXPECT_EQ(Int(Cursor, Buffer, mDouble), 16);
  EXPECT_EQ(Cursor.Blobs().GetOpenBlobCount(), 0) << "the memo was freed again";
  // Opening and freeing the memo for LENGTH must leave its block number in the record as it was
  // stored.
  EXPECT_EQ(FirstBlock(Buffer, dMemo), FirstBlock(Stored, dMemo));
}

TEST_F(CalculatedFieldsTest, WritingACalculatedFieldNeedsPermission) {
  TDataCursor& Cursor = OpenMapped();
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
  const std::int32_t Count = 5;
  Cursor.PutField(dCount, Buffer.data(), &Count, false, false);
  const std::int32_t Other = 99;
  // With both flags false this put raises no error and has no lasting effect: Double still reads 5
  // * 2 = 10, not 99.
  Cursor.PutField(mDouble, Buffer.data(), &Other, false, false);
  EXPECT_EQ(Int(Cursor, Buffer, mDouble), 10);
}

TEST_F(CalculatedFieldsTest, AMappedCursorWalksEditsAndAppendsWithinItsBuffers) {
  {
    TDataCursor& Writer = OpenDocs();
    // The counts 10, 20 and 30 make the doubles 20, 40 and 60.
    for (const std::int32_t ID : {1, 2, 3}) Insert(Writer, ID, {}, {}, ID * 10);
  }
  TDataCursor& Cursor = OpenMapped();
  const std::uint16_t Physical = Cursor.GetTable()->GetRecordSize();
  ASSERT_GT(Cursor.GetRecordSize(), Physical);
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());

  // Every step reads a stored record into the cursor's own buffers and
  // computes the calculated part past the stored bytes.
  std::vector<std::int32_t> Doubles;
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(Buffer.data()) == 0) Doubles.push_back(*Int(Cursor, Buffer, mDouble));
  EXPECT_EQ(Doubles, (std::vector<std::int32_t>{20, 40, 60}));
  std::vector<std::int32_t> Backward;
  // The forward walk ended past the last record, so the first step back lands on record 3 and its
  // 60.
  while (Cursor.GetPriorRecord(Buffer.data()) == 0)
    Backward.push_back(*Int(Cursor, Buffer, mDouble));
  EXPECT_EQ(Backward, (std::vector<std::int32_t>{60, 40, 20}));

  // An edit and a post: the stored record takes only the table's bytes.
  Cursor.SetToBegin();
  ASSERT_EQ(Cursor.GetNextRecord(Buffer.data()), 0);
  ASSERT_EQ(Cursor.GetCurrentRecord(Buffer.data(), true), 0);
  const std::int32_t Count = 7;
  Cursor.PutField(dCount, Buffer.data(), &Count, false, false);
  Cursor.ModifyRecord(Buffer.data());
  // The record is read again after the post, so the 14 comes from the stored Count of 7 and not
  // from what PutField left in the buffer.
  ASSERT_EQ(Cursor.GetCurrentRecord(Buffer.data(), false), 0);
  EXPECT_EQ(Int(Cursor, Buffer, mDouble), 14);
  EXPECT_EQ(Int(Cursor, StoredImage(Cursor, 1), dCount), 7);

  // Starts as zeros, so the memo and photo, which are never put, stay NULL in the appended record.
  std::vector<std::uint8_t> Fresh(Cursor.GetRecordSize());
  const std::int32_t ID = 4;
  const std::int32_t Serial = 1004;
  const std::int32_t FreshCount = 50;
  Cursor.PutField(dID, Fresh.data(), &ID, false, false);
  Cursor.PutField(dSerial, Fresh.data(), &Serial, false, false);
  Cursor.PutField(dCount, Fresh.data(), &FreshCount, false, false);
  Cursor.AppendRecord(Fresh.data());

  Doubles.clear();
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(Buffer.data()) == 0) Doubles.push_back(*Int(Cursor, Buffer, mDouble));
  // The edited record shows 7 * 2 = 14 and the appended one 50 * 2 = 100, while the two between
  // them are unchanged.
  EXPECT_EQ(Doubles, (std::vector<std::int32_t>{14, 40, 60, 100}));
}

}  // namespace
}  // namespace vorlex::testing
