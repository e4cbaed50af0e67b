#include "engine/cursor/maintenance/text_index_params_hook.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/engine/data_engine.h"

namespace vorlex {

TTextIndexParams MakeTextIndexParams(std::int32_t LocaleID,
                                     const std::optional<std::vector<std::string>>& StopWords,
                                     const TCharSet& SpaceChars, const TCharSet& IncludeChars) {
  TTextIndexParams Params;
  Params.StopWords.SetLocaleID(LocaleID);
  Params.StopWords.SetDuplicates(TEngineDuplicates::dupIgnore);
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
  // The cursor's own list, handed back to it, is kept as it is: a table
  // emptied again and again (a canned result) copies no stop words.
  Text.SetTextIndexParams(&Text.GetTextStopWords(), Text.GetTextSpaceChars(),
                          Text.GetTextIncludeChars());
}

}  // namespace vorlex
