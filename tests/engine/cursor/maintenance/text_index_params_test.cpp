// The full-text parameters a new table starts with, and their keeping
// when the table is emptied.
#include <gtest/gtest.h>

#include "engine/cursor/maintenance/text_index_params_hook.h"
#include "engine/cursor/tableops/table_operations.h"
#include "tests/engine/cursor/maintenance/maintenance_fixture.h"

namespace vorlex::testing {
namespace {

class TextIndexParamsTest : public MaintenanceTest {};

TEST_F(TextIndexParamsTest, TheCallersChoicesReplaceTheDefaultsOnlyWhereGiven) {
  TLocaleStringList DefaultWords;
  TCharSet DefaultSpaces, DefaultIncludes;
  DataEngine().GetDefaultTextIndexParams(DefaultWords, DefaultSpaces, DefaultIncludes);
  const TTextIndexParams Defaults = MakeTextIndexParams(0, std::nullopt, {}, {});
  EXPECT_EQ(Defaults.StopWords.Count(), DefaultWords.Count());
  EXPECT_EQ(Defaults.SpaceChars, DefaultSpaces);
  EXPECT_EQ(Defaults.IncludeChars, DefaultIncludes);

  // An empty list that is given means no stop words; empty sets keep the
  // defaults.
  const TTextIndexParams NoWords = MakeTextIndexParams(0, std::vector<std::string>{}, {}, {});
  EXPECT_EQ(NoWords.StopWords.Count(), 0);
  EXPECT_EQ(NoWords.SpaceChars, DefaultSpaces);

  const TCharSet Spaces = StringToCharSet(" ;");
  const TTextIndexParams Own =
      MakeTextIndexParams(0, std::vector<std::string>{"the", "of", "the"}, Spaces, {});
  EXPECT_EQ(Own.StopWords.Count(), 2);
  EXPECT_GE(Own.StopWords.IndexOf("of"), 0);
  EXPECT_EQ(Own.SpaceChars, Spaces);
  EXPECT_EQ(Own.IncludeChars, DefaultIncludes);
}

TEST_F(TextIndexParamsTest, ACreatedTableStoresTheCallersParametersAndEmptyingKeepsThem) {
  TCreateTableRequest Request;
  Request.StopWords = std::vector<std::string>{"river", "stone"};
  TCharSet Spaces{};
  Spaces.Include('#');
  Request.SpaceChars = Spaces;
  CreateItems("Items", Request);
  const auto Expect = [&](TDataCursor& Cursor) {
    const TLocaleStringList& Words = Cursor.TextIndex().GetTextStopWords();
    ASSERT_EQ(Words.Count(), 2);
    EXPECT_GE(Words.IndexOf("river"), 0);
    EXPECT_GE(Words.IndexOf("stone"), 0);
    EXPECT_EQ(Cursor.TextIndex().GetTextSpaceChars(), Spaces);
  };
  TDataCursor& Reader = OpenWriter();
  Expect(Reader);
  TTableMaintenance(Reader).EmptyTable();
  Reader.CloseCursor(false);
  TDataCursor& Again = OpenWriter();
  Expect(Again);
  Again.CloseCursor(false);
}

TEST_F(TextIndexParamsTest, ParametersSetBetweenEmptyingsOfOneOpenAreTheOnesKept) {
  // A table emptied again and again while open (a result table) keeps what
  // the cursor holds at each emptying, including parameters set after an
  // earlier one.
  TCreateTableRequest Request;
  Request.StopWords = std::vector<std::string>{"river"};
  CreateItems("Items", Request);
  TDataCursor& Writer = OpenWriter();
  TTableMaintenance(Writer).EmptyTable();
  TLocaleStringList Words;
  Words.Add("meadow");
  TCharSet Spaces{};
  Spaces.Include('|');
  Writer.TextIndex().SetTextIndexParams(&Words, Spaces, {});
  TTableMaintenance(Writer).EmptyTable();
  TTableMaintenance(Writer).EmptyTable();
  Writer.CloseCursor(false);
  TDataCursor& Again = OpenWriter();
  const TLocaleStringList& Kept = Again.TextIndex().GetTextStopWords();
  ASSERT_EQ(Kept.Count(), 1);
  EXPECT_GE(Kept.IndexOf("meadow"), 0);
  EXPECT_EQ(Again.TextIndex().GetTextSpaceChars(), Spaces);
  Again.CloseCursor(false);
}

}  // namespace
}  // namespace vorlex::testing
