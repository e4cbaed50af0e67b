// The course of one upgrade: the version check, the three file
// conversions into temporary files, the swap, and the forced repair.
#include "engine/cursor/upgrade/table_upgrade.h"

#include <array>
#include <memory>
#include <vector>

#include "engine/cursor/copy/upgraded_table_swap.h"
#include "engine/cursor/copy/work_database.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/remote/remote_tables.h"
#include "engine/cursor/repair/repair_options.h"
#include "engine/cursor/repair/table_repair.h"
#include "engine/cursor/tableheaders/legacy_data_header.h"
#include "engine/cursor/upgrade/blob_repacking.h"
#include "engine/cursor/upgrade/file_conversions.h"
#include "engine/cursor/upgrade/legacy_layouts.h"
#include "engine/cursor/upgrade/upgrade_context.h"
#include "engine/cursor/upgrade/upgrade_file.h"
#include "engine/cursor/upgrade/upgrade_lines.h"
#include "engine/foundation/crypto/data_password.h"
#include "engine/foundation/crypto/engine_cipher.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/literals/date_time_formatting.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/storage/blobfile/blob_file.h"
#include "engine/storage/blobfile/blob_header.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// Bytes of an older data header that hold values.
constexpr int LegacyDataHeaderUsed = 127;

std::string NowText() {
  std::string Text;
  if (!TryFormatDateTime("c", OSLocalDateTime(), Text)) Text.clear();
  return Text;
}

}  // namespace

void TTableUpgrade::UpgradeTable(const TUpgradeOptions& Options) {
  Cursor.CheckTransaction();
  Cursor.CheckNotOpen();
  Cursor.CheckExclusive();
  Cursor.CheckTableWritable();
  if (Cursor.GetIsRemote()) {
    const TCursorCallbacks& Callbacks = Cursor.Callbacks();
    RemoteTableRequests(Cursor).UpgradeTable(
        Cursor, Options.WantsProgress || Callbacks.SteppedProgress().Function != nullptr,
        Options.WantsLog || Callbacks.Log().Function != nullptr);
    return;
  }
  TDataDirectory& Directory = *Cursor.GetDirectory();
  Directory.CheckTableName(Cursor.GetTableName());
  // The files read below are the table's own: a swap that a failed or dead
  // operation left is finished first.
  Directory.FinishTableSwap(Cursor.GetTableName());
  TDataEngine& Engine = DataEngine();
  const bool InMemory = Directory.GetInMemory();
  const std::string Root = Directory.GetDataDirectoryPath() + Cursor.GetTableName();
  const TErrorContext Error{.DatabaseName = Cursor.GetProperDataDirectoryName(),
                            .TableName = Cursor.GetProperTableName()};

  TUpgradeContext Context{.Cursor = Cursor, .TableName = Cursor.GetProperTableName()};
  Context.InMemory = InMemory;
  TUpgradeFile OldData(Root + Engine.FileSettings().TableDataExtension, InMemory);
  OldData.OpenForReading();
  std::array<std::uint8_t, LegacyDataHeaderSize> Image{};
  const int Read = OldData.ReadSomeAt(0, Image.data(), LegacyDataHeaderSize);
  if (Read < LegacyDataHeaderUsed) RaiseEngineError(VORLEX_BADSIGNATURE, Error);
  Context.Version = Image[LegacyDataHeaderOffset::VersionNum];
  if (Context.Version == TableFileVersion) {
    Cursor.DoLog(AlreadyCurrentLine(Context.TableName));
    return;
  }
  if (Context.Version > TableFileVersion) {
    Cursor.DoLog(AlreadyNewerLine(Context.TableName));
    return;
  }
  if (Read < LegacyDataHeaderSize) RaiseEngineError(VORLEX_BADSIGNATURE, Error);
  Cursor.DoLog(UpgradeStartLine(Context.TableName, NowText()));

  TLegacyDataHeader Legacy =
      ConvertLegacyDataHeader(Image.data(), Engine.FileSettings().SignatureDigest);
  Context.Header = std::move(Legacy.Header);
  TDataHeader& Header = Context.Header;
  // The new files are enciphered with a copy of the session's password
  // object; the header keeps that object's digest enciphered with itself.
  TDataPassword Password(Directory.GetDataSession());
  if (Header.Encrypted != 0) {
    const TDataPassword* Known = nullptr;
    while ((Known = Directory.GetDataPassword(Legacy.Password)) == nullptr)
      if (!Directory.AskForPassword()) RaiseEngineError(VORLEX_NOTSUFFTABLERIGHTS, Error);
    Password.Copy(Known);
    Context.Cipher = {.Encrypted = true, .Cipher = Password.Cipher};
    TMD5Digest Digest = Password.Digest;
    Encrypt(Password.Cipher, reinterpret_cast<char*>(Digest.data()),
            static_cast<int>(Digest.size()));
    Header.PasswordDigest = Digest;
  }
  Header.VersionNum = TableFileVersion;
  Context.OldRecordSize = Header.RecordSize;
  Context.OldBlobBlockSize = Header.BlobBlockSize;
  // A size no BLOB file may have is refused below when the table has BLOBs;
  // until then it is not rounded, which could overflow.
  if (Header.BlobBlockSize <= MaxBlobBlockSize)
    Header.BlobBlockSize = (Header.BlobBlockSize + 7) / 8 * 8;
  if (Context.OldRecordSize < LegacyRecordHeaderSize) RaiseEngineError(VORLEX_HEADERCORRUPT, Error);

  ConvertFieldDefinitions(Context, OldData);
  const bool HasBlobs = Header.BlobFieldCount > 0;
  // Blocks hold their header and at most what a BLOB file's block may: a
  // damaged size would otherwise make the conversion ask for gigabytes.
  if (HasBlobs &&
      (Context.OldBlobBlockSize <= BlockHeaderSize || Context.OldBlobBlockSize > MaxBlobBlockSize))
    RaiseEngineError(VORLEX_HEADERCORRUPT, Error);
  if (Context.Version <= 3)
    Header.LastBlobSignature = Header.BlobFieldCount * BlocksInUse(Header.NextBufferNumber);

  // The converted files form a temporary table beside the ones the engine
  // makes for rebuilds, swapped in whole once all of them are written.
  std::unique_ptr<TWorkDatabase> Work = OpenTempTableDatabase(Cursor);
  TDataDirectory& WorkDatabase = Work->Get();
  // Begun before any converted file is made; a failure on the way leaves
  // the old table as it was, and the converted files go (now or, when they
  // cannot, with the next user of the table).
  TUpgradedTableSwap Swap(Directory, Cursor.GetTableName(), WorkDatabase, std::string());
  const std::string TempName = Swap.NewTableName();
  const auto NewTemp = [&](const std::string& Extension) {
    auto File = std::make_unique<TUpgradeFile>(
        WorkDatabase.GetDataDirectoryPath() + TempName + Extension, WorkDatabase.GetInMemory());
    File->Create();
    return File;
  };

  // A block size that grows means new chains, planned while the records
  // are converted.
  TUpgradeFile OldBlobs(Root + Engine.FileSettings().TableBlobExtension, InMemory);
  std::unique_ptr<TBlobRepacking> Repacking;
  if (HasBlobs && TBlobRepacking::Needed(Context.OldBlobBlockSize, Header.BlobBlockSize)) {
    OldBlobs.OpenForReading();
    Repacking = std::make_unique<TBlobRepacking>(Context, OldBlobs);
    Context.Repacking = Repacking.get();
  }

  // Deleted when they go, unless the swap took them.
  std::vector<std::unique_ptr<TUpgradeFile>> Converted;
  Converted.push_back(NewTemp(Engine.FileSettings().TableDataExtension));
  ConvertDataFile(Context, OldData, *Converted.back());
  Converted.back()->FinishWriting();
  OldData.Close();

  TUpgradeFile OldIndex(Root + Engine.FileSettings().TableIndexExtension, InMemory);
  if (OldIndex.Exists()) {
    OldIndex.OpenForReading();
    Converted.push_back(NewTemp(Engine.FileSettings().TableIndexExtension));
    ConvertIndexFile(Context, OldIndex, *Converted.back());
    Converted.back()->FinishWriting();
    OldIndex.Close();
  }

  if (HasBlobs) {
    if (Repacking == nullptr) OldBlobs.OpenForReading();
    Converted.push_back(NewTemp(Engine.FileSettings().TableBlobExtension));
    ConvertBlobFile(Context, OldBlobs, *Converted.back());
    Converted.back()->FinishWriting();
    OldBlobs.Close();
  }

  Swap.SwapIn();
  for (const auto& File : Converted) File->Keep();
  // The converted table stands whole only once the repair below has built
  // its indexes: until then the old files wait aside, and a repair that
  // fails puts them back (the swap's end, as this call ends).

  TRepairOptions Repair;
  Repair.Mode = TRepairMode::Repair;
  Repair.IgnoreBlobSignatures = true;
  Repair.ForceIndexRebuild = true;
  Repair.WantsProgress = Options.WantsProgress;
  Repair.WantsLog = Options.WantsLog;
  // The repair's close empties the cursor's callbacks: the last line goes
  // to the log callback the upgrade was given.
  const TCursorCallbackSlot<pLogCallback> Log = Cursor.Callbacks().Log();
  TTableRepair(Cursor).RepairTable(Repair);
  Swap.Finish();

  if (Log.Function != nullptr)
    Log.Function(Log.UserData, UpgradeCompletedLine(Context.TableName, NowText()));
  Cursor.SetSteppedProgressCallback(0, nullptr);
  Cursor.SetLogCallback(0, nullptr);
}

}  // namespace vorlex
