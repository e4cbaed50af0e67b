#include "engine/cursor/maintenance/text_index_params_hook.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/engine/data_engine.h"

namespace vorlex {

TTextIndexParams MakeTextIndexParams(std::int32_t LocaleID,
                                     const std::optional<std::vector<std::string>>& StopWords,
                                     const TCharSet& SpaceChars, const TCharSet& IncludeChars) {
  TTextIndexParams Params;
  Params.StopWords.SetLocaleID(LocaleID);
  Params.StopWords.SetDuplicates(TDuplicates::dupIgnore);
  Params.StopWords.SetSorted(true);
  DataEngine().GetDefaultTextIndexParams(Params.StopWords, Params.SpaceChars, Params.IncludeChars);
  if (StopWords) {
    Params.StopWords.Clear();
    for (const std::string& Word : *StopWords) Params.StopWords.Add(Word);
  }
  if (SpaceChars != TCharSet{}) Params.SpaceChars = SpaceChars;
  if (IncludeChars != TCharSet{}) Params.IncludeChars = IncludeChars;
  return Params;
}

void StoreTextIndexParams(TDataCursor& Cursor, const TTextIndexParams& Params) {
  Cursor.SetTextIndexParams(&Params.StopWords, Params.SpaceChars, Params.IncludeChars);
}

void KeepTextIndexParams(TDataCursor& Cursor) {
  TCursorTextSearch& Text = Cursor.TextIndex();
  // Already held and due to be written (a table emptied again and again,
  // such as a canned result): setting them to themselves changes nothing.
  if (Text.GetTextIndexParamsPending()) return;
  // A copy: setting the parameters first clears the list they come from.
  const TLocaleStringList StopWords = Text.GetTextStopWords();
  Text.SetTextIndexParams(&StopWords, Text.GetTextSpaceChars(), Text.GetTextIncludeChars());
}

}  // namespace vorlex
