// The data file of an older table in the current layout: the definitions
// (under the table's locale, for the texts written in its formats) and the
// records with their values moved to the new offsets, BCD values and BLOB
// references widened, and a record hash.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/repair/stepped_progress.h"
#include "engine/cursor/upgrade/blob_repacking.h"
#include "engine/cursor/upgrade/expression_to_ansi.h"
#include "engine/cursor/upgrade/file_conversions.h"
#include "engine/cursor/upgrade/legacy_layouts.h"
#include "engine/cursor/upgrade/upgrade_file.h"
#include "engine/cursor/upgrade/upgrade_lines.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/literals/comp_form.h"
#include "engine/foundation/locale/locale_settings.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/datafile/ansi_text.h"
#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/datafile/record_image.h"

namespace vorlex {

namespace {

// Records read and written per step.
constexpr int RecordsPerStep = 256;

// The engine's format settings switched to the defaults of a locale while
// it lives, under the engine's locale-settings lock.
class TTableLocaleSettings {
 public:
  // The lock is held for the object's whole life, so the table's settings are in force just while
  // the lock is. If a call after locking throws, the destructor will not run, so the catch block
  // has to release the lock itself.
  explicit TTableLocaleSettings(std::int32_t LocaleID) : Engine(DataEngine()) {
    Engine.LockLocaleSettings();
    try {
      Engine.GetLocaleSettings(Saved);
      TLocaleSettings Table;
      Engine.GetDefaultLocaleSettings(static_cast<std::uint32_t>(LocaleID), Table);
      Engine.SetLocaleSettings(Table);
    } catch (...) {
      Engine.UnlockLocaleSettings();
      throw;
    }
  }
  ~TTableLocaleSettings() {
    // The saved settings go back before the lock is released; the other way round, another holder
    // of the lock could see the table's locale.
    Engine.SetLocaleSettings(Saved);
    Engine.UnlockLocaleSettings();
  }
  TTableLocaleSettings(const TTableLocaleSettings&) = delete;
  TTableLocaleSettings& operator=(const TTableLocaleSettings&) = delete;

 private:
  TDataEngine& Engine;
  TLocaleSettings Saved;
};

// The text is stored as a length byte followed by its characters. The length is capped at Room, so
// a stored 200 in a room of 50 reads 50 characters and stays out of the next item.
std::string ReadText(const std::uint8_t* Image, int Offset, int Room) {
  const int Length = std::min<int>(Image[Offset], Room);
  return std::string(reinterpret_cast<const char*>(Image + Offset + 1),
                     static_cast<std::size_t>(Length));
}

bool IsAutoIncrement(const TFieldDefinition& Field) {
  return Field.DataType == VORLEX_TYPE_INT32 && Field.SubType == VORLEX_SUBTYPE_AUTOINC;
}

bool HasDeclaredSize(std::uint8_t DataType) {
  return DataType == VORLEX_TYPE_ZSTRING || DataType == VORLEX_TYPE_BYTES ||
         DataType == VORLEX_TYPE_VARBYTES;
}

// Bytes of the field's value in an old record (after its null flag).
int OldValueSize(std::uint8_t Version, const TFieldDefinition& Field) {
  // Up to version 4 a BLOB reference is an offset, followed by a signature in version 4 alone. For
  // the types and versions not singled out here the old size equals the new PhysicalSize, so the
  // definition's sizes must already be derived.
  if (Field.DataType == VORLEX_TYPE_BLOB && Version <= 4)
    return LegacyBlobOffsetSize + (Version == 4 ? LegacyBlobSignatureSize : 0);
  if (Field.DataType == VORLEX_TYPE_BCD && Version <= 4) return LegacyBCDSize;
  return Field.PhysicalSize;
}

// Fills in what the old image stores. Offset and the derived sizes are left to
// ConvertFieldDefinitions. With ConvertTexts the table's locale settings must be in force, since
// the limit and default texts are read by them.
TFieldDefinition ReadOldDefinition(const TLegacyFieldLayout& Layout, const std::uint8_t* Image,
                                   bool ConvertTexts) {
  TFieldDefinition D;
  D.FieldNo = GetImageUInt16(Image, LegacyFieldNoOffset);
  D.Name = ReadText(Image, LegacyFieldNameOffset, LegacyFieldNameLength);
  D.Description = ReadText(Image, LegacyFieldDescriptionOffset, LegacyFieldTextLength);
  D.DataType = Image[Layout.DataType];
  D.SubType = Image[Layout.SubType];
  D.Size = HasDeclaredSize(D.DataType) ? Image[Layout.DeclaredSize] : 0;
  D.Decimals = D.DataType == VORLEX_TYPE_BCD ? Image[Layout.Decimals] : 0;
  D.Required = Image[Layout.Required];
  // A negative position in the layout means that this version does not store the item, so it gets
  // 0.
  D.CharCase = Layout.CharCase >= 0 ? Image[Layout.CharCase] : 0;
  D.MinValue = ReadText(Image, Layout.MinValue, LegacyFieldTextLength);
  D.MaxValue = ReadText(Image, Layout.MaxValue, LegacyFieldTextLength);
  D.DefaultValue = ReadText(Image, Layout.DefaultValue, LegacyFieldTextLength);
  D.Compression = 0;
  // BLOB subtypes other than memo and graphic are reduced to none.
  if (D.DataType == VORLEX_TYPE_BLOB && D.SubType != VORLEX_SUBTYPE_NONE &&
      D.SubType != VORLEX_SUBTYPE_MEMO && D.SubType != VORLEX_SUBTYPE_GRAPHIC)
    D.SubType = VORLEX_SUBTYPE_NONE;
  if (ConvertTexts) {
    D.MinValue = ConvertExpressionToAnsi(D.MinValue, D.DataType);
    D.MaxValue = ConvertExpressionToAnsi(D.MaxValue, D.DataType);
    D.DefaultValue = ConvertExpressionToAnsi(D.DefaultValue, D.DataType);
  }
  return D;
}

// One old record slot in the new layout (Image zeroed by the caller).
void ConvertRecord(const TUpgradeContext& Context, std::int32_t Slot, const std::uint8_t* Old,
                   std::uint8_t* Image) {
  const std::uint8_t Version = Context.Version;
  // The old header is copied as it stands; what the new header holds beyond it stays zero until
  // the hash is set.
  std::memcpy(Image, Old, LegacyRecordHeaderSize);
  std::int32_t BlobNumber = 0;
  for (const TUpgradeField& Field : Context.Fields) {
    const TFieldDefinition& D = Field.Definition;
    const std::uint8_t* From = Old + Field.OldOffset;
    std::uint8_t* To = Image + D.Offset;
    if (D.DataType == VORLEX_TYPE_BLOB) {
      // Counts null values too, so a field has the same BlobNumber in each record.
      ++BlobNumber;
      To[0] = From[0];
      const std::int32_t Stored = GetImageInt32(From, 1);
      // Version 5 already stores a block number; earlier versions store a file offset.
      std::int32_t First =
          Version == 5 ? Stored : LegacyBlobOffsetToNumber(Stored, Context.OldBlobBlockSize);
      // Rewritten chains exist only for the values of live records.
      if (Context.Repacking != nullptr)
        First = From[0] != 0 && Old[0] == RecordStatusLive ? Context.Repacking->NewFirstBlock(First)
                                                           : 0;
      PutImageInt32(To, 1, First);
      // Before version 4 there is no stored signature, so one is made from the slot and the
      // field's place among the BLOB fields. With 2 BLOB fields, the second one in slot 3 gets (3
      // - 1) * 2 + 2 = 6, and no other slot and field pair gets that number.
      const std::int32_t Signature = Version >= 4
                                         ? GetImageInt32(From, 1 + LegacyBlobOffsetSize)
                                         : (Slot - 1) * Context.Header.BlobFieldCount + BlobNumber;
      PutImageInt32(To, 1 + LegacyBlobOffsetSize, Signature);
    } else if (IsAutoIncrement(D)) {
      // The flag is set to 1 whatever the old record held, so an autoincrement value is not null
      // after the upgrade.
      To[0] = 1;
      std::memcpy(To + 1, From + 1, D.PhysicalSize);
    } else if (D.DataType == VORLEX_TYPE_BCD && Version <= 4) {
      To[0] = From[0];
      // A null value needs no more work: the bytes after its flag are already zero, which keeps
      // the hash independent of what the old record held there.
      if (From[0] == 0) continue;
      std::int64_t Comp = 0;
      // Puts the integer together with its lowest byte first: bytes 0x10 and 0x27 followed by
      // zeros give 10000.
      for (int i = 0; i < LegacyBCDSize; ++i)
        Comp |= static_cast<std::int64_t>(From[1 + i]) << (8 * i);
      TBCD Value;
      CurrToTBCD(CompToCurr(Comp), Field.OldBCDScale, Value);  // 0 when it does not fit
      BCDToBytes(Value, To + 1);
    } else {
      // Copies the null flag and the value together. This is sound because the types that reach
      // this branch have the same size in both layouts.
      std::memcpy(To, From, 1u + D.PhysicalSize);
    }
  }
  // The hash leaves BLOB values out, as every post's does.
  std::vector<std::uint8_t> Hashed(Image, Image + Context.Header.RecordSize);
  for (const TUpgradeField& Field : Context.Fields)
    if (Field.Definition.DataType == VORLEX_TYPE_BLOB)
      std::memset(Hashed.data() + Field.Definition.Offset, 0, 1u + Field.Definition.PhysicalSize);
  SetRecordHash(Image, MD5Buffer(Hashed.data() + RecordHeaderSize,
                                 static_cast<int>(Hashed.size()) - RecordHeaderSize));
}

}  // namespace

// Must run before ConvertDataFile, which relies on the fields, the record size and the BLOB field
// count set here. The definitions are read in one piece and then unscrambled one at a time.
void ConvertFieldDefinitions(TUpgradeContext& Context, TUpgradeFile& Old) {
  const TLegacyFieldLayout& Layout = LegacyFieldLayout(Context.Version);
  const int Count = Context.Header.FieldCount;
  const TErrorContext Error{.TableName = Context.TableName};
  // Checked before Count is used to size the buffer and the read.
  if (Count > MaxFieldCount) RaiseEngineError(VORLEX_HEADERCORRUPT, Error);
  std::vector<std::uint8_t> Images(static_cast<std::size_t>(Layout.Size) * Count);
  Old.ReadAt(LegacyDataHeaderSize, Images.data(), static_cast<int>(Images.size()));

  TSteppedProgress Progress(Context.Cursor, FieldDefinitionsPhase(Context.TableName));
  // Stays in force to the end of the function, so the texts that ReadOldDefinition converts are
  // read by the table's locale.
  const TTableLocaleSettings Locale(Context.Header.LocaleID);
  Context.Fields.clear();
  int Running = RecordHeaderSize;
  std::uint16_t BlobFields = 0;
  for (int i = 0; i < Count; ++i) {
    std::uint8_t* Image = Images.data() + static_cast<std::size_t>(Layout.Size) * i;
    Context.Cipher.Unscramble(Image, Layout.Size);
    TUpgradeField Field;
    TFieldDefinition& D = Field.Definition;
    D = ReadOldDefinition(Layout, Image, Context.Version <= 4);
    if (SameTextIgnoringCase(D.Name, "RecordID") || SameTextIgnoringCase(D.Name, "RecordHash")) {
      // The added underscore can make the name one character too long, so the result is cut to the
      // longest allowed name.
      const std::string Renamed = ("_" + D.Name).substr(0, FieldNameLength);
      Context.Cursor.DoLog(ReservedFieldNameLine(D.Name, Renamed));
      D.Name = Renamed;
    }
    Field.OldOffset = GetImageUInt16(Image, Layout.NullOffset);
    Field.OldBCDScale = Image[Layout.BCDScale];
    // The sizes have to be derived before the range check below, which gets PhysicalSize through
    // OldValueSize.
    UpdateFieldSize(&D);
    UpdateFieldDecimals(&D);
    // The flag and the value must both end inside the old record. With a record size of 100, a
    // 4-byte value may have its flag at 95 (95 + 1 + 4 = 100), while 96 is refused. ConvertRecord
    // reads without further checks.
    if (Field.OldOffset < LegacyRecordHeaderSize ||
        Field.OldOffset + 1 + OldValueSize(Context.Version, D) > Context.OldRecordSize)
      RaiseEngineError(VORLEX_HEADERCORRUPT, {.TableName = Context.TableName, .FieldName = D.Name});
    // Fields are packed without gaps, each taking a flag byte and its value: after a 4-byte field
    // at offset N the next one starts at N + 5.
    D.Offset = static_cast<std::uint16_t>(Running);
    Running += D.PhysicalSize + 1;
    if (Running >= MaxRecordSize)
      RaiseEngineError(VORLEX_RECTOOBIG, {.TableName = Context.TableName, .FieldName = D.Name});
    if (D.DataType == VORLEX_TYPE_BLOB) ++BlobFields;
    Context.Fields.push_back(std::move(Field));
    Progress.Update(i, Count);
  }
  const int RecordSize = RoundRecordSize(Running);
  // The limit is tested again because rounding can change the size that passed inside the loop.
  if (RecordSize >= MaxRecordSize) RaiseEngineError(VORLEX_RECTOOBIG, Error);
  Context.Header.RecordSize = static_cast<std::uint16_t>(RecordSize);
  Context.Header.BlobFieldCount = BlobFields;
  Progress.Finish();
}

// Expects Context.Fields and the header as ConvertFieldDefinitions left them. When the BLOB file
// is being repacked, converting the records is also what plans the new chains, so
// TBlobRepacking::WriteChains has to come after this.
void ConvertDataFile(TUpgradeContext& Context, TUpgradeFile& Old, TUpgradeFile& Temp) {
  const int Count = static_cast<int>(Context.Fields.size());
  std::vector<std::uint8_t> Front(static_cast<std::size_t>(DataFileHeaderSize(Count)), 0);
  WriteDataHeader(Context.Header, Front.data());
  for (int i = 0; i < Count; ++i)
    WriteFieldDefinition(
        Context.Fields[static_cast<std::size_t>(i)].Definition,
        Front.data() + TableFileHeaderSize + static_cast<std::size_t>(FieldDefinitionSize) * i);
  // The header stays plain; the definitions are one message.
  Context.Cipher.Encipher(Front.data() + TableFileHeaderSize,
                          static_cast<int>(Front.size()) - TableFileHeaderSize);
  Temp.WriteAt(0, Front.data(), static_cast<int>(Front.size()));
  Context.Cursor.DoLog(FieldDefinitionsUpgradedLine(Context.TableName));

  const std::int32_t Slots = BlocksInUse(Context.Header.NextBufferNumber);
  // Old records begin right after the old definitions, whose size depends on the version.
  const std::int64_t OldStart =
      LegacyDataHeaderSize +
      static_cast<std::int64_t>(LegacyFieldLayout(Context.Version).Size) * Count;
  const int OldSize = Context.OldRecordSize;
  const int NewSize = Context.Header.RecordSize;
  TSteppedProgress Progress(Context.Cursor, RecordsPhase(Context.TableName));
  std::vector<std::uint8_t> OldRecords(static_cast<std::size_t>(OldSize) * RecordsPerStep);
  std::vector<std::uint8_t> NewRecords(static_cast<std::size_t>(NewSize) * RecordsPerStep);
  for (std::int32_t First = 1; First <= Slots; First += RecordsPerStep) {
    // The last batch may be short: 600 slots are handled as 256, 256 and 88.
    const int Batch = static_cast<int>(std::min<std::int32_t>(RecordsPerStep, Slots - First + 1));
    Old.ReadAt(OldStart + static_cast<std::int64_t>(First - 1) * OldSize, OldRecords.data(),
               OldSize * Batch);
    // ConvertRecord expects a zeroed image, and the buffer still holds the enciphered records of
    // the previous batch.
    std::fill(NewRecords.begin(), NewRecords.end(), 0);
    for (int i = 0; i < Batch; ++i) {
      std::uint8_t* From = OldRecords.data() + static_cast<std::size_t>(OldSize) * i;
      std::uint8_t* To = NewRecords.data() + static_cast<std::size_t>(NewSize) * i;
      // Each record is a message of its own, so it is unscrambled and enciphered separately at its
      // old and new size.
      Context.Cipher.Unscramble(From, OldSize);
      ConvertRecord(Context, First + i, From, To);
      Context.Cipher.Encipher(To, NewSize);
    }
    Temp.WriteAt(RecordSlotOffset(Count, NewSize, First), NewRecords.data(), NewSize * Batch);
    Progress.Update(First + Batch - 1, Slots);
  }
  Progress.Finish();
  Context.Cursor.DoLog(RecordsUpgradedLine(Slots, Context.TableName));
}

}  // namespace vorlex
