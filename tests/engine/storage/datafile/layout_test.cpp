// Golden-byte tests of the stored layouts: every expected image below was
// built by hand (with python's struct module) from the offset tables of the
// data file format, little-endian, and is compared with what the serialisers
// write; reading the image back must give the same values.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/datafile/data_file_locks.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/datafile/table_file_header.h"

namespace vorlex {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Lays bytes over an image and leaves the rest as it was. The bounds-checked at() makes a wrong
// offset throw instead of writing outside the image.
void Put(Bytes& Image, std::size_t Offset, std::initializer_list<std::uint8_t> Values) {
  for (std::uint8_t V : Values) Image.at(Offset++) = V;
}

// MD5 of "LXPYAD_QZS" as printed by hashlib.
constexpr std::initializer_list<std::uint8_t> DefaultSignatureDigest = {
    0xB0, 0x28, 0x09, 0x7F, 0xD4, 0xF4, 0x61, 0xB5, 0xA6, 0x57, 0x89, 0x12, 0x1D, 0x04, 0xA7, 0x41};

// Every field that is set has a value of its own or a recognisable byte pattern, so two fields
// written to each other's place would show. Writing is compared with the hand-built image first;
// reading is then tested from that image, not from the writer's output, so a matching mistake in
// both cannot pass.
TEST(DataHeaderLayout, WritesAndReadsTheGoldenImage) {
  TDataHeader H;
  H.LastUpdateStamp = 77;
  H.VersionNum = 6;
  H.SignatureDigest = MD5String("LXPYAD_QZS");
  H.FreeChainHead = 3;
  H.NextBufferNumber = 11;
  H.LastRecordID = 42;
  H.LastAutoIncID = 7;
  H.RecordCount = 9;
  H.RecordSize = 64;
  H.FieldCount = 2;
  H.BlobFieldCount = 1;
  H.BlobBlockSize = 512;
  H.LastBlobSignature = -5;
  H.IndexPageSize = 4096;
  // Comes to -648593.5, which a double holds exactly, so the test can compare the value with
  // EXPECT_EQ after reading it back.
  H.LastUpdated = 45000.5 - 693594.0;
  H.Description = "Time sheet";
  H.Encrypted = 1;
  for (int i = 0; i < 16; ++i) H.PasswordDigest[i] = static_cast<std::uint8_t>(i + 1);
  H.LocaleID = 1033;
  H.UserMajorVersion = 2;
  H.UserMinorVersion = 13;
  H.HeaderModified = 1;

  Bytes Golden(512, 0);
  // The stamp fills bytes 0 to 3 and the version follows only at 8. The four bytes between them
  // must be written as zero.
  Put(Golden, 0, {77, 0, 0, 0});
  Put(Golden, 8, {6});
  Put(Golden, 9, DefaultSignatureDigest);
  Put(Golden, 25, {3, 0, 0, 0});
  Put(Golden, 29, {11, 0, 0, 0});
  Put(Golden, 33, {42, 0, 0, 0});
  Put(Golden, 37, {7, 0, 0, 0});
  Put(Golden, 41, {9, 0, 0, 0});
  Put(Golden, 45, {64, 0});
  Put(Golden, 47, {2, 0});
  Put(Golden, 49, {1, 0});
  Put(Golden, 51, {0x00, 0x02, 0, 0});
  // -5 in two's complement, lowest byte first.
  Put(Golden, 55, {0xFB, 0xFF, 0xFF, 0xFF});
  Put(Golden, 59, {0x00, 0x10, 0, 0});
  Put(Golden, 63, {0, 0, 0, 0, 0x23, 0xCB, 0x23, 0xC1});  // -648593.5
  // A length byte, then the text. The room runs to byte 171, and what the text does not use must
  // be zero.
  Put(Golden, 71, {10, 'T', 'i', 'm', 'e', ' ', 's', 'h', 'e', 'e', 't'});
  Put(Golden, 172, {1});
  Put(Golden, 173, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  Put(Golden, 189, {0x09, 0x04, 0, 0});
  Put(Golden, 193, {2, 0});
  Put(Golden, 195, {13, 0});
  Put(Golden, 197, {1});

  // Filled with 0xEE, not zero, so that a gap or an unused tail the writer forgets to clear
  // differs from the golden image.
  Bytes Image(512, 0xEE);
  WriteDataHeader(H, Image.data());
  EXPECT_EQ(Image, Golden);

  const TDataHeader Back = ReadDataHeader(Golden.data());
  // Writing the values out again compares all stored fields at once; the single checks below only
  // make a failure easier to place.
  Bytes Again(512, 0);
  WriteDataHeader(Back, Again.data());
  EXPECT_EQ(Again, Golden);
  EXPECT_EQ(Back.LastUpdated, 45000.5 - 693594.0);
  EXPECT_EQ(Back.Description, "Time sheet");
  EXPECT_EQ(Back.LastBlobSignature, -5);
  EXPECT_EQ(Back.SignatureDigest, MD5String("LXPYAD_QZS"));
}

// The text has room for 100 bytes, at 72 to 171, right before the Encrypted byte. A writer that
// stored the full length of 150 would overwrite that byte and the password digest after it.
TEST(DataHeaderLayout, DescriptionIsCutToItsRoom) {
  TDataHeader H;
  H.Description = std::string(150, 'x');
  Bytes Image(512, 0);
  WriteDataHeader(H, Image.data());
  EXPECT_EQ(Image[71], 100);
  EXPECT_EQ(Image[171], 'x');
  EXPECT_EQ(Image[172], 0);  // Encrypted is not overwritten
  EXPECT_EQ(ReadDataHeader(Image.data()).Description, std::string(100, 'x'));
}

TEST(FieldDefinitionLayout, WritesAndReadsTheGoldenImage) {
  TFieldDefinition D;
  D.FieldNo = 2;
  D.Name = "Notes";
  D.Description = "Free text";
  D.DataType = 1;
  D.SubType = 31;
  D.Size = 20;
  D.PhysicalSize = 21;
  D.Offset = 30;
  D.Required = 1;
  D.CharCase = 2;
  D.MinValue = "A";
  D.MaxValue = "Z";
  D.DefaultValue = "N/A";
  D.Compression = 6;
  D.NoHash = 1;
  D.OriginName = "t.Notes";
  D.SourceFieldNo = 2;
  D.Position = 2;
  D.OriginDatabase = "db";

  Bytes Golden(768, 0);
  Put(Golden, 0, {2, 0});
  Put(Golden, 2, {5, 'N', 'o', 't', 'e', 's'});
  Put(Golden, 63, {9, 'F', 'r', 'e', 'e', ' ', 't', 'e', 'x', 't'});
  // Twelve bytes, 164 to 175, hold the type, sizes, offset and flags without padding, so the
  // two-byte numbers do not all lie on even addresses. The length byte of the minimum value
  // follows directly at 176.
  Put(Golden, 164, {1, 31, 20, 0, 0, 21, 0, 0, 30, 0, 1, 2});
  // The minimum, maximum and default each take 101 bytes, one for the length and 100 for the text:
  // 176 + 101 = 277, 277 + 101 = 378, 378 + 101 = 479.
  Put(Golden, 176, {1, 'A'});
  Put(Golden, 277, {1, 'Z'});
  Put(Golden, 378, {3, 'N', '/', 'A'});
  Put(Golden, 479, {6, 0});
  // The first byte is the NoHash flag; the origin name with its length byte starts at 486.
  Put(Golden, 485, {1, 7, 't', '.', 'N', 'o', 't', 'e', 's'});
  Put(Golden, 587, {2, 0, 2, 0});
  Put(Golden, 591, {2, 'd', 'b'});

  Bytes Image(768, 0xEE);
  WriteFieldDefinition(D, Image.data());
  EXPECT_EQ(Image, Golden);

  const TFieldDefinition Back = ReadFieldDefinition(Golden.data());
  Bytes Again(768, 0);
  WriteFieldDefinition(Back, Again.data());
  EXPECT_EQ(Again, Golden);
  EXPECT_EQ(Back.Name, "Notes");
  EXPECT_EQ(Back.DefaultValue, "N/A");
  EXPECT_EQ(Back.OriginDatabase, "db");
}

// The image goes to disk, where an address from this process means nothing, so the four bytes kept
// for the pointer must stay zero. Texts that are too long are cut to their room, 60 bytes for the
// name and 100 for the database, without touching what lies behind.
TEST(FieldDefinitionLayout, RunTimePointerAndOverlongTextsNeverLeakIntoTheImage) {
  TFieldDefinition D;
  D.Name = std::string(70, 'n');
  D.OriginDatabase = std::string(200, 'o');
  // Any non-null value will do, as the test only looks at whether it reaches the image.
  D.ExpressionTree = reinterpret_cast<TExpToken*>(0x1234);
  Bytes Image(768, 0);
  WriteFieldDefinition(D, Image.data());
  EXPECT_EQ(Image[2], 60);
  EXPECT_EQ(Image[63], 0);  // description length untouched by the long name
  EXPECT_EQ(Bytes(Image.begin() + 481, Image.begin() + 485), Bytes(4, 0));
  EXPECT_EQ(Image[591], 100);
  // The database text may use bytes 592 to 691; the 76 after them must stay empty.
  EXPECT_EQ(Bytes(Image.begin() + 692, Image.end()), Bytes(76, 0));
}

// Reading is more lenient than writing. A name length above 60 is kept, which lets the header
// check see and report a name that is too long instead of having it silently shortened. The only
// limit is the end of the 768-byte definition.
TEST(FieldDefinitionLayout, StoredOverlongNameReadsBackAsSuchWithinTheRecord) {
  Bytes Image(768, 0);
  Image[2] = 70;  // a corrupt length byte: the name runs into the description
  for (int i = 3; i < 73; ++i) Image[i] = 'q';
  EXPECT_EQ(ReadFieldDefinition(Image.data()).Name.size(), 70u);
  Image[591] = 255;  // would reach past the record's end
  // The text starts at 592, so 176 bytes are left of the 255 that the length byte claims.
  EXPECT_EQ(ReadFieldDefinition(Image.data()).OriginDatabase.size(), 768u - 592u);
}

// The two system fields lie in the record header itself: RecordID in bytes 5 to 8 and RecordHash
// in 9 to 24. That is why the first field of a table starts at 25. Their field numbers are the two
// highest of the 16-bit range.
TEST(FieldDefinitionLayout, SystemFieldDefinitions) {
  const TFieldDefinition ID = MakeRecordIDDefinition();
  EXPECT_EQ(ID.FieldNo, 0xFFFF);
  EXPECT_EQ(ID.Name, "RecordID");
  EXPECT_EQ(ID.DataType, 6);
  EXPECT_EQ(ID.PhysicalSize, 4);
  EXPECT_EQ(ID.Offset, 5);
  const TFieldDefinition Hash = MakeRecordHashDefinition();
  EXPECT_EQ(Hash.FieldNo, 0xFFFE);
  EXPECT_EQ(Hash.Name, "RecordHash");
  EXPECT_EQ(Hash.DataType, 9);
  EXPECT_EQ(Hash.SubType, 100);
  EXPECT_EQ(Hash.Size, 16);
  EXPECT_EQ(Hash.PhysicalSize, 16);
  EXPECT_EQ(Hash.Offset, 9);
}

TEST(RecordImageLayout, HeaderFieldsLieAtTheirOffsets) {
  Bytes Record(48, 0);
  SetRecordStatus(Record.data(), RecordStatusLive);
  SetRecordOriginalNumber(Record.data(), 0x01020304);
  SetRecordID(Record.data(), -2);
  TMD5Digest Hash;
  for (int i = 0; i < 16; ++i) Hash[i] = static_cast<std::uint8_t>(0xA0 + i);
  SetRecordHash(Record.data(), Hash);

  Bytes Golden(48, 0);
  // The status byte, the original number in bytes 1 to 4 and the record ID in 5 to 8, where -2 is
  // stored as FE FF FF FF.
  Put(Golden, 0, {0, 0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF});
  Put(Golden, 9,
      {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE,
       0xAF});
  EXPECT_EQ(Record, Golden);
  EXPECT_EQ(GetRecordOriginalNumber(Golden.data()), 0x01020304);
  // A live record has no free-chain link.
  EXPECT_EQ(GetRecordNextFreeNumber(Golden.data()), 0);
  EXPECT_EQ(GetRecordID(Golden.data()), -2);
  EXPECT_EQ(GetRecordHash(Golden.data()), Hash);

  // The original number and the free-chain link share bytes 1 to 4, and the status tells which of
  // them is stored. The record must be marked deleted for the link to be read back; while it was
  // live, the same getter gave 0 although those bytes were filled.
  SetRecordStatus(Record.data(), RecordStatusDeleted);
  SetRecordNextFreeNumber(Record.data(), 9);
  EXPECT_EQ(Record[0], 1);
  EXPECT_EQ(Record[1], 9);
  EXPECT_EQ(GetRecordNextFreeNumber(Record.data()), 9);
}

// Sets only what the layout cases vary: the type, the room taken and whether the field is
// calculated. The offset is left alone, as the cases look at sizes and counts only.
TFieldDefinition Field(std::uint8_t Type, std::uint16_t PhysicalSize, bool Calculated = false) {
  TFieldDefinition D;
  D.DataType = Type;
  D.PhysicalSize = PhysicalSize;
  D.Calculated = Calculated ? 1 : 0;
  return D;
}

// The slot size is 25 plus, for each stored field, its physical size and one byte, rounded up to a
// multiple of 8. Even without fields this gives 32. The largest result is 65528, since the next
// multiple, 65536, no longer fits the 16-bit record size.
TEST(RecordLayout, SizesAndLimits) {
  struct Case {
    const char* Name;
    std::vector<TFieldDefinition> Fields;
    std::uint16_t Error, RecordSize, BlobFields;
  };
  std::vector<TFieldDefinition> Blobs128(128, Field(3, 8));
  // One field over the limit. The size would be 25 + 129 * 9 = 1186, far below the largest record,
  // so only the number of BLOB fields can cause the error.
  std::vector<TFieldDefinition> Blobs129(129, Field(3, 8));
  const std::vector<Case> Cases = {
      {"no fields", {}, 0, 32, 0},
      {"int, string(20), blob", {Field(6, 4), Field(1, 21), Field(3, 8)}, 0, 64, 1},
      // 25 + 4 + 1 = 30 -> 32: calculated fields take no room.
      {"calculated", {Field(6, 4), Field(1, 200, true)}, 0, 32, 0},
      // 25 + 65502 + 1 = 65528 exactly.
      {"largest", {Field(9, 65502)}, 0, 65528, 0},
      // 65529 rounds to 65536.
      {"one byte more", {Field(9, 65503)}, VORLEX_RECTOOBIG, 0, 0},
      // 25 + 128 * 9 = 1177 -> 1184.
      {"128 BLOB fields", Blobs128, 0, 1184, 128},
      {"129 BLOB fields", Blobs129, VORLEX_BLOBLIMIT, 0, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TRecordLayout L = ComputeRecordLayout(C.Fields);
    EXPECT_EQ(L.ErrorCode, C.Error);
    if (C.Error == 0) {
      EXPECT_EQ(L.RecordSize, C.RecordSize);
      EXPECT_EQ(L.BlobFieldCount, C.BlobFields);
    }
  }
}

// These 33 bytes lie at the same offsets as the start of the data header. The buffer has exactly
// that length, so the writer must not go on to fields beyond the common part.
TEST(TableFileHeader, CommonPartGoldenBytes) {
  TTableFileHeader H;
  H.LastUpdateStamp = -1;
  H.VersionNum = 6;
  H.SignatureDigest = MD5String("LXPYAD_QZS");
  H.FreeChainHead = 0x100;
  H.NextBufferNumber = 2;
  Bytes Image(33, 0xEE);
  WriteTableFileHeader(H, Image.data());
  Bytes Golden(33, 0);
  // The stamp of -1 fills only its own four bytes; the sign must not spread into bytes 4 to 7.
  Put(Golden, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 6});
  Put(Golden, 9, DefaultSignatureDigest);
  Put(Golden, 25, {0, 1, 0, 0, 2, 0, 0, 0});
  EXPECT_EQ(Image, Golden);
  const TTableFileHeader Back = ReadTableFileHeader(Golden.data());
  EXPECT_EQ(Back.LastUpdateStamp, -1);
  EXPECT_EQ(Back.FreeChainHead, 0x100);
  EXPECT_EQ(Back.NextBufferNumber, 2);
}

// The arguments are the stored version, the stored signature and the engine's own. A file may
// carry either the engine's signature or the default one. The version cases use a matching
// signature, so the version alone decides: a lower one is old, while a higher one is refused as a
// bad signature.
TEST(TableFileHeader, IdentityCheck) {
  const TMD5Digest Engine = MD5String("another signature");
  const TMD5Digest Default = MD5String("LXPYAD_QZS");
  EXPECT_EQ(CheckTableFileIdentity(6, Engine, Engine), 0);
  EXPECT_EQ(CheckTableFileIdentity(6, Default, Engine), 0);
  EXPECT_EQ(CheckTableFileIdentity(6, MD5String("x"), Engine), VORLEX_BADSIGNATURE);
  EXPECT_EQ(CheckTableFileIdentity(5, Engine, Engine), VORLEX_OLDVERSION);
  EXPECT_EQ(CheckTableFileIdentity(0, Engine, Engine), VORLEX_OLDVERSION);
  EXPECT_EQ(CheckTableFileIdentity(7, Engine, Engine), VORLEX_BADSIGNATURE);
}

// Adding one to 2147483647 would overflow a signed 32-bit number, so the count starts again at 1.
// A negative stamp also leads to 1 and not to its successor.
TEST(TableFileHeader, UpdateStampsOnlyMoveForwardAndWrapToOne) {
  EXPECT_EQ(NextUpdateStamp(0), 1);
  EXPECT_EQ(NextUpdateStamp(41), 42);
  EXPECT_EQ(NextUpdateStamp(2147483647), 1);
  EXPECT_EQ(NextUpdateStamp(-7), 1);
}

// Locks are counted downwards: record n locks the byte at the first constant minus n, and
// semaphore n the byte at the table lock's offset minus n. In the standard mode record 1 is at
// 4294967295 - 1 = 4294967294 and semaphore 1 at 4094967295 - 1 = 4094967294.
TEST(DataFileLocks, RegionsInBothFileSizeModes) {
  // The lock constants of the engine in its two file-size modes.
  TDataFileLockLayout Standard{4294967295LL, 200000000LL, 4094967295LL, 1024};
  TDataFileLockLayout Large{9223372036854775807LL, 1000000000LL, 9223372035854775807LL, 1024};

  EXPECT_EQ(RecordLockRegion(Standard, 1).Offset, 4294967294LL);
  EXPECT_EQ(RecordLockRegion(Standard, 1).Length, 1);
  EXPECT_EQ(TableLockRegion(Standard).Offset, 4094967295LL);
  EXPECT_EQ(TableLockRegion(Standard).Length, 200000000LL);
  EXPECT_EQ(SemaphoreLockRegion(Standard, 1).Offset, 4094967294LL);
  EXPECT_EQ(RecordLockRegion(Large, 1).Offset, 9223372036854775806LL);
  EXPECT_EQ(TableLockRegion(Large).Offset, 9223372035854775807LL);
  EXPECT_EQ(SemaphoreLockRegion(Large, 1024).Offset, 9223372035854774783LL);

  // The table lock covers every record byte and no semaphore byte.
  for (const TDataFileLockLayout& L : {Standard, Large}) {
    const TLockRegion Table = TableLockRegion(L);
    // The last number is the highest record the table lock can cover. In the standard mode it lies
    // at 4294967295 - 200000000 = 4094967295, the first byte of the table's region; one record
    // more would fall on semaphore 1.
    for (std::int32_t n : {1, 2, 1000, static_cast<std::int32_t>(L.TableLockSize)}) {
      const TLockRegion R = RecordLockRegion(L, n);
      EXPECT_GE(R.Offset, Table.Offset);
      EXPECT_LT(R.Offset, Table.Offset + Table.Length);
    }
    // Semaphore 1 has the highest offset of them all, so if it lies below the table's region the
    // others do too.
    EXPECT_LT(SemaphoreLockRegion(L, 1).Offset, Table.Offset);
  }
}

}  // namespace
}  // namespace vorlex
