// The cursor's full-text parameters in memory, loaded once per open and
// written back at close when they changed, and the word lists made with
// them.
#include "engine/cursor/remote/remote_cursor.h"
#include "engine/cursor/textsearch/cursor_text_search.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/textindex/text_index_defaults.h"
#include "engine/foundation/textindex/text_index_filters.h"
#include "engine/foundation/textindex/word_list.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

const TDataEngine& TCursorTextSearch::Engine() const {
  return *Identity.GetDataSession()->Engine;
}

std::int32_t TCursorTextSearch::LocaleID() {
  return Records.GetLocaleID();
}

void TCursorTextSearch::UseDefaultParams() {
  // The locale and the sorting are set before the defaults are filled in, since lookups in this
  // list go by both.
  StopWords.SetLocaleID(LocaleID());
  StopWords.SetSorted(true);
  GetDefaultTextIndexParams(StopWords, SpaceChars, IncludeChars);
}

// Loads the parameters on first use and returns at once after that. The methods here that read the
// stop words or character sets call it first, so no caller has to load them beforehand.
void TCursorTextSearch::GetTextIndexParams() {
  if (Loaded) return;
  if (Identity.GetIsRemote()) {
    // A remote table's files are the server's: the server sends what it
    // holds, and no list at all stands for the engine's defaults.
    const TRemoteTextIndexParams Remote =
        RemoteCursorRequests(Identity).GetTextIndexParams(*Identity.GetOwner());
    if (!Remote.HasWords) {
      UseDefaultParams();
    } else {
      StopWords.Clear();
      StopWords.SetLocaleID(LocaleID());
      StopWords.SetDuplicates(TEngineDuplicates::dupIgnore);
      StopWords.SetSorted(true);
      for (const std::string& Word : Remote.StopWords) StopWords.Add(Word);
      SpaceChars = StringToCharSet(Remote.SpaceChars);
      IncludeChars = StringToCharSet(Remote.IncludeChars);
    }
    Loaded = true;
    // What has just come from the server is not a change to write back.
    Changed = false;
    return;
  }
  ReadTextIndexParams();
}

// Hands out the cursor's own list by reference. Its words are cleared at EndOpen, and
// SetTextIndexParams recognises this list by its address.
const TLocaleStringList& TCursorTextSearch::GetTextStopWords() {
  GetTextIndexParams();
  return StopWords;
}

TCharSet TCursorTextSearch::GetTextSpaceChars() {
  GetTextIndexParams();
  return SpaceChars;
}

TCharSet TCursorTextSearch::GetTextIncludeChars() {
  GetTextIndexParams();
  return IncludeChars;
}

void TCursorTextSearch::SetTextIndexParams(const TEngineStringList* Words, const TCharSet& Space,
                                           const TCharSet& Include) {
  // The list loaded from the table (or set before) stays as it stands when
  // it is the one handed in.
  if (Words != &StopWords) {
    // Reached only for a foreign list or none: clearing the own list here would lose the very
    // words to be kept. A null Words leaves an empty stop word list, not the defaults.
    StopWords.Clear();
    StopWords.SetLocaleID(LocaleID());
    StopWords.SetDuplicates(TEngineDuplicates::dupIgnore);
    StopWords.SetSorted(true);
    if (Words != nullptr)
      for (int i = 0; i < Words->Count(); ++i) StopWords.Add(Words->Strings(i));
  }
  SpaceChars = Space;
  IncludeChars = Include;
  // Marks the values as loaded so that the next reader does not replace them with the stored ones;
  // Changed makes EndOpen write them.
  Loaded = true;
  Changed = true;
}

// Writes changed parameters only while the cursor is open and the table is local, and forgets them
// in every case, so the next open loads them anew. If the write fails, they are forgotten before
// the error goes on to the caller. The character sets keep their old values, but with Loaded off
// they are loaded again before use.
void TCursorTextSearch::EndOpen() {
  const bool Write = Changed && Identity.GetIsOpen() && !Identity.GetIsRemote();
  auto Forget = [this] {
    StopWords.Clear();
    Loaded = false;
    Changed = false;
  };
  try {
    if (Write) WriteTextIndexParams();
  } catch (...) {
    Forget();
    throw;
  }
  Forget();
}

// --- Words ---------------------------------------------------------------------

void TCursorTextSearch::CreateWordsList(const std::string& FieldName, std::string_view Text,
                                        TLocaleStringList& List, bool Wildcard) {
  // The loading must come first, because the character sets are passed on below. The word
  // predicates also rely on it: they read StopWords directly after making their lists.
  GetTextIndexParams();
  List.SetLocaleID(LocaleID());
  Engine().BuildWordList(Identity.GetTableName(), FieldName, Text, List, SpaceChars, IncludeChars,
                         {.CountWords = true, .Wildcard = Wildcard});
}

// Gives the filter's output when the engine reports that one was applied, and otherwise the text
// unchanged.
std::string TCursorTextSearch::FilteredText(const std::string& FieldName,
                                            std::string_view Text) const {
  std::string Out;
  if (Engine().TextIndexFilter(Identity.GetTableName(), FieldName, Text, Out)) return Out;
  return std::string(Text);
}

void TCursorTextSearch::FieldWords(const std::string& FieldName, std::string_view Text,
                                   TLocaleStringList& List) {
  // Field text is filtered and split without wildcards. Search text goes to CreateWordsList
  // directly, with wildcards on, and so is not filtered here. The filtered string is a temporary
  // that lives until the call ends, long enough for the view of it.
  CreateWordsList(FieldName, FilteredText(FieldName, Text), List, false);
}

bool TCursorTextSearch::IsStopWord(const std::string& Word) {
  GetTextIndexParams();
  int Index = 0;
  return StopWords.Find(Word, Index);
}

bool TCursorTextSearch::IsTextIndexed(std::uint16_t FieldNo) {
  const TIndexDefinition* Definition = Records.GetIndexDefinition(FullTextIndexSlot);
  if (Definition == nullptr) return false;
  for (std::size_t i = 0; i < Definition->FieldNumbers.size(); ++i) {
    const std::int16_t Number = Definition->FieldNumbers[i];
    // The zero ends the list before it is compared, so a FieldNo of 0 is never reported as
    // indexed.
    if (Number == 0) break;
    if (Number == static_cast<std::int16_t>(FieldNo)) return true;
  }
  return false;
}

}  // namespace vorlex
