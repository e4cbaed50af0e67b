// Text searches served by the full-text index: the keys of one field that
// hold a word, or begin with a prefix, lie next to each other in the index
// (field number first, then the word), so one positioning and a walk to the
// first key past them give the records.
#include "engine/cursor/textsearch/cursor_text_search.h"
#include "engine/cursor/textsearch/text_key.h"
#include "engine/cursor/textsearch/word_match.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/storage/table/data_table.h"
#include "engine/storage/table/table_lock_holds.h"

#include <cstring>

namespace vorlex {

void TCursorTextSearch::AddWordRecords(std::uint16_t KeyField, std::string_view Word,
                                       TRecordsBitmap& Bits) {
  const TSearchWord Search = ParseSearchWord(Word);
  const std::int32_t Locale = LocaleID();
  // The lowest key the word can have: record ID bytes of zero sort first.
  std::string Start = MakeTextKey(Locale, KeyField, Search.Text, 0);
  std::memset(Start.data() + TextKeyRecordIDOffset, 0, TextKeySize - TextKeyRecordIDOffset);
  const std::string Wanted = TextKeyWord(Start.data());

  Tree.InternalSetIndexPos(FullTextIndexSlot);
  // The walk passes every key of the index, whatever range or filter the
  // cursor keeps for its own index.
  const bool RangeWas = Tree.Range().Active;
  const bool FilterWas = Tree.Filters().Active;
  Tree.Range().Active = false;
  Tree.Filters().Active = false;
  struct TRestore {
    TIndexTree& Tree;
    bool Range;
    bool Filter;
    ~TRestore() {
      Tree.Range().Active = Range;
      Tree.Filters().Active = Filter;
      Tree.ResetIndexPosition();
    }
  } Restore{Tree, RangeWas, FilterWas};

  Tree.FindIndexKey(Start.data(), true, false);
  while (!Tree.GetAtEOF()) {
    const char* Key = Tree.GetKey();
    if (Key == nullptr || Key[0] != TextKeyMark ||
        std::memcmp(Key + TextKeyFieldOffset, Start.data() + TextKeyFieldOffset,
                    TextKeyWordOffset - TextKeyFieldOffset) != 0)
      break;
    const std::string KeyWord = TextKeyWord(Key);
    const bool Hit = Search.Prefix ? BeginsWith(Locale, KeyWord, Wanted)
                                   : OSCompareStrings(Locale, KeyWord, Wanted, 0, true) == 0;
    if (!Hit) break;
    Bits.SetBit(Tree.GetCurrentRecordNumber());
    Tree.SkipIndexKeys(1);
  }
}

void TCursorTextSearch::SearchTextRecords(std::uint16_t KeyField, const std::string& FieldName,
                                          std::string_view SearchText, TRecordsBitmap& Bits) {
  const TReadEnd Unlock(*Table());
  TLocaleStringList Words;
  CreateWordsList(FieldName, SearchText, Words, true);
  const std::int32_t Slots = Table()->GetPhysicalRecordsUsed();
  Bits.SetNumOfBits(Slots);
  Bits.ClearBits();
  bool Searchable = false;
  for (int i = 0; i < Words.Count(); ++i) {
    const std::string& Word = Words.Strings(i);
    if (!ParseSearchWord(Word).Prefix && IsStopWord(Word)) continue;
    TRecordsBitmap WordBits;
    WordBits.SetNumOfBits(Slots);
    WordBits.ClearBits();
    AddWordRecords(KeyField, Word, WordBits);
    if (Searchable)
      Bits.AndBits(WordBits);
    else
      Bits.Assign(WordBits);
    Searchable = true;
  }
}

}  // namespace vorlex
