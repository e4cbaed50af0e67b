// The full-text keys of whole records: for each field of the full-text
// index, the text of the field in the record image (a string's bytes, a
// memo's value) is keyed, unkeyed, compared with the record's older image
// or checked.
#include "engine/cursor/textsearch/cursor_text_search.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/blobfile/blob_chain.h"
#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/table/data_table.h"

#include <cstring>

namespace vorlex {

namespace {

// Offsets inside a memo field's stored value (after its has-value byte).
constexpr int MemoFirstBlockOffset = 1;
// A stored memo takes nine bytes of the record: the has-value byte at 0, the first block number in
// bytes 1 to 4 and the signature in bytes 5 to 8. The last two are the reference, hence its size
// of 8.
constexpr int MemoSignatureOffset = 5;
constexpr int MemoReferenceSize = 8;

bool IsMemo(const TFieldDefinition& Field) {
  return Field.DataType == VORLEX_TYPE_BLOB && Field.SubType == VORLEX_SUBTYPE_MEMO;
}

}  // namespace

bool TCursorTextSearch::HasIndexedFields() {
  // From the table itself: every insert asks, and most tables have none.
  const TIndexDefinition* Definition = Identity.GetTable()->GetIndexDefinition(FullTextIndexSlot);
  // The field numbers fill the array from the front and a zero ends them, so a zero in the first
  // place means that no field is indexed.
  return Definition != nullptr && Definition->FieldNumbers[0] != 0;
}

// Runs Step for each field of the full-text index, in the order of the definition. The tree is put
// on the full-text slot once, before the first step, because the key methods called from the steps
// work on the index the tree stands on and do not position it themselves. Without indexed fields
// the tree is left where it was.
template <typename TStep>
void TCursorTextSearch::ForEachIndexedField(TStep Step) {
  if (!HasIndexedFields()) return;
  const TIndexDefinition* Definition = Records.GetIndexDefinition(FullTextIndexSlot);
  Tree.InternalSetIndexPos(FullTextIndexSlot);
  // A definition that uses every place has no closing zero, so the array's size bounds the loop as
  // well.
  for (std::size_t i = 0; i < Definition->FieldNumbers.size(); ++i) {
    const std::int16_t Number = Definition->FieldNumbers[i];
    if (Number == 0) break;
    Step(Number, IndexedField(Number));
  }
}

// A negative number or one without a physical field raises the index-corrupt error, so a step is
// handed only fields that exist. The dereference below relies on that raise not returning.
const TFieldDefinition& TCursorTextSearch::IndexedField(std::int16_t Number) {
  const TFieldDefinition* Field =
      Number > 0 ? Records.GetPhysicalFieldDefinition(static_cast<std::uint16_t>(Number)) : nullptr;
  if (Field == nullptr) RaiseIndexCorrupt();
  return *Field;
}

// Gives the field number that goes into the key. With FieldNumberMapping set it is the field's
// Position, otherwise the number in the index definition. Adding, removing, modifying and
// verifying all take it from here: a key built with the other number would not be found again.
std::uint16_t TCursorTextSearch::KeyFieldOf(std::int16_t Number,
                                            const TFieldDefinition& Field) const {
  return Identity.Flags().FieldNumberMapping ? Field.Position : static_cast<std::uint16_t>(Number);
}

// False means the field is neither a string nor a memo and has no text to key. A field without a
// value returns true with an empty Text, so a change from some words to no value still reaches the
// comparison that removes the old keys.
bool TCursorTextSearch::FieldText(const TFieldDefinition& Field, const std::uint8_t* Record,
                                  TMemoValue Which, std::string& Text) {
  Text.clear();
  if (Field.DataType == VORLEX_TYPE_ZSTRING) {
    if (Record[Field.Offset] == 0) return true;
    const char* Bytes = reinterpret_cast<const char*>(Record + Field.Offset + 1);
    // The length is bounded by the field's size, so a string that fills its field without a
    // closing zero does not run on into the next field.
    Text.assign(Bytes, ::strnlen(Bytes, Field.PhysicalSize));
    return true;
  }
  if (!IsMemo(Field)) return false;
  Text = MemoText(Field, Record, Which);
  return true;
}

std::string TCursorTextSearch::MemoText(const TFieldDefinition& Field, const std::uint8_t* Record,
                                        TMemoValue Which) {
  // A memo open in the image (a post writes its chain only after the keys)
  // gives its value being written, or, for the words it replaces, the value
  // as read from its chain. Otherwise the image names a stored chain.
  // The buffers name the cursor as the owner of the chain's blocks.
  TDataCursor* Owner = Identity.GetOwner();
  if (const TBlobBuffer* Open =
          Blobs.FindBlobBuffer(Field.FieldNo, Record, TBlobFieldList::Physical)) {
    // After an edit from "red" to "blue", Current gives "blue" for the keys to add and Saved gives
    // "red" for the keys to take away.
    const std::vector<char>& Bytes = Which == TMemoValue::Saved ? Open->SavedValue : Open->Value;
    return std::string(Bytes.begin(), Bytes.end());
  }
  const std::uint8_t* Value = Record + Field.Offset;
  if (Value[0] == 0) return {};
  const std::int32_t FirstBlock = GetImageInt32(Value, MemoFirstBlockOffset);
  // No first block, or a table without a BLOB file, counts as an empty memo and not as a corrupt
  // one.
  if (FirstBlock <= 0 || Table()->GetBlobFile() == nullptr) return {};
  // The chain is tried twice, each time with a fresh buffer so that nothing of a failed read is
  // carried over. Only a second failure raises the corrupt-memo error.
  for (int Attempt = 0; Attempt < 2; ++Attempt) {
    TBlobBuffer Buffer(Owner);
    Buffer.FieldDefinition = Field;
    Buffer.FirstBlock = FirstBlock;
    Buffer.Signature = GetImageInt32(Value, MemoSignatureOffset);
    if (ReadBlobChain(*Table()->GetBlobFile(), Owner, Buffer))
      return std::string(Buffer.Value.begin(), Buffer.Value.end());
  }
  RaiseEngineError(VORLEX_MEMOCORRUPT, {.DatabaseName = Identity.GetProperDataDirectoryName(),
                                        .TableName = Identity.GetProperTableName()});
}

// Compares the has-value byte and the reference, nine bytes in all, without reading either chain.
bool TCursorTextSearch::SameMemo(const TFieldDefinition& Field, const std::uint8_t* A,
                                 const std::uint8_t* B) {
  return std::memcmp(A + Field.Offset, B + Field.Offset, 1 + MemoReferenceSize) == 0;
}

// --- Per record ------------------------------------------------------------------

void TCursorTextSearch::AddTextIndexes(const std::uint8_t* Record) {
  AddTextIndexes(Record, TCursorRecords::GetRecordNo(Record));
}

// The record ID becomes part of each key, while Number is the record number handed to the index
// along with it. The one-argument form takes Number from the image itself.
void TCursorTextSearch::AddTextIndexes(const std::uint8_t* Record, std::int32_t Number) {
  const std::int32_t ID = TCursorRecords::GetRecordID(Record);
  std::string Text;
  ForEachIndexedField([&](std::int16_t FieldNumber, const TFieldDefinition& Field) {
    // Text is shared by all the fields; FieldText clears it first, so nothing of the previous
    // field is left in it.
    if (FieldText(Field, Record, TMemoValue::Current, Text) && !Text.empty())
      AddTextKeyValues(KeyFieldOf(FieldNumber, Field), Field.Name, Text, ID, Number);
  });
}

void TCursorTextSearch::CreateTextIndexes(const std::uint8_t* Record) {
  AddTextIndexes(Record);
}

void TCursorTextSearch::RemoveTextIndexes(const std::uint8_t* Record) {
  const std::int32_t ID = TCursorRecords::GetRecordID(Record);
  std::string Text;
  ForEachIndexedField([&](std::int16_t FieldNumber, const TFieldDefinition& Field) {
    // Uses the saved value, because the keys in the index were made from the memo as it was read
    // and not from what has been typed into it since.
    if (FieldText(Field, Record, TMemoValue::Saved, Text) && !Text.empty())
      RemoveTextKeyValues(KeyFieldOf(FieldNumber, Field), Field.Name, Text, ID);
  });
}

// Brings the keys from the old image to the new one and returns whether any key was removed or
// added. Fields whose text and record ID both stayed are passed over.
bool TCursorTextSearch::ModifyTextIndexes(const std::uint8_t* NewRecord,
                                          const std::uint8_t* OldRecord) {
  const std::int32_t NewID = TCursorRecords::GetRecordID(NewRecord);
  const std::int32_t OldID = TCursorRecords::GetRecordID(OldRecord);
  const std::int32_t Number = TCursorRecords::GetRecordNo(NewRecord);
  bool KeysChanged = false;
  std::string NewText;
  std::string OldText;
  ForEachIndexedField([&](std::int16_t FieldNumber, const TFieldDefinition& Field) {
    // A memo whose reference stayed holds the same value in both images.
    if (IsMemo(Field) && NewID == OldID && SameMemo(Field, NewRecord, OldRecord)) return;
    if (!FieldText(Field, NewRecord, TMemoValue::Current, NewText)) return;
    // The result can be ignored: it depends only on the field's type, and the call above has
    // already accepted that.
    FieldText(Field, OldRecord, TMemoValue::Saved, OldText);
    // Equal text is not enough to stop here. The record ID is inside every key, so a new ID means
    // new keys even for unchanged words.
    if (NewID == OldID && NewText == OldText) return;
    // The call stands to the left of the "or" so that it runs for every field. The other way
    // round, the first changed field would keep the later ones from being updated.
    KeysChanged = ModifyTextKeyValues(KeyFieldOf(FieldNumber, Field), Field.Name, NewText, OldText,
                                      NewID, OldID, Number) ||
                  KeysChanged;
  });
  return KeysChanged;
}

bool TCursorTextSearch::VerifyTextIndexes(const std::uint8_t* Record) {
  std::int32_t KeyCount = 0;
  return VerifyTextIndexes(Record, TCursorRecords::GetRecordNo(Record), KeyCount);
}

// KeyCount is added to and not reset, so a caller can sum it over many records. After the first
// field that fails, the others are neither checked nor counted.
bool TCursorTextSearch::VerifyTextIndexes(const std::uint8_t* Record, std::int32_t Number,
                                          std::int32_t& KeyCount) {
  const std::int32_t ID = TCursorRecords::GetRecordID(Record);
  bool Sound = true;
  std::string Text;
  ForEachIndexedField([&](std::int16_t FieldNumber, const TFieldDefinition& Field) {
    if (Sound && FieldText(Field, Record, TMemoValue::Current, Text) && !Text.empty())
      Sound = VerifyTextKeyValues(KeyFieldOf(FieldNumber, Field), Field.Name, Text, ID, Number,
                                  &KeyCount);
  });
  return Sound;
}

}  // namespace vorlex
