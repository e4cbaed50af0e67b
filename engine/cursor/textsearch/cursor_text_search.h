// TCursorTextSearch: a cursor's full-text side. It keeps the table's
// full-text parameters (stop words, space and include characters) as the
// cursor loaded or changed them, stores them on the chain of data pages of
// the index file, keeps the keys of the full-text index (slot 31) in step
// with the records the cursor writes, and answers the word predicates behind
// TEXTSEARCH and TEXTOCCURS, record by record or from the index.
//
// Texts are passed as byte views; a field's text is its bytes up to its
// length (strings stop at their first NUL). The key functions switch the
// cursor's tree to slot 31 and leave it there: the caller restores its index.
// All of it needs a local cursor made on a database (the engine's text
// hooks are reached through its session).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursor/blobs/cursor_blobs.h"
#include "engine/cursor/btree/index_tree.h"
#include "engine/cursor/lifecycle/cursor_identity.h"
#include "engine/cursor/locks/cursor_locks.h"
#include "engine/cursor/records/cursor_records.h"
#include "engine/foundation/locale/locale_string_list.h"
#include "engine/foundation/strings/char_classes.h"
#include "engine/foundation/types/records_bitmap.h"

namespace vorlex {

class TDataEngine;
class TPage;

// The text of a buffer handed over with its length: its first Length bytes
// up to the first NUL among them (empty for null or Length below 1).
std::string_view TextBytes(const char* Text, std::int32_t Length);

class TCursorTextSearch {
 public:
  // Blobs gives the memo values a post holds open.
  TCursorTextSearch(TCursorIdentity& AIdentity, TIndexTree& ATree, TCursorRecords& ARecords,
                    TCursorLocks& ALocks, TCursorBlobs& ABlobs)
      : Identity(AIdentity), Tree(ATree), Records(ARecords), Locks(ALocks), Blobs(ABlobs) {}
  TCursorTextSearch(const TCursorTextSearch&) = delete;
  TCursorTextSearch& operator=(const TCursorTextSearch&) = delete;

  // --- Parameters --------------------------------------------------------------
  // Loads the parameters once per open (ReadTextIndexParams; a remote
  // cursor takes the engine's defaults).
  void GetTextIndexParams();
  // The loaded parameters; the list is sorted by the table's locale.
  const TLocaleStringList& GetTextStopWords();
  TCharSet GetTextSpaceChars();
  TCharSet GetTextIncludeChars();
  // Replaces the parameters (StopWords null: none; duplicates under the
  // table's locale are dropped) and marks them changed: they are written
  // when the cursor closes.
  void SetTextIndexParams(const TEngineStringList* StopWords, const TCharSet& SpaceChars,
                          const TCharSet& IncludeChars);
  // The stored parameters, or the engine's defaults when the table stores
  // none; 8965 for a chain that is broken or holds malformed items. They
  // count as unchanged afterwards. Releases the table read lock its page
  // reads took, also on failure.
  void ReadTextIndexParams();
  // Writes the parameters when they changed, under the table write lock: the
  // chain starts at slot 31's data-root page (taken and registered when
  // there is none) and grows by free pages as needed. Stop words longer than
  // a page buffer are cut to it. Pages of a longer older chain stay linked.
  void WriteTextIndexParams();
  // A close's step: writes changed parameters of a local cursor, then
  // forgets them (the next open loads them again). The parameters are
  // forgotten also when the write raises.
  void EndOpen();

  // --- Data-page chain ---------------------------------------------------------
  // Each makes sure that Needed bytes fit from Position (in-out) on Page
  // (in-out, held): when they do not, Page is given back and the next page
  // of the chain taken, with Position 0. Needed beyond a page buffer, a link
  // outside the file, a page of another type than 4 or a page met twice in
  // one pass is 8965, with no page held.
  // CheckForNextDataPage reads along the existing chain; false, with Page
  // null, when another process changed the table (the read starts over).
  bool CheckForNextDataPage(TPage*& Page, int& Position, int Needed);
  // CheckForNewDataPage writes: the page left behind is marked modified;
  // the chain goes on at the right neighbour or at a new free page linked
  // as it; the page taken is emptied.
  void CheckForNewDataPage(TPage*& Page, int& Position, int Needed);

  // --- Words -------------------------------------------------------------------
  // Loads the parameters and fills List (taking the table's locale) with the
  // distinct words of Text and their counts; "*" is kept in words with
  // Wildcard. The text does not pass the text filter here.
  void CreateWordsList(const std::string& FieldName, std::string_view Text, TLocaleStringList& List,
                       bool Wildcard);
  // Whether FieldNo is among the full-text index's fields (up to the first
  // 0, at most 128).
  bool IsTextIndexed(std::uint16_t FieldNo);

  // --- Keys of one record ----------------------------------------------------------
  // Whether the table's full-text index covers any field: without, the key
  // steps below do nothing.
  bool HasIndexedFields();
  // Record images of this cursor's table (record number in header bytes
  // 1-4, record ID after it). String fields are taken from the image, memos
  // through MemoText. Nothing happens without indexed fields.
  void AddTextIndexes(const std::uint8_t* Record);
  // The same for an image stored in slot RecordNumber whose header does not
  // carry it (a new record's).
  void AddTextIndexes(const std::uint8_t* Record, std::int32_t RecordNumber);
  // True when any key was removed or added.
  bool ModifyTextIndexes(const std::uint8_t* NewRecord, const std::uint8_t* OldRecord);
  void RemoveTextIndexes(const std::uint8_t* Record);
  // The keys of a record during an index rebuild.
  void CreateTextIndexes(const std::uint8_t* Record);
  // False at the first key of the record that the index lacks.
  bool VerifyTextIndexes(const std::uint8_t* Record);
  // The same for the record stored in slot RecordNumber; KeyCount grows by
  // the number of distinct keys the record calls for (all of them when the
  // answer is true), so that a walk of the index can tell keys no record
  // calls for.
  bool VerifyTextIndexes(const std::uint8_t* Record, std::int32_t RecordNumber,
                         std::int32_t& KeyCount);

  // --- Keys of one field value ---------------------------------------------------
  // KeyField is the number the keys carry. The text passes the text filter.
  void AddTextKeyValues(std::uint16_t KeyField, const std::string& FieldName, std::string_view Text,
                        std::int32_t RecordID, std::int32_t RecordNumber);
  // Removes the keys of OldText's words that NewText lacks (with
  // OldRecordID) and adds those of NewText's words that OldText lacks (with
  // NewRecordID); all of them when the record ID changed. Stop words have no
  // keys. True when any key was removed or added.
  bool ModifyTextKeyValues(std::uint16_t KeyField, const std::string& FieldName,
                           std::string_view NewText, std::string_view OldText,
                           std::int32_t NewRecordID, std::int32_t OldRecordID,
                           std::int32_t RecordNumber);
  // Removes the keys of Text's words that the index holds.
  void RemoveTextKeyValues(std::uint16_t KeyField, const std::string& FieldName,
                           std::string_view Text, std::int32_t RecordID);
  // False at the first key the index lacks; KeyCount (when given) grows by
  // the number of distinct keys checked.
  bool VerifyTextKeyValues(std::uint16_t KeyField, const std::string& FieldName,
                           std::string_view Text, std::int32_t RecordID, std::int32_t RecordNumber,
                           std::int32_t* KeyCount = nullptr);

  // --- Word predicates -----------------------------------------------------------
  // Every searchable word of SearchText occurs in FieldText: a word ending
  // in "*" matches the words it begins that are no stop words (the index
  // holds none, and both roads give one answer), any other word one equal
  // word; stop words without "*" are ignored. A search text without a
  // searchable word matches nothing.
  bool TextSearch(std::uint16_t FieldNo, const std::string& FieldName, std::string_view SearchText,
                  std::string_view FieldText);
  // The occurrences in FieldText of the words the search words match.
  std::int32_t TextOccurs(std::uint16_t FieldNo, const std::string& FieldName,
                          std::string_view SearchText, std::string_view FieldText);

  // --- The index served ------------------------------------------------------------
  // Sets in Records the bit of every record whose field KeyField holds Word
  // (upper- or lower-case alike; a Word ending in "*" stands for every word
  // it begins) by the full-text index. Leaves the tree on slot 31 with its
  // position reset; range and filter states are kept as they were.
  void AddWordRecords(std::uint16_t KeyField, std::string_view Word, TRecordsBitmap& Bits);
  // The records whose field KeyField matches SearchText as TextSearch
  // decides it, from the index: Bits is sized to the table's record slots
  // and cleared first.
  void SearchTextRecords(std::uint16_t KeyField, const std::string& FieldName,
                         std::string_view SearchText, TRecordsBitmap& Bits);

 private:
  // Which value of an open BLOB a memo is taken with.
  enum class TMemoValue : std::uint8_t { Current, Saved };

  // Releases the table read lock that page reads took, when it leaves
  // scope (an operation's end, also on failure).
  struct TReadUnlock {
    TCursorLocks& Locks;
    ~TReadUnlock();
  };

  TDataTable* Table() const { return Identity.GetTable(); }
  const TDataEngine& Engine() const;
  std::int32_t LocaleID();
  [[noreturn]] void RaiseIndexCorrupt() const { Identity.RaiseIndexCorrupt(); }
  // The engine's defaults into the cursor's parameters.
  void UseDefaultParams();
  // One pass of the read; false when another process changed the table
  // and the read must start over.
  bool ReadParamsPass();
  void WriteParamsChain();
  // The chain link Number: 8965 unless inside the file and not yet met in
  // this pass (a loop).
  void CheckChainLink(std::int32_t Number);
  // Page becomes an empty data page (type 4, zeroed buffer, modified).
  static void ClearDataPage(TPage* Page);
  // Field text after the engine's text filter.
  std::string FilteredText(const std::string& FieldName, std::string_view Text) const;
  bool IsStopWord(const std::string& Word);
  // The word list of a field value with the text filter applied.
  void FieldWords(const std::string& FieldName, std::string_view Text, TLocaleStringList& List);
  // The distinct keys of Text's words that are no stop words.
  std::set<std::string> FieldKeys(std::uint16_t KeyField, const std::string& FieldName,
                                  std::string_view Text, std::int32_t RecordID);
  // Removes Key when the index holds it; true then.
  bool RemoveKeyIfPresent(const std::string& Key);

  // The indexed field behind definition number Number; 8965 when there is
  // none. Its key number: the field's position under FieldNumberMapping,
  // else Number.
  const TFieldDefinition& IndexedField(std::int16_t Number);
  std::uint16_t KeyFieldOf(std::int16_t Number, const TFieldDefinition& Field) const;
  // The text of Field in Record: a string's bytes up to its NUL (empty
  // without a value), a memo's value, nothing for other types (false).
  bool FieldText(const TFieldDefinition& Field, const std::uint8_t* Record, TMemoValue Which,
                 std::string& Text);
  // A memo's value. The one place that knows where memo bytes come from:
  // the stored chain the record names (retried once when the image is
  // stale, then 8963).
  std::string MemoText(const TFieldDefinition& Field, const std::uint8_t* Record, TMemoValue Which);
  // Whether the memo fields of two records name the same stored value.
  static bool SameMemo(const TFieldDefinition& Field, const std::uint8_t* A, const std::uint8_t* B);
  // Calls Step for every indexed field (number from the definition, the
  // field) after switching the tree to slot 31; nothing without fields.
  template <typename TStep>
  void ForEachIndexedField(TStep Step);

  TCursorIdentity& Identity;
  TIndexTree& Tree;
  TCursorRecords& Records;
  TCursorLocks& Locks;
  TCursorBlobs& Blobs;

  TLocaleStringList StopWords;
  TCharSet SpaceChars;
  TCharSet IncludeChars;
  bool Loaded = false;
  bool Changed = false;
  // Pages of the chain met in the running read or write.
  std::vector<std::int32_t> ChainPages;
};

}  // namespace vorlex
