// Table streams: the bytes a save writes, checked against images built by
// hand from the stream layout; loading by field name with conversions; the
// header and value checks; every truncation of a valid stream; older
// stream versions; progress.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/cursor/streams/table_streams.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/streams/notes_fixture.h"

namespace vorlex::testing {
namespace {

using TBytes = std::vector<std::uint8_t>;

// Little-endian bytes appended by hand.
struct TBuild {
  TBytes Bytes;
  // Each call appends and returns the builder, so a chain of calls reads in the order of the bytes
  // in the stream.
  TBuild& U8(std::uint8_t V) {
    Bytes.push_back(V);
    return *this;
  }
  // Low byte first: 1025 is 0x0401 and becomes 01 04. The wider methods split their value the same
  // way and end up here.
  TBuild& U16(std::uint16_t V) { return U8(V & 0xFF).U8(V >> 8); }
  TBuild& U32(std::uint32_t V) { return U16(V & 0xFFFF).U16(V >> 16); }
  TBuild& U64(std::uint64_t V) {
    return U32(V & 0xFFFFFFFF).U32(static_cast<std::uint32_t>(V >> 32));
  }
  // Copies exactly Count bytes, with neither a length nor a terminator; callers that need one add
  // it themselves.
  TBuild& Raw(const void* Data, std::size_t Count) {
    const auto* P = static_cast<const std::uint8_t*>(Data);
    Bytes.insert(Bytes.end(), P, P + Count);
    return *this;
  }
  TBuild& Text(const std::string& S) { return Raw(S.data(), S.size()); }
  // One length byte, then the characters: "Code" becomes 04 followed by its four letters. A name
  // must fit into 255 bytes for the length to be right.
  TBuild& Name(const std::string& S) { return U8(static_cast<std::uint8_t>(S.size())).Text(S); }
  // The temporary vector lives until the end of the full expression, so its data is still valid
  // while Raw copies it.
  TBuild& Zeros(std::size_t N) { return Raw(TBytes(N, 0).data(), N); }
};

// The signature, version 4.25 and the field list of "Notes" as written.
TBuild NotesHeader(std::uint64_t Version = 42500) {
  TBuild B;
  const TMD5Digest Signature = MD5String("LXPYAD_QZS");
  // The signature takes 16 bytes, the version 8 and the field count 2. That is why other tests
  // copy the first 24 bytes of this header and then append a count of their own.
  B.Raw(Signature.data(), Signature.size()).U64(Version).U16(3);
  // A field entry is a type byte, a two-byte size, one more byte and the name with its length.
  B.U8(5).U16(2).U8(0).Name("Code");
  // The size is the stored one: six characters and a terminator make 7, so "ab" is later followed
  // by five zeros.
  B.U8(1).U16(7).U8(0).Name("Name");
  B.U8(3).U16(8).U8(0).Name("Memo");
  return B;
}

class TableStreamsTest : public NotesTest {
 protected:
  // The base set-up runs first because MakeNotes creates its table through Database.
  void SetUp() override {
    NotesTest::SetUp();
    MakeNotes();
  }

  // "Notes" holding Rows.
  TDataCursor& Filled(const std::vector<TNote>& Rows) {
    TDataCursor& Cursor = Open();
    for (const TNote& Row : Rows) Append(Cursor, Row);
    return Cursor;
  }

  // Gives the error code of the load, or 0 if it succeeded, for tests that don't look at the
  // message.
  static int Load(TDataCursor& Cursor, const TBytes& Stream, TStreamMode Mode) {
    return ErrorCodeOf(
        [&] { TTableStreams(Cursor).LoadFromStream(Stream.data(), Stream.size(), Mode); });
  }
  // Joins code and message with one space, the form in which the table of malformed streams states
  // its expectations.
  static std::string LoadMessage(TDataCursor& Cursor, const TBytes& Stream,
                                 TStreamMode Mode = TStreamMode::Plain) {
    const auto Error =
        ErrorOf([&] { TTableStreams(Cursor).LoadFromStream(Stream.data(), Stream.size(), Mode); });
    if (!Error) return "no error";
    return std::to_string(Error->ErrorCode) + " " + Error->ErrorMessage;
  }
};

TEST_F(TableStreamsTest, SavedBytesMatchTheLayoutInEachMode) {
  TDataCursor& Cursor = Filled({{7, "ab", "xyz"}, {-2, "", std::nullopt}});
  MakeNotes("Empty");
  // An empty table: the header and the field list alone.
  EXPECT_EQ(TTableStreams(Open("Empty")).SaveToStream(TStreamMode::Plain), NotesHeader().Bytes);

  TBuild Plain = NotesHeader();
  // Each field starts with a has-value byte. Code is 01 and then 07 00, Name is 01 and then seven
  // bytes, and Memo is 01, a four-byte length of 3 and the text.
  Plain.U8(1).U16(7).U8(1).Text("ab").Zeros(5).U8(1).U32(3).Text("xyz");
  // -2 is 0xFFFE in 16 bits. The empty name and the absent memo are a single 0 byte each, with no
  // value or length after it.
  Plain.U8(1).U16(0xFFFE).U8(0).U8(0);
  EXPECT_EQ(TTableStreams(Cursor).SaveToStream(TStreamMode::Plain), Plain.Bytes);

  // Mode 1 adds each record's slot, record ID, hash and status.
  const auto Stored = Images(Cursor);
  // A fatal check, because the loop below indexes both images.
  ASSERT_EQ(Stored.size(), 2u);
  TBuild Identity = NotesHeader();
  for (int i = 0; i < 2; ++i) {
    // Slot and record ID are both i + 1 here, since the rows were appended to a new table and none
    // was deleted.
    Identity.U32(static_cast<std::uint32_t>(i + 1)).U32(static_cast<std::uint32_t>(i + 1));
    // The 16 hash bytes are taken from offset 9 of the stored record image instead of being
    // computed here; the status byte 0 follows them.
    Identity.Raw(Stored[static_cast<std::size_t>(i)].data() + 9, 16).U8(0);
    if (i == 0)
      Identity.U8(1).U16(7).U8(1).Text("ab").Zeros(5).U8(1).U32(3).Text("xyz");
    else
      Identity.U8(1).U16(0xFFFE).U8(0).U8(0);
  }
  EXPECT_EQ(TTableStreams(Cursor).SaveToStream(TStreamMode::Identity), Identity.Bytes);
  // Outside a cached-updates table every slot is live: mode 2 has no records.
  EXPECT_EQ(TTableStreams(Cursor).SaveToStream(TStreamMode::CachedChanges), NotesHeader().Bytes);
}

// Deleting the first of four rows leaves the IDs 2, 3 and 4. The plain load into "Copy" must start
// again at 1, while the identity load into "Twin" must keep both the IDs and the hashes.
TEST_F(TableStreamsTest, StreamsRoundTripInEveryModeAndKeepIdentityInModeOne) {
  TDataCursor& Source = Filled(SampleNotes());
  // A gap in the record IDs: mode 1 keeps IDs as they are.
  std::vector<std::uint8_t> Buffer(Source.GetRecordSize());
  Source.SetToBegin();
  // Reading the record makes it the current one and fills the buffer that DeleteRecord is given.
  ASSERT_EQ(Source.GetNextRecord(Buffer.data()), 0);
  Source.DeleteRecord(Buffer.data());
  const std::vector<TNote> All = SampleNotes();
  const std::vector<TNote> Expected(All.begin() + 1, All.end());
  // Confirms the starting point before any stream is written, so a later mismatch points to saving
  // or loading and not to the deletion.
  ASSERT_EQ(Rows(Source), Expected);

  MakeNotes("Copy");
  TDataCursor& Copy = Open("Copy");
  const TBytes Plain = TTableStreams(Source).SaveToStream(TStreamMode::Plain);
  TTableStreams(Copy).LoadFromStream(Plain.data(), Plain.size(), TStreamMode::Plain);
  EXPECT_EQ(Rows(Copy), Expected);
  EXPECT_EQ(TCursorRecords::GetRecordID(Images(Copy)[0].data()), 1) << "mode 0 numbers anew";

  MakeNotes("Twin");
  TDataCursor& Twin = Open("Twin");
  const TBytes Identity = TTableStreams(Source).SaveToStream(TStreamMode::Identity);
  TTableStreams(Twin).LoadFromStream(Identity.data(), Identity.size(), TStreamMode::Identity);
  EXPECT_EQ(Rows(Twin), Expected);
  const auto From = Images(Source);
  const auto To = Images(Twin);
  // Both lists are indexed together below, so their lengths have to agree first.
  ASSERT_EQ(From.size(), To.size());
  for (std::size_t i = 0; i < From.size(); ++i) {
    EXPECT_EQ(TCursorRecords::GetRecordID(To[i].data()),
              TCursorRecords::GetRecordID(From[i].data()));
    TMD5Digest A{}, B{};
    TCursorRecords::GetRecordHash(From[i].data(), A);
    TCursorRecords::GetRecordHash(To[i].data(), B);
    EXPECT_EQ(A, B);
  }
  // New records go on after the highest ID kept.
  Append(Twin, {99, "new", std::nullopt});
  // The highest ID kept is 4, so the appended row gets 5. Had the load renumbered its three rows,
  // this one would be 4.
  EXPECT_EQ(TCursorRecords::GetRecordID(Images(Twin).back().data()), 5);
}

// The stream holds Code, Name and Memo, and "Wide" has them at positions 3, 2 and 1 in other
// letter case. "Extra" has no counterpart in the stream and must stay NULL in each row.
TEST_F(TableStreamsTest, FieldsMatchByNameAndConvert) {
  TDataCursor& Source = Filled({{12, "345", std::nullopt}, {-7, "x", "memo"}});
  // Other order, wider and other types: Name string -> integer where it can.
  MakeTable("Wide", {{"memo", VORLEX_TYPE_BLOB, 0, VORLEX_SUBTYPE_MEMO},
                     {"NAME", VORLEX_TYPE_ZSTRING, 20},
                     {"code", VORLEX_TYPE_INT32},
                     {"Extra", VORLEX_TYPE_INT32}});
  TDataCursor& Wide = Open("Wide");
  const TBytes Stream = TTableStreams(Source).SaveToStream(TStreamMode::Plain);
  TTableStreams(Wide).LoadFromStream(Stream.data(), Stream.size(), TStreamMode::Plain);
  std::vector<std::uint8_t> Buffer(Wide.GetRecordSize());
  Wide.SetToBegin();
  std::vector<std::pair<std::int32_t, std::string>> Got;
  while (Wide.GetNextRecord(Buffer.data()) == 0) {
    std::int32_t Code = 0;
    bool Null = false;
    // Field numbers are those of "Wide" from here on, not the NoteField ones: 3 is code, 2 is NAME
    // and 4 is Extra. The 16-bit value was widened on loading, hence the 32-bit destination.
    Wide.GetField(3, Buffer.data(), &Code, Null);
    // Sized for the target's 20 characters and a terminator, not for the source's six.
    char Name[21] = {};
    Wide.GetField(2, Buffer.data(), Name, Null);
    bool ExtraNull = false;
    Wide.GetField(4, Buffer.data(), nullptr, ExtraNull);
    EXPECT_TRUE(ExtraNull);
    Got.emplace_back(Code, Name);
  }
  EXPECT_EQ(Got, (std::vector<std::pair<std::int32_t, std::string>>{{12, "345"}, {-7, "x"}}));

  // A string of letters into an integer field is refused; what was
  // loaded before stays.
  MakeTable("Names", {{"Name", VORLEX_TYPE_ZSTRING, 6}});
  TDataCursor& Names = Open("Names");
  for (const char* Text : {"345", "x"}) {
    // The row is built by hand because the fixture's Append writes all three fields of "Notes",
    // and this table has only one.
    std::vector<std::uint8_t> Row(Names.GetRecordSize(), 0);
    Names.InitRecord(Row.data());
    Names.PutField(1, Row.data(), Text, false, false);
    Names.AppendRecord(Row.data());
  }
  MakeTable("Numbers", {{"name", VORLEX_TYPE_INT32}});
  TDataCursor& Numbers = Open("Numbers");
  // The stream holds "345" and then "x". The first converts to the integer 345 and is stored; the
  // second raises the error, so the target is left with one record.
  const TBytes Texts = TTableStreams(Names).SaveToStream(TStreamMode::Plain);
  const auto Error = ErrorOf([&] {
    TTableStreams(Numbers).LoadFromStream(Texts.data(), Texts.size(), TStreamMode::Plain);
  });
  ASSERT_TRUE(Error);
  EXPECT_EQ(Error->ErrorCode, VORLEX_LOADSTREAMERROR);
  // The error names the field as the target table spells it; the stream says "Name".
  EXPECT_EQ(Error->ErrorFieldName, "name");
  EXPECT_NE(Error->ErrorMessage.find("Invalid data value in stream data"), std::string::npos);
  EXPECT_EQ(Numbers.GetRecordCount(), 1);

  // A stream field the target lacks.
  EXPECT_EQ(Load(Names, Stream, TStreamMode::Plain), VORLEX_OUTOFRANGE);
}

// The streams break off or go wrong further and further into the layout: signature, version, field
// count, field entries and then the values of a record. Each must be refused with the message for
// that part.
TEST_F(TableStreamsTest, MalformedStreamsAreRefusedWithTheirMessage) {
  const TBytes Header = NotesHeader().Bytes;
  // Cut(20) keeps the signature and only 4 of the 8 version bytes; Cut(25) keeps one byte of the
  // two-byte field count.
  auto Cut = [&](std::size_t Size) { return TBytes(Header.begin(), Header.begin() + Size); };
  TBuild BadCount;
  BadCount.Raw(Header.data(), 24).U16(1025);
  TBuild Negative;
  // 0xFFFF is -1 when read as a signed 16-bit number.
  Negative.Raw(Header.data(), 24).U16(0xFFFF);
  TBuild NoFields;  // records after an empty field list
  NoFields.Raw(Header.data(), 24).U16(0).U8(1);
  TBuild NoNullByte = NotesHeader();
  // Code is complete, and the stream ends where the has-value byte of Name is due.
  NoNullByte.U8(1).U16(7);
  TBuild ShortValue = NotesHeader();
  // The has-value byte promises a 16-bit Code, but only one of its two bytes follows.
  ShortValue.U8(1).U8(7);
  TBuild BlobNoSize = NotesHeader();
  // Code and Name are NULL, and Memo is marked as present with only two of its four length bytes.
  BlobNoSize.U8(0).U8(0).U8(1).U16(2);
  TBuild BlobShort = NotesHeader();
  // The length says 5 and three bytes follow.
  BlobShort.U8(0).U8(0).U8(1).U32(5).Text("abc");
  TBuild BlobNegative = NotesHeader();
  // With the top bit set, this is the lowest signed 32-bit number.
  BlobNegative.U8(0).U8(0).U8(1).U32(0x80000000u);
  TBuild WrongSignature;
  // The text is 16 bytes long, as long as a real signature, so it is refused for its contents and
  // not for its length.
  WrongSignature.Text("0123456789abcdef").U64(42500).U16(0);
  TBuild ZeroSize;  // a non-BLOB field of no bytes
  ZeroSize.Raw(Header.data(), 24).U16(1).U8(6).U16(0).U8(0).Name("Code");

  struct TCase {
    const char* What;
    TBytes Stream;
    std::string Expected;
  };
  const std::string Code = std::to_string(VORLEX_LOADSTREAMERROR) + " ";
  const TCase Cases[] = {
      {"ten bytes of garbage", TBytes(10, 0x5A), Code + "Invalid signature in stream data"},
      {"an unknown signature", WrongSignature.Bytes, Code + "Invalid signature in stream data"},
      {"no version", Cut(20), Code + "Invalid engine version number in stream data"},
      {"no field count", Cut(25), Code + "Invalid field count in stream data"},
      {"1025 fields", BadCount.Bytes, Code + "Invalid field count in stream data"},
      {"a negative count", Negative.Bytes, Code + "Invalid field count in stream data"},
      {"records without fields", NoFields.Bytes, Code + "Invalid field count in stream data"},
      {"a field entry cut short", Cut(Header.size() - 2),
       Code + "Invalid field definitions in stream data"},
      {"a value of no bytes", ZeroSize.Bytes, Code + "Invalid field definitions in stream data"},
      {"a missing has-value byte", NoNullByte.Bytes, Code + "Invalid NULL byte in stream data"},
      {"a value cut short", ShortValue.Bytes, Code + "Invalid data value in stream data"},
      {"a BLOB without length", BlobNoSize.Bytes, Code + "Invalid BLOB field size in stream data"},
      {"a negative BLOB length", BlobNegative.Bytes,
       Code + "Invalid BLOB field size in stream data"},
      {"a BLOB cut short", BlobShort.Bytes, Code + "Invalid BLOB data value in stream data"},
  };
  TDataCursor& Cursor = Open();
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    const std::string Message = LoadMessage(Cursor, Case.Stream);
    // Only the start is compared, so a message may go on after the expected text.
    EXPECT_EQ(Message.substr(0, Case.Expected.size()), Case.Expected) << Message;
  }
  // None of the streams may leave a record behind, including those that fail after some fields of
  // a record were already read.
  EXPECT_EQ(Cursor.GetRecordCount(), 0);
  // A BLOB value for a field that is not a BLOB.
  MakeTable("Plain", {{"Memo", VORLEX_TYPE_ZSTRING, 8}});
  TDataCursor& Plain = Open("Plain");
  TBuild MemoOnly;
  // The stream has one field, "Memo", with a one-byte BLOB value. The name matches the target's
  // field, but that one is a string, so the value is refused and not the field list.
  MemoOnly.Raw(Header.data(), 24).U16(1).U8(3).U16(8).U8(0).Name("Memo").U8(1).U32(1).Text("a");
  EXPECT_EQ(LoadMessage(Plain, MemoOnly.Bytes).substr(0, Code.size() + 34),
            Code + "Invalid data value in stream data");
}

// Every prefix of valid streams either loads a prefix of the records or is
// refused with 11312; nothing else happens (the sanitizers watch memory).
TEST_F(TableStreamsTest, EveryTruncationLoadsAPrefixOrIsRefused) {
  // Each stream is loaded once for each length it can be cut to, so the loop grows with the size
  // of these rows.
  const std::vector<TNote> Notes = {
      {7, "ab", "xyz"}, {-2, "", std::nullopt}, {300, "quote\"", "0123456789"}};
  TDataCursor& Source = Filled(Notes);
  MakeNotes("Target");
  TDataCursor& Target = Open("Target", true);
  for (const TStreamMode Mode : {TStreamMode::Plain, TStreamMode::Identity}) {
    const TBytes Stream = TTableStreams(Source).SaveToStream(Mode);
    int Refused = 0;
    // Runs from the empty stream up to and including the whole one.
    for (std::size_t Size = 0; Size <= Stream.size(); ++Size) {
      SCOPED_TRACE(Size);
      // Without emptying the table, rows of the previous prefix would remain, and loading the same
      // codes again would meet the unique index "ByCode".
      TTableMaintenance(Target).EmptyTable();
      // The prefix is a vector of its own and not a shorter view of Stream, so a read past its end
      // leaves the allocated block, where a sanitizer can notice it.
      const TBytes Prefix(Stream.begin(), Stream.begin() + static_cast<std::ptrdiff_t>(Size));
      const int Code = Load(Target, Prefix, Mode);
      // Success is right when the cut falls between two records, and also for the empty stream;
      // elsewhere the load has to report the stream error.
      ASSERT_TRUE(Code == 0 || Code == VORLEX_LOADSTREAMERROR) << Code;
      Refused += Code != 0;
      const std::vector<TNote> Loaded = Rows(Target);
      // Must be fatal: the next check advances an iterator over Notes by this many rows.
      ASSERT_LE(Loaded.size(), Notes.size());
      EXPECT_EQ(Loaded,
                std::vector<TNote>(Notes.begin(),
                                   Notes.begin() + static_cast<std::ptrdiff_t>(Loaded.size())));
      if (Size == Stream.size()) {
        // At full length, a proper prefix of the rows is no longer enough.
        EXPECT_EQ(Loaded, Notes);
      }
    }
    // Guards against a loader that silently accepts cut streams, which the checks in the loop
    // would let pass.
    EXPECT_GT(Refused, 0);
  }
}

TEST_F(TableStreamsTest, OlderStreamVersionsLoad) {
  TDataCursor& Source = Filled({{7, "ab", "xyz"}, {8, "cd", std::nullopt}});
  const auto Stored = Images(Source);
  // Before 4.18 a record header has no hash: mode 1 computes it.
  TBuild Old = NotesHeader(41700);
  // Slot, record ID and status 0, without the 16 hash bytes that stand before the status in the
  // current layout. The field values are encoded as before.
  Old.U32(1).U32(1).U8(0).U8(1).U16(7).U8(1).Text("ab").Zeros(5).U8(1).U32(3).Text("xyz");
  Old.U32(2).U32(2).U8(0).U8(1).U16(8).U8(1).Text("cd").Zeros(5).U8(0);
  MakeNotes("Old");
  TDataCursor& Target = Open("Old");
  TTableStreams(Target).LoadFromStream(Old.Bytes.data(), Old.Bytes.size(), TStreamMode::Identity);
  const auto Loaded = Images(Target);
  ASSERT_EQ(Loaded.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    TMD5Digest Want{}, Got{};
    // The source rows have the same values and the same IDs 1 and 2, so their stored hashes serve
    // as the expected ones.
    TCursorRecords::GetRecordHash(Stored[i].data(), Want);
    TCursorRecords::GetRecordHash(Loaded[i].data(), Got);
    EXPECT_EQ(Got, Want) << i;
    // Rules out that both hashes are equal merely because neither was ever computed.
    EXPECT_NE(Got, TMD5Digest{});
  }
  EXPECT_EQ(Rows(Target), Rows(Source));

  // Before 4.02 a field's size is one byte.
  TBuild Narrow;
  const TMD5Digest Signature = MD5String("LXPYAD_QZS");
  // Version 40100 stands for 4.01, and the count announces two fields, so the entries below have
  // none for Memo.
  Narrow.Raw(Signature.data(), 16).U64(40100).U16(2);
  Narrow.U8(5).U8(2).U8(0).Name("Code").U8(1).U8(7).U8(0).Name("Name");
  // "narrow" uses all six characters, and the single 0 after it completes the 7 stored bytes. Memo
  // gets nothing from this stream and reads back as NULL.
  Narrow.U8(1).U16(42).U8(1).Text("narrow").U8(0);
  MakeNotes("Narrow");
  TDataCursor& NarrowTarget = Open("Narrow");
  TTableStreams(NarrowTarget)
      .LoadFromStream(Narrow.Bytes.data(), Narrow.Bytes.size(), TStreamMode::Plain);
  EXPECT_EQ(Rows(NarrowTarget), (std::vector<TNote>{{42, "narrow", std::nullopt}}));
}

TEST_F(TableStreamsTest, ProgressRisesInStepsToOneHundred) {
  std::vector<TNote> Many;
  for (int i = 0; i < 40; ++i) Many.push_back({static_cast<std::int16_t>(i), "n", std::nullopt});
  TDataCursor& Source = Filled(Many);
  // Static, so that the callback can reach it without a capture. Source and Target share the list,
  // which is why it is cleared before each run.
  static std::vector<int> Reported;
  auto Watch = [](TDataCursor& Cursor) {
    Cursor.SetProgressCallback(0, [](std::intptr_t, std::uint16_t Percent) {
      Reported.push_back(Percent);
      return true;
    });
  };
  // Holds for saving and loading alike: the last report is 100 and neighbours differ by at least
  // 5, so there can be at most 21 reports from 0 to 100.
  auto Check = [](const std::vector<int>& Values) {
    // Must come before back(), which is undefined on an empty vector. In a lambda it ends only the
    // lambda, not the test.
    ASSERT_FALSE(Values.empty());
    EXPECT_EQ(Values.back(), 100);
    for (std::size_t i = 1; i < Values.size(); ++i) EXPECT_GE(Values[i] - Values[i - 1], 5);
  };
  Reported.clear();
  Watch(Source);
  const TBytes Stream = TTableStreams(Source).SaveToStream(TStreamMode::Plain, true);
  Check(Reported);
  // A lone final 100 would satisfy Check; this asks for reports along the way too.
  EXPECT_GT(Reported.size(), 5u);
  MakeNotes("Target");
  TDataCursor& Target = Open("Target");
  Watch(Target);
  Reported.clear();
  TTableStreams(Target).LoadFromStream(Stream.data(), Stream.size(), TStreamMode::Plain,
                                       {.WantsProgress = true});
  Check(Reported);
  Reported.clear();
  // With no bytes at all there are no steps to report, yet a single 100 still arrives. A null
  // pointer is accepted here together with size 0.
  TTableStreams(Target).LoadFromStream(nullptr, 0, TStreamMode::Plain, {.WantsProgress = true});
  EXPECT_EQ(Reported, std::vector<int>{100});
  Reported.clear();
  // The callback is still set on Source, so the silence comes from the false argument.
  TTableStreams(Source).SaveToStream(TStreamMode::Plain, false);
  EXPECT_TRUE(Reported.empty());
}

}  // namespace
}  // namespace vorlex::testing
