/*
 * Checks and normalises a list of field definitions in one forward pass, editing them in place and
 * raising at the first failure. TFieldListKeys is built from the whole list beforehand and answers
 * whether a name or number is used twice; its names are updated as the pass normalises them.
 * Declared values are checked before stored sizes are derived, and those sizes in turn drive the
 * running record offset.
 */
#include "engine/cursor/structure/field_rules.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/literals/verify_basic_expression.h"
#include "engine/foundation/strings/char_classes.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/datafile/ansi_text.h"
#include "engine/storage/datafile/data_header.h"

namespace vorlex {

namespace {

constexpr int MaxDeclaredSize = 512;
constexpr int MaxDeclaredWideSize = 256;
constexpr int MaxBlobCompression = 9;

// The name a field is compared by: trimmed and upper-cased.
std::string NameKey(const std::string& Name) {
  std::string Key = TrimBlanks(Name);
  for (char& C : Key) C = static_cast<char>(UpperAnsiChar(static_cast<unsigned char>(C)));
  return Key;
}

std::string NormalisedName(const std::string& Name) {
  std::string Trimmed = TrimBlanks(Name);
  // Cut after trimming, so leading blanks do not use up the permitted length.
  if (Trimmed.size() > FieldNameLength) Trimmed.resize(FieldNameLength);
  return Trimmed;
}

bool IsSystemFieldNumber(std::uint16_t FieldNo) {
  return FieldNo == RecordIDFieldNo || FieldNo == RecordHashFieldNo;
}

bool HasDeclaredSize(std::uint8_t DataType) {
  return DataType == VORLEX_TYPE_ZSTRING || DataType == VORLEX_TYPE_BYTES ||
         DataType == VORLEX_TYPE_VARBYTES;
}

bool ValuesAccepted(const TFieldDefinition& D) {
  return VerifyBasicExpression(D.DefaultValue, D.DataType) &&
         VerifyBasicExpression(D.MinValue, D.DataType) &&
         VerifyBasicExpression(D.MaxValue, D.DataType);
}

bool CompressionAccepted(const TFieldDefinition& D) {
  // A Compression of 0 means none and is accepted for any type.
  return D.Compression == 0 ||
         (D.DataType == VORLEX_TYPE_BLOB && D.Compression <= MaxBlobCompression);
}

// The names and numbers of the whole list, so that each field is compared
// with the others without a pass over the list per field.
class TFieldListKeys {
 public:
  // Keys follows the order of Fields, so an index into one is an index into the other. NumberUses
  // counts each field itself too, which is why a repeat means more than 1.
  explicit TFieldListKeys(TFieldList Fields) {
    Keys.reserve(Fields.size());
    for (const TFieldDefinition* D : Fields) {
      Keys.push_back(NameKey(D->Name));
      ++NumberUses[D->FieldNo];
    }
  }

  // Another field's trimmed name equals field Index's (upper-cased) name.
  bool NameRepeated(std::size_t Index, const std::string& Key) const {
    for (std::size_t k = 0; k < Keys.size(); ++k)
      if (k != Index && Keys[k] == Key) return true;
    return false;
  }
  // Field Index's name changed (trimmed and cut): later fields compare with
  // the new one.
  void Rename(std::size_t Index, const std::string& Key) { Keys[Index] = Key; }

  // The lookup with at() relies on FieldNo staying unchanged after construction; a number that was
  // not counted would throw.
  bool NumberRepeated(std::uint16_t FieldNo) const { return NumberUses.at(FieldNo) > 1; }

 private:
  std::vector<std::string> Keys;
  std::unordered_map<std::uint16_t, int> NumberUses;
};

}  // namespace

void VerifyFieldInformation(const TTableErrorNames& Names, TFieldOffsets Offsets, TFieldList Fields,
                            TCalculatedFields Calculated) {
  TFieldListKeys ListKeys(Fields);
  int Running = RecordHeaderSize;
  for (std::size_t i = 0; i < Fields.size(); ++i) {
    TFieldDefinition& D = *Fields[i];
    D.Name = NormalisedName(D.Name);
    const std::string Key = NameKey(D.Name);
    // Fields later in the list are still known by their uncut names. Two 70-character names
    // sharing their first 60 characters therefore pass at the first field and are refused at the
    // second, when both keys have been cut.
    ListKeys.Rename(i, Key);
    // Captures the definition by reference, so the error carries the normalised name, not the one
    // originally given.
    auto Refuse = [&](std::uint16_t Code) { RaiseStructureError(Code, Names, D.Name); };

    if (D.Name.empty() || SameTextIgnoringCase(D.Name, "RecordID") ||
        SameTextIgnoringCase(D.Name, "RecordHash") || !IsAlpha(D.Name[0]) ||
        ListKeys.NameRepeated(i, Key))
      Refuse(VORLEX_INVALIDFIELDNAME);
    if ((!IsSystemFieldNumber(D.FieldNo) && ListKeys.NumberRepeated(D.FieldNo)) || D.DataType == 0)
      Refuse(VORLEX_INVALIDFLDTYPE);
    if (HasDeclaredSize(D.DataType)) {
      const int Max = D.SubType == VORLEX_SUBTYPE_UNICODE ? MaxDeclaredWideSize : MaxDeclaredSize;
      if (D.Size < 1 || D.Size > Max) Refuse(VORLEX_INVALIDFLDTYPE);
    } else {
      // A size given for a type that has none is dropped silently rather than refused.
      D.Size = 0;
    }
    if (!ValuesAccepted(D)) Refuse(VORLEX_INVALIDVCHKSTRUCT);
    if (!CompressionAccepted(D)) Refuse(VORLEX_INVALIDFLDTYPE);
    if (D.Calculated != 0 && Calculated == TCalculatedFields::Refuse) Refuse(VORLEX_INVALIDFLDTYPE);

    // Size and Decimals must both be settled here, because the two calls below derive the stored
    // size and scale from the definition.
    if (D.DataType != VORLEX_TYPE_BCD) D.Decimals = 0;
    UpdateFieldSize(&D);
    UpdateFieldDecimals(&D);
    if (D.Calculated == 0) {
      if (Offsets == TFieldOffsets::Set) {
        // An offset past 16 bits cannot be stored: the record is too big.
        if (Running >= MaxRecordSize) Refuse(VORLEX_RECTOOBIG);
        D.Offset = static_cast<std::uint16_t>(Running);
      }
      // The extra byte is the null flag. After the 25-byte record header, stored sizes 4 and 10
      // give offsets 25 and 30 and leave the running offset at 41. Calculated fields take no room
      // in the stored record.
      Running += D.PhysicalSize + 1;
    }
  }
}

}  // namespace vorlex
