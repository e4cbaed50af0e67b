// The table files meeting failed reads and writes: whichever write of a
// flush fails, the engine's write error names the file, no changed block or
// header is lost, and flushing again stores everything; a failed read leaves
// the caches sound for the next attempt.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "tests/engine/storage/tablefiles/table_files_fixture.h"

namespace vorlex {
namespace {

using testing::CharsOf;
using testing::ErrorOf;
using testing::TextValue;
using testing::TTestRow;
using testing::TTestTable;

class IOFailureTest : public testing::TFreshEngineTest {};

const std::vector<TTestRow>& Rows() {
  static const std::vector<TTestRow> Value = {
      {1, TextValue(2500), "One", {}},
      {2, {}, "Two", TextValue(12000, 1)},
      {3, CharsOf("three"), std::nullopt, {}},
  };
  return Value;
}

TEST_F(IOFailureTest, ForcedFlushesToDiskThatFailAreReported) {
  // When the session forces every write to disk, a refused flush must raise
  // the write error rather than pass for durable.
  struct {
    const char* What;
    std::function<void(TTestTable&)> Act;
  } Cases[] = {
      {"emptying cuts the files", [](TTestTable& T) { T.EmptyTable(); }},
      {"index definitions", [](TTestTable& T) { T.Index->WriteIndexes(true); }},
      {"field definitions",
       [](TTestTable& T) {
         T.Data->FieldsModified = true;
         T.Data->WriteFields();
       }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TTestTable Table(PathOf("activity"));
    Table.CreateTable();
    Table.OpenTable();
    Table.ForceFlush = true;
    {
      OSFailureInjection::Scope Disarm;
      OSFailureInjection::Arm("OSFileFlush", 1, EIO, OSFailureInjection::Always);
      EXPECT_EQ(ErrorOf([&] { C.Act(Table); }).Code, VORLEX_WRITEERR);
    }
    Table.ForceFlush = false;
    Table.CloseTable();
  }
}

TEST_F(IOFailureTest, EveryFailedWriteOfAFlushIsReportedAndRetried) {
  std::vector<std::string> FailedFiles;
  for (int Nth = 1; Nth < 20; ++Nth) {
    SCOPED_TRACE(Nth);
    // An exclusive table keeps every change in its caches until the flush.
    TTestTable Table(PathOf("activity"), {.Exclusive = true});
    Table.CreateTable();
    Table.OpenTable();
    for (const TTestRow& Row : Rows()) Table.InsertRecord(Row);
    Table.DeleteRecord(3);
    Table.WriteByIDRoot({{1, 1}, {2, 2}});

    OSFailureInjection::Scope Disarm;
    OSFailureInjection::Arm("OSFileWrite", Nth, ENOSPC);
    const testing::TRaised Raised = ErrorOf([&] { Table.FlushBuffers(); });
    OSFailureInjection::DisarmAll();
    if (Raised.Code == 0) break;  // the flush has fewer writes than Nth
    EXPECT_EQ(Raised.Code, VORLEX_WRITEERR);
    FailedFiles.push_back(Raised.TableName);

    EXPECT_NO_THROW(Table.FlushBuffers());
    Table.CloseTable();
    TTestTable Reader(PathOf("activity"));
    Reader.OpenTable();
    EXPECT_EQ(Reader.ReadRow(1), Rows()[0]);
    EXPECT_EQ(Reader.ReadRow(2), Rows()[1]);
    EXPECT_EQ(Reader.Data->GetRecordCount(), 2);
    EXPECT_EQ(Reader.Data->Header.FreeChainHead, 3);
    EXPECT_EQ(Reader.PageKeys(Reader.Index->GetRootPageNumber(1)).size(), 2u);
    Reader.CloseTable();
  }
  // Block runs and headers of all three files were each made to fail once.
  for (const char* Name : {"activity.dat", "activity.idx", "activity.blb"})
    EXPECT_GE(std::count(FailedFiles.begin(), FailedFiles.end(), Name), 2) << Name;
}

// A full cache writes its dirty blocks to make room; when that write fails
// the block asked for is not handed out, nothing cached is lost, and the
// request succeeds once the disk takes writes again.
TEST_F(IOFailureTest, FailedEvictionWriteLosesNothing) {
  Engine->Engine().MutableTableSettings().MaxTableDataBufferCount = 4;
  TTestTable Table(PathOf("activity"), {.Exclusive = true});
  Table.CreateTable();
  Table.OpenTable();
  const auto RowFor = [](std::int32_t I) {
    return TTestRow{I, {}, "Row " + std::to_string(I), {}};
  };
  for (std::int32_t I = 1; I <= 4; ++I) Table.InsertRecord(RowFor(I));
  {
    OSFailureInjection::Scope Disarm;
    OSFailureInjection::Arm("OSFileWrite", 1, ENOSPC);
    EXPECT_EQ(ErrorOf([&] { Table.InsertRecord(RowFor(5)); }).Code, VORLEX_WRITEERR);
  }
  EXPECT_EQ(Table.Data->GetIOBlocksUsed(), 4);
  EXPECT_EQ(Table.InsertRecord(RowFor(5)), 5);
  for (std::int32_t I = 6; I <= 9; ++I) Table.InsertRecord(RowFor(I));
  Table.CloseTable();
  TTestTable Reader(PathOf("activity"));
  Reader.OpenTable();
  EXPECT_EQ(Reader.Data->GetRecordCount(), 9);
  for (std::int32_t I = 1; I <= 9; ++I) EXPECT_EQ(Reader.ReadRow(I), RowFor(I)) << I;
}

// A shared table writes at every change: an insert whose write fails raises
// the write error, and the next flush stores the record it had cached.
TEST_F(IOFailureTest, SharedInsertFailingOnDiskFullIsStoredByTheNextFlush) {
  TTestTable Table(PathOf("activity"));
  Table.CreateTable();
  Table.OpenTable();
  Table.InsertRecord(Rows()[0]);
  {
    OSFailureInjection::Scope Disarm;
    OSFailureInjection::Arm("OSFileWrite", 1, ENOSPC, OSFailureInjection::Always);
    EXPECT_EQ(ErrorOf([&] { Table.InsertRecord(Rows()[1]); }).Code, VORLEX_WRITEERR);
  }
  Table.FlushBuffers();
  TTestTable Reader(PathOf("activity"));
  Reader.OpenTable();
  EXPECT_EQ(Reader.Data->GetRecordCount(), 2);
  EXPECT_EQ(Reader.ReadRow(1), Rows()[0]);
  EXPECT_EQ(Reader.ReadRow(2), Rows()[1]);
}

// A header write that fails is repeated by the next flush: other openers
// learn of the blocks written before it only through the data header's stamp.
class FailedStampWriteTest : public IOFailureTest {
 protected:
  void SetUp() override {
    IOFailureTest::SetUp();
    {
      TTestTable Creator(PathOf("activity"));
      Creator.CreateTable();
    }
    OwnedA = std::make_unique<TTestTable>(PathOf("activity"));
    OwnedB = std::make_unique<TTestTable>(PathOf("activity"));
    OwnedA->OpenTable();
    OwnedA->InsertRecord({1, CharsOf("memo"), "One", {}});
    Root = OwnedA->WriteByIDRoot({{1, 1}});
    OwnedB->OpenTable();
    EXPECT_EQ(OwnedB->ReadRow(1).Name, "One");
    EXPECT_EQ(OwnedB->PageKeys(Root).size(), 1u);
  }
  // Changes one cached block of File in place (no header is modified), lets
  // the second write of the flush (the header after the block) fail, flushes
  // again and answers whether B then notices the change.
  bool ChangeSeenAfterRetry(TBufferedFile& File, std::uint8_t Kind, std::int32_t Number,
                            const std::function<void(TBuffer*)>& Change) {
    TBuffer* Buffer = nullptr;
    EXPECT_TRUE(File.GetBuffer(nullptr, Kind, Number, false, ReadNoDirection, Buffer));
    Change(Buffer);
    Buffer->Modified = true;
    File.PutBuffer(Buffer);
    {
      OSFailureInjection::Scope Disarm;
      OSFailureInjection::Arm("OSFileWrite", 2, ENOSPC);
      EXPECT_EQ(ErrorOf([&] { OwnedA->FlushBuffers(); }).Code, VORLEX_WRITEERR);
    }
    OwnedA->FlushBuffers();
    return OwnedB->PerformChangeDetection();
  }

  void TearDown() override {
    OwnedA.reset();
    OwnedB.reset();
    IOFailureTest::TearDown();
  }

  std::unique_ptr<TTestTable> OwnedA, OwnedB;
  std::int32_t Root = 0;
};

TEST_F(FailedStampWriteTest, Record) {
  EXPECT_TRUE(ChangeSeenAfterRetry(
      *OwnedA->Data, 0, 1, [](TBuffer* Record) { Record->Data[testing::NameOffset + 1] = 'X'; }));
  EXPECT_EQ(OwnedB->ReadRow(1).Name, "Xne");
}

TEST_F(FailedStampWriteTest, BlobBlock) {
  const std::int32_t First = OwnedA->Blob->GetIOBlocksUsed();
  EXPECT_TRUE(ChangeSeenAfterRetry(*OwnedA->Blob, 0, First, [](TBuffer* Block) {
    Block->Data[0] = 'M';  // the first byte of the value
  }));
  EXPECT_EQ(OwnedB->ReadRow(1).Memo, CharsOf("Memo"));
}

// The index file still forgets a failed header write (reported to its owner).
TEST_F(FailedStampWriteTest, IndexPage) {
  EXPECT_TRUE(ChangeSeenAfterRetry(*OwnedA->Index, 1, Root, [](TBuffer* Page) {
    static_cast<TPage*>(Page)->SetRecordNumber(1, 9);
  }));
  EXPECT_EQ(OwnedB->PageKeys(Root).at(0).second, 9);
}

// A read that fails on a cache miss raises the read error and caches nothing
// of it; the next attempt reads every record and BLOB block right.
TEST_F(IOFailureTest, FailedReadLeavesTheCachesSound) {
  {
    TTestTable Table(PathOf("activity"));
    Table.CreateTable("pw");
    Table.OpenTable();
    for (const TTestRow& Row : Rows()) Table.InsertRecord(Row);
    Table.CloseTable();
  }
  TTestTable Table(PathOf("activity"));
  Table.SessionPasswords = {"pw"};
  Table.OpenTable();
  Table.Data->ReadAhead = 3;
  // The first read fails: that of the record; the second: a BLOB block (an
  // unmoved stamp spares the header's reread in between).
  for (int Nth : {1, 2}) {
    SCOPED_TRACE(Nth);
    Table.PerformChangeDetection();
    Table.Data->FreeBuffers();
    Table.Blob->FreeBuffers();
    OSFailureInjection::Scope Disarm;
    OSFailureInjection::Arm("OSFileRead", Nth, EIO);
    const int Code = ErrorOf([&] {
                       Table.ScanImages(false);
                       Table.ReadRow(2);
                     }).Code;
    OSFailureInjection::DisarmAll();
    EXPECT_EQ(Code, VORLEX_READERR);
    for (std::size_t N = 1; N <= Rows().size(); ++N)
      EXPECT_EQ(Table.ReadRow(std::int32_t(N)), Rows()[N - 1]) << N;
    EXPECT_EQ(Table.ScanImages(true), Table.ScanImages(false));
  }
}

}  // namespace
}  // namespace vorlex
