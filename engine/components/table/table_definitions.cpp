// The table component's field and index definitions in the engine's stored
// form, and back.
#include <algorithm>

#include "engine/components/engine/engine_field_type.h"
#include "engine/components/table/vorlex_table.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"
#include "platform/data/strings.h"

namespace vorlex {

namespace {

// The names of a ";"-separated list, blanks around each name trimmed and
// empty names left out.
std::vector<std::string> NameList(const std::string& Names) {
  std::vector<std::string> List;
  std::size_t Start = 0;
  // The test is <= so that the piece after the last separator is read too. Without a further
  // separator, find gives npos, min turns it into the size, and Start becomes size + 1, which ends
  // the loop. "A; B;" yields "A", "B" and an empty last piece that is dropped.
  while (Start <= Names.size()) {
    const std::size_t End = std::min(Names.find(';', Start), Names.size());
    std::string Name = Names.substr(Start, End - Start);
    // For a piece of nothing but blanks both searches give npos: the first erase removes the whole
    // piece, and in the second npos + 1 wraps to 0, which is a valid position in the now empty
    // text.
    Name.erase(0, Name.find_first_not_of(' '));
    Name.erase(Name.find_last_not_of(' ') + 1);
    if (!Name.empty()) List.push_back(Name);
    Start = End + 1;
  }
  return List;
}

// The separator goes in front of a name once Text holds something, so there is none at either end
// and an empty vector gives an empty string. NameList can split the result again.
std::string JoinNames(const std::vector<std::string>& Names) {
  std::string Text;
  for (const std::string& Name : Names) Text += (Text.empty() ? "" : ";") + Name;
  return Text;
}

// Length counts bytes, not characters; a text that is already short enough comes back unchanged.
std::string Cut(const std::string& Text, int Length) {
  return Text.substr(0, static_cast<std::size_t>(Length));
}

}  // namespace

void TVORLEXTable::EncodeFieldDefinition(TFieldDefinition& Definition, const TVORLEXFieldDef& Field,
                                         int FieldNo) {
  // The caller may pass a used definition. Resetting it first means that whatever the branches
  // below leave alone, such as Size for an integer field, holds its default and not a former
  // value.
  Definition = TFieldDefinition{};
  Definition.FieldNo = static_cast<std::uint16_t>(FieldNo);
  Definition.Name = Cut(Field.Name(), FieldNameLength);
  // A type the engine cannot store stays 0, which the engine's structure
  // check refuses (VORLEX_INVALIDFLDTYPE) naming the table and the field.
  if (const std::optional<TEngineFieldType> Type = FindEngineFieldType(Field.DataType())) {
    Definition.DataType = Type->DataType;
    Definition.SubType = Type->SubType;
  }
  // Size is stored for the types listed here. For other types the field's own Size is ignored, so
  // a stray value in the field definition does not reach the stored form.
  switch (Field.DataType()) {
    case ftString:
    case ftBytes:
    case ftVarBytes:
    case ftFixedChar:
    case ftWideString:
      Definition.Size = static_cast<std::uint16_t>(Field.Size());
      break;
    case ftGuid:
      Definition.Size = 38;
      break;
    case ftBCD:
      // A BCD field carries its number of decimals in Size, so the value goes to Decimals and the
      // stored Size stays at its default.
      Definition.Decimals = static_cast<std::uint8_t>(Field.Size());
      break;
    default:
      break;
  }
  Definition.Required = Field.Required() ? 1 : 0;
  Definition.CharCase = Field.CharCase();
  Definition.Compression = Field.Compression();
  Definition.Description = Cut(Field.Description(), FieldTextLength);
  Definition.MinValue = Cut(Field.MinValue(), FieldTextLength);
  Definition.MaxValue = Cut(Field.MaxValue(), FieldTextLength);
  Definition.DefaultValue = Cut(Field.DefaultValue(), FieldTextLength);
}

// Field names become field numbers through FFieldDefs, so the fields must have their final numbers
// before this runs; MakeLayout numbers them first and AddIndex updates the definitions first.
void TVORLEXTable::EncodeIndexDefinition(TIndexDefinition& Definition, const std::string& Name,
                                         const std::string& Fields, TIndexOptions Options,
                                         const std::string& DescFields,
                                         TIndexCompression Compression, bool FullText) {
  Definition = TIndexDefinition{};
  Definition.Name = Cut(Name, IndexNameLength);
  Definition.Descending = Options.Contains(ixDescending) ? 1 : 0;
  Definition.CaseInsensitive = Options.Contains(ixCaseInsensitive) ? 1 : 0;
  Definition.Unique = Options.Contains(ixUnique) ? 1 : 0;
  const auto NumberOf = [&](const std::string& Field) -> std::int16_t {
    // The two built-in key fields have reserved numbers and are tested, ignoring ASCII case,
    // before FFieldDefs is asked.
    if (SameTextAscii(Field, "RecordID")) return RecordIDKeyField;
    if (SameTextAscii(Field, "RecordHash")) return RecordHashKeyField;
    return static_cast<std::int16_t>(FFieldDefs->Find(Field)->FieldNo());
  };
  std::vector<std::string> Names = NameList(Fields);
  // Names past MaxIndexFields are dropped before FieldNumbers is filled, and FieldCount is taken
  // from the shortened list, so the count and the filled entries agree.
  if (Names.size() > MaxIndexFields) Names.resize(MaxIndexFields);
  for (std::size_t I = 0; I < Names.size(); ++I) Definition.FieldNumbers[I] = NumberOf(Names[I]);
  Definition.FieldCount = static_cast<std::uint8_t>(Names.size());
  // Descending fields are matched by number, not by position in DescFields. With Fields "A;B" and
  // DescFields "B", DescendingFields[1] becomes 1; a name that is not among the index's fields
  // marks nothing.
  for (const std::string& Descending : NameList(DescFields)) {
    const std::int16_t Number = NumberOf(Descending);
    for (std::size_t I = 0; I < Names.size(); ++I)
      if (Definition.FieldNumbers[I] == Number) Definition.DescendingFields[I] = 1;
  }
  Definition.Compression = Compression;
  Definition.NoKeyStatistics = FullText ? 1 : 0;
}

// The reverse of EncodeIndexDefinition. FFieldDefs must be up to date, as the stored field numbers
// are turned into names through it. Being primary is not read from the definition: it follows from
// Slot alone.
TDecodedIndexDef TVORLEXTable::DecodeIndexDefinition(const TIndexDefinition& Definition, int Slot) {
  TDecodedIndexDef Out;
  Out.Name = Definition.Name;
  if (Slot == PrimaryIndexSlot) Out.Options.Include(ixPrimary);
  if (Definition.Unique != 0) Out.Options.Include(ixUnique);
  if (Definition.Descending != 0) Out.Options.Include(ixDescending);
  if (Definition.CaseInsensitive != 0) Out.Options.Include(ixCaseInsensitive);
  std::vector<std::string> Names, Descending;
  // The stored count is capped so that a larger value cannot lead the loop past the index's field
  // entries.
  const int Count = std::min<int>(Definition.FieldCount, MaxIndexFields);
  for (int I = 0; I < Count; ++I) {
    // An ordinary number is a position counted from 1, so number 3 is Items(2). A number that fits
    // neither a built-in key field nor a definition is skipped, and Fields then names fewer fields
    // than the index stores.
    const std::int16_t Number = Definition.FieldNumbers[static_cast<std::size_t>(I)];
    std::string Name;
    if (Number == RecordIDKeyField)
      Name = "RecordID";
    else if (Number == RecordHashKeyField)
      Name = "RecordHash";
    else if (Number >= 1 && Number <= FFieldDefs->Count())
      Name = FFieldDefs->Items(Number - 1)->Name();
    else
      continue;
    Names.push_back(Name);
    if (Definition.DescendingFields[static_cast<std::size_t>(I)] != 0) Descending.push_back(Name);
  }
  Out.Fields = JoinNames(Names);
  Out.DescFields = JoinNames(Descending);
  // The mask keeps the two lowest bits, so the cast gets a value from 0 to 3 whatever the stored
  // byte holds.
  Out.Compression = static_cast<TIndexCompression>(Definition.Compression & 3);
  return Out;
}

void TVORLEXTable::AddIndexDefinition(const TDecodedIndexDef& Definition) {
  FIndexDefs->Add(Definition.Name, Definition.Fields, Definition.Options, Definition.DescFields,
                  Definition.Compression);
}

}  // namespace vorlex
