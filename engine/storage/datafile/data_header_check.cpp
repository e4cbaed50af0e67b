/*
 * Tests a data file's header and field definitions against each other and against the file's
 * physical size. CheckDataHeader stops at the first fault and returns an error code, while
 * RepairDataHeader walks through all fields, logs what it finds and, unless it only reports, mends
 * the values in memory. Both keep a running offset that starts behind the record header and grows
 * with each field; its final value gives the record size, which in turn gives the slot count. The
 * helpers on names, sizes and values are shared by both, so a changed rule there affects opening
 * and repairing alike.
 */
#include "engine/storage/datafile/data_header_check.h"

#include <algorithm>
#include <string>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/datafile/ansi_text.h"
#include "engine/storage/datafile/record_image.h"

namespace vorlex {

namespace {

// The cast keeps bytes above 127 from turning negative where char is signed. An empty name fails,
// which is why the repair handles blank names separately.
bool StartsWithLetter(const std::string& Name) {
  return !Name.empty() && IsFieldNameStart(UpperAnsiChar(static_cast<unsigned char>(Name[0])));
}

bool IsSizedType(std::uint8_t DataType) {
  return DataType == VORLEX_TYPE_ZSTRING || DataType == VORLEX_TYPE_BYTES ||
         DataType == VORLEX_TYPE_VARBYTES;
}

// The limit on the declared Size is halved for the Unicode subtype: a Size of 300 passes for a
// plain string but not for a Unicode one.
int MaxDeclaredSize(const TFieldDefinition& D) {
  return D.SubType == VORLEX_SUBTYPE_UNICODE ? 256 : 512;
}

// Another field's name, trimmed, equals this name as it stands (ignoring
// case). Of "ID" and "id " only "ID" is a duplicate: renaming it is enough.
bool HasDuplicateName(const std::vector<TFieldDefinition>& Definitions, std::size_t Index) {
  const std::string& Name = Definitions[Index].Name;
  for (std::size_t j = 0; j < Definitions.size(); ++j)
    if (j != Index && SameTextIgnoringCase(TrimBlanks(Definitions[j].Name), Name)) return true;
  return false;
}

bool HasDuplicateNumber(const std::vector<TFieldDefinition>& Definitions, std::size_t Index) {
  for (std::size_t j = 0; j < Definitions.size(); ++j)
    if (j != Index && Definitions[j].FieldNo == Definitions[Index].FieldNo) return true;
  return false;
}

// Without a hook each text is accepted, so the value tests simply drop out.
bool ValueOK(const TDataHeaderCheckHooks& Hooks, const std::string& Text, std::uint8_t Type) {
  return Hooks.VerifyValue == nullptr || Hooks.VerifyValue(Text, Type);
}

int BlobFieldCount(const std::vector<TFieldDefinition>& Definitions) {
  int Count = 0;
  for (const TFieldDefinition& D : Definitions)
    if (D.DataType == VORLEX_TYPE_BLOB) ++Count;
  return Count;
}

// Calculated fields live only in a cursor's field mapping, after the
// stored record: a table never stores one, so a stored definition marked
// calculated is damage. Every stored definition takes its room and has its
// offset checked, so that no stored offset escapes the record.
bool MarkedCalculated(const TFieldDefinition& D) {
  return D.Calculated != 0;
}

}  // namespace

std::uint16_t CheckDataHeader(TDataHeader& Header, std::vector<TFieldDefinition>& Definitions,
                              std::int64_t PhysicalSize, const TDataHeaderCheckHooks& Hooks) {
  // Tested first because it has its own error code; locale 0 or a missing hook skips the test.
  if (Header.LocaleID != 0 && Hooks.LocaleKnown != nullptr && !Hooks.LocaleKnown(Header.LocaleID))
    return VORLEX_CANNOTLOADLDDRV;
  if (Definitions.size() != Header.FieldCount) return VORLEX_HEADERCORRUPT;
  int Running = RecordHeaderSize;
  for (std::size_t i = 0; i < Definitions.size(); ++i) {
    TFieldDefinition& D = Definitions[i];
    // Recomputes the physical size from type and declared size before it is added to Running, so a
    // wrong stored value cannot shift the expected offsets.
    UpdateFieldSize(&D);
    UpdateFieldDecimals(&D);
    if (!StartsWithLetter(D.Name) || D.Name.size() > FieldNameLength) return VORLEX_HEADERCORRUPT;
    if (HasDuplicateNumber(Definitions, i) || HasDuplicateName(Definitions, i))
      return VORLEX_HEADERCORRUPT;
    if (D.DataType == 0) return VORLEX_HEADERCORRUPT;
    // Types without a declared length must carry Size 0.
    if (IsSizedType(D.DataType) ? D.Size > MaxDeclaredSize(D) : D.Size != 0)
      return VORLEX_HEADERCORRUPT;
    if (!ValueOK(Hooks, D.DefaultValue, D.DataType) || !ValueOK(Hooks, D.MinValue, D.DataType) ||
        !ValueOK(Hooks, D.MaxValue, D.DataType))
      return VORLEX_HEADERCORRUPT;
    if (D.Decimals != 0 && D.DataType != VORLEX_TYPE_BCD) return VORLEX_HEADERCORRUPT;
    // Fields must lie without gaps in definition order, the first at offset 25. If its
    // PhysicalSize is 4, it takes 5 bytes and the second field must start at 30.
    if (MarkedCalculated(D) || D.Offset != Running) return VORLEX_HEADERCORRUPT;
    Running += D.PhysicalSize + 1;
    if (D.FieldNo != i + 1) return VORLEX_HEADERCORRUPT;
  }
  // Has to precede the slot arithmetic: once it passes, RecordSize equals the size computed from
  // the definitions and can serve as divisor below.
  if (Header.RecordSize != RoundRecordSize(Running)) return VORLEX_HEADERCORRUPT;
  if (Header.BlobFieldCount != BlobFieldCount(Definitions)) return VORLEX_HEADERCORRUPT;
  const std::int64_t HeaderSize = DataFileHeaderSize(Header.FieldCount);
  if (PhysicalSize < HeaderSize) return VORLEX_HEADERCORRUPT;
  const std::int64_t Bytes = PhysicalSize - HeaderSize;
  if (Bytes % Header.RecordSize != 0) return VORLEX_HEADERCORRUPT;
  const std::int64_t Slots = Bytes / Header.RecordSize;
  // Two fields give a header of 512 + 2 * 768 = 2048 bytes. With a record size of 40, a file of
  // 2168 bytes holds 120 / 40 = 3 slots, so NextBufferNumber must be 4 and FreeChainHead may be 0
  // to 3.
  if (Header.NextBufferNumber != Slots + 1) return VORLEX_HEADERCORRUPT;
  if (Header.FreeChainHead < 0 || Header.FreeChainHead > Slots) return VORLEX_HEADERCORRUPT;
  return VORLEX_NONE;
}

TDataHeaderRepairResult RepairDataHeader(TDataHeader& StoredHeader,
                                         std::vector<TFieldDefinition>& StoredDefinitions,
                                         std::int64_t PhysicalSize, bool ReportOnly,
                                         const TRepairLogFunction& Log,
                                         const TDataHeaderCheckHooks& Hooks) {
  // A report changes nothing: it works on copies.
  TDataHeader ReportHeader;
  std::vector<TFieldDefinition> ReportDefinitions;
  if (ReportOnly) {
    ReportHeader = StoredHeader;
    ReportDefinitions = StoredDefinitions;
  }
  // Both operands are lvalues of one type, so the reference binds to the chosen object itself; a
  // repair therefore writes straight into the caller's header and definitions.
  TDataHeader& Header = ReportOnly ? ReportHeader : StoredHeader;
  std::vector<TFieldDefinition>& Definitions = ReportOnly ? ReportDefinitions : StoredDefinitions;

  TDataHeaderRepairResult Result;
  const std::string Ending = ReportOnly ? " in table header" : " in table header, error fixed";
  const std::string NoFix =
      ReportOnly ? " in table header" : " in table header, error cannot be fixed";
  // Clears Clean even when no log function was given, so the result does not depend on logging.
  auto Report = [&](const std::string& Line) {
    Result.Clean = false;
    if (Log) Log(Line);
  };
  auto CutName = [](std::string Name) {
    if (Name.size() > FieldNameLength) Name.resize(FieldNameLength);
    return Name;
  };

  // A report applies no fix, so every later test sees the stored values.
  const bool Fix = !ReportOnly;
  int Running = RecordHeaderSize;
  for (std::size_t i = 0; i < Definitions.size(); ++i) {
    TFieldDefinition& D = Definitions[i];
    const auto Position = static_cast<std::uint16_t>(i + 1);
    UpdateFieldSize(&D);
    UpdateFieldDecimals(&D);
    if (D.Name.empty()) {
      Report("Invalid field name (blank) for field # " + std::to_string(D.FieldNo) + Ending);
      if (Fix) D.Name = "Repaired_Fld" + std::to_string(D.FieldNo);
    }
    // In a report a blank name is still blank here; the empty test keeps it from being reported a
    // second time.
    if (!D.Name.empty() && !StartsWithLetter(D.Name)) {
      Report("Invalid field name (first character) for field " + D.Name + Ending);
      // The underscore may push the name over the limit, so its end is cut off at once and the
      // length test below does not fire for it.
      if (Fix) D.Name = CutName("_" + D.Name);
    }
    if (D.Name.size() > FieldNameLength) {
      Report("Invalid field name (too long) for field " + D.Name + Ending);
      if (Fix) D.Name = CutName(D.Name);
    }
    // Earlier fields already carry their mended names. With fields 1 and 2 both named "ID", field
    // 1 becomes "_1ID" and field 2 then passes; a report names both.
    if (HasDuplicateName(Definitions, i)) {
      Report("Invalid field name (duplicate) for field " + D.Name + Ending);
      // The number goes in front to make the name unique, behind an
      // underscore so that the name still begins with a letter.
      if (Fix) D.Name = CutName("_" + std::to_string(D.FieldNo) + D.Name);
    }
    // The type cannot be derived from anything else, so this fault is only logged and leaves Clean
    // false.
    if (D.DataType == 0) Report("Invalid field data type (Unknown) for field " + D.Name + NoFix);
    if (IsSizedType(D.DataType)) {
      // Built before any change to Size, so the log line shows the stored length.
      const std::string Prefix = "Invalid field length for field " + D.Name + " in table header (" +
                                 std::to_string(D.Size);
      if (D.Size > MaxDeclaredSize(D)) {
        Report(Prefix + (ReportOnly ? ")" : "), error fixed"));
        if (Fix) {
          D.Size = static_cast<std::uint16_t>(MaxDeclaredSize(D));
          // PhysicalSize has to follow the reduced Size now, because Running adds it further down.
          UpdateFieldSize(&D);
        }
      } else if (D.Size == 0) {
        Report(Prefix + (ReportOnly ? ")" : "), error cannot be fixed"));
      }
    } else if (D.Size != 0) {
      Report("Invalid field length for field " + D.Name + Ending);
      if (Fix) {
        D.Size = 0;
        UpdateFieldSize(&D);
      }
    }
    if (!ValueOK(Hooks, D.DefaultValue, D.DataType)) {
      Report("Invalid default value for field " + D.Name + Ending);
      if (Fix) D.DefaultValue.clear();
    }
    if (!ValueOK(Hooks, D.MinValue, D.DataType)) {
      Report("Invalid minimum value for field " + D.Name + Ending);
      if (Fix) D.MinValue.clear();
    }
    if (!ValueOK(Hooks, D.MaxValue, D.DataType)) {
      Report("Invalid maximum value for field " + D.Name + Ending);
      if (Fix) D.MaxValue.clear();
    }
    if (D.Decimals != 0 && D.DataType != VORLEX_TYPE_BCD) {
      Report("Invalid field decimals for field " + D.Name + Ending);
      if (Fix) {
        D.Decimals = 0;
        UpdateFieldDecimals(&D);
      }
    }
    if (MarkedCalculated(D)) {
      Report("Invalid field kind (calculated) for field " + D.Name + Ending);
      if (Fix) D.Calculated = 0;
    }
    // The expected offset comes from the field sizes, not from the previous field's stored offset,
    // so one wrong offset does not make the following ones look wrong.
    if (D.Offset != Running) {
      Report("Invalid field offset for field " + D.Name + Ending);
      if (Fix) D.Offset = static_cast<std::uint16_t>(Running);
    }
    Running += D.PhysicalSize + 1;
    // Renumbered last, so the messages and the made-up names above use the stored number.
    if (D.FieldNo != Position) {
      Report("Invalid field number for field " + D.Name + Ending);
      if (Fix) D.FieldNo = Position;
    }
  }

  const std::string Fixed = ReportOnly ? "" : ", error fixed";
  // The record size the definitions call for; the slot tests use it even in a
  // report, so that a wrong stored size (possibly 0) is never divided by.
  const int RecordSize = RoundRecordSize(Running);
  if (Header.RecordSize != RecordSize) {
    Report("Invalid physical record length in table header" + Fixed);
    // The stored size has 16 bits; the cap prevents the cast from wrapping a larger value round to
    // a small one.
    Header.RecordSize = static_cast<std::uint16_t>(std::min(RecordSize, 0xFFFF));
  }
  const std::int64_t HeaderSize = DataFileHeaderSize(static_cast<int>(Definitions.size()));
  std::int64_t Size = PhysicalSize;
  // Cuts an incomplete last slot. With a 2048-byte header and records of 40, a file of 2178 bytes
  // has 10 bytes left over and Size becomes 2168. The first condition keeps a file shorter than
  // its header out of the remainder.
  if (Size > HeaderSize && (Size - HeaderSize) % RecordSize != 0) {
    Report("Physical records not aligned on even record size boundaries" + Fixed);
    Size -= (Size - HeaderSize) % RecordSize;
    if (!ReportOnly) Result.TruncateTo = Size;
  }
  // Uses the size after the cut, so the slot count matches the file once the caller has truncated
  // it.
  const std::int64_t Slots = Size > HeaderSize ? (Size - HeaderSize) / RecordSize : 0;
  if (Header.NextBufferNumber != Slots + 1) {
    Report("Physical record count not correct" + Fixed);
    Header.NextBufferNumber = static_cast<std::int32_t>(Slots + 1);
  }
  if (Header.FreeChainHead < 0 || Header.FreeChainHead > Slots) {
    Report("Invalid next free record pointer" + Fixed);
    Header.FreeChainHead = 0;
  }
  const int BlobFields = BlobFieldCount(Definitions);
  if (Header.BlobFieldCount != BlobFields) {
    Report("Invalid BLOB field count in table header" + Fixed);
    Header.BlobFieldCount = static_cast<std::uint16_t>(BlobFields);
  }
  // Runs even if no fault was found, so a repair may change the header while Clean stays true.
  if (!ReportOnly) {
    Header.VersionNum = TableFileVersion;
    Header.FreeChainHead = 0;
  }
  return Result;
}

}  // namespace vorlex
