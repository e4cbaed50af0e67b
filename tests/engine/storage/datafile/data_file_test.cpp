// The data file on disk: what create, header and record writes leave in the
// file (compared with bytes built by hand from the format tables), reopening
// and its refusals of damaged files, repair, encryption, counters, lookups
// and the byte-range locks of records, the table and semaphores.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "engine/foundation/os/os_clock.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/datafile/record_slots.h"
#include "tests/engine/storage/datafile/data_file_fixture.h"

namespace vorlex {
namespace {

using testing::CreateSmallTable;
using testing::ErrorCodeOf;
using testing::TTestFileOwner;
using Bytes = std::vector<std::uint8_t>;

// Drives a TDataFile directly against files in a private directory and checks both its answers and
// the bytes it leaves. CreateSmallTable lays down the header and three definitions, and
// WriteTwoRecords adds a live and a deleted record; the file object is then usually destroyed
// before the raw bytes are read, damaged or reopened, because a created file is held exclusively.
// Buffers come from GetBuffer and go back through PutBuffer, and changed records reach the disk
// with FlushBuffers followed by WriteHeader. Put writes a run of bytes and throws when it would
// pass the end of the image.
void Put(Bytes& Image, std::size_t Offset, std::initializer_list<std::uint8_t> Values) {
  for (std::uint8_t V : Values) Image.at(Offset++) = V;
}

// The first record begins after the 512-byte header and three definitions of 768 bytes, at 2816.
// Record n starts 48 * (n - 1) bytes further on.
constexpr std::size_t Slots = 512 + 3 * 768;

// The number need not exist in the file yet; asking for it gives a buffer to fill. The buffer is
// on loan, and the caller must hand it back with PutBuffer.
TRecord* NewRecord(TDataFile& File, std::int32_t Number) {
  TBuffer* Buffer = nullptr;
  EXPECT_TRUE(File.GetBuffer(nullptr, 0, Number, false, ReadNoDirection, Buffer));
  return static_cast<TRecord*>(Buffer);
}

// Two slots: record 1 live (ID 7, no memo, Name "abc"), slot 2 deleted.
void WriteTwoRecords(TDataFile& File) {
  TRecord* R = NewRecord(File, File.GetNextFreeRecordNumber());
  R->SetStatus(RecordStatusLive);
  R->SetOriginalNumber(R->Number);
  // GetNextRecordID also advances the counter in the header, so the first record gets 1 and the
  // header keeps 1 as the last ID given.
  R->SetID(File.GetNextRecordID());
  std::uint8_t* B = R->Bytes();
  // A field begins with a flag byte, 1 for a value and 0 for null: ID has its flag at 25 and its
  // low byte at 26. The memo's flag at 30 is left 0.
  B[25] = 1;
  B[26] = 7;
  B[39] = 1;
  std::memcpy(B + 40, "abc", 3);
  File.IncRecordCount();
  File.PutBuffer(R);
  R = NewRecord(File, File.GetNextFreeRecordNumber());
  R->SetStatus(RecordStatusDeleted);
  R->SetNextFreeNumber(0);
  // The deleted record becomes the head of the free chain, and its own next number 0 ends the
  // chain.
  File.SetNextFreeRecordNumber(R->Number);
  File.PutBuffer(R);
  File.FlushBuffers(false);
  File.WriteHeader(false);
}

class DataFileTest : public testing::TFreshEngineTest {};

TEST_F(DataFileTest, CreatedFileEqualsTheHandBuiltImage) {
  TTestFileOwner Table;
  {
    TDataFile File(&Table);
    CreateSmallTable(File, PathOf("activity.dat"), false);
    WriteTwoRecords(File);
  }
  const Bytes Actual = FileBytes("activity.dat");
  ASSERT_EQ(Actual.size(), Slots + 2 * 48);

  Bytes Golden(Slots + 2 * 48, 0);
  // Header: two writes raised the stamp to 2; LastUpdated is checked apart.
  Put(Golden, 0, {2, 0, 0, 0, 0, 0, 0, 0, 6});
  Put(Golden, 9,
      {0xB0, 0x28, 0x09, 0x7F, 0xD4, 0xF4, 0x61, 0xB5, 0xA6, 0x57, 0x89, 0x12, 0x1D, 0x04, 0xA7,
       0x41});
  // The next free record is 2, the head of the chain; the number at 29 is one above the two
  // physical slots.
  Put(Golden, 25, {2, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
  // Record size 48, three fields, one BLOB field, then the block size 512 as 00 02 and 4096 as 00
  // 10, low byte first.
  Put(Golden, 45, {48, 0, 3, 0, 1, 0, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0x00, 0x10, 0, 0});
  // The time of the write cannot be known beforehand, so these eight bytes are copied to keep them
  // out of the comparison.
  std::copy(Actual.begin() + 63, Actual.begin() + 71, Golden.begin() + 63);
  Put(Golden, 71, {10, 'A', 'c', 't', 'i', 'v', 'i', 't', 'i', 'e', 's'});
  Put(Golden, 193, {1, 0, 2, 0, 1});
  // Definitions: number, name, type, subtype, size, physical size, offset.
  Put(Golden, 512 + 0, {1, 0, 2, 'I', 'D'});
  Put(Golden, 512 + 164, {6, 0, 0, 0, 0, 4, 0, 0, 25, 0});
  Put(Golden, 1280 + 0, {2, 0, 4, 'M', 'e', 'm', 'o'});
  Put(Golden, 1280 + 164, {3, 22, 0, 0, 0, 8, 0, 0, 30, 0});
  Put(Golden, 2048 + 0, {3, 0, 4, 'N', 'a', 'm', 'e'});
  Put(Golden, 2048 + 164, {1, 0, 5, 0, 0, 6, 0, 0, 39, 0});
  // Record 1: live, own number 1, ID 1; ID = 7, Memo null, Name "abc".
  Put(Golden, Slots, {0, 1, 0, 0, 0, 1, 0, 0, 0});
  Put(Golden, Slots + 25, {1, 7, 0, 0, 0});
  Put(Golden, Slots + 39, {1, 'a', 'b', 'c'});
  // Record 2: deleted, end of the free chain.
  Put(Golden, Slots + 48, {1, 0, 0, 0, 0});
  EXPECT_EQ(Actual, Golden);

  double Stored = 0;
  std::memcpy(&Stored, Actual.data() + 63, 8);
  // The stored number is 693594 smaller than what OSLocalDateTime returns; the tolerance of 1.0
  // allows for the time passed since the write.
  EXPECT_NEAR(Stored + 693594.0, OSLocalDateTime(), 1.0);
}

TEST_F(DataFileTest, ReopenedFileReadsBackHeaderDefinitionsAndRecords) {
  TTestFileOwner Table;
  {
    TDataFile File(&Table);
    CreateSmallTable(File, PathOf("activity.dat"), false);
    WriteTwoRecords(File);
  }
  TDataFile File(&Table);
  File.FileName = PathOf("activity.dat");
  File.OpenFile();
  EXPECT_NO_THROW(File.CheckHeader());
  EXPECT_EQ(File.GetFieldCount(), 3);
  EXPECT_EQ(File.GetBlobFieldCount(), 1);
  EXPECT_EQ(File.GetRecordSize(), 48);
  EXPECT_EQ(File.GetRecordCount(), 1);
  EXPECT_EQ(File.GetLastRecordID(), 1);
  EXPECT_EQ(File.GetNextFreeRecordNumber(), 2);
  EXPECT_EQ(File.GetLastUpdateStamp(), 2);
  EXPECT_FALSE(File.IsHeaderModified());  // readers ignore the stored flag
  std::string Description;
  File.GetDescription(Description);
  EXPECT_EQ(Description, "Activities");
  EXPECT_EQ(File.GetFieldDefinitionByPos(3)->Name, "Name");
  EXPECT_EQ(File.GetFieldDefinitionByPos(3)->Offset, 39);

  TBuffer* Buffer = nullptr;
  ASSERT_TRUE(File.GetBuffer(nullptr, 0, 1, false, ReadNoDirection, Buffer));
  auto* R = static_cast<TRecord*>(Buffer);
  EXPECT_EQ(R->GetStatus(), RecordStatusLive);
  EXPECT_EQ(R->GetOriginalNumber(), 1);
  EXPECT_EQ(R->GetNextFreeNumber(), 0);
  EXPECT_EQ(R->GetID(), 1);
  EXPECT_EQ(std::string(R->Data.data() + 40), "abc");
  EXPECT_FALSE(R->Modified);
  File.PutBuffer(R);
  ASSERT_TRUE(File.GetBuffer(nullptr, 0, 2, false, ReadNoDirection, Buffer));
  EXPECT_EQ(static_cast<TRecord*>(Buffer)->GetStatus(), RecordStatusDeleted);
  File.PutBuffer(Buffer);
}

TEST_F(DataFileTest, RecordsReadThroughAFullCacheShowOnlyTheirOwnBytes) {
  // A cache of two records reads each of six into a buffer that held
  // another record just before: every byte of the record comes from its own
  // slot, whichever record the buffer held and in whichever order.
  TTestFileOwner Table;
  constexpr std::int32_t Count = 6;
  {
    TDataFile File(&Table);
    CreateSmallTable(File, PathOf("activity.dat"), false);
    for (std::int32_t Number = 1; Number <= Count; ++Number) {
      TRecord* R = NewRecord(File, Number);
      // The fill value makes each record recognizable: record 3 is filled with 0x30. It covers the
      // status byte as well, so SetStatus has to come after it.
      std::memset(R->Bytes(), 0x10 * Number, File.GetRecordSize());
      R->SetStatus(RecordStatusLive);
      File.IncRecordCount();
      File.PutBuffer(R);
    }
    File.FlushBuffers(false);
    File.WriteHeader(false);
  }
  // The limit is set before this file object exists. The assertion below confirms that it took
  // effect; otherwise all six records could stay cached and no buffer would be reused.
  Engine->Engine().MutableTableSettings().MaxTableDataBufferCount = 2;
  TDataFile File(&Table);
  File.FileName = PathOf("activity.dat");
  File.OpenFile();
  ASSERT_EQ(File.CacheCapacity(), 2);
  for (const std::int32_t Number : {1, 2, 3, 4, 5, 6, 6, 4, 2, 5, 3, 1}) {
    SCOPED_TRACE(Number);
    TBuffer* Buffer = nullptr;
    ASSERT_TRUE(File.GetBuffer(nullptr, 0, Number, false, ReadNoDirection, Buffer));
    const auto* R = static_cast<const TRecord*>(Buffer);
    EXPECT_FALSE(R->Modified);
    EXPECT_EQ(R->GetStatus(), RecordStatusLive);
    Bytes Expected(File.GetRecordSize(), static_cast<std::uint8_t>(0x10 * Number));
    SetRecordStatus(Expected.data(), RecordStatusLive);
    EXPECT_EQ(Bytes(R->Bytes(), R->Bytes() + File.GetRecordSize()), Expected);
    File.PutBuffer(Buffer);
  }
  EXPECT_LE(File.CacheCount(), 2);
}

TEST_F(DataFileTest, DamagedFilesAreRefusedWithTheirErrors) {
  TTestFileOwner Table;
  {
    TDataFile File(&Table);
    CreateSmallTable(File, PathOf("activity.dat"), false);
    WriteTwoRecords(File);
  }
  const Bytes Good = FileBytes("activity.dat");
  struct Case {
    const char* Name;
    std::function<void(Bytes&)> Damage;
    int OpenError;
  };
  const std::vector<Case> Cases = {
      {"version 5", [](Bytes& B) { B[8] = 5; }, VORLEX_OLDVERSION},
      {"version 7", [](Bytes& B) { B[8] = 7; }, VORLEX_BADSIGNATURE},
      {"foreign signature", [](Bytes& B) { B[9] ^= 1; }, VORLEX_BADSIGNATURE},
      {"1025 fields",
       [](Bytes& B) {
         // The bytes 01 04 read low byte first as 1025. The error differs from that of 200 fields
         // below: here the count itself is refused, not the missing definitions.
         Put(B, 47, {0x01, 0x04});
       },
       VORLEX_HEADERCORRUPT},
      {"header cut short", [](Bytes& B) { B.resize(300); }, VORLEX_READERR},
      {"empty file", [](Bytes& B) { B.clear(); }, VORLEX_READERR},
      {"definitions cut short", [](Bytes& B) { B.resize(512 + 2 * 768 + 10); }, VORLEX_READERR},
      {"more fields than stored",
       [](Bytes& B) {
         // 200 is an allowed count, but the definitions would need 512 + 200 * 768 = 154112 bytes
         // and the file has 2912.
         Put(B, 47, {200, 0});
       },
       VORLEX_READERR},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Bytes Damaged = Good;
    C.Damage(Damaged);
    WriteFileBytes("activity.dat", Damaged);
    TDataFile File(&Table);
    File.FileName = PathOf("activity.dat");
    EXPECT_EQ(ErrorCodeOf([&] { File.OpenFile(); }), C.OpenError);
  }
}

TEST_F(DataFileTest, EngineWithAnotherSignatureStillOpensDefaultSignedFiles) {
  TTestFileOwner Table;
  {
    TDataFile File(&Table);
    CreateSmallTable(File, PathOf("activity.dat"), false);
  }
  // The signature is changed only after the file was created, so the file carries the default one
  // while the engine has another.
  Engine->Engine().SetSignature("OTHER_SIGNATURE");
  TDataFile File(&Table);
  File.FileName = PathOf("activity.dat");
  EXPECT_EQ(ErrorCodeOf([&] { File.OpenFile(); }), 0);
}

TEST_F(DataFileTest, HalfARecordLeftByACrashIsRefusedAndRepaired) {
  TTestFileOwner Table;
  {
    TDataFile File(&Table);
    CreateSmallTable(File, PathOf("activity.dat"), false);
    WriteTwoRecords(File);
  }
  Bytes Damaged = FileBytes("activity.dat");
  // The 20 extra bytes make the record area 116 bytes, which is two records of 48 and a remainder
  // of 20.
  Damaged.resize(Damaged.size() + 20, 0x55);
  Put(Damaged, 29, {4});  // the crash had counted the third slot
  WriteFileBytes("activity.dat", Damaged);

  TDataFile File(&Table);
  File.FileName = PathOf("activity.dat");
  File.OpenFile();
  EXPECT_EQ(ErrorCodeOf([&] { File.CheckHeader(); }), VORLEX_HEADERCORRUPT);

  std::vector<std::string> Lines;
  auto Log = [&](const std::string& L) { Lines.push_back(L); };
  // With true the repair only reports. False as a result means that problems were found, and the
  // call that really repairs returns it too.
  EXPECT_FALSE(File.RepairHeaderLogged(true, Log));
  EXPECT_EQ(Lines,
            (std::vector<std::string>{"Physical records not aligned on even record size boundaries",
                                      "Physical record count not correct"}));
  EXPECT_EQ(File.GetSize(), static_cast<std::int64_t>(Damaged.size()));  // a report cuts nothing

  Lines.clear();
  EXPECT_FALSE(File.RepairHeaderLogged(false, Log));
  EXPECT_EQ(Lines.size(), 2u);
  // The cut goes back to 2816 + 96 bytes, dropping the unfinished slot instead of completing it.
  EXPECT_EQ(File.GetSize(), static_cast<std::int64_t>(Slots + 2 * 48));
  EXPECT_EQ(File.GetIOBlocksUsed(), 2);
  EXPECT_TRUE(File.IsHeaderModified());
  File.WriteHeader(false);
  File.WriteFields();
  EXPECT_NO_THROW(File.CheckHeader());
}

TEST_F(DataFileTest, EncryptedTableKeepsDefinitionsAndRecordsEnciphered) {
  TTestFileOwner Table;
  const TMD5Digest Stored = Table.UsePassword("secret");
  {
    TDataFile File(&Table);
    CreateSmallTable(File, PathOf("activity.dat"), true, Stored);
    WriteTwoRecords(File);
  }
  const Bytes Disk = FileBytes("activity.dat");
  // The header stays plain; definitions and records do not.
  EXPECT_EQ(Disk[172], 1);
  EXPECT_TRUE(std::equal(Stored.begin(), Stored.end(), Disk.begin() + 173));
  EXPECT_NE(Bytes(Disk.begin() + 512, Disk.begin() + 517), (Bytes{1, 0, 2, 'I', 'D'}));
  EXPECT_NE(Disk[Slots + 26], 7);

  {
    TTestFileOwner Reader;
    Reader.UsePassword("secret");
    TDataFile File(&Reader);
    File.FileName = PathOf("activity.dat");
    File.OpenFile();
    EXPECT_NO_THROW(File.CheckHeader());
    EXPECT_EQ(File.GetFieldDefinitionByPos(1)->Name, "ID");
    TBuffer* Buffer = nullptr;
    ASSERT_TRUE(File.GetBuffer(nullptr, 0, 1, false, ReadNoDirection, Buffer));
    EXPECT_EQ(Buffer->Data[26], 7);
    EXPECT_EQ(std::string(Buffer->Data.data() + 40), "abc");
    File.PutBuffer(Buffer);
  }
  // "Secret" differs from the real password only in the case of its first letter and is refused,
  // so case counts.
  for (const char* Wrong : {"", "Secret"}) {
    TTestFileOwner Reader;
    if (*Wrong != 0) Reader.UsePassword(Wrong);
    TDataFile File(&Reader);
    File.FileName = PathOf("activity.dat");
    EXPECT_EQ(ErrorCodeOf([&] { File.OpenFile(); }), VORLEX_NOTSUFFTABLERIGHTS);
  }
}

TEST_F(DataFileTest, AddFieldsLimits) {
  TTestFileOwner Table;
  TDataFile File(&Table);
  File.FileName = PathOf("limits.dat");
  File.CreateFile();
  std::vector<TFieldDefinition> Blobs(129, testing::MakeField(1, "B", 3, 0, 0, 8, 0));
  std::vector<const TFieldDefinition*> Pointers;
  for (const auto& F : Blobs) Pointers.push_back(&F);
  EXPECT_EQ(ErrorCodeOf([&] { File.AddFields(129, Pointers.data()); }), VORLEX_BLOBLIMIT);
  // The return value is the record size: 25 + 128 * 9 = 1177, rounded up to 1184. Like the 48 of
  // the small table, this is a multiple of 8.
  EXPECT_EQ(File.AddFields(128, Pointers.data()), 1184);
  std::vector<TFieldDefinition> Many(1025, testing::MakeField(1, "I", 6, 0, 0, 4, 0));
  // Without clearing, the first 129 pointers would still lead to BLOB fields, and the call could
  // fail for the BLOB limit instead of the field limit.
  Pointers.clear();
  for (const auto& F : Many) Pointers.push_back(&F);
  EXPECT_EQ(ErrorCodeOf([&] { File.AddFields(1025, Pointers.data()); }), VORLEX_FLDLIMIT);
  // With its flag byte the field ends at 25 + 1 + 65503 = 65529; the next multiple of 8 is 65536,
  // one more than the two bytes of the stored record size can hold.
  TFieldDefinition Big = testing::MakeField(1, "Big", 9, 0, 65503, 65503, 25);
  const TFieldDefinition* One = &Big;
  EXPECT_EQ(ErrorCodeOf([&] { File.AddFields(1, &One); }), VORLEX_RECTOOBIG);
  // A refused definition list leaves the previous one in place.
  EXPECT_EQ(File.GetFieldCount(), 128);
}

TEST_F(DataFileTest, CountersStampsAndEmptying) {
  TTestFileOwner Table;
  TDataFile File(&Table);
  CreateSmallTable(File, PathOf("activity.dat"), false);
  WriteTwoRecords(File);

  // From the largest signed 32-bit number the counter goes on at 1, not at 0 or a negative number.
  File.SetLastRecordID(2147483647);
  EXPECT_EQ(File.GetNextRecordID(), 1);
  File.SetLastBlobSignature(2147483647);
  EXPECT_EQ(File.GetNextBlobSignature(), 1);
  // This write clears the modified mark left by the changes above; the checks on setters that
  // follow need an unmodified header.
  File.WriteHeader(false);

  // A setter that changes nothing leaves the header unmodified.
  File.SetRecordCount(File.GetRecordCount());
  File.SetNextFreeRecordNumber(File.GetNextFreeRecordNumber());
  EXPECT_FALSE(File.IsHeaderModified());
  EXPECT_FALSE(File.WriteHeader(false));

  const int Stamp = File.GetLastUpdateStamp();
  File.ClearHeader();
  // The file keeps the header and the definitions, 2816 bytes, and loses the records behind them.
  EXPECT_EQ(File.GetSize(), static_cast<std::int64_t>(Slots));
  EXPECT_EQ(File.GetNextFreeRecordNumber(), 1);
  EXPECT_EQ(File.GetRecordCount(), 0);
  EXPECT_EQ(File.GetLastRecordID(), 0);
  // The emptied table's stamp keeps moving forward, never back to 0.
  EXPECT_EQ(File.GetLastUpdateStamp(), Stamp);
  File.WriteHeader(false);
  EXPECT_EQ(File.GetLastUpdateStamp(), Stamp + 1);

  // Another opener notices the write (a created file is held exclusively
  // until it is opened again).
  File.CloseFile();
  File.OpenFile();
  TTestFileOwner Other;
  TDataFile Watcher(&Other);
  Watcher.FileName = PathOf("activity.dat");
  Watcher.OpenFile();
  EXPECT_FALSE(Watcher.CheckForChanges());
  File.UpdateHeaderStamp();
  File.WriteHeader(false);
  EXPECT_TRUE(Watcher.CheckForChanges());
  // After the Stamp + 1 of the earlier write, UpdateHeaderStamp and WriteHeader add one each. The
  // watcher's own value shows that CheckForChanges also took over the new header.
  EXPECT_EQ(Watcher.GetLastUpdateStamp(), Stamp + 3);
}

TEST_F(DataFileTest, FieldLookups) {
  TTestFileOwner Table;
  TDataFile File(&Table);
  CreateSmallTable(File, PathOf("activity.dat"), false);
  EXPECT_EQ(File.GetFieldDefinitionByName("recordid"), File.GetFieldDefinitionByPos(-1));
  EXPECT_EQ(File.GetFieldNumber("recordid"), -1);
  EXPECT_EQ(File.GetFieldNumber("RECORDHASH"), -2);
  // 0xFFFE is -2 read as an unsigned 16-bit number, so it leads to the same built-in field as
  // RECORDHASH above.
  EXPECT_EQ(File.GetFieldDefinitionByNumber(0xFFFE)->Name, "RecordHash");
  EXPECT_EQ(File.GetFieldNumber("name"), 3);
  // 0 stands for not found; the table's own fields count from 1 and the built-in ones are
  // negative.
  EXPECT_EQ(File.GetFieldNumber("nothing"), 0);
  EXPECT_EQ(File.GetFieldDefinitionByNumber(2)->Position, 2);
  EXPECT_EQ(File.GetFieldDefinitionByNumber(9), nullptr);
  EXPECT_EQ(File.GetFieldDefinitionByPos(4), nullptr);

  TFieldDefinition Update = *File.GetFieldDefinitionByPos(3);
  Update.Name = "Title";
  Update.DataType = 9;  // type, sizes and offset are not taken
  Update.Size = 99;
  Update.DefaultValue = "none";
  File.UpdateFieldDefinitionByPos(3, Update);
  // WriteFields returns whether there was anything to write, so the second call in a row gives
  // false.
  EXPECT_TRUE(File.WriteFields());
  EXPECT_FALSE(File.WriteFields());
  const TFieldDefinition* Now = File.GetFieldDefinitionByPos(3);
  EXPECT_EQ(Now->Name, "Title");
  EXPECT_EQ(Now->DefaultValue, "none");
  EXPECT_EQ(Now->DataType, 1);
  EXPECT_EQ(Now->Size, 5);
}

class DataFileLockTest : public testing::TFreshEngineTest,
                         public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    // The mode is set before the base SetUp, which prepares the engine and so must already know
    // it.
    LargeFiles = GetParam();
    TFreshEngineTest::SetUp();
  }
};

TEST_P(DataFileLockTest, RecordTableAndSemaphoreLocksBetweenOpeners) {
  TTestFileOwner TableA, TableB;
  TDataFile A(&TableA);
  CreateSmallTable(A, PathOf("activity.dat"), false);
  // Closing and reopening gives up the exclusive hold of creation; B could not open the file
  // otherwise.
  A.CloseFile();
  A.OpenFile();
  TDataFile B(&TableB);
  B.FileName = PathOf("activity.dat");
  B.OpenFile();

  ASSERT_TRUE(A.LockRecord(1));
  EXPECT_FALSE(B.LockRecord(1));
  EXPECT_TRUE(B.LockRecord(2));
  EXPECT_FALSE(B.LockTable());      // the table lock covers every record
  EXPECT_TRUE(B.LockSemaphore(1));  // semaphores never meet records
  EXPECT_FALSE(A.LockSemaphore(1));
  EXPECT_TRUE(A.UnlockRecord(1));
  EXPECT_TRUE(B.UnlockRecord(2));
  EXPECT_TRUE(B.LockTable());
  // The table lock reaches up to the last allowed record number, even though the file has no
  // records at all.
  EXPECT_FALSE(A.LockRecord(Engine->Engine().Limits().MaxRecords));
  EXPECT_TRUE(A.LockSemaphore(1024));
  EXPECT_TRUE(B.UnlockTable());
  EXPECT_TRUE(A.LockRecord(Engine->Engine().Limits().MaxRecords));
  EXPECT_FALSE(A.UnlockRecord(5));  // not held
  // Numbers outside their ranges would reach other regions.
  EXPECT_FALSE(A.LockRecord(0));
  EXPECT_FALSE(A.LockSemaphore(0));
  EXPECT_FALSE(A.LockSemaphore(1025));
  EXPECT_EQ(A.GetSize(), static_cast<std::int64_t>(Slots));  // locks never touch the contents
}

INSTANTIATE_TEST_SUITE_P(FileSizeModes, DataFileLockTest, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "Large" : "Standard"; });

TEST_F(DataFileTest, DeletedSlotsAreReusedLastFreedFirst) {
  TTestFileOwner Table;
  TDataFile File(&Table);
  CreateSmallTable(File, PathOf("activity.dat"), false);
  auto Take = [&] {
    TRecord* R = nullptr;
    EXPECT_TRUE(TakeFreeRecordSlot(File, nullptr, R));
    R->SetStatus(RecordStatusLive);
    const std::int32_t Number = R->Number;
    EXPECT_EQ(R->GetOriginalNumber(), Number);
    File.PutBuffer(R);
    return Number;
  };
  auto Release = [&](std::int32_t Number, bool CacheTable = false) {
    TBuffer* Buffer = nullptr;
    ASSERT_TRUE(File.GetBuffer(nullptr, 0, Number, false, ReadNoDirection, Buffer));
    ReleaseRecordSlot(File, static_cast<TRecord*>(Buffer), CacheTable);
    File.PutBuffer(Buffer);
  };
  EXPECT_EQ(Take(), 1);
  EXPECT_EQ(Take(), 2);
  EXPECT_EQ(Take(), 3);
  // Releasing 2 and then 1 makes 1 the head and 2 the end of the chain.
  Release(2);
  Release(1);
  EXPECT_EQ(File.GetNextFreeRecordNumber(), 1);
  EXPECT_EQ(Take(), 1);
  EXPECT_EQ(Take(), 2);
  EXPECT_EQ(Take(), 4);  // chain used up: a new slot
  // A cached-updates table keeps its deleted records out of the chain.
  Release(3, true);
  // 5 is a new slot behind the four existing ones; had record 3 joined the chain, this would be 3.
  EXPECT_EQ(File.GetNextFreeRecordNumber(), 5);

  // A chain head that names a live record is refused, never handed out.
  File.SetNextFreeRecordNumber(2);
  TRecord* R = nullptr;
  EXPECT_EQ(ErrorCodeOf([&] { TakeFreeRecordSlot(File, nullptr, R); }), VORLEX_FILECORRUPT);
  EXPECT_EQ(R, nullptr);
}

TEST_F(DataFileTest, RemoteTableTakesHeaderAndDefinitionsFromTheServer) {
  TDataHeader Sent;
  Sent.FieldCount = 3;
  Sent.BlobFieldCount = 1;
  Sent.RecordSize = 48;
  Sent.Description = "Remote";
  // The mark is set in the sent bytes, yet the unpacked header counts as unmodified, since the
  // stored mark is ignored when reading.
  Sent.HeaderModified = 1;
  std::vector<std::uint8_t> HeaderItem(512);
  WriteDataHeader(Sent, HeaderItem.data());
  std::vector<std::vector<std::uint8_t>> Definitions;
  for (const TFieldDefinition& F : testing::SmallTableFields()) {
    Definitions.emplace_back(768);
    WriteFieldDefinition(F, Definitions.back().data());
  }

  TTestFileOwner Table;
  TDataFile File(&Table);
  File.UnpackStaticTableInfo(HeaderItem, Definitions);
  EXPECT_EQ(File.GetFieldCount(), 3);
  EXPECT_EQ(File.GetRecordSize(), 48);
  EXPECT_FALSE(File.IsHeaderModified());
  EXPECT_EQ(File.GetFieldNumber("memo"), 2);
  File.UnpackVariableTableInfo(12, 40, 45000.25, 9);
  EXPECT_EQ(File.GetIOBlocksUsed(), 12);
  EXPECT_EQ(File.GetLastAutoIncID(), 40);
  EXPECT_DOUBLE_EQ(File.GetLastUpdated(), 45000.25);
  EXPECT_EQ(File.GetRecordCount(), 9);

  auto Short = Definitions;
  // The header still announces three fields, so two definitions do not fit it.
  Short.pop_back();
  EXPECT_EQ(ErrorCodeOf([&] { File.UnpackStaticTableInfo(HeaderItem, Short); }), VORLEX_UNCOMPRESS);
  auto Cut = Definitions;
  Cut[1].resize(700);
  EXPECT_EQ(ErrorCodeOf([&] { File.UnpackStaticTableInfo(HeaderItem, Cut); }), VORLEX_UNCOMPRESS);
  // This case comes last because it shortens HeaderItem itself, which the two before it need
  // whole; those work on copies of the definitions.
  HeaderItem.resize(511);
  EXPECT_EQ(ErrorCodeOf([&] { File.UnpackStaticTableInfo(HeaderItem, Definitions); }),
            VORLEX_UNCOMPRESS);
  EXPECT_EQ(File.GetFieldCount(), 3);  // a refused reply leaves the table as it was
}

}  // namespace
}  // namespace vorlex
