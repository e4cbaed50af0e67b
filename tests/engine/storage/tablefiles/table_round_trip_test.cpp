// A table's three files filled through the page caches, closed and opened
// again: records (with nulls and reused free slots), BLOB values of every
// shape, index definitions and pages read back byte for byte, on disk and in
// memory, shared and exclusive, encrypted and not; and the bytes on disk
// agree with the file formats.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/foundation/crypto/engine_cipher.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/enginefiles/file_registry.h"
#include "engine/foundation/os/os_memory.h"
#include "engine/storage/blobfile/blob_header.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/indexfile/index_header.h"
#include "tests/engine/storage/tablefiles/table_files_fixture.h"

namespace vorlex {
namespace {

using testing::CharsOf;
using testing::TextValue;
using testing::TTestRow;
using testing::TTestTable;
using testing::TTestTableOptions;
using Bytes = std::vector<std::uint8_t>;

struct Case {
  const char* Name;
  bool InMemory;
  bool Exclusive;
  const char* Password;
};

class TableRoundTripTest : public testing::TFreshEngineTest,
                           public ::testing::WithParamInterface<Case> {};

// The rows inserted first; rows 2 and 4 are deleted and their slots reused.
std::vector<TTestRow> FirstRows() {
  return {
      {1, CharsOf("short memo"), "Alpha", {}},
      {2, TextValue(3 * 494 + 7), "Beta", TextValue(30000)},  // three-block memo, compressed photo
      {std::nullopt, {}, std::nullopt, {}},                   // every field NULL
      {4, TextValue(494), "Delta", CharsOf("x")},             // a memo filling one block exactly
      {5, {}, "Epsilon-twenty-chars", TextValue(100, 1)},
  };
}

TEST_P(TableRoundTripTest, EverythingReadsBackAfterReopen) {
  const Case& C = GetParam();
  const TTestTableOptions Options{.InMemory = C.InMemory, .Exclusive = C.Exclusive};
  const std::string Password = C.Password;

  std::vector<TTestRow> Expected(6);
  std::vector<Bytes> Images(6);
  std::int32_t Root = 0;
  {
    TTestTable Table(PathOf("activity"), Options);
    Table.CreateTable(Password);
    Table.OpenTable();
    const std::vector<TTestRow> Rows = FirstRows();
    for (std::size_t i = 0; i < Rows.size(); ++i) {
      ASSERT_EQ(Table.InsertRecord(Rows[i]), static_cast<std::int32_t>(i + 1));
      Expected[i + 1] = Rows[i];
    }
    Table.DeleteRecord(2);
    Table.DeleteRecord(4);
    // Freed slots are reused last-freed first, and freed BLOB blocks with them.
    const std::int32_t BlocksBefore = Table.Blob->GetIOBlocksUsed();
    const TTestRow Zeta{6, TextValue(2000, 2), "Zeta", {}};
    const TTestRow Eta{7, {}, "Eta", TextValue(5000, 3)};
    EXPECT_EQ(Table.InsertRecord(Zeta), 4);
    EXPECT_EQ(Table.InsertRecord(Eta), 2);
    EXPECT_EQ(Table.Blob->GetIOBlocksUsed(), BlocksBefore);
    Expected[4] = Zeta;
    Expected[2] = Eta;
    // A value rewritten over its own chain.
    Expected[1].Memo = TextValue(1200, 4);
    Table.UpdateRecord(1, Expected[1]);
    Root = Table.WriteByIDRoot({{1, 1}, {5, 5}, {6, 4}, {7, 2}});

    EXPECT_EQ(Table.Data->GetRecordCount(), 5);
    EXPECT_EQ(Table.Data->Header.FreeChainHead, 0);
    for (std::int32_t N = 1; N <= 5; ++N) Images[N] = Table.RecordImage(N);
    Table.CloseTable();
  }

  TTestTable Table(PathOf("activity"), Options);
  Table.SessionPasswords = {"another", Password};
  Table.OpenTable();
  EXPECT_EQ(Table.Data->GetEncrypted(), !Password.empty());
  EXPECT_EQ(Table.Data->GetRecordCount(), 5);
  EXPECT_EQ(Table.Data->GetLastRecordID(), 7);
  EXPECT_EQ(Table.Data->GetIOBlocksUsed(), 5);
  EXPECT_EQ(Table.Data->GetRecordSize(), testing::TestRecordSize);
  std::string Description;
  Table.Data->GetDescription(Description);
  EXPECT_EQ(Description, "Activities");
  EXPECT_EQ(Table.Data->GetUserMajorVersion(), 3);
  EXPECT_EQ(Table.Data->GetUserMinorVersion(), 7);
  ASSERT_EQ(Table.Data->GetFieldCount(), 4);
  EXPECT_EQ(Table.Data->GetBlobFieldCount(), 2);
  EXPECT_EQ(Table.Data->GetFieldDefinitionByName("photo")->Compression, 6);
  for (std::int32_t N = 1; N <= 5; ++N) {
    SCOPED_TRACE(N);
    EXPECT_EQ(Table.RecordImage(N), Images[N]);
    EXPECT_EQ(Table.ReadRow(N), Expected[N]);
  }
  EXPECT_TRUE(IsAutoPrimaryIndex(*Table.Index->GetIndexDefinition(0)));
  EXPECT_EQ(Table.Index->GetIndexCount(), 1);
  EXPECT_EQ(Table.Index->GetIndexDefinition(1)->Name, "ByID");
  EXPECT_EQ(Table.Index->GetIndexDefinition(31)->Name, FullTextIndexName);
  EXPECT_EQ(Table.Index->GetRootPageNumber(1), Root);
  const auto Keys = Table.PageKeys(Root);
  ASSERT_EQ(Keys.size(), 4u);
  EXPECT_EQ(Keys[2].second, 4);
  EXPECT_EQ(Keys[2].first, std::string("\x01\x80\x00\x00\x06\x80\x00\x00\x04", 9));
  Table.CloseTable();

  if (C.InMemory) {
    // An in-memory table lives in the registry only.
    EXPECT_FALSE(std::filesystem::exists(PathOf("activity.dat")));
    EXPECT_TRUE(FileExists(DataEngine(), Table.DataFileName(), true, false));
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, TableRoundTripTest,
                         ::testing::Values(Case{"DiskShared", false, false, ""},
                                           Case{"DiskExclusive", false, true, ""},
                                           Case{"DiskEncrypted", false, false, "s3cret"},
                                           Case{"MemoryShared", true, false, ""},
                                           Case{"MemoryExclusiveEncrypted", true, true, "s3cret"}),
                         [](const ::testing::TestParamInfo<Case>& Info) {
                           return std::string(Info.param.Name);
                         });

// The three files on disk, plain and enciphered, against their formats: a
// 512-byte header of version 6 with the engine's signature digest and a
// stamp raised by every header write, the data header in clear, the slots
// and blocks at their computed offsets.
class TableFilesOnDiskTest : public testing::TFreshEngineTest {};

TEST_F(TableFilesOnDiskTest, FollowTheFormats) {
  for (const std::string Password : {"", "s3cret"}) {
    SCOPED_TRACE(Password);
    Bytes Image;
    std::int32_t First = 0;
    {
      TTestTable Table(PathOf("activity"));
      Table.CreateTable(Password);
      Table.OpenTable();
      Table.InsertRecord({11, TextValue(600), "Gamma", {}});
      Image = Table.RecordImage(1);
      std::memcpy(&First, &Image[testing::MemoOffset + 1], 4);
      Table.WriteByIDRoot({{11, 1}});
      Table.CloseTable();
    }
    const Bytes Dat = FileBytes("activity.dat");
    const Bytes Idx = FileBytes("activity.idx");
    const Bytes Blb = FileBytes("activity.blb");
    void* Cipher = nullptr;
    int CipherSize = 0;
    if (!Password.empty()) {
      const TMD5Digest Key = MD5String(Password);
      CryptoInit(Key.data(), 16, Cipher, CipherSize);
    }
    const auto Plain = [&](Bytes Part) {
      if (Cipher != nullptr)
        Decrypt(Cipher, reinterpret_cast<char*>(Part.data()), int(Part.size()));
      return Part;
    };

    // Sizes: header, 4 definitions and one slot; header, 32 definitions and
    // one page; header and two blocks.
    ASSERT_EQ(Dat.size(), 512u + 4 * 768 + testing::TestRecordSize);
    ASSERT_EQ(Idx.size(), std::size_t(IndexFileHeaderSize) + 1024);
    ASSERT_EQ(Blb.size(), 512u + 2 * 512);

    const TDataHeader DataHeader = ReadDataHeader(Dat.data());  // never enciphered
    const TIndexHeader IndexHeader =
        ReadIndexHeader(Plain(Bytes(Idx.begin(), Idx.begin() + 512)).data());
    const TBlobHeader BlobHeader =
        ReadBlobHeader(Plain(Bytes(Blb.begin(), Blb.begin() + 512)).data());
    for (const TTableFileHeader* Header : {static_cast<const TTableFileHeader*>(&DataHeader),
                                           static_cast<const TTableFileHeader*>(&IndexHeader),
                                           static_cast<const TTableFileHeader*>(&BlobHeader)}) {
      EXPECT_EQ(Header->VersionNum, 6);
      EXPECT_EQ(Header->SignatureDigest, DataEngine().FileSettings().SignatureDigest);
      EXPECT_GT(Header->LastUpdateStamp, 1);
      EXPECT_EQ(Header->NextBufferNumber, Header == &BlobHeader ? 3 : 2);
    }
    EXPECT_EQ(DataHeader.RecordCount, 1);
    EXPECT_EQ(DataHeader.RecordSize, testing::TestRecordSize);
    EXPECT_EQ(DataHeader.Encrypted, Password.empty() ? 0 : 1);
    EXPECT_EQ(IndexHeader.SecondaryIndexCount, 1);
    EXPECT_EQ(IndexHeader.RootPages[1], 1);
    if (Password.empty()) {
      EXPECT_EQ(DataHeader.PasswordDigest, TMD5Digest{});
    } else {
      // The stored digest is the password's MD5 digest (RFC 1321) enciphered
      // with the password's own key.
      Bytes Stored(DataHeader.PasswordDigest.begin(), DataHeader.PasswordDigest.end());
      Stored = Plain(Stored);
      EXPECT_EQ(MD5DigestToString(*reinterpret_cast<const TMD5Digest*>(Stored.data())),
                "33E1B232A4E6FA0028A6670753749A17");  // md5 of "s3cret", from Python's hashlib
    }
    // The record slot at its offset is the record image, enciphered whole.
    const std::size_t Slot = std::size_t(RecordSlotOffset(4, testing::TestRecordSize, 1));
    EXPECT_EQ(Plain(Bytes(Dat.begin() + std::ptrdiff_t(Slot), Dat.end())), Image);
    // The memo's first block carries the record's signature and total length.
    const Bytes Block = Plain(Bytes(Blb.begin() + 512 * First, Blb.begin() + 512 * (First + 1)));
    const TBlockHeader BlockHeader = ReadBlockHeader(Block.data());
    std::int32_t Signature = 0;
    std::memcpy(&Signature, &Image[testing::MemoOffset + 5], 4);
    EXPECT_EQ(BlockHeader.BlobSignature, Signature);
    EXPECT_EQ(BlockHeader.TotalLength, 600);
    EXPECT_EQ(BlockHeader.NextNumber, First + 1);

    if (Cipher != nullptr) DeAllocMem(Cipher);
    std::filesystem::remove(PathOf("activity.dat"));
    std::filesystem::remove(PathOf("activity.idx"));
    std::filesystem::remove(PathOf("activity.blb"));
  }
}

}  // namespace
}  // namespace vorlex
