// Backup and restore of a database: the file layout as an independent reader
// sees it, byte-identical round trips, partial restores, damaged backup
// files, locks held by another process, and the exact log and progress.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/literals/ansi_literals.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/storage/database/backup_format.h"
#include "engine/storage/database/remote_backup.h"
#include "tests/engine/storage/database/backup_fixture.h"

namespace vorlex::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// compare clamps to the length of Text, so a Text shorter than Prefix gives false. An empty
// Recorder.Last(), as after a call that logged nothing, therefore fails the check and does not
// throw.
bool StartsWith(const std::string& Text, const std::string& Prefix) {
  return Text.compare(0, Prefix.size(), Prefix) == 0;
}

// Fixture of the tests below. Backup files go to Store, outside the database directory, so a
// listing of that directory shows table files, the lock file and whatever a restore left there.
// Target is the folder of a second database for restores that must not land in the source.
class BackupTest : public DatabaseTest {
 protected:
  std::string BackupFile() const { return Store.Path() + "/main.vbk"; }
  // Ends in a slash because file names are appended to a database's path as they are; RemoveBS
  // takes the slash off again where a log line is compared.
  std::string TargetPath() const { return Target.Path() + "/"; }
  // The second database shares the fixture's Session, so it must be gone before that is. The
  // caller owns it.
  std::unique_ptr<TDataDirectory> OpenTarget() {
    return std::make_unique<TDataDirectory>(Session.get(), "Target", TargetPath());
  }

  // Three tables: plain with records, with BLOB fields, encrypted.
  void MakeThreeTables(TDataDirectory& Database) {
    // The record counts 40, 5 and 12 differ, so a restore that mixed up two tables would show in
    // the counts as well as in the bytes.
    MakeBackupTable(Database, "alpha", {.Records = 40});
    MakeBackupTable(Database, "beta", {.WithBlob = true, .Records = 5});
    MakeBackupTable(Database, "gamma", {.Encrypted = true, .Password = "Secret", .Records = 12});
  }

  // Runs the independent reader; false when python3 is missing.
  static bool ReadWithTool(const std::string& Backup, const std::string& OutDir,
                           std::string& Listing, int& Status) {
    // The exit status of an empty script tells whether python3 can run. On false neither Listing
    // nor Status has been set, so the caller must skip without reading them.
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0) return false;
    const char* Source = std::getenv("VORLEX_TEST_SOURCE_DIR");
    // The environment variable wins; otherwise the tool is looked for beside this source file,
    // through __FILE__.
    const std::string Folder =
        Source != nullptr ? std::string(Source) : fs::path(__FILE__).parent_path().string();
    const std::string ListingFile = OutDir + "/listing.txt";
    // Standard error goes into the listing too, so when the tool fails its message is what the
    // caller's assertion prints. Status is what std::system answers, and 0 means the tool
    // succeeded.
    Status = std::system(("python3 " + Folder + "/backup_file_tool.py read " + Backup + " " +
                          OutDir + " >" + ListingFile + " 2>&1")
                             .c_str());
    Listing = StoredBytes(ListingFile);
    // The listing shares OutDir with the extracted files; removing it leaves just those.
    fs::remove(ListingFile);
    return true;
  }

  TempDir Store;
  TempDir Target;
};

// Backs up four tables at several compression levels and checks the file through a reader that
// shares no code with the engine, so an error made alike in the engine's writing and reading would
// still show.
TEST_F(BackupTest, IndependentReaderFindsEveryTableFileInTheLayout) {
  auto Database = OpenDatabase();
  MakeThreeTables(*Database);
  // Enough records for a data file of several copy chunks.
  MakeBackupTable(*Database, "big", {.Records = 3000});
  // "beta" is given with path and extension, yet the listing must show plain "beta": a backup
  // stores the bare table name.
  const std::vector<std::string> Tables = {"alpha", Path() + "beta.dat", "gamma", "big"};
  // Each pass writes to the same backup path, so from the second level on the backup also replaces
  // an existing file.
  for (const int Level : {0, 1, 9}) {
    SCOPED_TRACE("level " + std::to_string(Level));
    ASSERT_TRUE(Database->Backup(BackupFile(), "Nightly", static_cast<std::uint8_t>(Level), Tables,
                                 false, false));
    // A fresh folder per level: files extracted at an earlier level cannot stand in for ones the
    // tool failed to write now.
    TempDir Out;
    std::string Listing;
    int Status = 0;
    if (!ReadWithTool(BackupFile(), Out.Path(), Listing, Status)) GTEST_SKIP() << "no python3";
    ASSERT_EQ(Status, 0) << Listing;
    const std::string L = std::to_string(Level);
    const auto Size = [&](const std::string& Name) {
      return std::to_string(fs::file_size(Path() + Name));
    };
    // The clock is not fixed here, so the datetime line is copied out of the listing itself and
    // everything else is compared exactly. A file line holds the name, the BLOB field count for a
    // data file or "-" for the others, the uncompressed size and the level: beta.dat has 1 because
    // of its Memo field, alpha.dat has 0.
    const std::string Expected =
        "digest b028097fd4f461b5a65789121d04a741\nversion 42500\n" +
        Listing.substr(Listing.find("datetime"),
                       Listing.find("description") - Listing.find("datetime")) +
        "description Nightly\ntable alpha\ntable beta\ntable gamma\ntable big\n"
        "file alpha.dat 0 " +
        Size("alpha.dat") + " " + L + "\nfile alpha.idx - " + Size("alpha.idx") + " " + L +
        "\nfile beta.dat 1 " + Size("beta.dat") + " " + L + "\nfile beta.idx - " +
        Size("beta.idx") + " " + L + "\nfile beta.blb - " + Size("beta.blb") + " " + L +
        "\nfile gamma.dat 0 " + Size("gamma.dat") + " " + L + "\nfile gamma.idx - " +
        Size("gamma.idx") + " " + L + "\nfile big.dat 0 " + Size("big.dat") + " " + L +
        "\nfile big.idx - " + Size("big.idx") + " " + L + "\n";
    EXPECT_EQ(Listing, Expected);
    // Guards the premise of the "big" table: above two chunks, its data file takes at least three,
    // so the comparison below covers chunk borders. With fewer records the test would still pass
    // but prove less.
    EXPECT_GT(fs::file_size(Path() + "big.dat"), 2u * CopyChunkSize);
    for (const std::string Name : {"alpha.dat", "alpha.idx", "beta.dat", "beta.idx", "beta.blb",
                                   "gamma.dat", "gamma.idx", "big.dat", "big.idx"}) {
      EXPECT_EQ(StoredBytes(Out.Path() + "/" + Name), StoredBytes(Path() + Name)) << Name;
    }
  }
}

// Pins the first bytes of a backup file against values written out by hand. A change in order,
// width or byte order of a header field fails here even if the engine can still read its own
// files.
TEST_F(BackupTest, HeaderBytesAreTheFormatsFieldsInOrder) {
  auto Database = OpenDatabase();
  MakeBackupTable(*Database, "t");
  // With the clock fixed, the stamp taken after the backup equals the one stored during it, so the
  // header can be compared byte for byte.
  const TFixedClockScope Clock(std::chrono::sys_days{std::chrono::year{2026} / 3 / 4} +
                               std::chrono::hours{6});
  ASSERT_TRUE(Database->Backup(BackupFile(), "Weekly", 6, {Path() + "t.dat"}, false, false));
  const double Stamp = OSLocalDateTime();
  // The s suffix keeps the zero bytes; as plain C strings the literals would end at the first one.
  // The version is a 64-bit little-endian number: bytes 04 A6 are 0x04 + 0xA6 * 256 = 4 + 42496 =
  // 42500, followed by six zero bytes.
  std::string Expected =
      "\xb0\x28\x09\x7f\xd4\xf4\x61\xb5\xa6\x57\x89\x12\x1d\x04\xa7\x41"  // MD5 of the signature
      "\x04\xa6\x00\x00\x00\x00\x00\x00"s;                                // 42500
  char StampBytes[8];
  // The time stamp is stored as the eight raw bytes of the double, without conversion, so copying
  // its memory gives the expected bytes.
  std::memcpy(StampBytes, &Stamp, 8);
  Expected += std::string(StampBytes, 8);
  // A string is one length byte followed by its text, and the table count is a four-byte
  // little-endian number. The table was passed as a full path to t.dat and is stored as "t".
  Expected += "\x06Weekly"s + "\x01\x00\x00\x00"s + "\x01t"s;
  // The section of "t" follows: its data file name and BLOB field count.
  Expected += "\x05t.dat"s + "\x00\x00\x00\x00"s;
  const std::string Bytes = StoredBytes(BackupFile());
  ASSERT_GE(Bytes.size(), Expected.size());
  // Compares the beginning alone: after the BLOB field count come sizes and streams, whose content
  // depends on the table files.
  EXPECT_EQ(Bytes.substr(0, Expected.size()), Expected);

  // An empty table list: the header with N = 0 and nothing after it.
  ASSERT_TRUE(Database->Backup(BackupFile(), "", 6, {}, false, false));
  // The first 32 bytes are digest (16), version (8) and time stamp (8), the last equal because the
  // clock is still fixed. Of the five zero bytes, one is the length of the empty description and
  // four are the table count. The file is compared whole, so anything after the count would fail.
  EXPECT_EQ(StoredBytes(BackupFile()), Expected.substr(0, 32) + "\x00\x00\x00\x00\x00"s);
}

// One pairing of source and target. Label becomes part of the test's name, so it must be made of
// letters, digits or underscores and be unique in the list.
struct TRoundTripCase {
  const char* Label;
  bool SourceInMemory;
  bool TargetInMemory;
};

class BackupRoundTripTest : public BackupTest,
                            public ::testing::WithParamInterface<TRoundTripCase> {
 protected:
  // An in-memory side ignores Name and DiskPath and gets the name "Memory" with an empty path. Two
  // in-memory sides would thus be opened under the same name and path, so a case for that pair
  // needs a second name first.
  std::unique_ptr<TDataDirectory> OpenSide(bool InMemory, const std::string& Name,
                                           const std::string& DiskPath) {
    return InMemory ? std::make_unique<TDataDirectory>(Session.get(), "Memory", "")
                    : std::make_unique<TDataDirectory>(Session.get(), Name, DiskPath);
  }
};

// Restores into another database and compares file bytes, not just records, so header fields, free
// space and index pages must also come through unchanged.
TEST_P(BackupRoundTripTest, RestoreGivesIdenticalTables) {
  const TRoundTripCase& Case = GetParam();
  auto Source = OpenSide(Case.SourceInMemory, "Main", Path());
  MakeThreeTables(*Source);
  MakeBackupTable(*Source, "big", {.Records = 3000});
  const std::vector<std::string> Tables = {"alpha", "beta", "gamma", "big"};
  ASSERT_TRUE(Source->Backup(BackupFile(), "copy", 6, Tables, false, false));

  auto Restored = OpenSide(Case.TargetInMemory, "Target", TargetPath());
  // The in-memory target holds other tables of the same names: replaced.
  if (Case.TargetInMemory) {
    // Two records match none of the source's counts, so an old table left in place is noticed.
    for (const std::string& Name : Tables) MakeBackupTable(*Restored, Name, {.Records = 2});
  }
  TBackupRecorder Recorder;
  Recorder.Attach(*Restored);
  ASSERT_TRUE(Restored->Restore(BackupFile(), Tables, false, false)) << Recorder.Last();
  for (const std::string Name : {"alpha.dat", "alpha.idx", "beta.dat", "beta.idx", "beta.blb",
                                 "gamma.dat", "gamma.idx", "big.dat", "big.idx"}) {
    // DataDirectoryPath serves as the prefix on disk and in memory alike; the flag decides which
    // of the two StoredBytes reads from.
    const std::string Original = StoredBytes(Source->DataDirectoryPath + Name, Case.SourceInMemory);
    // StoredBytes gives an empty string for a disk file it cannot open, so without this check two
    // absent files would compare equal and the test would pass on nothing.
    ASSERT_FALSE(Original.empty()) << Name;
    EXPECT_EQ(StoredBytes(Restored->DataDirectoryPath + Name, Case.TargetInMemory), Original)
        << Name;
    // Nothing of the staging is left behind.
    EXPECT_FALSE(Engine->Engine().FileExists(Restored->DataDirectoryPath + Name + ".restoring",
                                             Case.TargetInMemory, false));
    // Matters most for DiskToMemory: there the target already holds tables of these names, so old
    // files had to make way. The disk targets start out empty.
    EXPECT_FALSE(Engine->Engine().FileExists(Restored->DataDirectoryPath + Name + ".replaced",
                                             Case.TargetInMemory, false));
  }
  if (!Case.TargetInMemory) {
    // Catches leftovers under whatever name, beyond the two suffixes checked above.
    // DirectoryListing sorts, so the expected names must stay in sorted order, beta.blb before
    // beta.dat. An in-memory target has no directory to list.
    EXPECT_EQ(DirectoryListing(Target.Path()),
              (std::vector<std::string>{"alpha.dat", "alpha.idx", "beta.blb", "beta.dat",
                                        "beta.idx", "big.dat", "big.idx", "gamma.dat", "gamma.idx",
                                        TestLockFileName}));
  }
  // The restored tables open, the encrypted one with its password.
  for (const std::string Name : {"alpha", "beta", "gamma", "big"}) {
    TDataTable* Table = OpenForCursor(*Restored, Name);
    // Name has to be a std::string: with the literals of the list as plain pointers, these
    // comparisons would compare addresses instead of text.
    EXPECT_EQ(Table->GetRecordCount(), Name == "alpha"   ? 40
                                       : Name == "beta"  ? 5
                                       : Name == "gamma" ? 12
                                                         : 3000);
    CloseForCursor(*Restored, Table);
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, BackupRoundTripTest,
                         ::testing::Values(TRoundTripCase{"DiskToDisk", false, false},
                                           TRoundTripCase{"MemoryToDisk", true, false},
                                           TRoundTripCase{"DiskToMemory", false, true}),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST_F(BackupTest, RestoringOneTableLeavesTheOthersUntouched) {
  auto Database = OpenDatabase();
  MakeThreeTables(*Database);
  ASSERT_TRUE(Database->Backup(BackupFile(), "", 6, {"alpha", "beta", "gamma"}, false, false));
  // Beta's files as they were backed up; they are what the restore must bring back, while alpha
  // and gamma are compared with their state after the change.
  const std::string BetaData = StoredBytes(Path() + "beta.dat");
  const std::string BetaIndex = StoredBytes(Path() + "beta.idx");
  // Every table changes after the backup.
  for (const std::string Name : {"alpha", "beta", "gamma"}) {
    // The old table must go before one of the same name is created. The new ones have BLOB fields
    // and 60 records, unlike any of the three that were backed up.
    Database->DeleteDataTable(Name);
    MakeBackupTable(*Database, Name, {.WithBlob = true, .Records = 60});
  }
  const std::string AlphaNow = StoredBytes(Path() + "alpha.dat");
  const std::string GammaNow = StoredBytes(Path() + "gamma.dat");
  // Without a real difference here, the comparison after the restore would hold even if the
  // restore had done nothing.
  ASSERT_NE(StoredBytes(Path() + "beta.dat"), BetaData);

  TBackupRecorder Recorder;
  Recorder.Attach(*Database);
  // Given with path and extension, and with a name the backup does not hold.
  ASSERT_TRUE(Database->Restore(BackupFile(), {"/elsewhere/BETA.dat", "missing"}, false, false))
      << Recorder.Last();
  // Beta was asked for as "/elsewhere/BETA.dat": the folder and extension of a requested name are
  // dropped and case does not count, and the files go into this database's directory.
  EXPECT_EQ(StoredBytes(Path() + "beta.dat"), BetaData);
  EXPECT_EQ(StoredBytes(Path() + "beta.idx"), BetaIndex);
  EXPECT_EQ(StoredBytes(Path() + "alpha.dat"), AlphaNow);
  EXPECT_EQ(StoredBytes(Path() + "gamma.dat"), GammaNow);
  // One table is begun, not two: the requested name "missing" is passed over and neither fails the
  // restore nor starts a table in the log.
  EXPECT_EQ(
      std::count_if(Recorder.Lines.begin(), Recorder.Lines.end(),
                    [](const std::string& Line) { return StartsWith(Line, "Starting restore"); }),
      1);
}

TEST_F(BackupTest, BackupInfoReadsDescriptionDateAndNames) {
  auto Database = OpenDatabase();
  MakeThreeTables(*Database);
  // Fixes the time at 01:30 on the last day of 2025, UTC, so that the stored date can be compared
  // exactly below and not within a tolerance.
  const TFixedClockScope Clock(std::chrono::sys_days{std::chrono::year{2025} / 12 / 31} +
                               std::chrono::minutes{90});
  ASSERT_TRUE(
      Database->Backup(BackupFile(), "Before upgrade", 0, {"alpha", "gamma.dat"}, false, false));
  std::string Description;
  double DateTime = 0;
  // A leftover entry shows that the call replaces the list and does not append to it.
  std::vector<std::string> Names = {"stale"};
  ASSERT_TRUE(Database->BackupInfo(BackupFile(), Description, DateTime, Names));
  EXPECT_EQ(Description, "Before upgrade");
  // An exact comparison of doubles is right here: the stamp is stored as raw bytes and the clock
  // stands still.
  EXPECT_EQ(DateTime, OSLocalDateTime());
  EXPECT_EQ(Names, (std::vector<std::string>{"alpha", "gamma"}));

  // Failures answer false and never raise; the list is emptied first.
  Names = {"stale"};
  EXPECT_FALSE(Database->BackupInfo(Store.Path() + "/none.vbk", Description, DateTime, Names));
  EXPECT_TRUE(Names.empty());
  // Two bytes, so the file ends inside the 16-byte digest.
  WriteBytes(Store.Path() + "/short.vbk", "\xb0\x28");
  EXPECT_FALSE(Database->BackupInfo(Store.Path() + "/short.vbk", Description, DateTime, Names));
  std::string Cut = StoredBytes(BackupFile());
  // Cuts inside the description: 32 bytes of digest, version and stamp, one length byte of 14,
  // then 7 of the 14 characters of "Before upgrade". The length promises more than the file holds.
  WriteBytes(Store.Path() + "/cut.vbk", Cut.substr(0, 40));
  EXPECT_FALSE(Database->BackupInfo(Store.Path() + "/cut.vbk", Description, DateTime, Names));
}

TEST_F(BackupTest, SignatureDecidesWhichBackupsAreRead) {
  auto Database = OpenDatabase();
  MakeBackupTable(*Database, "t", {.Records = 3});
  std::string Description;
  double DateTime = 0;
  std::vector<std::string> Names;
  // Made by an engine with another signature: only that engine reads it.
  Engine->Engine().SetSignature("Other engine");
  // The database object stays open while the signature changes, so this and the calls below depend
  // on the signature set at the moment of the call.
  ASSERT_TRUE(Database->Backup(BackupFile(), "other", 6, {"t"}, false, false));
  EXPECT_EQ(StoredBytes(BackupFile()).substr(0, 16),
            "\x3e\x94\x0b\x0a\x46\xe8\x94\x6c\x7b\xb8\x76\xa1\xf5\x7c\x9c\xcd"s);
  // The engine still has the signature the backup was made with, so the digest matches and the
  // file is read.
  EXPECT_TRUE(Database->BackupInfo(BackupFile(), Description, DateTime, Names));
  Engine->Engine().SetSignature("Third engine");
  EXPECT_FALSE(Database->BackupInfo(BackupFile(), Description, DateTime, Names));
  TBackupRecorder Recorder;
  Recorder.Attach(*Database);
  EXPECT_FALSE(Database->Restore(BackupFile(), {"t"}, false, false));
  // The line is checked up to the error code, as ErrorLine stops there; the text after it is free.
  // RemoveBS is needed because the log names the database's folder without the trailing slash.
  EXPECT_TRUE(
      StartsWith(Recorder.Last(), ErrorLine("restore", RemoveBS(Path()), VORLEX_BADSIGNATURE)))
      << Recorder.Last();
  EXPECT_NE(Recorder.Last().find("main.vbk"), std::string::npos) << "names the backup file";
  // The common signature's digest is read by every engine.
  Engine->Engine().SetSignature(BackupCommonSignature);
  ASSERT_TRUE(Database->Backup(BackupFile(), "common", 6, {"t"}, false, false));
  // The reader's signature differs from the writer's again, as in the refused case above; what
  // changes the outcome is that the backup now carries the common digest.
  Engine->Engine().SetSignature("Third engine");
  EXPECT_TRUE(Database->BackupInfo(BackupFile(), Description, DateTime, Names));
  EXPECT_EQ(Description, "common");
  EXPECT_TRUE(Database->Restore(BackupFile(), {"t"}, false, false)) << Recorder.Last();
}

struct TDamageCase {
  const char* Label;
  // Makes the damaged file from the good one.
  std::string (*Damage)(const std::string& Good);
  // The engine error code the failed restore must report. It tells the kinds of damage apart, so a
  // case cannot pass by failing for another reason.
  int Code;
};

class BackupDamageTest : public BackupTest, public ::testing::WithParamInterface<TDamageCase> {};

// Damages a good backup in one way per case, then demands the expected error code, the same
// directory listing, the same bytes in every listed file and free locks afterwards.
TEST_P(BackupDamageTest, DamagedBackupFailsAndLeavesEveryTableAsItWas) {
  auto Database = OpenDatabase();
  MakeThreeTables(*Database);
  MakeBackupTable(*Database, "big", {.Records = 3000});
  ASSERT_TRUE(
      Database->Backup(BackupFile(), "", 6, {"alpha", "beta", "gamma", "big"}, false, false));
  WriteBytes(BackupFile(), GetParam().Damage(StoredBytes(BackupFile())));
  // The tables change after the backup; a failed restore must keep this state.
  for (const std::string Name : {"alpha", "beta", "gamma", "big"}) {
    Database->DeleteDataTable(Name);
    // The new tables have no BLOB fields, so beta.blb is gone by now. A failed restore that
    // brought it back from the backup would show in the listing.
    MakeBackupTable(*Database, Name, {.Records = 7});
  }
  const std::vector<std::string> Before = DirectoryListing(Directory.Path());
  std::vector<std::string> Contents;
  // Contents runs parallel to Before: entry Index holds the bytes of file Index. The listing
  // includes the lock file, so its bytes must stay the same too.
  for (const std::string& Name : Before) Contents.push_back(StoredBytes(Path() + Name));

  TBackupRecorder Recorder;
  Recorder.Attach(*Database);
  EXPECT_FALSE(Database->Restore(BackupFile(), {"alpha", "beta", "gamma", "big"}, false, false));
  EXPECT_TRUE(StartsWith(Recorder.Last(), ErrorLine("restore", RemoveBS(Path()), GetParam().Code)))
      << Recorder.Last();
  ASSERT_EQ(DirectoryListing(Directory.Path()), Before) << "no staging file stays behind";
  for (std::size_t Index = 0; Index < Before.size(); ++Index) {
    EXPECT_EQ(StoredBytes(Path() + Before[Index]), Contents[Index]) << Before[Index];
  }
  // The database's locks are free again.
  EXPECT_TRUE(AskOtherProcess([](TDataDirectory& Other) {
    // A transaction needs the database's locks. Had the failed restore kept one, the start would
    // be refused in the other process, which then answers false.
    Other.StartTransaction(true);
    Other.RollbackTransaction(true);
    return true;
  }));
}

// Flips one bit of the fourth byte, inside the 16-byte digest: 0x7F becomes 0x3F. The length stays
// as it was, so nothing but the digest can cause the refusal.
std::string BadDigest(const std::string& Good) {
  std::string Bad = Good;
  Bad[3] = static_cast<char>(Bad[3] ^ 0x40);
  return Bad;
}
// Cuts in the last table's section: the earlier tables were read whole
// before the file ended. Where the stream should start, nothing comes; inside
// a chunk, the chunk cannot be decompressed.
std::string CutBeforeLastStream(const std::string& Good) {
  // Keeps 19 bytes from the start of the name: the 7 characters "big.dat", the 4-byte BLOB field
  // count and the 8-byte size. The file ends exactly where the stream would begin.
  return Good.substr(0, Good.rfind("big.dat") + 7 + 4 + 8);
}
// Of the 60 bytes kept from the start of the name, 19 are name, count and size, so 41 bytes of the
// stream remain: the first chunk has begun but is not complete.
std::string CutInsideLastStream(const std::string& Good) {
  return Good.substr(0, Good.rfind("big.dat") + 60);
}
// 30 bytes end inside the time stamp, which takes bytes 24 to 31. The digest is whole and matches,
// so the error is a read error and not a bad signature.
std::string CutInHeader(const std::string& Good) {
  return Good.substr(0, 30);
}
// A byte of compressed data in the middle of the big table's stream.
std::string FlipCompressedByte(const std::string& Good) {
  std::string Bad = Good;
  // The sum is 240 bytes from the start of the name, which is 221 bytes into the stream, as name,
  // count and size take 19. A change to the section layout must be carried over to this offset.
  const std::size_t At = Good.rfind("big.dat") + 7 + 4 + 8 + 17 + 4 + 200;
  // XOR with 0xFF turns every bit, so the byte differs whatever its value was.
  Bad[At] = static_cast<char>(Bad[At] ^ 0xFF);
  return Bad;
}

INSTANTIATE_TEST_SUITE_P(
    Damages, BackupDamageTest,
    ::testing::Values(TDamageCase{"BadDigest", &BadDigest, VORLEX_BADSIGNATURE},
                      TDamageCase{"CutInHeader", &CutInHeader, VORLEX_READERR},
                      TDamageCase{"CutBeforeLastStream", &CutBeforeLastStream, VORLEX_READERR},
                      TDamageCase{"CutInsideLastStream", &CutInsideLastStream, VORLEX_UNCOMPRESS},
                      TDamageCase{"FlippedCompressedByte", &FlipCompressedByte, VORLEX_UNCOMPRESS}),
    [](const auto& Info) { return std::string(Info.param.Label); });

// Builds backup files by hand whose data file name leads out of the directory, into a subfolder,
// or is empty, since a real backup would not write such names. The restore must refuse each of
// them and create nothing.
TEST_F(BackupTest, StoredFileNamesNeverLeaveTheDatabaseDirectory) {
  for (const std::string Stored : {"../escape.dat", "sub/escape.dat", "sub\\escape.dat", ""}) {
    SCOPED_TRACE(Stored);
    {
      // File lives in a block of its own so that it is gone before the restore opens the same
      // path.
      TEngineFile File;
      File.FileName = BackupFile();
      File.CreateFile();
      TBackupHeader Header;
      // The digest must be this engine's own. A wrong digest reports the same error code as a
      // refused file name, so the test would otherwise pass without the name ever being looked at.
      Header.SignatureDigest = Engine->Engine().FileSettings().SignatureDigest;
      Header.TableNames = {"escape"};
      WriteBackupHeader(File, Header);
      WriteBackupString(File, Stored);
      // From here the section follows the format's order: BLOB field count, size and stream of the
      // data file, then name and size of the index. A count of 0 means that no BLOB file follows.
      WriteBackupInt32(File, 0);
      WriteBackupInt64(File, 4);
      File.Write("ABCD", 4);  // a level-0 stream
      WriteBackupString(File, "escape.idx");
      // A size of zero, with no stream bytes after it.
      WriteBackupInt64(File, 0);
    }
    auto Database = OpenDatabase();
    TBackupRecorder Recorder;
    Recorder.Attach(*Database);
    // The table is asked for by its plain name, by one with a parent folder and by an empty one,
    // so that odd requests cannot let a stored name through either.
    EXPECT_FALSE(Database->Restore(BackupFile(), {"escape", "../escape", ""}, false, false));
    EXPECT_TRUE(
        StartsWith(Recorder.Last(), ErrorLine("restore", RemoveBS(Path()), VORLEX_BADSIGNATURE)))
        << Recorder.Last();
    EXPECT_FALSE(fs::exists(fs::path(Directory.Path()).parent_path() / "escape.dat"));
    // Also covers the two names with a subfolder: neither the folder "sub" nor a staging file may
    // appear.
    EXPECT_EQ(DirectoryListing(Directory.Path()), std::vector<std::string>{TestLockFileName});
  }
}

// A crafted section for table A whose stored file names point at files the
// restore of A must not touch: B's files, or one of A's files under another
// file kind's name. The restore is refused as an invalid backup before any
// file is replaced; names with other extensions are the backup's own and
// pass.
TEST_F(BackupTest, StoredFileNamesStayWithinTheRequestedTablesFiles) {
  struct TCase {
    const char* Label;
    std::string Data, Index, Blob;  // no BLOB file when empty
    // The name handed to Restore. It goes with Data, so some rows ask for "A.idx" or "vorlex"
    // where the header's table list says "A".
    std::string Requested;
    bool Accepted;
  };
  // Together the rows fix the rule: index and BLOB names need the table's whole base name,
  // compared without case, so "AB" does not pass for "A"; they must not take an extension of
  // another file kind, of the lock file or of a rollback journal; and they must differ from each
  // other. The row with a NUL gives the length 6, as the string would otherwise end after "A.i".
  const TCase Cases[] = {
      {"index over B's index", "A.dat", "B.idx", "", "A", false},
      {"index over B's data", "A.dat", "B.dat", "", "A", false},
      {"index over A's data", "A.dat", "A.dat", "", "A", false},
      {"index over A's BLOBs", "A.dat", "A.blb", "", "A", false},
      {"BLOBs over B's BLOBs", "A.dat", "A.idx", "B.blb", "A", false},
      {"BLOBs over A's index", "A.dat", "A.idx", "A.idx", "A", false},
      {"data under the index extension", "A.idx", "A.ndx", "", "A.idx", false},
      {"data under the BLOB extension", "A.blb", "A.ndx", "", "A.blb", false},
      {"index and BLOBs under one name", "A.dat", "A.xyz", "A.xyz", "A", false},
      {"index under another base in other case", "A.dat", "b.IDX", "", "A", false},
      {"index under a longer base", "A.dat", "AB.idx", "", "A", false},
      {"NUL inside the name", "A.dat", std::string("A.i\0dx", 6), "", "A", false},
      {"index without a base", "A.dat", ".idx", "", "A", false},
      {"index over the lock file", "vorlex.dat", "vorlex.lck", "", "vorlex", false},
      {"index as a rollback journal", "A.dat", "A.vjn", "", "A", false},
      {"BLOBs as a rollback journal in other case", "A.dat", "A.idx", "a.VJN", "A", false},
      {"other extensions are the backup's own", "A.dat", "A.ndx", "A.bin", "A", true},
  };
  int Number = 0;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    // A database of its own per case, beside nothing else.
    const std::string Where = Path() + "case" + std::to_string(++Number) + "/";
    // create_directory answers false for a folder that is already there, so this also makes sure
    // that no row meets the files of another.
    ASSERT_TRUE(fs::create_directory(Where));
    auto Database = std::make_unique<TDataDirectory>(Session.get(), "Case", Where);
    // Both tables have BLOB fields, so A and B each own a data, an index and a BLOB file, and the
    // names aimed at them hit files that exist and would be overwritten.
    MakeBackupTable(*Database, "A", {.WithBlob = true, .Records = 3});
    MakeBackupTable(*Database, "B", {.WithBlob = true, .Records = 4});
    {
      TEngineFile File;
      File.FileName = BackupFile();
      File.CreateFile();
      TBackupHeader Header;
      // Again the engine's own digest: a mismatch would give the error code that the refused rows
      // expect, for the wrong reason.
      Header.SignatureDigest = Engine->Engine().FileSettings().SignatureDigest;
      Header.TableNames = {"A"};
      WriteBackupHeader(File, Header);
      // Level-0 streams: the bytes as they are.
      WriteBackupString(File, Case.Data);
      // The count decides whether a third name, size and stream are read, so it must agree with
      // the block below that writes them.
      WriteBackupInt32(File, Case.Blob.empty() ? 0 : 1);
      WriteBackupInt64(File, 4);
      // The three streams hold different letters, so the accepted row can tell that each ended up
      // in its own file.
      File.Write("DDDD", 4);
      WriteBackupString(File, Case.Index);
      WriteBackupInt64(File, 4);
      File.Write("IIII", 4);
      if (!Case.Blob.empty()) {
        WriteBackupString(File, Case.Blob);
        WriteBackupInt64(File, 4);
        File.Write("BBBB", 4);
      }
    }
    // Taken after the tables were made and before the restore; it includes the lock file, which
    // one of the rows aims at.
    std::map<std::string, std::string> Before;
    for (const std::string& Name : DirectoryListing(Where))
      Before[Name] = StoredBytes(Where + Name);

    TBackupRecorder Recorder;
    Recorder.Attach(*Database);
    const bool Restored = Database->Restore(BackupFile(), {Case.Requested}, false, false);
    ASSERT_EQ(Restored, Case.Accepted) << Recorder.Last();
    if (Case.Accepted) {
      // The accepted row puts its streams under the stored names: "DDDD" in A.dat, "IIII" in A.ndx
      // and "BBBB" in A.bin, while B's three files keep their bytes.
      EXPECT_EQ(StoredBytes(Where + "A.dat"), "DDDD");
      EXPECT_EQ(StoredBytes(Where + Case.Index), "IIII");
      EXPECT_EQ(StoredBytes(Where + Case.Blob), "BBBB");
      for (const char* Other : {"B.dat", "B.idx", "B.blb"}) {
        EXPECT_EQ(StoredBytes(Where + Other), Before[Other]) << Other;
      }
      continue;
    }
    EXPECT_TRUE(
        StartsWith(Recorder.Last(), ErrorLine("restore", RemoveBS(Where), VORLEX_BADSIGNATURE)))
        << Recorder.Last();
    std::map<std::string, std::string> After;
    for (const std::string& Name : DirectoryListing(Where)) After[Name] = StoredBytes(Where + Name);
    // Comparing the maps inside EXPECT_TRUE keeps the raw bytes of whole table files out of the
    // failure message.
    EXPECT_TRUE(After == Before) << "every file as it was, no staging file left";
  }
}

// A database whose lock file cannot lock is read-only, and its locks would
// be granted without locking: a restore is refused before anything is read,
// naming the database's folder; a torn list says so, naming the lock file.
TEST_F(BackupTest, RestoreIntoADatabaseThatCannotLockIsRefused) {
  {
    // The block closes this database before the lock file is read and rewritten below.
    auto Database = OpenDatabase();
    MakeBackupTable(*Database, "t", {.Records = 3});
    ASSERT_TRUE(Database->Backup(BackupFile(), "", 6, {"t"}, false, false));
  }
  const std::string Table = StoredBytes(Path() + "t.dat");
  const std::string Whole = StoredBytes(LockFileName());
  struct TCase {
    const char* Label;
    std::string LockFile;
    mode_t Mode;
    int Code;
    // The path the error line must show in single quotes: the lock file for the torn list, the
    // database's folder for the read-only file.
    std::string Named;
  };
  // The torn row drops the last byte of an otherwise good lock file but leaves it writable; the
  // other row keeps all bytes and takes away the write permission. Either way the database opens,
  // but without being able to lock.
  for (const TCase& Case :
       {TCase{"torn list", Whole.substr(0, Whole.size() - 1), 0644, VORLEX_HEADERCORRUPT,
              LockFileName()},
        TCase{"read-only lock file", Whole, 0444, VORLEX_OSEACCES, RemoveBS(Path())}}) {
    SCOPED_TRACE(Case.Label);
    ::chmod(LockFileName().c_str(), 0644);
    // The file is made writable before this write and gets the row's mode after it. A row after
    // the one with mode 0444 could not write otherwise, and WriteBytes reports no failure.
    WriteBytes(LockFileName(), Case.LockFile);
    ::chmod(LockFileName().c_str(), Case.Mode);
    // Opened after the lock file was prepared, as it must meet the file in that state.
    auto Database = OpenDatabase();
    // The premise of the test: opening succeeds and leaves the database read-only. If it did not,
    // the refusal below would have another cause.
    ASSERT_TRUE(Database->ReadOnly);
    TBackupRecorder Recorder;
    Recorder.Attach(*Database);
    EXPECT_FALSE(Database->Restore(BackupFile(), {"t"}, false, false));
    EXPECT_TRUE(StartsWith(Recorder.Last(), ErrorLine("restore", RemoveBS(Path()), Case.Code)))
        << Recorder.Last();
    EXPECT_NE(Recorder.Last().find("'" + Case.Named + "'"), std::string::npos) << Recorder.Last();
    EXPECT_EQ(StoredBytes(Path() + "t.dat"), Table);
    // The refused restore must not mend the torn file or write to it in any other way.
    EXPECT_EQ(StoredBytes(LockFileName()), Case.LockFile);
  }
}

// Counts and sizes that no backup writes: the file is refused as invalid
// before anything is restored.
TEST_F(BackupTest, NegativeCountsAndSizesAreRefused) {
  struct TCase {
    const char* Label;
    std::int32_t TableCount, BlobCount;
    std::int64_t DataSize, IndexSize;
  };
  // Every row has one negative number and otherwise the values of a sound file: one table, no BLOB
  // fields, four data bytes, an empty index. A refusal can thus be traced to that number.
  for (const TCase& Case : {TCase{"table count", -1, 0, 4, 0}, TCase{"BLOB count", 1, -1, 4, 0},
                            TCase{"data size", 1, 0, -4, 0}, TCase{"index size", 1, 0, 4, -1}}) {
    SCOPED_TRACE(Case.Label);
    {
      TEngineFile File;
      File.FileName = BackupFile();
      File.CreateFile();
      // The header is written field by field, because a table count of -1 cannot come from a list
      // of names. The digest is the engine's own, for a foreign one would be refused with the same
      // code.
      File.Write(Engine->Engine().FileSettings().SignatureDigest.data(), 16);
      WriteBackupInt64(File, BackupFormatVersion);
      WriteBackupInt64(File, 0);
      WriteBackupString(File, "");
      WriteBackupInt32(File, Case.TableCount);
      WriteBackupString(File, "t");
      WriteBackupString(File, "t.dat");
      WriteBackupInt32(File, Case.BlobCount);
      // With a size of -4 the four stream bytes still follow, so the file is not short and the
      // size itself must be what is refused.
      WriteBackupInt64(File, Case.DataSize);
      File.Write("ABCD", 4);  // a level-0 stream
      WriteBackupString(File, "t.idx");
      WriteBackupInt64(File, Case.IndexSize);
    }
    auto Database = OpenDatabase();
    TBackupRecorder Recorder;
    Recorder.Attach(*Database);
    EXPECT_FALSE(Database->Restore(BackupFile(), {"t"}, false, false));
    EXPECT_TRUE(
        StartsWith(Recorder.Last(), ErrorLine("restore", RemoveBS(Path()), VORLEX_BADSIGNATURE)))
        << Recorder.Last();
    EXPECT_EQ(DirectoryListing(Directory.Path()), std::vector<std::string>{TestLockFileName});
  }
}

TEST_F(BackupTest, FailedBackupLogsAndDeletesItsFile) {
  auto Database = OpenDatabase();
  MakeBackupTable(*Database, "there", {.Records = 3});
  // Stands in for the backup of an earlier run; its exact text must survive the failed one.
  WriteBytes(BackupFile(), "an older backup");
  TBackupRecorder Recorder;
  Recorder.Attach(*Database);
  // "there" comes first and exists, so the failure comes at the second table, when part of the
  // backup has already been written.
  EXPECT_FALSE(Database->Backup(BackupFile(), "", 6, {"there", "missing"}, false, false));
  EXPECT_TRUE(StartsWith(Recorder.Last(), ErrorLine("backup", RemoveBS(Path()), VORLEX_OSENOENT)))
      << Recorder.Last();
  // The file it was writing goes; the previous backup stays as it was.
  EXPECT_EQ(StoredBytes(BackupFile()), "an older backup");
  // The new backup is written beside the old one and takes its place only on success. The listing
  // shows that the unfinished file is gone, under whatever name it had.
  EXPECT_EQ(DirectoryListing(Store.Path()), std::vector<std::string>{"main.vbk"});
  // A backup file that cannot be created leaves nothing to delete.
  EXPECT_FALSE(
      Database->Backup(Store.Path() + "/no/such/dir/b.vbk", "", 6, {"there"}, false, false));
  EXPECT_TRUE(StartsWith(Recorder.Last(), "Error during backup of database ")) << Recorder.Last();
}

// The log tells only what happened: a backup that fails after its file was
// begun made no backup file (the old one stays), and a restore that fails
// after reading one table restored none.
TEST_F(BackupTest, TheLogOfAFailedBackupOrRestoreTellsOfNothingMade) {
  auto Database = OpenDatabase();
  MakeBackupTable(*Database, "first", {.Records = 3});
  MakeBackupTable(*Database, "second", {.Records = 3});
  ASSERT_TRUE(Database->Backup(BackupFile(), "", 6, {"first", "second"}, false, false));
  // A whole, valid backup: it must survive the failed second one and is then used for the restore.
  const std::string Backup = StoredBytes(BackupFile());

  TBackupRecorder Recorder;
  Recorder.Attach(*Database);
  EXPECT_FALSE(Database->Backup(BackupFile(), "", 6, {"first", "missing"}, false, false));
  EXPECT_EQ(StoredBytes(BackupFile()), Backup);
  // The line "Backup file ... created" is due once the file is in place, so a failed backup must
  // not contain it, not even before its error line.
  for (const std::string& Line : Recorder.Lines)
    EXPECT_EQ(Line.find("Backup file"), std::string::npos) << Line;
  EXPECT_TRUE(StartsWith(Recorder.Last(), "Error during backup of database ")) << Recorder.Last();

  // Both tables change; "second" cannot be replaced (its data file is
  // read-only by its bits), so the restore of both fails after reading
  // "first", which it leaves as it is too.
  for (const std::string Name : {"first", "second"}) {
    Database->DeleteDataTable(Name);
    MakeBackupTable(*Database, Name, {.Records = 9});
  }
  const std::string FirstNow = StoredBytes(Path() + "first.dat");
  // permissions replaces the mode by default, so the file is left without any write bit.
  fs::permissions(Path() + "second.dat", fs::perms::owner_read | fs::perms::group_read);
  // Drops the lines of the failed backup, so the checks below see those of the restore alone.
  Recorder.Lines.clear();
  EXPECT_FALSE(Database->Restore(BackupFile(), {"first", "second"}, false, false));
  // Gives the write bit back before the checks, so it happens whatever they find.
  fs::permissions(Path() + "second.dat", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(StoredBytes(Path() + "first.dat"), FirstNow);
  // The loop below would pass on an empty list without having checked anything.
  ASSERT_FALSE(Recorder.Lines.empty());
  EXPECT_TRUE(StartsWith(Recorder.Last(), ErrorLine("restore", RemoveBS(Path()), VORLEX_OSEACCES)))
      << Recorder.Last();
  for (const std::string& Line : Recorder.Lines)
    EXPECT_EQ(Line.find("completed"), std::string::npos) << Line;
  // Proves that the restore had begun with "first" before it failed. Without this a restore
  // refused at the outset would pass too, and leaving "first" untouched would mean little.
  EXPECT_EQ(
      std::count(Recorder.Lines.begin(), Recorder.Lines.end(), "Starting restore of table first"),
      1);
}

// A backup file that is a symbolic link stays one: the backup is written to
// the file it leads to, also when that file is not there yet, through a
// chain of links and a relative one; BackupInfo and Restore read it there.
TEST_F(BackupTest, ABackupThroughALinkWritesItsTargetAndKeepsTheLink) {
  auto Database = OpenDatabase();
  MakeBackupTable(*Database, "t", {.Records = 5});
  const std::string Folder = Store.Path() + "/";
  fs::create_directories(Folder + "real");
  WriteBytes(Folder + "real/old.vbk", "an older backup");
  // The three links cover an absolute target that exists, a relative target that does not, and a
  // link to a link. Relative texts count from the folder the link is in, here Store.
  fs::create_symlink(Folder + "real/old.vbk", Folder + "existing.vbk");
  fs::create_symlink("real/new.vbk", Folder + "dangling.vbk");
  fs::create_symlink("dangling.vbk", Folder + "chain.vbk");
  const std::pair<std::string, std::string> Cases[] = {
      {"existing.vbk", "real/old.vbk"},
      {"dangling.vbk", "real/new.vbk"},
      {"chain.vbk", "real/new.vbk"},
  };
  for (const auto& [Link, Written] : Cases) {
    SCOPED_TRACE(Link);
    // Gives the dangling link a target that is not there, also if a pass before created it.
    // Removing a file that does not exist is not an error.
    fs::remove(Folder + "real/new.vbk");
    // In the chain row the target exists, so the backup must replace a file at the far end of two
    // links.
    if (Link == "chain.vbk") WriteBytes(Folder + "real/new.vbk", "to be replaced");
    // The link's own text, not the resolved path. A backup that replaced the link by a new one to
    // the same file but with other text would be caught below.
    const auto LinkText = fs::read_symlink(Folder + Link);
    ASSERT_TRUE(Database->Backup(Folder + Link, "linked", 6, {"t"}, false, false));
    EXPECT_TRUE(fs::is_symlink(Folder + Link));
    EXPECT_EQ(fs::read_symlink(Folder + Link), LinkText);
    const std::string Bytes = StoredBytes(Folder + Written);
    // The digest at the start shows that the target now holds a backup and no longer the
    // placeholder text.
    EXPECT_EQ(Bytes.substr(0, 16),
              "\xb0\x28\x09\x7f\xd4\xf4\x61\xb5\xa6\x57\x89\x12\x1d\x04\xa7\x41"s);
    std::string Description;
    double Stamp = 0;
    std::vector<std::string> Names;
    EXPECT_TRUE(Database->BackupInfo(Folder + Link, Description, Stamp, Names));
    EXPECT_EQ(Description, "linked");
    EXPECT_TRUE(Database->Restore(Folder + Link, {"t"}, false, false));
    // No staging file is left beside the link or the target.
    EXPECT_EQ(DirectoryListing(Folder + "real"),
              (Written == "real/old.vbk" ? std::vector<std::string>{"old.vbk"}
                                         : std::vector<std::string>{"new.vbk", "old.vbk"}));
  }
  EXPECT_EQ(DirectoryListing(Store.Path()),
            (std::vector<std::string>{"chain.vbk", "dangling.vbk", "existing.vbk", "real"}));
  // A loop of links names no file: refused, naming the link, nothing made.
  fs::create_symlink("loop-b.vbk", Folder + "loop-a.vbk");
  // The second half of the loop: loop-a leads to loop-b and back, so following the links never
  // reaches a file.
  fs::create_symlink("loop-a.vbk", Folder + "loop-b.vbk");
  TBackupRecorder Recorder;
  Recorder.Attach(*Database);
  EXPECT_FALSE(Database->Backup(Folder + "loop-a.vbk", "", 6, {"t"}, false, false));
  EXPECT_NE(Recorder.Last().find("'" + Folder + "loop-a.vbk'"), std::string::npos)
      << Recorder.Last();
  // Still a link: the refused backup has not put a file in its place.
  EXPECT_TRUE(fs::is_symlink(Folder + "loop-a.vbk"));
}

TEST_F(BackupTest, LogLinesAndSteppedProgressAreExact) {
  auto Database = OpenDatabase();
  MakeBackupTable(*Database, "memo", {.WithBlob = true, .Records = 2});
  MakeBackupTable(*Database, "big", {.Records = 3000});
  const TFixedClockScope Clock(std::chrono::sys_days{std::chrono::year{2026} / 7 / 1} +
                               std::chrono::hours{12});
  // The clock stands still for the whole test, so this one text serves as start and end time of
  // both the backup and the restore.
  const std::string Now = AnsiDateTimeToStr(OSLocalDateTime(), true);
  const std::string Name = RemoveBS(Path());
  const auto Size = [&](const std::string& File) {
    return std::to_string(fs::file_size(Path() + File));
  };
  TBackupRecorder Recorder;
  Recorder.Attach(*Database);
  ASSERT_TRUE(Database->Backup(BackupFile(), "", 6, {"memo", "big"}, false, false));
  // Compares all lines in order. The wording differs by operation: a backup logs "(index)" for the
  // index file, a restore "(indexes)", and the progress status uses "(indexes)" in both.
  EXPECT_EQ(Recorder.Lines, (std::vector<std::string>{
                                "Backup of database " + Name + " started at " + Now,
                                "Starting backup of table memo",
                                "Backing up table memo (data) " + Size("memo.dat") + " bytes",
                                "Backing up table memo (index) " + Size("memo.idx") + " bytes",
                                "Backing up table memo (BLOBs) " + Size("memo.blb") + " bytes",
                                "Backup of table memo completed", "Starting backup of table big",
                                "Backing up table big (data) " + Size("big.dat") + " bytes",
                                "Backing up table big (index) " + Size("big.idx") + " bytes",
                                "Backup of table big completed",
                                // Told once the file is in place.
                                "Backup file " + BackupFile() + " created",
                                "Backup of database " + Name + " completed at " + Now}));
  // The copy reports 0, every further 5 percent (the session's 20 steps)
  // reached after a chunk, and 100. The big data file takes three chunks.
  const std::int64_t BigSize = static_cast<std::int64_t>(fs::file_size(Path() + "big.dat"));
  // These two bounds make the data file take exactly three chunks, which the expected progress
  // list relies on. A change to the chunk size or the record layout shows here first.
  ASSERT_GT(BigSize, 2 * CopyChunkSize);
  ASSERT_LT(BigSize, 3 * CopyChunkSize);
  // Percentages are cut to whole numbers. For a file of 2.5 chunks the reports would be 0, 40, 80
  // and 100. Within the bounds above the first lies between 33 and 49 and the second between 66
  // and 99, so every chunk passes a new 5 percent step.
  const int First = static_cast<int>(CopyChunkSize * 100 / BigSize);
  const int Second = static_cast<int>(2 * CopyChunkSize * 100 / BigSize);
  // The files that fit into one chunk report just 0 and 100.
  const std::vector<std::pair<std::string, int>> Expected = {
      {"memo (data)", 0},     {"memo (data)", 100},  {"memo (indexes)", 0}, {"memo (indexes)", 100},
      {"memo (BLOBs)", 0},    {"memo (BLOBs)", 100}, {"big (data)", 0},     {"big (data)", First},
      {"big (data)", Second}, {"big (data)", 100},   {"big (indexes)", 0},  {"big (indexes)", 100}};
  EXPECT_EQ(Recorder.Progress, Expected);

  TBackupRecorder Restoring;
  auto Restored = OpenTarget();
  Restoring.Attach(*Restored);
  ASSERT_TRUE(Restored->Restore(BackupFile(), {"memo", "big"}, false, false));
  const std::string TargetName = RemoveBS(TargetPath());
  // The sizes are those of the source files, as a restore logs uncompressed sizes. The database
  // named is the target, not the one the backup came from.
  EXPECT_EQ(Restoring.Lines,
            (std::vector<std::string>{
                "Restore of database " + TargetName + " started at " + Now,
                "Backup file " + BackupFile() + " read", "Starting restore of table memo",
                "Restoring table memo (data) " + Size("memo.dat") + " bytes",
                "Restoring table memo (indexes) " + Size("memo.idx") + " bytes",
                "Restoring table memo (BLOBs) " + Size("memo.blb") + " bytes",
                "Starting restore of table big",
                "Restoring table big (data) " + Size("big.dat") + " bytes",
                "Restoring table big (indexes) " + Size("big.idx") + " bytes",
                // Told once every table's files are in place.
                "Restore of table memo completed", "Restore of table big completed",
                "Restore of database " + TargetName + " completed at " + Now}));
  // Counted over the bytes written, which step alike.
  EXPECT_EQ(Restoring.Progress, Expected);
}

// A transaction open in another process must keep out a backup as well as a restore, with the same
// error code, no new file and the table unchanged.
TEST_F(BackupTest, OtherProcessesTransactionKeepsBackupAndRestoreOut) {
  MakeTable("t");
  auto Database = OpenDatabase();
  // Made before the transaction starts, so that the restore below has a sound backup and can fail
  // at nothing but the lock.
  ASSERT_TRUE(Database->Backup(BackupFile(), "", 6, {"t"}, false, false));
  const std::string Before = StoredBytes(Path() + "t.dat");
  auto Holder = HoldInOtherProcess([](TDataDirectory& Other) {
    Other.StartTransaction(true);
    return true;
  });
  // Waits until the other process really has its transaction; without this the backup could run
  // first and succeed.
  ASSERT_TRUE(Holder->WaitReady());
  TBackupRecorder Recorder;
  Recorder.Attach(*Database);
  // A path of its own: the first backup is still needed for the restore, and the absence of this
  // file can be checked.
  const std::string Second = Store.Path() + "/second.vbk";
  EXPECT_FALSE(Database->Backup(Second, "", 6, {"t"}, false, false));
  EXPECT_TRUE(StartsWith(Recorder.Last(), ErrorLine("backup", RemoveBS(Path()), VORLEX_TRANSLOCK)))
      << Recorder.Last();
  EXPECT_FALSE(fs::exists(Second));
  EXPECT_FALSE(Database->Restore(BackupFile(), {"t"}, false, false));
  EXPECT_TRUE(StartsWith(Recorder.Last(), ErrorLine("restore", RemoveBS(Path()), VORLEX_TRANSLOCK)))
      << Recorder.Last();
  EXPECT_EQ(StoredBytes(Path() + "t.dat"), Before);
  // Ends the other process; 0 means that it ran without an error of its own.
  EXPECT_EQ(Holder->Finish(), 0);
}

TEST_F(BackupTest, BackupLetsOtherProcessesReadButNotWrite) {
  MakeTable("t");
  auto Database = OpenDatabase();
  // The other process has the table open as a reader: a backup goes ahead.
  auto Reader = HoldInOtherProcess(
      [](TDataDirectory& Other) { return OpenForCursor(Other, "t") != nullptr; });
  // The table must be open over there before the backup starts, or the test would prove nothing
  // about readers.
  ASSERT_TRUE(Reader->WaitReady());
  TBackupRecorder Recorder;
  Recorder.Attach(*Database);
  EXPECT_TRUE(Database->Backup(BackupFile(), "", 6, {"t"}, false, false)) << Recorder.Last();
  // A restore must replace files that the other process holds open: refused,
  // and the table stays as it is.
  const std::string Before = StoredBytes(Path() + "t.dat");
  // The other process holds no lock it was asked to take; that it has the table open is enough to
  // refuse the restore.
  EXPECT_FALSE(Database->Restore(BackupFile(), {"t"}, false, false));
  EXPECT_TRUE(StartsWith(Recorder.Last(), ErrorLine("restore", RemoveBS(Path()), VORLEX_OSEACCES)))
      << Recorder.Last();
  EXPECT_EQ(StoredBytes(Path() + "t.dat"), Before);
  // The refused restore leaves neither staged nor set-aside files beside the table.
  EXPECT_EQ(DirectoryListing(Directory.Path()),
            (std::vector<std::string>{"t.dat", "t.idx", TestLockFileName}));
  EXPECT_EQ(Reader->Finish(), 0);
}

// The using declaration makes AskOtherProcess public, because the probe below calls it from
// outside the fixture.
class BackupLockTest : public BackupTest {
 public:
  using DatabaseTest::AskOtherProcess;
};

// Asks another process, at the first progress report of a backup or
// restore (while its locks are held), whether it can read and write table t.
struct TWhileCopying {
  // A plain function with an integer owner, as the callback takes no object. Attach passes the
  // probe's address, so the probe must outlive the operation it watches.
  static bool OnProgress(std::intptr_t Owner, const std::string&, std::uint16_t Percent) {
    auto* Self = reinterpret_cast<TWhileCopying*>(Owner);
    // The first report of 0 comes with the first file. The index file reports 0 again, and Asked
    // keeps the other processes from being started a second time.
    if (Percent != 0 || Self->Asked) return true;
    Self->Asked = true;
    // A refused lock raises, and the child answers false.
    Self->CanRead = Self->Test->AskOtherProcess([](TDataDirectory& Other) {
      TDataTable* Table = OpenForCursor(Other, "t");
      Table->ReadLockTable();
      Table->ReadUnlockTable();
      return true;
    });
    // There is no unlock: a lock that was granted ends with the child process.
    Self->CanWrite = Self->Test->AskOtherProcess([](TDataDirectory& Other) {
      OpenForCursor(Other, "t")->WriteLockTable();
      return true;
    });
    return true;
  }
  void Attach(TDataDirectory& Database) {
    // Reset so that one probe can watch the backup and then the restore.
    Asked = false;
    Database.SetSteppedProgressCallback(reinterpret_cast<std::intptr_t>(this), &OnProgress);
  }
  BackupLockTest* Test = nullptr;
  bool Asked = false;
  bool CanRead = false;
  bool CanWrite = false;
};

// Probes from other processes in the middle of the work: during a backup others may read but not
// write, during a restore they may do neither.
TEST_F(BackupLockTest, BackupKeepsOtherWritersOutAndRestoreKeepsEveryoneOut) {
  // The temporary database lives until the end of this statement, so the table is closed again
  // before the next line opens the directory.
  MakeBackupTable(*OpenDatabase(), "t", {.Records = 4});
  auto Database = OpenDatabase();
  // A cursor of this process holds the table across the backup.
  TDataTable* Mine = OpenForCursor(*Database, "t");
  TWhileCopying Probe;
  Probe.Test = this;
  Probe.Attach(*Database);
  ASSERT_TRUE(Database->Backup(BackupFile(), "", 6, {"t"}, false, false));
  ASSERT_TRUE(Probe.Asked);
  EXPECT_TRUE(Probe.CanRead);
  EXPECT_FALSE(Probe.CanWrite);
  EXPECT_EQ(Mine->GetUseCount(), 1) << "the backup's own use is given back";
  EXPECT_EQ(Mine->GetRecordCount(), 4);
  // A restore cannot replace files that are still in use, so this cursor has to be closed first.
  CloseForCursor(*Database, Mine);
  // Once the backup is done, writers go on.
  EXPECT_TRUE(AskOtherProcess([](TDataDirectory& Other) {
    OpenForCursor(Other, "t")->WriteLockTable();
    return true;
  }));

  auto Restoring = OpenDatabase();
  // Both start at the opposite of what is expected, so a probe that was never asked cannot pass
  // with its default values.
  Probe.CanRead = true;
  Probe.CanWrite = true;
  Probe.Attach(*Restoring);
  TBackupRecorder Recorder;
  // Just the log callback is set: Recorder.Attach would also set the progress callback and push
  // out the probe.
  Restoring->SetLogCallback(reinterpret_cast<std::intptr_t>(&Recorder), &TBackupRecorder::OnLog);
  ASSERT_TRUE(Restoring->Restore(BackupFile(), {"t"}, false, false)) << Recorder.Last();
  ASSERT_TRUE(Probe.Asked);
  EXPECT_FALSE(Probe.CanRead);
  EXPECT_FALSE(Probe.CanWrite);
}

// Records the remote requests.
class TRecordingBackupRequests : public TRemoteBackupRequests {
 public:
  bool Backup(TDataDirectory& Directory, const std::string& FileName,
              const std::string& Description, std::uint8_t Level,
              const std::vector<std::string>& Tables, bool WantsProgress, bool WantsLog) override {
    // Every argument goes into one line of text, ending in the two flags, progress before log:
    // "10" means progress wanted, log not.
    Log = "backup " + std::to_string(Directory.RemoteHandle) + " " + FileName + " " + Description +
          " " + std::to_string(Level) + " " + std::to_string(Tables.size()) + " " +
          std::to_string(WantsProgress) + std::to_string(WantsLog);
    return true;
  }
  bool BackupInfo(TDataDirectory&, const std::string& FileName, std::string& Description,
                  double& DateTime, std::vector<std::string>& Tables) override {
    // Logs the size of the list as it arrives, before filling it, so the test can see whether the
    // caller emptied it.
    Log = "info " + FileName + " " + std::to_string(Tables.size());
    Description = "remote";
    DateTime = 2.5;
    Tables = {"x"};
    return true;
  }
  bool Restore(TDataDirectory&, const std::string& FileName, const std::vector<std::string>& Tables,
               bool WantsProgress, bool WantsLog) override {
    Log = "restore " + FileName + " " + std::to_string(Tables.size()) + " " +
          std::to_string(WantsProgress) + std::to_string(WantsLog);
    // Answers false, unlike the other two requests, so the test can tell that the server's answer
    // is handed on and not replaced by success.
    return false;
  }
  std::string Log;
};

TEST_F(BackupTest, RemoteDatabaseAsksTheServer) {
  // Set before the database below is made, so that it belongs to a remote session from the start.
  Session->SetIsRemote(true);
  TDataDirectory Remote(Session.get(), "Sales", "");
  Remote.RemoteHandle = 7;
  std::string Description;
  double DateTime = 0;
  std::vector<std::string> Names = {"stale"};
  // Without a wire layer the request cannot be made.
  EXPECT_EQ(ErrorCodeOf([&] { Remote.Backup("b.vbk", "", 6, {}, false, false); }),
            VORLEX_REMOTECONNECT);
  // Raises here, although BackupInfo on a local database answers false for a file it cannot read.
  EXPECT_EQ(ErrorCodeOf([&] { Remote.BackupInfo("b.vbk", Description, DateTime, Names); }),
            VORLEX_REMOTECONNECT);
  TRecordingBackupRequests Requests;
  // Keeps what was installed before. The checks that follow use EXPECT, as an ASSERT that left
  // early would skip the last line and leave a pointer to the dead local object installed.
  TRemoteBackupRequests* Previous = InstallRemoteBackupRequests(&Requests);
  EXPECT_TRUE(Remote.Backup("b.vbk", "nightly", 6, {"a", "b"}, true, false));
  // In order: the remote handle 7, file name, description, level 6, two tables, then 1 for
  // progress and 0 for the log.
  EXPECT_EQ(Requests.Log, "backup 7 b.vbk nightly 6 2 10");
  Names = {"stale"};
  EXPECT_TRUE(Remote.BackupInfo("b.vbk", Description, DateTime, Names));
  // The 0 shows that the stale name was removed before the request went out, not after the answer
  // came.
  EXPECT_EQ(Requests.Log, "info b.vbk 0");
  EXPECT_EQ(Names, std::vector<std::string>{"x"});
  EXPECT_FALSE(Remote.Restore("b.vbk", {"a"}, false, true));
  EXPECT_EQ(Requests.Log, "restore b.vbk 1 01");
  InstallRemoteBackupRequests(Previous);
}

}  // namespace
}  // namespace vorlex::testing
