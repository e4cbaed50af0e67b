// The full-text keys of one field value: one key per distinct word that is
// no stop word, added, removed, compared with the keys of an older value of
// the same field, or checked against the index. The tree stands on slot 31.
#include <set>

#include "engine/cursor/textsearch/cursor_text_search.h"
#include "engine/cursor/textsearch/text_key.h"

namespace vorlex {

namespace {

// The distinct key words (upper-cased) of List's words that Keep accepts.
template <typename TKeep>
std::set<std::string> KeyWords(const TLocaleStringList& List, TKeep Keep) {
  std::set<std::string> Words;
  for (int i = 0; i < List.Count(); ++i)
    if (Keep(List.Strings(i))) Words.insert(List.Strings(i));
  return Words;
}

}  // namespace

// Searches before removing, so a key that is not in the index is passed over and reported as
// false.
bool TCursorTextSearch::RemoveKeyIfPresent(const std::string& Key) {
  if (!Tree.SearchIndexKeys(Key.data())) return false;
  Tree.RemoveIndexKey(Key.data());
  return true;
}

std::set<std::string> TCursorTextSearch::FieldKeys(std::uint16_t KeyField,
                                                   const std::string& FieldName,
                                                   std::string_view Text, std::int32_t RecordID) {
  TLocaleStringList Words;
  FieldWords(FieldName, Text, Words);
  // Words the list holds apart may still make equal keys: each key once.
  std::set<std::string> Keys;
  for (int i = 0; i < Words.Count(); ++i) {
    const std::string& Word = Words.Strings(i);
    if (IsStopWord(Word)) continue;
    // Only the first 61 bytes of a word enter its key, so two long words that differ after that
    // give one key here, and it is added or checked once.
    Keys.insert(MakeTextKey(LocaleID(), KeyField, Word, RecordID));
  }
  return Keys;
}

void TCursorTextSearch::AddTextKeyValues(std::uint16_t KeyField, const std::string& FieldName,
                                         std::string_view Text, std::int32_t RecordID,
                                         std::int32_t RecordNumber) {
  for (const std::string& Key : FieldKeys(KeyField, FieldName, Text, RecordID))
    Tree.AddIndexKey(Key.data(), RecordNumber);
}

// Works from the plain word list, stop words and words with equal keys included. Such a word costs
// only a search: a key that was never added, or is already gone, is skipped.
void TCursorTextSearch::RemoveTextKeyValues(std::uint16_t KeyField, const std::string& FieldName,
                                            std::string_view Text, std::int32_t RecordID) {
  TLocaleStringList Words;
  FieldWords(FieldName, Text, Words);
  for (int i = 0; i < Words.Count(); ++i)
    RemoveKeyIfPresent(MakeTextKey(LocaleID(), KeyField, Words.Strings(i), RecordID));
}

bool TCursorTextSearch::VerifyTextKeyValues(std::uint16_t KeyField, const std::string& FieldName,
                                            std::string_view Text, std::int32_t RecordID,
                                            std::int32_t RecordNumber, std::int32_t* KeyCount) {
  const std::set<std::string> Keys = FieldKeys(KeyField, FieldName, Text, RecordID);
  // The whole set is counted before the check, so the count is the number of keys expected and not
  // the number found. A null KeyCount leaves the counting out.
  if (KeyCount != nullptr) *KeyCount += static_cast<std::int32_t>(Keys.size());
  for (const std::string& Key : Keys)
    if (!Tree.VerifyIndexKey(Key.data(), RecordNumber)) return false;
  return true;
}

// Touches only the words that differ. With the same record ID, old text "red blue" and new text
// "red green" remove the key of "blue", add that of "green" and leave "red" alone.
bool TCursorTextSearch::ModifyTextKeyValues(std::uint16_t KeyField, const std::string& FieldName,
                                            std::string_view NewText, std::string_view OldText,
                                            std::int32_t NewRecordID, std::int32_t OldRecordID,
                                            std::int32_t RecordNumber) {
  TLocaleStringList NewWords;
  TLocaleStringList OldWords;
  FieldWords(FieldName, NewText, NewWords);
  FieldWords(FieldName, OldText, OldWords);
  const bool SameRecord = NewRecordID == OldRecordID;
  auto Missing = [&](const TLocaleStringList& Other) {
    return [&, SameRecord](const std::string& Word) {
      int Index = 0;
      // With a new record ID the other list is not asked, so every old word that is no stop word
      // goes and every new one comes, shared words included.
      return !IsStopWord(Word) && !(SameRecord && Other.Find(Word, Index));
    };
  };
  const std::set<std::string> Gone = KeyWords(OldWords, Missing(NewWords));
  const std::set<std::string> Come = KeyWords(NewWords, Missing(OldWords));
  bool KeysChanged = false;
  std::set<std::string> Keys;
  for (const std::string& Word : Gone)
    Keys.insert(MakeTextKey(LocaleID(), KeyField, Word, OldRecordID));
  // Removal must come before adding. If a long word changes only after its 61st byte, the old and
  // the new word have the same key; adding first would then let the removal take the new key away.
  for (const std::string& Key : Keys) KeysChanged = RemoveKeyIfPresent(Key) || KeysChanged;
  Keys.clear();
  for (const std::string& Word : Come)
    Keys.insert(MakeTextKey(LocaleID(), KeyField, Word, NewRecordID));
  for (const std::string& Key : Keys) {
    Tree.AddIndexKey(Key.data(), RecordNumber);
    // Every added key counts as a change, whereas a removal counts only if the key was there.
    KeysChanged = true;
  }
  return KeysChanged;
}

}  // namespace vorlex
