// Field values in a cursor's record buffers: every stored type written and
// read back and compared with the bytes of the record image the field layout
// gives, the string rules (blanks, length, character case, empty as NULL),
// NULL flags, BLOB handles, booleans, the pseudo-fields, the header items,
// the lookups of field definitions and their errors, and bookmarks.
#include <cstring>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/core/cursor_fixture.h"

namespace vorlex::testing {
namespace {

using TBytes = std::vector<std::uint8_t>;

// Each test works on one raw record buffer, not on rows of the table. SetUp opens a cursor on
// Items and zeroes the buffer; tests then put values through the cursor or its Records() and look
// at the bytes. Slot cuts out what a put left behind, Stored builds the bytes it should have left,
// and the two are compared whole, so flag, value and padding are checked at once. A test may
// change the cursor's flags, field definitions or order as it likes, since SetUp opens the cursor
// anew for the next one.
class FieldAccessTest : public CursorTest {
 protected:
  void SetUp() override {
    CursorTest::SetUp();
    MakeItems();
    Cursor = &OpenItems();
    // The 0xAA fill makes ClearRecord prove itself: a byte it missed would stay 0xAA and break the
    // whole-buffer comparison in the first test, which starts from zeros.
    Buffer.assign(Cursor->GetRecordSize(), 0xAA);
    Cursor->Records().ClearRecord(Buffer.data());
  }

  // Positions count from 1. Position 0 and positions past the field count raise an error instead
  // of giving a null pointer, so the dereference needs no check.
  const TFieldDefinition& Field(std::uint16_t N) { return *Cursor->GetFieldDefinitionByPos(N); }

  // The stored slot of field N: its null-flag byte, then its value bytes.
  TBytes Slot(std::uint16_t N) {
    // Offset points at the flag byte, not at the value, so the value starts at Offset + 1 and the
    // slot is PhysicalSize + 1 bytes long. For the four-byte fCount that makes five bytes.
    const TFieldDefinition& F = Field(N);
    return TBytes(Buffer.begin() + F.Offset, Buffer.begin() + F.Offset + 1 + F.PhysicalSize);
  }

  // PutField takes no length, so the text goes in zero-terminated. The two false arguments are the
  // permission to write calculated fields and the mark of an empty BLOB; neither matters for text.
  TBytes PutText(std::uint16_t N, const std::string& Text) {
    Cursor->PutField(N, Buffer.data(), Text.c_str(), false, false);
    return Slot(N);
  }

  // A slot holding a value: flag 1, Value, then zeros up to the field's size.
  TBytes Stored(std::uint16_t N, TBytes Value, std::uint8_t Flag = 1) {
    // The flag goes in before the resize, so the size counted is flag plus value: {5, 0, 0, 0} for
    // fCount becomes 1, 5, 0, 0, 0. An empty Value with Flag 0 gives an all-zero slot, the image
    // of NULL.
    Value.insert(Value.begin(), Flag);
    Value.resize(1u + Field(N).PhysicalSize, 0);
    return Value;
  }

  // The terminator is left out; Stored's zero padding stands in for it.
  static TBytes Text(const std::string& S) { return TBytes(S.begin(), S.end()); }

  TDataCursor* Cursor = nullptr;
  TBytes Buffer;
};

// All fields are written before the first is read, so a put that damages a slot written earlier
// shows in the comparison of the whole buffer as well as in the later reads.
TEST_F(FieldAccessTest, EveryTypeIsStoredAsItsLittleEndianImageAndReadBack) {
  // The bytes run from 1 to 34, all different and none zero, so a lost, moved or swapped byte
  // can't go unnoticed.
  TBytes Bcd(34);
  for (std::size_t i = 0; i < Bcd.size(); ++i) Bcd[i] = static_cast<std::uint8_t>(i + 1);
  struct TCase {
    std::uint16_t Field;
    TBytes Value;  // the caller's value in memory
    TBytes Image;  // its stored bytes (little-endian from Python's struct)
  };
  const TCase Cases[] = {
      {fName, Text("Hello"), Text("Hello")},
      {fBorn, {0x78, 0x56, 0x34, 0x12}, {0x78, 0x56, 0x34, 0x12}},
      {fNotes, {0x09, 0, 0, 0}, {0x09, 0, 0, 0}},
      {fActive, {1, 0}, {1, 0}},
      {fSmall, {0xfe, 0xff}, {0xfe, 0xff}},
      {fCount, {0x78, 0x56, 0x34, 0x12}, {0x78, 0x56, 0x34, 0x12}},
      {fSerial, {5, 0, 0, 0}, {5, 0, 0, 0}},
      {fPrice, {0, 0, 0, 0, 0, 0, 0xf8, 0x3f}, {0, 0, 0, 0, 0, 0, 0xf8, 0x3f}},
      {fAmount, Bcd, Bcd},
      {fRaw, {1, 0, 2, 0, 3, 0}, {1, 0, 2, 0, 3, 0}},
      {fAt, {0x80, 0xee, 0x36, 0x00}, {0x80, 0xee, 0x36, 0x00}},
      {fStamp, {0, 0, 0, 0, 0, 0, 0xf8, 0x3f}, {0, 0, 0, 0, 0, 0, 0xf8, 0x3f}},
      {fWord, {0xe8, 0xfd}, {0xe8, 0xfd}},
      {fVar, {8, 0, 0, 0, 'a', 'b', 'c', 'd'}, {8, 0, 0, 0, 'a', 'b', 'c', 'd'}},
      {fBig,
       {0xfb, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
       {0xfb, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
  };
  // Fields without a case, and the record header, stay zero here, so the comparison also fails if
  // a put writes into them.
  TBytes Expected(Cursor->GetRecordSize(), 0);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Field(Case.Field).Name);
    TBytes Value = Case.Value;
    // PutField gets only a pointer. Padding the value to the full field size keeps it from reading
    // past a short vector such as the five bytes of "Hello", and gives the text its terminator.
    Value.resize(Field(Case.Field).PhysicalSize, 0);
    Cursor->PutField(Case.Field, Buffer.data(), Value.data(), false, false);
    const TBytes Image = Stored(Case.Field, Case.Image);
    std::copy(Image.begin(), Image.end(), Expected.begin() + Field(Case.Field).Offset);
  }
  // Every slot holds its image and nothing spilled into a neighbour.
  EXPECT_EQ(Buffer, Expected);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Field(Case.Field).Name);
    // The 0xCC fill shows up any byte GetField leaves unwritten, and IsNull starts as true so that
    // the call has to clear it.
    TBytes Read(Field(Case.Field).PhysicalSize, 0xCC);
    bool IsNull = true;
    Cursor->GetField(Case.Field, Buffer.data(), Read.data(), IsNull);
    EXPECT_FALSE(IsNull);
    // A BLOB field has eight value bytes, the handle and then the signature. GetField fills just
    // the first four, so the rest would still be 0xCC.
    if (Field(Case.Field).DataType == VORLEX_TYPE_BLOB) Read.resize(4);  // only the handle
    TBytes Want = Case.Image;
    Want.resize(Read.size(), 0);
    EXPECT_EQ(Read, Want);
    // The physical road reaches the same slot.
    TBytes Physical(Read.size() + 4, 0);
    // The target is four bytes longer than Read because Read was cut to four for the BLOB field;
    // this gives the physical read the full eight bytes there. The extra is cut off again before
    // comparing.
    Cursor->GetPhysicalField(Case.Field, Buffer.data(), Physical.data(), IsNull);
    Physical.resize(Read.size());
    EXPECT_EQ(Physical, Read);
  }
}

TEST_F(FieldAccessTest, StringsFollowTheirBlankLengthAndCaseRules) {
  // The cases show fName dropping trailing blanks, so that blanks alone become NULL, while fCode
  // keeps them. Both cut at ten characters. Some literals are split in two because a hex escape
  // takes in every hex digit after it: "\xc9" followed directly by C would be read as one longer
  // escape.
  struct TCase {
    std::uint16_t Field;
    std::string Input;
    TBytes Slot;
  };
  // Case mappings are cp1252 as Python's codec gives them.
  const TCase Cases[] = {
      {fName, "abc   ", Stored(fName, Text("abc"))},
      {fCode, "abc   ", Stored(fCode, Text("abc   "))},
      {fName, "", Stored(fName, {}, 0)},
      {fName, "    ", Stored(fName, {}, 0)},
      {fCode, "  ", Stored(fCode, Text("  "))},
      {fName, "123456789012345", Stored(fName, Text("1234567890"))},
      {fCode, "123456789012345", Stored(fCode, Text("1234567890"))},
      {fLower, "Mixed \xc4pf", Stored(fLower, Text("mixed \xe4pf"))},
      {fUpper, "Mixed \xc4pf", Stored(fUpper, Text("MIXED \xc4PF"))},
      {fLower,
       "\xc9"
       "CLAIR \x9c",
       Stored(fLower, Text("\xe9"
                           "clair \x9c"))},
      {fUpper,
       "\xe9"
       "clair \x9c",
       Stored(fUpper, Text("\xc9"
                           "CLAIR \x8c"))},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Input);
    // The cases share one buffer, so each also checks that the older text is wiped. fCode holds
    // "abc   " when "  " is put, and the c in the third byte must turn to zero.
    EXPECT_EQ(PutText(Case.Field, Case.Input), Case.Slot);
  }
  // A text longer than the room never reaches the next field.
  PutText(fCode, "abc");
  // The neighbour is filled first, because an overrun into it can only be told from its proper
  // content once that content is known.
  PutText(fName, std::string(40, 'x'));
  EXPECT_EQ(Slot(fCode), Stored(fCode, Text("abc")));
  // A stored text put back from its own slot keeps its value.
  PutText(fLower, "Mixed");
  // Source and target are the same bytes here. A put that cleared the slot before reading its
  // source would store an empty text.
  Cursor->PutField(fLower, Buffer.data(), Buffer.data() + Field(fLower).Offset + 1, false, false);
  EXPECT_EQ(Slot(fLower), Stored(fLower, Text("mixed")));
}

TEST_F(FieldAccessTest, NullClearsTheValueAndReadsBackAsNull) {
  const std::int32_t Count = 42;
  Cursor->PutField(fCount, Buffer.data(), &Count, false, false);
  // A null value pointer is how a caller stores NULL.
  Cursor->PutField(fCount, Buffer.data(), nullptr, false, false);
  EXPECT_EQ(Slot(fCount), TBytes(5, 0));
  bool IsNull = false;
  // Starting from -1 shows that GetField writes zeros for a NULL field and doesn't just leave the
  // caller's variable alone.
  std::int32_t Read = -1;
  Cursor->GetField(fCount, Buffer.data(), &Read, IsNull);
  EXPECT_TRUE(IsNull);
  EXPECT_EQ(Read, 0);
  // Only the flag is asked for.
  IsNull = false;
  Cursor->GetField(fCount, Buffer.data(), nullptr, IsNull);
  EXPECT_TRUE(IsNull);

  // A NULL BLOB clears its handle but keeps its signature.
  const std::int32_t Handle = 12;
  Cursor->PutField(fNotes, Buffer.data(), &Handle, false, false);
  Cursor->Records().PutBlobSignature(fNotes, Buffer.data(), 77, false);
  Cursor->PutField(fNotes, Buffer.data(), nullptr, false, false);
  // Flag 0, four zero bytes of handle, then the signature 77 as a little-endian number. A plain
  // wipe of the whole slot would lose the signature.
  EXPECT_EQ(Slot(fNotes), (TBytes{0, 0, 0, 0, 0, 77, 0, 0, 0}));
  EXPECT_EQ(Cursor->Records().GetBlobSignature(fNotes, Buffer.data(), true), 77);
}

TEST_F(FieldAccessTest, BlobHandlesAndBooleansSetTheirFlagsByValue) {
  struct TBlobCase {
    std::int32_t Handle;
    bool BlobEmpty;
    std::uint8_t Flag;
  };
  // Handle 0 gives NULL, and a positive handle gives a value whatever BlobEmpty says. A negative
  // handle is NULL only together with BlobEmpty. The handle itself is stored in each case: -3 with
  // BlobEmpty reads back as -3 although IsNull is true, unlike a put of a null pointer, which
  // clears it.
  for (const TBlobCase& Case :
       {TBlobCase{0, false, 0}, TBlobCase{17, false, 1}, TBlobCase{17, true, 1},
        TBlobCase{-3, false, 1}, TBlobCase{-3, true, 0}}) {
    SCOPED_TRACE(Case.Handle);
    Cursor->PutField(fNotes, Buffer.data(), &Case.Handle, false, Case.BlobEmpty);
    EXPECT_EQ(Slot(fNotes)[0], Case.Flag);
    std::int32_t Read = 0;
    bool IsNull = false;
    Cursor->GetField(fNotes, Buffer.data(), &Read, IsNull);
    EXPECT_EQ(Read, Case.Handle);
    EXPECT_EQ(IsNull, Case.Flag == 0);
  }
  struct TBoolCase {
    std::uint16_t Value, Stored;
  };
  // Booleans are 16 bits wide and each non-zero value is stored as 1. The case 0x100 has a zero
  // low byte, so a test of that byte alone would store false.
  for (const TBoolCase& Case : {TBoolCase{0, 0}, TBoolCase{1, 1}, TBoolCase{2, 1},
                                TBoolCase{0x100, 1}, TBoolCase{0xFFFF, 1}}) {
    SCOPED_TRACE(Case.Value);
    Cursor->PutField(fActive, Buffer.data(), &Case.Value, false, false);
    // False is a value, not NULL: its slot is 1, 0, 0 with the flag set.
    EXPECT_EQ(Slot(fActive), Stored(fActive, {static_cast<std::uint8_t>(Case.Stored), 0}));
  }
}

TEST_F(FieldAccessTest, HeaderItemsAndPseudoFieldsSitInTheFirst25Bytes) {
  Cursor->Records().PutRecordStatus(1, Buffer.data());
  Cursor->Records().PutRecordNo(0x01020304, Buffer.data());
  Cursor->Records().PutRecordID(-2, Buffer.data());
  TMD5Digest Hash{};
  for (std::size_t i = 0; i < Hash.size(); ++i) Hash[i] = static_cast<std::uint8_t>(0xA0 + i);
  Cursor->Records().PutRecordHash(Hash, Buffer.data());
  // Status takes one byte, the record number four, the record ID four and the hash sixteen, 25 in
  // all. Numbers are little-endian, so 0x01020304 is stored as 4, 3, 2, 1 and -2 as fe ff ff ff.
  TBytes Header = {1, 4, 3, 2, 1, 0xfe, 0xff, 0xff, 0xff};
  Header.insert(Header.end(), Hash.begin(), Hash.end());
  EXPECT_EQ(TBytes(Buffer.begin(), Buffer.begin() + RecordHeaderSize), Header);
  EXPECT_EQ(TCursorRecords::GetRecordStatus(Buffer.data()), 1);
  EXPECT_EQ(TCursorRecords::GetRecordNo(Buffer.data()), 0x01020304);
  EXPECT_EQ(TCursorRecords::GetRecordID(Buffer.data()), -2);
  TMD5Digest Read{};
  TCursorRecords::GetRecordHash(Buffer.data(), Read);
  EXPECT_EQ(Read, Hash);

  // The record ID as a field: never NULL, and never written by field puts.
  bool IsNull = true;
  std::int32_t ID = 0;
  Cursor->GetPhysicalField(RecordIDFieldNo, Buffer.data(), &ID, IsNull);
  EXPECT_FALSE(IsNull);
  EXPECT_EQ(ID, -2);
  const std::int32_t Other = 99;
  const TBytes Before = Buffer;
  // The put is ignored without an error, so a caller gets no sign that nothing was written.
  Cursor->PutPhysicalField(RecordIDFieldNo, Buffer.data(), &Other, false);
  EXPECT_EQ(Buffer, Before);

  Cursor->Records().ClearRecord(Buffer.data());
  EXPECT_EQ(Buffer, TBytes(Cursor->GetRecordSize(), 0));
}

TEST_F(FieldAccessTest, ACalculatedFieldIsWrittenOnlyWhenAllowed) {
  // The definition is changed in a copy and then handed back to the cursor by position.
  TFieldDefinition Calculated = Field(fCount);
  Calculated.Calculated = 1;
  Cursor->Records().UpdateFieldDefinitionByPos(fCount, Calculated);
  const std::int32_t Value = 5;
  Cursor->PutField(fCount, Buffer.data(), &Value, false, false);
  // The refused put leaves the slot all zero and raises nothing. Only the fourth argument differs
  // in the next put, which goes through.
  EXPECT_EQ(Slot(fCount), TBytes(5, 0));
  Cursor->PutField(fCount, Buffer.data(), &Value, true, false);
  EXPECT_EQ(Slot(fCount), Stored(fCount, {5, 0, 0, 0}));
}

TEST_F(FieldAccessTest, LookupsFindFieldsIgnoringCaseAndRefuseUnknownOnes) {
  EXPECT_EQ(Cursor->GetFieldDefinitionByName("nAmE")->FieldNo, fName);
  EXPECT_EQ(Cursor->Records().GetFieldDefinitionByNumber(fBig)->Name, "Big");
  EXPECT_TRUE(Cursor->FieldExists("SERIAL"));
  EXPECT_FALSE(Cursor->FieldExists("Serials"));
  EXPECT_EQ(Cursor->Records().GetPhysicalFieldDefinitionByName("price")->FieldNo, fPrice);
  EXPECT_EQ(Cursor->Records().GetPhysicalFieldNumber("PRICE"), fPrice);
  // This lookup answers 0 for an unknown name where the definition lookups raise an error. No
  // field sits at position 0, so the answer can't be mistaken for one.
  EXPECT_EQ(Cursor->Records().GetPhysicalFieldNumber("Nothing"), 0);
  EXPECT_EQ(Cursor->Records().GetPhysicalFieldDefinitionForFieldName("word"),
            Cursor->GetPhysicalFieldDefinitionByPos(fWord));

  // Errors carry the field as text even when it was asked for by number, so the expected value is
  // a string.
  const std::string Past = std::to_string(Cursor->GetFieldCount() + 1);
  struct TCase {
    const char* Name;
    std::function<void()> Lookup;
    std::string Field;
  };
  const TCase Cases[] = {
      {"position 0", [&] { Cursor->GetFieldDefinitionByPos(0); }, "0"},
      {"past the last position",
       [&] {
         Cursor->GetFieldDefinitionByPos(static_cast<std::uint16_t>(Cursor->GetFieldCount() + 1));
       },
       Past},
      {"unknown number", [&] { Cursor->Records().GetFieldDefinitionByNumber(500); }, "500"},
      {"unknown name", [&] { Cursor->GetFieldDefinitionByName("Missing"); }, "Missing"},
      {"unknown physical name",
       [&] { Cursor->Records().GetPhysicalFieldDefinitionByName("Missing"); }, "Missing"},
      {"unknown name behind a physical field",
       [&] { Cursor->Records().GetPhysicalFieldDefinitionForFieldName("Missing"); }, "Missing"},
      {"get of a bad field",
       [&] {
         bool IsNull = false;
         Cursor->GetField(0, Buffer.data(), nullptr, IsNull);
       },
       "0"},
      {"put of a bad field", [&] { Cursor->PutField(900, Buffer.data(), nullptr, false, false); },
       "900"},
      {"update of a bad position",
       [&] { Cursor->Records().UpdateFieldDefinitionByPos(0, TFieldDefinition{}); }, "0"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const auto Error = ErrorOf(Case.Lookup);
    // This has to be an ASSERT: the lines below dereference Error, which is empty when the lookup
    // raised nothing.
    ASSERT_TRUE(Error);
    EXPECT_EQ(Error->ErrorCode, VORLEX_OUTOFRANGE);
    EXPECT_EQ(Error->ErrorFieldName, Case.Field);
    EXPECT_EQ(Error->ErrorTableName, "Items");
    EXPECT_EQ(Error->ErrorDatabaseName, Database->GetProperDataDirectoryName());
    EXPECT_NE(std::string(Error->what()).find("'" + Case.Field + "'"), std::string::npos)
        << Error->what();
    EXPECT_NE(std::string(Error->what()).find("'Items'"), std::string::npos) << Error->what();
  }
}

TEST_F(FieldAccessTest, FieldNumberMappingLooksFieldsUpByNumber) {
  // Renumber the copy at position 2 as field 40: by position it is still 2,
  // by number only 40 finds it.
  TFieldDefinition Renumbered = Field(fCode);
  Renumbered.FieldNo = 40;
  Cursor->Records().UpdateFieldDefinitionByPos(fCode, Renumbered);
  // The flag switches GetFieldDefinition from positions to field numbers.
  Cursor->Flags().FieldNumberMapping = true;
  EXPECT_EQ(Cursor->GetFieldDefinition(40)->Name, "Code");
  // No definition carries number 2 any more, and the lookup must not fall back to the position.
  EXPECT_EQ(ErrorOf([&] { Cursor->GetFieldDefinition(fCode); })->ErrorCode, VORLEX_OUTOFRANGE);
  Cursor->Flags().FieldNumberMapping = false;
  EXPECT_EQ(Cursor->GetFieldDefinition(fCode)->Name, "Code");
}

TEST_F(FieldAccessTest, BookmarksFollowTheCurrentOrder) {
  // The primary index: key-sized bookmarks, zeros while there is no current key.
  ASSERT_EQ(Cursor->GetIndexPos(), 0);
  EXPECT_EQ(Cursor->GetBookmarkSize(), Cursor->GetKeyLength());
  // The 'x' fill makes sure the zeros come from GetBookmark.
  std::vector<char> Mark(Cursor->GetBookmarkSize(), 'x');
  Cursor->GetBookmark(Mark.data());
  EXPECT_EQ(Mark, std::vector<char>(Mark.size(), 0));

  // Index order compares key images: the automatic primary index keys the
  // record ID as a has-value byte and the big-endian number with its sign
  // bit flipped, so record ID -1 sorts before 2.
  const char KeyMinus[5] = {1, '\x7f', '\xff', '\xff', '\xff'};
  // Without its sign bit 2 is 80 00 00 02 and -1 is 7f ff ff ff. The bytes must be compared as
  // unsigned: in a signed char 0x80 is negative and would sort before 0x7f, turning the order
  // round.
  const char KeyTwo[5] = {1, '\x80', 0, 0, 2};
  EXPECT_EQ(Cursor->CompareBookmarks(KeyMinus, KeyTwo), -1);
  EXPECT_EQ(Cursor->CompareBookmarks(KeyTwo, KeyMinus), 1);
  EXPECT_EQ(Cursor->CompareBookmarks(KeyTwo, KeyTwo), 0);

  // Physical order: the record number, compared as a signed number.
  Cursor->SetIndexPos(PhysicalOrderPosition);
  ASSERT_EQ(Cursor->GetBookmarkSize(), 4);
  const char Five[4] = {5, 0, 0, 0}, Seven[4] = {7, 0, 0, 0};
  // These bytes are -1. Compared as an unsigned number they would be the largest of all and sort
  // after 5.
  const char Minus[4] = {'\xff', '\xff', '\xff', '\xff'};
  EXPECT_EQ(Cursor->CompareBookmarks(Five, Seven), -1);
  EXPECT_EQ(Cursor->CompareBookmarks(Seven, Five), 1);
  EXPECT_EQ(Cursor->CompareBookmarks(Five, Five), 0);
  EXPECT_EQ(Cursor->CompareBookmarks(Minus, Five), -1);
  Cursor->Tree().SetPhysicalPosition(0x0102);
  char Own[4] = {};
  Cursor->GetBookmark(Own);
  // The expected bytes are 0x0102 in little-endian order. They hold zeros, so memcmp with a fixed
  // length is needed; a string comparison would stop at the first zero.
  EXPECT_EQ(std::memcmp(Own, "\x02\x01\0\0", 4), 0);
}

}  // namespace
}  // namespace vorlex::testing
