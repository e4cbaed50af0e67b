// Field values in a cursor's record buffers and the lookups of the field
// definitions behind them. A field's slot in a buffer is its null-flag byte
// (1 = has a value, 0 = NULL) at the definition's Offset, then PhysicalSize
// bytes of value; the record-ID and record-hash pseudo-fields have no flag
// byte and are read-only here. Logical fields are the cursor's private
// copies; physical fields are the table's own. The index definitions a
// cursor reads and stores through its table close the file.
#include <cstring>

#include "engine/cursor/records/cursor_records.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/datafile/ansi_text.h"
#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// Bytes of a BLOB field's value that field operations move: the first block
// number, or an open BLOB's negated identity.
constexpr int BlobHandleSize = 4;
// Offset of the BLOB signature within a BLOB field's value.
constexpr int BlobSignatureOffset = 4;

// Tested before a slot is touched by both the read and the store path, because these two fields
// hold their value at Offset itself: treating them like other fields would take the first value
// byte for a null flag.
bool IsPseudoField(const TFieldDefinition* Definition) {
  return Definition->FieldNo == RecordIDFieldNo || Definition->FieldNo == RecordHashFieldNo;
}

}  // namespace

// Does not return, so a lookup can end with this call and its callers can use the definition they
// get without a null test.
void TCursorRecords::RaiseFieldError(const std::string& Field) const {
  RaiseEngineError(VORLEX_OUTOFRANGE, {.DatabaseName = Identity.GetProperDataDirectoryName(),
                                       .TableName = Identity.GetTableName(),
                                       .FieldName = Field});
}

// --- Values ----------------------------------------------------------------------

void TCursorRecords::GetField(std::uint16_t FieldNo, const std::uint8_t* Buffer, void* Value,
                              bool& IsNull) {
  // The layout comes from the cursor's private copies, so Buffer must be a record in the cursor's
  // own placement.
  InternalGetField(GetFieldDefinition(FieldNo), Buffer, Value, IsNull);
}

void TCursorRecords::GetPhysicalField(std::uint16_t FieldNo, const std::uint8_t* Buffer,
                                      void* Value, bool& IsNull) {
  // Same slot logic as GetField, but Offset and PhysicalSize come from the table's definition, so
  // Buffer must follow the table's layout.
  InternalGetField(GetPhysicalFieldDefinition(FieldNo), Buffer, Value, IsNull);
}

void TCursorRecords::PutField(std::uint16_t FieldNo, std::uint8_t* Buffer, const void* Value,
                              bool AllowCalculated, bool BlobEmpty) {
  InternalPutField(GetFieldDefinition(FieldNo), Buffer, Value, AllowCalculated, BlobEmpty);
}

void TCursorRecords::PutPhysicalField(std::uint16_t FieldNo, std::uint8_t* Buffer,
                                      const void* Value, bool BlobEmpty) {
  // With AllowCalculated false, a definition marked calculated is left as it is, without an error.
  InternalPutField(GetPhysicalFieldDefinition(FieldNo), Buffer, Value, false, BlobEmpty);
}

void TCursorRecords::InternalGetField(const TFieldDefinition* Definition,
                                      const std::uint8_t* Buffer, void* Value, bool& IsNull) const {
  if (IsPseudoField(Definition)) {
    IsNull = false;
    if (Value != nullptr) std::memcpy(Value, Buffer + Definition->Offset, Definition->PhysicalSize);
    return;
  }
  // The flag is set before the test of Value, so a caller can ask only for NULL by passing a null
  // Value.
  IsNull = Buffer[Definition->Offset] == 0;
  if (Value == nullptr) return;
  // For a BLOB only the handle is moved; the signature behind it is read with GetBlobSignature.
  // For other types Value must have room for PhysicalSize bytes.
  const int Size =
      Definition->DataType == VORLEX_TYPE_BLOB ? BlobHandleSize : Definition->PhysicalSize;
  // The bytes are copied for a NULL field too, so the caller has to look at IsNull: an open BLOB
  // stored as empty still yields its negative handle here.
  std::memcpy(Value, Buffer + Definition->Offset + 1, static_cast<std::size_t>(Size));
}

// Stores one value in three steps: the bytes go into the slot by data type, the null flag follows
// from what was stored, and a stored field then has the calculated fields of the same buffer
// refreshed.
void TCursorRecords::PutFieldSlot(const TFieldDefinition* Definition, std::uint8_t* Buffer,
                                  const void* Value, bool AllowCalculated, bool BlobEmpty) {
  // Read-only fields are skipped silently; a caller gets no sign that nothing was stored.
  if ((Definition->Calculated != 0 && !AllowCalculated) || IsPseudoField(Definition)) return;
  std::uint8_t& NullFlag = Buffer[Definition->Offset];
  std::uint8_t* Target = Buffer + Definition->Offset + 1;
  const std::size_t Size = Definition->PhysicalSize;
  if (Value == nullptr) {
    // A BLOB loses only its handle here; its signature bytes stay in the slot.
    std::memset(Target, 0, Definition->DataType == VORLEX_TYPE_BLOB ? BlobHandleSize : Size);
    NullFlag = 0;
  } else if (Definition->DataType == VORLEX_TYPE_ZSTRING) {
    char* Text = reinterpret_cast<char*>(Target);
    const char* Source = static_cast<const char*>(Value);
    // Room for the terminating zero.
    const std::size_t Room = Size > 0 ? Size - 1 : 0;
    // Text that is too long is cut: a PhysicalSize of 11 leaves room for 10 characters, so a
    // 12-character value keeps its first 10. No source byte past Room is read.
    std::size_t Length = strnlen(Source, Room);
    // The text may come from the field's own slot (a stored value put back):
    // it is moved before the rest of the slot is cleared.
    std::memmove(Text, Source, Length);
    // Length is at most Size - 1, so this also writes the terminating zero. With Size 11 and the
    // text "Ab", 9 bytes are cleared, and nothing of a longer earlier value remains for
    // InternalGetField, which copies the whole slot.
    std::memset(Text + Length, 0, Size - Length);
    // Trailing blanks are dropped unless the subtype is fixed: "Ab  " goes from length 4 to 2.
    // Text of blanks alone becomes empty and therefore NULL below, while a fixed field keeps it as
    // a value.
    if (Definition->SubType != VORLEX_SUBTYPE_FIXED)
      while (Length > 0 && Text[Length - 1] == ' ') Text[--Length] = '\0';
    if (Definition->CharCase == 1)
      OSLowerString(Tree.GetLocaleID(), Text);
    else if (Definition->CharCase == 2)
      OSUpperString(Tree.GetLocaleID(), Text);
    // An empty text is stored as NULL.
    NullFlag = Text[0] != '\0' ? 1 : 0;
  } else if (Definition->DataType == VORLEX_TYPE_BLOB) {
    // Moved rather than copied, as Value may point into this same slot.
    std::memmove(Target, Value, BlobHandleSize);
    const std::int32_t Handle = GetImageInt32(Target, 0);
    // A negative handle is an open BLOB's identity and says nothing about its content, so the
    // caller's BlobEmpty decides. Otherwise the handle is a block number, and 0 means there is no
    // BLOB.
    if (Handle < 0)
      NullFlag = BlobEmpty ? 0 : 1;
    else
      NullFlag = Handle != 0 ? 1 : 0;
  } else {
    // The common sizes are moved without a call.
    switch (Size) {
      case 4:
        std::memmove(Target, Value, 4);
        break;
      case 8:
        std::memmove(Target, Value, 8);
        break;
      default:
        std::memmove(Target, Value, Size);
        break;
    }
    if (Definition->DataType == VORLEX_TYPE_BOOL && Size >= 2) {
      // Any non-zero 16-bit value is true, stored as 1.
      if ((Target[0] | Target[1]) != 0) {
        // Brings different forms of true to one image: the bytes FF FF become 01 00. False is
        // already 00 00.
        Target[0] = 1;
        Target[1] = 0;
      }
    }
    // Zero is a value for these types: an integer 0 is stored as not NULL, unlike an empty text.
    NullFlag = 1;
  }
  // Runs after a NULL store as well, since expressions may depend on the field. A calculated
  // result stored with AllowCalculated does not get here, so it does not start the calculator
  // again.
  if (Definition->Calculated == 0) CalculateExpressionFields(Buffer);
}

std::int32_t TCursorRecords::GetBlobSignature(std::uint16_t FieldNo, const std::uint8_t* Buffer,
                                              bool Physical) {
  const TFieldDefinition* Definition =
      Physical ? GetPhysicalFieldDefinition(FieldNo) : GetFieldDefinition(FieldNo);
  // FieldNo must be a BLOB field. With Offset 10, the flag is byte 10, the handle bytes 11-14 and
  // the signature starts at 15. The null flag is not consulted.
  return GetImageInt32(Buffer, Definition->Offset + 1 + BlobSignatureOffset);
}

void TCursorRecords::PutBlobSignature(std::uint16_t FieldNo, std::uint8_t* Buffer,
                                      std::int32_t Value, bool Physical) {
  const TFieldDefinition* Definition =
      Physical ? GetPhysicalFieldDefinition(FieldNo) : GetFieldDefinition(FieldNo);
  // Only the signature changes; handle and null flag stay as they are, and no calculated field is
  // refreshed.
  PutImageInt32(Buffer, Definition->Offset + 1 + BlobSignatureOffset, Value);
}

void TCursorRecords::RunFieldCalculator(std::uint8_t* Buffer) {
  // Calling an empty std::function would throw, so without a calculator the buffer is left
  // unchanged.
  if (Calculating || !FieldCalculator) return;
  FieldCalculator(Buffer);
}

// --- Definitions -------------------------------------------------------------------------

TFieldDefinition* TCursorRecords::LookupFieldDefinition(std::uint16_t N, bool Physical) {
  // Position and number can differ: if the second definition has FieldNo 7, it is found with N = 2
  // by position and N = 7 by number. A remote cursor goes by position whatever the flag says.
  const bool ByNumber = Identity.Flags().FieldNumberMapping && !Identity.GetIsRemote();
  if (Physical)
    return ByNumber ? GetPhysicalFieldDefinitionByNumber(N) : GetPhysicalFieldDefinitionByPos(N);
  return ByNumber ? GetFieldDefinitionByNumber(N) : GetFieldDefinitionByPos(N);
}

TFieldDefinition* TCursorRecords::GetFieldDefinition(std::uint16_t N) {
  return LookupFieldDefinition(N, false);
}

TFieldDefinition* TCursorRecords::GetPhysicalFieldDefinition(std::uint16_t N) {
  return LookupFieldDefinition(N, true);
}

TFieldDefinition* TCursorRecords::GetFieldDefinitionByPos(std::uint16_t N) {
  // Positions count from 1, so 0 is refused before N - 1 is formed. The returned definition still
  // belongs to the cursor and lasts until the list is replaced or cleared.
  if (N < 1 || N > FieldDefinitions.size()) RaiseFieldError(std::to_string(N));
  return FieldDefinitions[N - 1u].get();
}

TFieldDefinition* TCursorRecords::GetPhysicalFieldDefinitionByPos(std::uint16_t N) {
  // No range test here: a missing table and a null answer from the table both end in the same
  // field error.
  TFieldDefinition* Definition =
      Table() != nullptr ? Table()->GetFieldDefinitionByPos(static_cast<std::int16_t>(N)) : nullptr;
  if (Definition == nullptr) RaiseFieldError(std::to_string(N));
  return Definition;
}

TFieldDefinition* TCursorRecords::GetFieldDefinitionByNumber(std::uint16_t N) {
  // Searched in list order, so the first definition with the number wins.
  for (auto& Definition : FieldDefinitions)
    if (Definition->FieldNo == N) return Definition.get();
  RaiseFieldError(std::to_string(N));
}

TFieldDefinition* TCursorRecords::GetPhysicalFieldDefinitionByNumber(std::uint16_t N) {
  TFieldDefinition* Definition =
      Table() != nullptr ? Table()->GetFieldDefinitionByNumber(N) : nullptr;
  if (Definition == nullptr) RaiseFieldError(std::to_string(N));
  return Definition;
}

// An unknown name raises; FieldExists makes the same case-insensitive comparison without raising.
TFieldDefinition* TCursorRecords::GetFieldDefinitionByName(const std::string& Name) {
  for (auto& Definition : FieldDefinitions)
    if (SameTextIgnoringCase(Definition->Name, Name)) return Definition.get();
  RaiseFieldError(Name);
}

TFieldDefinition* TCursorRecords::GetPhysicalFieldDefinitionByName(const std::string& Name) {
  TFieldDefinition* Definition =
      Table() != nullptr ? Table()->GetFieldDefinitionByName(Name) : nullptr;
  if (Definition == nullptr) RaiseFieldError(Name);
  return Definition;
}

// Without a table the answer is 0 rather than an error, unlike the definition lookups.
std::int16_t TCursorRecords::GetPhysicalFieldNumber(const std::string& Name) {
  return Table() != nullptr ? Table()->GetFieldNumber(Name) : 0;
}

TFieldDefinition* TCursorRecords::GetPhysicalFieldDefinitionForFieldName(const std::string& Name) {
  const TFieldDefinition* Logical = GetFieldDefinitionByName(Name);
  // Null means a field without a source in the table; an unknown Name has already raised above.
  if (Logical->SourceFieldNo == 0) return nullptr;
  return GetPhysicalFieldDefinition(Logical->SourceFieldNo);
}

bool TCursorRecords::FieldExists(const std::string& Name) {
  for (auto& Definition : FieldDefinitions)
    if (SameTextIgnoringCase(Definition->Name, Name)) return true;
  return false;
}

// Overwrites the definition in place, so pointers from earlier lookups stay valid and show the new
// content. Record size and field flags are not worked out again; SetFieldPlacement sets the size
// and the calculated mark.
void TCursorRecords::UpdateFieldDefinitionByPos(std::uint16_t N,
                                                const TFieldDefinition& Definition) {
  *GetFieldDefinitionByPos(N) = Definition;
}

void TCursorRecords::UpdatePhysicalFieldDefinitionByPos(std::uint16_t N,
                                                        const TFieldDefinition& Definition) {
  // Called only for its check: it raises when there is no table or no such field, before Table()
  // is used below.
  GetPhysicalFieldDefinitionByPos(N);
  Table()->UpdateFieldDefinitionByPos(static_cast<std::int16_t>(N), Definition);
}

// --- Index definitions ------------------------------------------------------------------

TIndexDefinition* TCursorRecords::GetIndexDefinition(std::uint8_t Pos) {
  return Table()->GetIndexDefinition(Pos);
}

void TCursorRecords::SetIndexDefinition(std::uint8_t Pos, const TIndexDefinition& Definition) {
  Table()->SetIndexDefinition(Pos, Definition);
  // The reload comes after the store so that it works from the new definition; other slots leave
  // the cursor's position alone.
  if (Pos == Tree.GetIndexPos()) Tree.ReloadIndex();
}

void TCursorRecords::UpdateIndexDefinition(std::uint8_t Pos, const TIndexDefinition& Definition) {
  Table()->UpdateIndexDefinition(Pos, Definition);
  if (Pos == Tree.GetIndexPos()) Tree.ReloadIndex();
}

bool TCursorRecords::IndexExists(const std::string& Name) {
  return Table()->IndexExists(Name);
}

}  // namespace vorlex
