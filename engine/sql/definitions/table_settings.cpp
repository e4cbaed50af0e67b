/*
 * Gathers the table options, full-text options and index slots of a query into the forms the
 * cursor's table operations take. The request is filled by copying from the query, while the slot
 * array only points into the working definitions and is valid as long as they are.
 */
#include "engine/sql/definitions/table_settings.h"

#include "engine/sql/definitions/working_definitions.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/state/table_definitions.h"

namespace vorlex {

namespace {

TCharSet ToCharSet(const std::bitset<256>& Bits) {
  TCharSet Set;
  // The counter is wider than a character so that it can reach 256 and end the loop; an 8-bit one
  // would wrap to 0.
  for (std::size_t Code = 0; Code < Bits.size(); ++Code) {
    if (Bits.test(Code)) Set.Include(static_cast<char>(Code));
  }
  return Set;
}

}  // namespace

bool TextOptionsGiven(const TTextIndexOptions& Options) {
  return Options.StopWordsGiven || Options.SpaceCharsGiven || Options.IncludeCharsGiven;
}

TCreateTableRequest MakeTableRequest(TDataQuery& Query, TTextOptionsPassed Passed) {
  const TTableOptions& Options = Query.TableOptions();
  TCreateTableRequest Request;
  TCreateTableOptions& Table = Request.Table;
  Table.LocaleID = Options.LocaleID;
  Table.UserMajorVersion = Options.UserMajorVersion;
  Table.UserMinorVersion = Options.UserMinorVersion;
  Table.Encrypted = Options.Encrypted;
  Table.Password = Options.Password;
  Table.Description = Options.Description;
  Table.IndexPageSize = Options.IndexPageSize;
  Table.BlobBlockSize = Options.BlobBlockSize;
  Table.LastAutoIncID = Options.LastAutoIncValue;
  const TTextIndexOptions& Text = Query.TextIndexOptions();
  // WhenGiven passes the text options on in every case; AllWhenAnyGiven does so only if one was
  // written, and otherwise the request keeps its initial stop words and character sets.
  const bool Pass = Passed == TTextOptionsPassed::WhenGiven || TextOptionsGiven(Text);
  if (!Pass) return Request;
  if (Text.StopWordsGiven || Passed == TTextOptionsPassed::AllWhenAnyGiven) {
    Request.StopWords = Text.StopWords;
  }
  Request.SpaceChars = ToCharSet(Text.SpaceChars);
  Request.IncludeChars = ToCharSet(Text.IncludeChars);
  return Request;
}

std::array<TIndexDefinition*, IndexSlotCount> WorkingIndexSlots(TDataQuery& Query) {
  std::array<TIndexDefinition*, IndexSlotCount> Slots{};
  auto& Working = WorkingDefinitions(Query).Indexes();
  for (std::size_t Slot = 0; Slot < Slots.size(); ++Slot) Slots[Slot] = Working[Slot].get();
  return Slots;
}

}  // namespace vorlex
