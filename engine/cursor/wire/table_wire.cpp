/*
 * Runs whole-table operations of a remote cursor on the server: creating, altering, repairing,
 * copying and the like. Create and alter share PackSettings and PackStructure, which write the
 * settings and then the fields and indexes, with the flags of each operation packed between the
 * two. Most requests name the table by the cursor's table name instead of sending a position. The
 * order of the Pack calls is the layout of the request, so a line moved here changes what the
 * server reads.
 */
#include "engine/cursor/wire/table_wire.h"

#include <cstdint>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/remote/remote_tables.h"
#include "engine/cursor/wire/cursor_exchange.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"

namespace vorlex {

namespace {

std::uint8_t Flag(bool Value) {
  return Value ? 1 : 0;
}

// The settings from the locale to the full-text parameters, in the order
// create and alter send them.
void PackSettings(TCursorExchange& X, const TRemoteTableSettings& Settings) {
  const TCreateTableOptions& Table = Settings.Table;
  X.PackValue<std::int32_t>(Table.LocaleID);
  X.PackValue<std::uint16_t>(Table.UserMajorVersion);
  X.PackValue<std::uint16_t>(Table.UserMinorVersion);
  X.PackValue<std::uint8_t>(Flag(Table.Encrypted));
  X.PackText(Table.Password);
  X.PackText(Table.Description);
  X.PackValue<std::int32_t>(Table.IndexPageSize);
  X.PackValue<std::int32_t>(Table.BlobBlockSize);
  X.PackValue<std::int32_t>(Table.LastAutoIncID);
  // -1: no stop words given.
  if (Settings.StopWords) {
    // An empty list sends 0 and so stays distinct from a missing one, which sends -1.
    X.PackValue<std::int32_t>(static_cast<std::int32_t>(Settings.StopWords->size()));
    for (const std::string& Word : *Settings.StopWords) X.PackText(Word);
  } else {
    X.PackValue<std::int32_t>(-1);
  }
  // A set may hold all 256 characters: one item of its members, longer
  // than a text's limit.
  for (const TCharSet* Set : {&Settings.SpaceChars, &Settings.IncludeChars}) {
    const std::string Members = CharSetToString(*Set);
    X.Pack(Members.data(), static_cast<std::uint32_t>(Members.size()));
  }
}

// A null definition goes out as a zeroed image of the usual size, so an empty slot still takes its
// place and the definitions after it do not shift.
void PackIndexDefinition(TCursorExchange& X, const TIndexDefinition* Definition) {
  TIndexDefinitionImage Image{};
  if (Definition != nullptr) WriteIndexDefinition(*Definition, Image.data());
  X.Pack(Image.data(), static_cast<std::uint32_t>(Image.size()));
}

void PackStructure(TCursorExchange& X, const TRemoteTableStructure& Structure) {
  X.PackValue<std::uint16_t>(Structure.FieldCount);
  for (std::uint16_t Field = 0; Field < Structure.FieldCount; ++Field) {
    TFieldDefinitionImage Image{};
    // Unlike an index, a field may not be null: each pointer below FieldCount is dereferenced
    // here.
    WriteFieldDefinition(*Structure.Fields[Field], Image.data());
    X.Pack(Image.data(), static_cast<std::uint32_t>(Image.size()));
  }
  X.PackValue<std::uint8_t>(Structure.IndexCount);
  // The bound is inclusive, so the definition in the slot numbered IndexCount is sent too. With an
  // int as counter the loop also ends for a count of 255, which an 8-bit counter could never pass.
  for (int Slot = PrimaryIndexSlot; Slot <= Structure.IndexCount; ++Slot)
    PackIndexDefinition(X, Structure.Indexes[static_cast<std::size_t>(Slot)]);
  // The full-text index has a slot of its own and always follows last, outside the count sent
  // above; without such an index its image is blank.
  PackIndexDefinition(X, Structure.Indexes[FullTextIndexSlot]);
}

class TRemoteTableWire final : public TRemoteTableRequests {
 public:
  // The temporary flag goes before the settings and the replace flag after them. Only create sends
  // these two, so the shared helpers leave them out.
  void CreateTable(TDataCursor& Cursor, const TRemoteTableSettings& Settings, bool Replace,
                   const TRemoteTableStructure& Structure) override {
    TCursorExchange X(Cursor, REQUEST_CREATETABLE);
    X.PackText(Cursor.GetTableName());
    X.PackValue<std::uint8_t>(Flag(Cursor.Flags().IsTemporary));
    PackSettings(X, Settings);
    X.PackValue<std::uint8_t>(Flag(Replace));
    PackStructure(X, Structure);
    X.Run();
  }

  // The three flags take the place that the replace flag has in a create request, between settings
  // and structure.
  void AlterTable(TDataCursor& Cursor, const TRemoteTableSettings& Settings,
                  const TRemoteAlterFlags& Flags, const TRemoteTableStructure& Structure) override {
    TCursorExchange X(Cursor, REQUEST_ALTERTABLE);
    X.PackText(Cursor.GetTableName());
    PackSettings(X, Settings);
    X.PackValue<std::uint8_t>(Flag(Flags.NoBackup));
    X.PackValue<std::uint8_t>(Flag(Flags.WantsProgress));
    X.PackValue<std::uint8_t>(Flag(Flags.WantsDataLost));
    PackStructure(X, Structure);
    X.Run();
  }

  bool RepairTable(TDataCursor& Cursor, const TRemoteRepairFlags& Flags) override {
    TCursorExchange X(Cursor, REQUEST_REPAIRTABLE);
    X.PackText(Cursor.GetTableName());
    // The order in the braces is the order of the bytes sent, so a new flag cannot be slipped in
    // between without changing the request.
    for (const bool Each : {Flags.VerifyOnly, Flags.IgnoreBlobSignatures, Flags.WantsProgress,
                            Flags.WantsLog, Flags.ForceIndexRebuild})
      X.PackValue<std::uint8_t>(Flag(Each));
    X.Run();
    // The reply is a single byte, and any value but zero gives true.
    return X.UnpackValue<std::uint8_t>() != 0;
  }

  void UpgradeTable(TDataCursor& Cursor, bool WantsProgress, bool WantsLog) override {
    TCursorExchange X(Cursor, REQUEST_UPGRADETABLE);
    X.PackText(Cursor.GetTableName());
    X.PackValue<std::uint8_t>(Flag(WantsProgress));
    X.PackValue<std::uint8_t>(Flag(WantsLog));
    X.Run();
  }

  // No table name or position is packed here. The reply's cursor info is taken in afterwards, as
  // the cursor stays in use on the emptied table.
  void EmptyTable(TDataCursor& Cursor) override {
    TCursorExchange X(Cursor, REQUEST_EMPTYTABLE);
    X.Run();
    X.UnpackCursorInfo();
  }

  void DeleteTable(TDataCursor& Cursor) override {
    TCursorExchange X(Cursor, REQUEST_DELETETABLE);
    X.PackText(Cursor.GetTableName());
    X.Run();
  }

  void RenameTable(TDataCursor& Cursor, const std::string& NewName) override {
    TCursorExchange X(Cursor, REQUEST_RENAMETABLE);
    X.PackText(Cursor.GetTableName());
    X.PackText(NewName);
    X.Run();
  }

  void OptimizeTable(TDataCursor& Cursor, const std::string& IndexName, bool NoBackup,
                     bool WantsProgress) override {
    TCursorExchange X(Cursor, REQUEST_OPTIMIZETABLE);
    X.PackText(Cursor.GetTableName());
    X.PackText(IndexName);
    X.PackValue<std::uint8_t>(Flag(NoBackup));
    X.PackValue<std::uint8_t>(Flag(WantsProgress));
    X.Run();
  }

  // Only the destination is packed; the source is the table of the cursor the exchange is built
  // on. The reply brings that cursor's info back.
  void CopyTable(TDataCursor& Cursor, const std::string& DestDatabase,
                 const std::string& DestTableName, bool CopyIndexes, bool WantsProgress) override {
    TCursorExchange X(Cursor, REQUEST_COPYTABLE);
    X.PackText(DestDatabase);
    X.PackText(DestTableName);
    X.PackValue<std::uint8_t>(Flag(CopyIndexes));
    X.PackValue<std::uint8_t>(Flag(WantsProgress));
    X.Run();
    X.UnpackCursorInfo();
  }

  void GetDataHeader(TDataCursor& Cursor, TDataHeader& Header, std::string& Password) override {
    TCursorExchange X(Cursor, REQUEST_GETDATAHEADER);
    X.PackText(Cursor.GetTableName());
    X.Run();
    TTableFileHeaderImage Image{};
    // The header arrives as a file header image of fixed size and is read into a local copy first,
    // then decoded into Header. The password is a separate text behind it, so the two must be
    // unpacked in this order.
    X.UnpackExact(Image.data(), static_cast<std::uint32_t>(Image.size()));
    Header = ReadDataHeader(Image.data());
    Password = X.UnpackText();
  }
};

}  // namespace

void InstallRemoteTableWire() {
  // One static object serves all remote cursors. It has no fields, so calls share nothing through
  // it, and its address stays valid after this function returns.
  static TRemoteTableWire Wire;
  InstallRemoteTableRequests(&Wire);
}

}  // namespace vorlex
