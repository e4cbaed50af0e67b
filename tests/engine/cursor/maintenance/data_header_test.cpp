// The data header of open and closed tables, older headers among them.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/cursor/tableheaders/legacy_data_header.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/os_locale_id.h"
#include "engine/foundation/strings/legacy_scrambler.h"
#include "tests/engine/cursor/maintenance/maintenance_fixture.h"

namespace vorlex::testing {
namespace {

namespace O = LegacyDataHeaderOffset;

// An older data header, built from its documented offsets.
std::vector<char> LegacyHeader(std::uint8_t Version, bool Encrypted, const std::string& Description,
                               const std::string& Password) {
  // Everything not written below stays zero. The values put in here are the ones the conversion
  // test looks for again, so the two have to be changed together.
  std::vector<std::uint8_t> Image(512, 0);
  PutImageInt32(Image.data(), O::LastUpdateStamp, 77);
  PutImageInt32(Image.data(), O::BlobBlockSize, 1024);
  Image[O::VersionNum] = Version;
  PutImageInt32(Image.data(), O::FreeChainHead, 3);
  PutImageInt32(Image.data(), O::NextBufferNumber, 11);
  PutImageInt32(Image.data(), O::LastRecordID, 42);
  PutImageUInt16(Image.data(), O::RecordSize, 64);
  PutImageUInt16(Image.data(), O::FieldCount, 5);
  PutImageUInt16(Image.data(), O::BlobFieldCount, 1);
  PutImageDouble(Image.data(), O::LastUpdated, 730000.25);
  // A text is one length byte followed by its characters, so "hush" takes 5 bytes, the first being
  // 4. Only the copy in Stored is scrambled; the length stays readable, and a text can have at
  // most 255 characters.
  const auto PutText = [&](int Offset, const std::string& Text) {
    Image[static_cast<std::size_t>(Offset)] = static_cast<std::uint8_t>(Text.size());
    std::string Stored = Text;
    if (Encrypted)
      V123EncryptBuffer(Stored.data(), static_cast<std::int32_t>(Stored.size()), LegacyHeaderKey1,
                        LegacyHeaderKey2);
    std::memcpy(&Image[static_cast<std::size_t>(Offset) + 1], Stored.data(), Stored.size());
  };
  PutText(O::Description, Description);
  // The flag is stored unscrambled, since a reader needs it to know whether the texts must be
  // unscrambled.
  Image[O::Encrypted] = Encrypted ? 1 : 0;
  if (Encrypted) PutText(O::Password, Password);
  // Language and sort order are two separate 16-bit values here; the conversion joins them into
  // the single LocaleID.
  PutImageUInt16(Image.data(), O::LanguageID, 0x0407);
  PutImageUInt16(Image.data(), O::SortID, 1);
  PutImageUInt16(Image.data(), O::UserMajorVersion, 3);
  PutImageUInt16(Image.data(), O::UserMinorVersion, 14);
  PutImageInt32(Image.data(), O::LastBlobSignature, 900);
  // The image is built from unsigned bytes for the Put functions but returned as char, which is
  // what WriteBytes takes.
  return {Image.begin(), Image.end()};
}

class DataHeaderTest : public MaintenanceTest {};

TEST_F(DataHeaderTest, AnOlderHeaderReadsBackConverted) {
  WriteBytes(FileOf("old", ".dat"), LegacyHeader(3, false, "Old customers", ""));
  TDataCursor& Cursor = NewCursor("Old");
  TDataHeader Header;
  // A leftover value shows that the call empties the password for an unencrypted table and does
  // not just leave the argument alone.
  std::string Password = "stale";
  TTableMaintenance(Cursor).GetDataHeader(Header, Password);
  EXPECT_EQ(Password, "");
  EXPECT_EQ(Header.VersionNum, 3);
  EXPECT_EQ(Header.LastUpdateStamp, 77);
  EXPECT_EQ(Header.BlobBlockSize, 1024);
  EXPECT_EQ(Header.FreeChainHead, 3);
  EXPECT_EQ(Header.NextBufferNumber, 11);
  EXPECT_EQ(Header.LastRecordID, 42);
  // The image holds no autoincrement value of its own, so the conversion starts it from
  // LastRecordID, and both read 42.
  EXPECT_EQ(Header.LastAutoIncID, 42);
  EXPECT_EQ(Header.RecordSize, 64);
  EXPECT_EQ(Header.FieldCount, 5);
  EXPECT_EQ(Header.BlobFieldCount, 1);
  EXPECT_DOUBLE_EQ(Header.LastUpdated, 730000.25);
  EXPECT_EQ(Header.Description, "Old customers");
  EXPECT_EQ(Header.Encrypted, 0);
  EXPECT_EQ(Header.LocaleID, static_cast<std::int32_t>(OSLocaleID(0x0407, 1)));
  EXPECT_EQ(Header.UserMajorVersion, 3);
  EXPECT_EQ(Header.UserMinorVersion, 14);
  EXPECT_EQ(Header.LastBlobSignature, 900);
  // LegacyHeader writes no record count, index page size or signature. These are supplied by the
  // conversion: 0, 4096 and the signature of the running engine.
  EXPECT_EQ(Header.RecordCount, 0);
  EXPECT_EQ(Header.IndexPageSize, 4096);
  EXPECT_TRUE(
      MD5DigestCompare(Header.SignatureDigest, DataEngine().FileSettings().SignatureDigest));
  EXPECT_EQ(Header.PasswordDigest, TMD5Digest{});
  // The closed cursor's properties come from the same reading.
  EXPECT_EQ(Cursor.Records().GetDescription(), "Old customers");
  EXPECT_EQ(Cursor.Records().GetUserMinorVersion(), 14);
}

TEST_F(DataHeaderTest, AnEncryptedOlderHeaderIsUnscrambledAndNeedsItsPassword) {
  WriteBytes(FileOf("oldsecret", ".dat"), LegacyHeader(5, true, "Payroll", "hush"));
  TDataCursor& Cursor = NewCursor("OldSecret");
  TDataHeader Header;
  std::string Password;
  // The same cursor asks twice, first with the password unknown to the session and then with it
  // added, so a refusal must not stick to the cursor.
  EXPECT_EQ(ErrorCodeOf([&] { TTableMaintenance(Cursor).GetDataHeader(Header, Password); }),
            VORLEX_NOTSUFFTABLERIGHTS);
  Session->AddPassword("hush");
  TTableMaintenance(Cursor).GetDataHeader(Header, Password);
  EXPECT_EQ(Password, "hush");
  EXPECT_EQ(Header.Description, "Payroll");
  EXPECT_EQ(Header.Encrypted, 1);
}

TEST_F(DataHeaderTest, UnknownVersionsAndForeignSignaturesAreRefused) {
  MakeFilled({});
  // The bytes of a valid, empty table are the base for each changed copy, so the one altered byte
  // is the only reason for a refusal.
  std::vector<char> Current = Bytes(FileOf("Items", ".dat"));
  struct TCase {
    const char* Name;
    int Offset;
    char Value;
  };
  const TCase Cases[] = {{"future", TableFileVersionOffset, 9},
                         {"signed", TableFileSignatureOffset + 3, 0x5A}};
  for (const TCase& Case : Cases) {
    std::vector<char> Changed = Current;
    // Value is a mask and not the new byte. XOR with a mask other than zero changes the byte
    // whatever it held, so a 1 under the mask 9 would become 8.
    Changed[static_cast<std::size_t>(Case.Offset)] ^= Case.Value;
    WriteBytes(FileOf(Case.Name, ".dat"), Changed);
    TDataHeader Header;
    std::string Password;
    EXPECT_EQ(ErrorCodeOf(
                  [&] { TTableMaintenance(NewCursor(Case.Name)).GetDataHeader(Header, Password); }),
              VORLEX_BADSIGNATURE)
        << Case.Name;
  }
  // A table that is not there gives a different error from one that is there but not recognized.
  EXPECT_EQ(ErrorCodeOf([&] {
              TDataHeader Header;
              std::string Password;
              TTableMaintenance(NewCursor("Missing")).GetDataHeader(Header, Password);
            }),
            VORLEX_OSENOENT);
}

TEST_F(DataHeaderTest, AnOpenTableGivesItsHeadersAndItsPassword) {
  CreateItems("Secret", {.Table = {.Encrypted = true, .Password = "pw1", .Description = "d"}});
  TDataCursor& Cursor = OpenWriter("Secret");
  // The cursor stays open after this insert, so the record count of 1 is the one the open table
  // knows.
  Insert(Cursor, {1, "a", "memo"});
  TDataHeader Header;
  std::string Password;
  TTableMaintenance(Cursor).GetDataHeader(Header, Password);
  EXPECT_EQ(Password, "pw1");
  EXPECT_EQ(Header.RecordCount, 1);
  EXPECT_EQ(Header.Description, "d");
  TIndexHeader Index;
  TTableMaintenance(Cursor).GetIndexHeader(Index);
  EXPECT_EQ(Index.VersionNum, TableFileVersion);
  TBlobHeader Blob;
  TTableMaintenance(Cursor).GetBlobHeader(Blob);
  // The inserted memo has taken up blob space, which moves the next buffer number past 1.
  EXPECT_GT(Blob.NextBufferNumber, 1);
  // Encrypted and Password repeat the present values, so the table still answers to pw1 afterwards
  // while the description and version change.
  TTableMaintenance(Cursor).UpdateDataHeader({.LocaleID = 0,
                                              .UserMajorVersion = 2,
                                              .UserMinorVersion = 5,
                                              .Encrypted = true,
                                              .Password = "pw1",
                                              .Description = "changed",
                                              .IndexPageSize = 1024,
                                              .BlobBlockSize = 512});
  Cursor.CloseCursor(false);
  TDataCursor& Closed = NewCursor("Secret");
  // Header still holds the earlier answer with the description "d", so "changed" can only come
  // from this reading through a cursor that is not open.
  TTableMaintenance(Closed).GetDataHeader(Header, Password);
  EXPECT_EQ(Header.Description, "changed");
  EXPECT_EQ(Header.UserMajorVersion, 2);
}

}  // namespace
}  // namespace vorlex::testing
